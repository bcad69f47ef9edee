#include "plantdb/routines.h"

namespace plantdb {

// The plant's business packages (label layouts, integration log, lots, cattle, producers)
// register here.
void registerPlantRoutines(Registry&) {}

}  // namespace plantdb
