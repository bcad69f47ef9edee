#pragma once
// Creating plant databases: the plant tool, the demo and the test fixtures.
#include <string>

namespace plantdb {

struct PlantCredentials {
    std::string file;
    std::string user;
    std::string password;
    std::string rolePassword;
    int defaultCompany = 1;
    // The host's parameter text for this plant ("SERVER NAME", "USER NAME", "PASSWORD",
    // "DEFAULT COMPANY", "ROLE PASSWORD"), lines ended by CR LF.
    std::string connectionText() const;
};

struct PlantOptions {
    bool demo = false;          // add the demo slaughter day (dated today)
    std::string station;        // station row of the demo; empty = this machine's name
    std::string user = "VALTO";
    // Empty = generated at random. Tests may fix them.
    std::string password;
    std::string rolePassword;
};

// Creates a new database file with the plant schema, one user and the role. Throws
// std::runtime_error when the file already exists or cannot be created.
PlantCredentials createPlant(const std::string& file, const PlantOptions& options = {});

}  // namespace plantdb
