#pragma once
// The benchmarks' private PostgreSQL server as a plant's server runs it.
#include "pg_server.h"

namespace bench {

// The tests' server runs without syncing anything; a plant's server never does: fsync,
// synchronous commit and full page writes back on, seen by new sessions before it returns.
void makeDurable(const testsupport::PgServer& server);

}  // namespace bench
