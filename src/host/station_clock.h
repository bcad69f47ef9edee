#pragma once
// The station's local clock, replaceable so the clock check of a modal opening can be
// exercised without touching the machine's time.
#include <functional>

#include "db/datetime.h"

namespace host {

db::DateTime relogioEstacao();
// Installs a clock; an empty function restores the machine's clock.
void setRelogioEstacao(std::function<db::DateTime()> clock);

// The server and station clocks may differ by at most 0.125 day (3 hours) for a modal opening.
bool relogiosCompativeis(db::DateTime servidor, db::DateTime estacao);

}  // namespace host
