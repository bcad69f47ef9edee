#pragma once
// The server's errors in the words the program and its users read: Oracle's codes
// (db::Error::code() "ORA-00001", ...), the server's own text kept after them.
#include <string>
#include <vector>

#include "db/error.h"

namespace pgdriver {

// What the server reports about a failure (libpq's diagnostic fields); empty when absent.
struct ServerError {
    std::string sqlstate;
    std::string message;
    std::string detail;
    std::string schema;
    std::string table;
    std::string column;
    std::string constraint;
};

// The db::Error for a failure: "ORA-nnnnn: <Oracle's text> [<SQLSTATE>: <server text>]".
// A message that already starts with an ORA code (raised by the plant's own server
// routines) is kept as it stands, with that code.
db::Error oracleError(const ServerError& e);

// `s` percent-encoded for a URL: everything but letters, digits and "-._~".
std::string urlEncoded(const std::string& s);

// `text` with every non-empty secret (and its URL-encoded form) replaced by "********".
std::string maskSecrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace pgdriver
