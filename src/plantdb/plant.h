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
    // The EcoTrace integration password stored in the demo plant (empty without demo), for
    // the local stand-in service; never part of the connection text.
    std::string ecotracePassword;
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
    // The local EcoTrace stand-in of the demo: 127.0.0.1:<port>, and the integration
    // password (empty = generated at random).
    int ecotracePort = 18080;
    std::string ecotracePassword;
};

// Creates a new database file with the plant schema, one user and the role. Throws
// std::runtime_error when the file already exists or cannot be created; a plant that fails
// half-way is removed again, so a file is either a whole plant or absent.
PlantCredentials createPlant(const std::string& file, const PlantOptions& options = {});

// The accounts of a new plant, on either backend. A password made at random: 24 letters and
// digits from the system's random source (about 140 bits).
std::string randomPassword();
// Users and passwords go into statement text where the engine takes no binds: only plain
// names and passwords without quotes or control characters are accepted (std::runtime_error).
void checkUserName(const std::string& user);
void checkPassword(const std::string& password, const char* what);

}  // namespace plantdb
