#pragma once
// A fresh plant database in a temporary folder, removed when the fixture goes.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "db/connection.h"
#include "plant/plant.h"
#include "session/global_library.h"

namespace testsupport {

class PgPlant;

// Where the suites' plants are: a plant file of the embedded engine, or a plant on the run's
// PostgreSQL server when VALTO_TEST_PLANT_SERVER names that server (ctest runs each suite
// that touches the plant once on each backend). A test that holds on one backend only skips
// the other and says why.
bool onPlantServer();

// The whole content of a file, byte for byte (empty when it cannot be read).
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A plant with the schema (and the demo day when asked), its credentials, and a data
// module connected to it with the session set up, as the library does after DBSyncXE. On
// the plant server the credentials' `file` is the plant's URL; dir() is a folder either way.
class Plant {
public:
    explicit Plant(bool demo = false, const std::string& station = "TESTSTATION");
    ~Plant();

    const plant::PlantCredentials& credentials() const { return creds_; }
    session::TGlobal_Library& library() { return *library_; }
    db::Connection& connection() { return library_->DBXConnection(); }
    const TempDir& dir() const { return dir_; }

    // Runs Oracle statements through the session (test data set-up).
    void exec(const std::string& sql);
    // Runs a statement as the plant's administrator, behind every session's back (a table
    // dropped, say): `engineSql` on a plant file (the engine's administrative path, Oracle
    // DDL), `serverSql` on the plant server (its superuser, the server's own dialect).
    void administer(const std::string& engineSql, const std::string& serverSql);

private:
    TempDir dir_;
    std::unique_ptr<PgPlant> server_;
    plant::PlantCredentials creds_;
    std::unique_ptr<session::TGlobal_Library> library_;
};

}  // namespace testsupport
