#pragma once
// Where the plant lives: a connection whose SERVER NAME is a "postgresql://" URL goes to
// the plant server; anything else is the embedded plant file.
#include <memory>

#include "db/driver.h"

namespace session {

// A driver that picks its backend at each connect, from ConnectParams::database, so the
// one connection of the data module serves either plant.
std::unique_ptr<db::Driver> makeBackendDriver();

}  // namespace session
