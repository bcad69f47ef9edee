#pragma once
// The plant on a PostgreSQL server (with the orafce extension): a db::Driver over libpq.
//
// - The server name is a libpq URL ("postgresql://host:port/database?..."); the USER NAME
//   and PASSWORD of the connection text, when given, take precedence over the URL's.
// - Parameters ":NAME" (a name may repeat) become $n; numbers are sent as numeric (a double
//   against a numeric key would make the server scan the table), date-times as timestamps,
//   texts untyped so the server reads them as the type their place asks for (Oracle converts
//   a text bind the same way); an empty text is sent as null: Oracle has no empty text, and a
//   text column reading back '' gives null for the same reason.
// - The program's Oracle texts are translated to the server's dialect (the translator's
//   server output) and prepared once per connection and text, both kept under the Oracle
//   text; result columns carry Oracle's upper-case names. A block runs its steps as one
//   statement.
// - Oracle's statement-level rollback: inside a transaction each statement runs under a
//   savepoint, so a failed statement leaves the transaction and the work before it intact.
// - Errors carry Oracle's codes (ORA-00001 naming the key, ORA-12899, ORA-01438, ORA-01476,
//   ORA-01722, ORA-00054 with the plant-busy text, ...) with the server's own text after them.
// - A password (the connection text's or the URL's) never appears in an error: statements
//   carrying one in their text (SET ROLE ... IDENTIFIED BY) are refused before they reach
//   the server, where its log could keep them.
#include <memory>
#include <string>

#include "db/driver.h"

namespace pgdriver {

// True when `serverName` is a URL of this driver ("postgresql://" or "postgres://").
bool isServerUrl(const std::string& serverName);

// The URL with its password replaced by "********", for messages and logs.
std::string redactUrl(const std::string& url);

// What the statement texts given to the driver are written in.
enum class Texts {
    Oracle,  // the program's Oracle texts, translated to the server's dialect once per text
    Server,  // the server's own dialect, sent as they are (the plant's set-up, administration)
};

// The program's sessions (session::makeBackendDriver) use Texts::Oracle.
std::unique_ptr<db::Driver> makeDriver(Texts texts = Texts::Server);

}  // namespace pgdriver
