#pragma once
// The station's local clock for the clock check of a modal opening. It is the process
// clock (db::clock()), so a test moves it by installing a db::ManualClock instead of
// touching the machine's time.
#include "db/datetime.h"

namespace host {

// The station's wall time: db::clock().now(). Never fails.
db::DateTime stationNow();

// Whether a modal opening may go on: true when the server and station clocks differ by at
// most 0.125 day (3 hours), either way, bounds included.
bool clocksCompatible(db::DateTime servidor, db::DateTime estacao);

}  // namespace host
