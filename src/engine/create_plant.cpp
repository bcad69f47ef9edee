// Making a plant file: the schema, the accounts and the version in one transaction, then the
// demo day when asked.
#include "engine/create_plant.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "db/query.h"
#include "engine/admin.h"
#include "engine/plant_file.h"
#include "plant/demo.h"
#include "plant/schema.h"
#include "plant/schema_version.h"
#include "plant/station_name.h"

namespace engine {

namespace {

void exec(db::Connection& c, const std::string& sql) {
    db::Query q(c, sql);
    q.exec();
}

db::DateTime serverClock(db::Connection& c) {
    db::Query q(c, "SELECT SYSDATE \"Data\" FROM DUAL");
    q.open();
    return q.field("Data").toDateTime();
}

}  // namespace

plant::PlantCredentials createPlant(const std::string& file, const plant::PlantOptions& options) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(file, ec)) throw std::runtime_error("O arquivo " + file + " já existe");

    plant::PlantCredentials creds = plant::newPlantCredentials(file, options.user, options);

    // The owner's session on the new file: no login, every right; it creates the file.
    auto owner = std::make_unique<db::Connection>(makeAdminDriver(/*createNew=*/true));
    owner->params().database = file;
    owner->open();
    try {
        {
            // One transaction: one sync of the file instead of one per object.
            db::Transaction tx(*owner);
            for (const auto& statement : plant::schemaStatements()) exec(*owner, statement);
            exec(*owner, "CREATE ROLE VALTO_USER IDENTIFIED BY \"" + creds.rolePassword + "\"");
            exec(*owner, "CREATE USER " + creds.user + " IDENTIFIED BY \"" + creds.password + "\"");
            exec(*owner, "GRANT VALTO_USER TO " + creds.user);
            exec(*owner, "INSERT INTO VALTO.VERSAO_ESQUEMA (VERSAO) VALUES (" + std::to_string(plant::currentSchemaVersion()) + ")");
            tx.commit();
        }
        setFileUserVersion(file, plant::currentSchemaVersion());
        if (options.demo) {
            plant::DemoOptions demo;
            demo.day = serverClock(*owner).date();
            demo.station = options.station.empty() ? plant::stationName() : options.station;
            demo.ecotracePort = options.ecotracePort;
            demo.ecotracePassword = options.ecotracePassword.empty() ? plant::randomPassword() : options.ecotracePassword;
            plant::addDemoDay(*owner, demo);
            creds.ecotracePassword = demo.ecotracePassword;
        }
        owner->close();
    } catch (...) {
        owner.reset();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file + suffix, ec);
        throw;
    }
    return creds;
}

}  // namespace engine
