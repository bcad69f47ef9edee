#pragma once
// A plant's accounts and the options of a new plant, on either backend (the plant file:
// engine/create_plant.h; a plant server: pgdriver/pg_plant.h).
#include <string>

namespace plant {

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

// The accounts of a new plant, on either backend. A password made at random: 24 letters and
// digits from the system's random source (about 140 bits).
std::string randomPassword();
// Users and passwords go into statement text where the engine takes no binds: only plain
// names and passwords without quotes or control characters are accepted (std::runtime_error).
void checkUserName(const std::string& user);
void checkPassword(const std::string& password, const char* what);

// The accounts of a new plant at `where` (its file or its stations' URL), on either backend:
// the options' user, and its passwords or new random ones, company 1. Throws
// std::runtime_error, naming the account, when a name or password cannot go into a statement.
PlantCredentials newPlantCredentials(const std::string& where, const std::string& user, const PlantOptions& options);

}  // namespace plant
