#include "plant_fixture.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "db/query.h"
#include "pgdriver/pg_driver.h"
#include "engine/admin.h"
#include "engine/create_plant.h"
#include "pg_plant.h"

namespace testsupport {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "valto-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool onPlantServer() {
    const char* server = std::getenv("VALTO_TEST_PLANT_SERVER");
    return server && *server;
}

Plant::Plant(bool demo, const std::string& station) {
    if (onPlantServer()) {
        server_ = std::make_unique<PgPlant>(demo, station);
        creds_ = server_->credentials();
    } else {
        plant::PlantOptions options;
        options.demo = demo;
        options.station = station;
        options.password = "test-password";
        options.rolePassword = "test-role-password";
        creds_ = engine::createPlant(dir_.file("plant.db"), options);
    }
    library_ = std::make_unique<session::TGlobal_Library>();
    library_->connect(creds_.connectionText());
}

Plant::~Plant() = default;

void Plant::exec(const std::string& sql) {
    db::Query q(connection(), sql);
    q.exec();
}

void Plant::administer(const std::string& engineSql, const std::string& serverSql) {
    db::Connection admin(server_ ? pgdriver::makeDriver(pgdriver::Texts::Server) : engine::makeAdminDriver(false));
    admin.params().database = server_ ? server_->adminUrl() : creds_.file;
    admin.open();
    db::Query q(admin, server_ ? serverSql : engineSql);
    q.exec();
}

}  // namespace testsupport
