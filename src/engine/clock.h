#pragma once
// The engine's server clock (SYSDATE, RoutineContext::now): the process clock (db::clock())
// unless a test or a demonstration installs another, to put the "server" ahead of or behind
// the station.
#include "db/clock.h"
#include "db/datetime.h"

namespace engine {

// Installs `clock` as the server clock of every engine session of the process; it is not
// owned and must outlive its installation. nullptr restores the process clock. Safe from any
// thread.
void setServerClock(const db::Clock* clock);

// The server's current date and time, to the whole second as an Oracle DATE holds it.
db::DateTime serverNow();

}  // namespace engine
