#pragma once
// The benchmarks' private PostgreSQL server as a plant's server runs it, and one-off commands
// on it as its superuser.
#include <string>

#include "pg_server.h"

namespace bench {

// One command as the server's superuser on `url`; the first value of its first row.
std::string admin(const std::string& url, const std::string& command);

// The tests' server runs without syncing anything; a plant's server never does: fsync,
// synchronous commit and full page writes back on, seen by new sessions before it returns.
void makeDurable(const testsupport::PgServer& server);

}  // namespace bench
