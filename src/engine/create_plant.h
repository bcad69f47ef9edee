#pragma once
// Creating plant files: the plant tool, the demo and the test fixtures.
#include <string>

#include "plant/plant.h"

namespace engine {

// Creates a new database file with the plant schema, one user and the role. Throws
// std::runtime_error when the file already exists or cannot be created; a plant that fails
// half-way is removed again, so a file is either a whole plant or absent.
plant::PlantCredentials createPlant(const std::string& file, const plant::PlantOptions& options = {});

}  // namespace engine
