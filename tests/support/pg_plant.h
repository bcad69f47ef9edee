#pragma once
// A fresh plant on the run's test server for each test: a clone of a template plant made
// once per test run and plant definition (schema, routines, plant user "VALTO_T<hash>" and
// the role; no demo day) by the same code as `valto-plantdb init` on a URL, and shared by the
// run's test processes. With `demo`, the demo day (dated by the server's clock, its station
// row named `station`) is added to the clone.
#include <string>

#include "pg_server.h"
#include "plant/plant.h"

namespace testsupport {

class PgPlant {
public:
    explicit PgPlant(bool demo = false, const std::string& station = "TESTSTATION");

    const std::string& name() const { return db_.name(); }
    // The server's superuser on this plant (no role needed, every right).
    std::string adminUrl() const { return db_.url(); }
    // The plant's URL as a station's connection file has it (no user, no password).
    std::string url() const;
    // The plant user, its password and the role password (file: url()), and the demo's
    // integration password.
    plant::PlantCredentials credentials() const;
    // The host's connection text for this plant.
    std::string connectionText() const { return credentials().connectionText(); }

private:
    PgDatabase db_;
    std::string ecotracePassword_;
};

}  // namespace testsupport
