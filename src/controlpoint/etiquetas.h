#pragma once
// The removal of a slaughter record whose identification label could not be printed (the
// labels' statements are in queries.h).
#include "db/connection.h"
#include "db/value.h"

namespace controlpoint {

// Deletes a slaughter record together with its anomaly history, in one transaction, so
// that no history row outlives its record. Runs inside the caller's transaction when one
// is open; otherwise in one of its own, rolled back on failure. Returns the number of
// slaughter records deleted (0 or 1); a failing statement's db::Error reaches the caller.
int ExcluiRegistroAbate(db::Connection& c, const db::Value& idRegistroAbate);

}  // namespace controlpoint
