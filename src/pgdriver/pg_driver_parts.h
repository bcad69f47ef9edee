#pragma once
// The server driver's pieces shared by its files: URLs and their secrets (pg_urls.cpp), the
// texts of parameter and result values (pg_values.cpp) and a statement's texts as the server
// runs them (pg_prepared.cpp). Only the driver's own files include it.
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/datetime.h"
#include "db/value.h"
#include "dialect/translator.h"
#include "pgdriver/pg_driver.h"

namespace pgdriver::detail {

// True when s starts with the lower-case ASCII text p, without regard to case.
bool startsWithNoCase(const std::string& s, const char* p);
// An unquoted Oracle name in upper case, as Oracle keeps it; a "quoted" name without its
// quotes, as it stands.
std::string oracleUserName(const std::string& name);
// The text with its %XX escapes decoded; a '%' not followed by two hexadecimal digits is kept.
std::string percentDecoded(const std::string& s);
// Where the URL's secrets are: [begin, end) of the userinfo password and of every
// "password=" query value. Empty for a text without "://".
std::vector<std::pair<size_t, size_t>> secretRanges(const std::string& url);

// The text of a number for a numeric parameter: integers in full, doubles in the shortest
// form that reads back as the same double. Throws db::Error ORA-01426 for infinity or NaN.
std::string numberText(const db::Value& v);
// The date-time as "YYYY-MM-DD HH:MM:SS", whole seconds (the fraction is dropped).
std::string timestampText(db::DateTime t);
// Reads the server's ISO date-time text ("2024-03-05 14:30:00[.123456][+00]" or a date); a
// text that does not start with a date comes back as that text.
db::Value parseTimestamp(const char* s);
// Reads the server's text of a numeric value: an integer when it has no fraction nor
// exponent and fits 64 bits, a double otherwise. Throws db::Error ORA-01426 for infinity,
// NaN or a text that is no number.
db::Value parseNumber(const char* s);
// Oracle's name of a result column the statement did not name itself: the server gives
// unquoted names in lower case, Oracle in upper case; a name with capitals was quoted.
std::string oracleColumnName(const std::string& serverName);

// One statement the server runs: a statement's whole text, or one step of a block.
struct ServerText {
    std::string sql;                 // the server's text, parameters numbered $1..
    std::vector<std::string> names;  // the parameter of each number
    // The name it is prepared under on the server, per kinds of the bound values (see
    // bindKinds): the types a text is prepared with hold for every later execution, so a
    // parameter bound null first and a date-time later needs a statement of its own.
    std::unordered_map<std::string, std::string> prepared;
};

struct Prepared {
    std::vector<std::string> names;  // the statement's parameters, upper case, in order of first appearance
    std::vector<ServerText> parts;   // run in order; a block has one per step
    bool kept = true;                // false: run unnamed each time (the cache is full)
    bool translated = false;         // an Oracle text: result columns are named as Oracle names them
    std::vector<std::string> columns;  // Oracle's names of the result columns ("" where the server's name stands)
    std::vector<std::string> sequences;  // the sequences the statement draws from, as Oracle names them
    long lockWaitSeconds = -1;       // SELECT ... FOR UPDATE WAIT n
    // The binds that carried a date-time when it was translated ("A,B"): Oracle's date
    // arithmetic is written by the types of its operands.
    std::string dateBinds;
};

// The statement's text in the server's dialect and numbering, made once per text: an
// Oracle text translated (Texts::Oracle), a server text with its parameters numbered. A text
// that carries a password must not reach the server, whose log keeps the texts of failed
// statements: it and the statements the server's plant does not take (roles, users,
// sequences) throw db::Error ORA-03001; the translator's and the numbering's errors pass
// through.
Prepared preparedFor(const std::string& sql, Texts texts, const dialect::detail::SchemaTypes& schema,
                     const std::set<std::string>& dateBinds = {});

}  // namespace pgdriver::detail
