#pragma once
// The embedded plant engine: stands in for the plant's Oracle server. One SQLite
// database file holds the seven schemas; the program's Oracle statements are translated
// on tokens and run unchanged.
#include <memory>
#include <string>

#include "db/driver.h"

namespace plantdb {

// A driver for db::Connection. connect() opens params.database (a database file that must
// exist; a missing file is an error naming it) and checks params.user/params.password
// against the engine's users, as a server would.
std::unique_ptr<db::Driver> makeDriver();

// Translates one Oracle statement to the engine's SQL, for diagnostics and tests. Throws
// db::Error naming the construct when it is not supported.
std::string translate(const std::string& oracleSql);

}  // namespace plantdb
