#pragma once
// The engine's server clock (SYSDATE, RoutineContext::now). Tests and demonstrations set
// their own to put the "server" ahead of or behind the station.
#include <functional>

#include "db/datetime.h"

namespace plantdb {

// Replaces the clock for every engine session of the process; an empty function restores
// the station's local clock. Not synchronised: set it before sessions run statements.
void setServerClock(std::function<db::DateTime()> clock);

// The server's current date and time, to the whole second as an Oracle DATE holds it.
db::DateTime serverNow();

}  // namespace plantdb
