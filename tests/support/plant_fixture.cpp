#include "plant_fixture.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "db/query.h"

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

Plant::Plant(bool demo, const std::string& station) {
    plantdb::PlantOptions options;
    options.demo = demo;
    options.station = station;
    options.password = "test-password";
    options.rolePassword = "test-role-password";
    creds_ = plantdb::createPlant(dir_.file("plant.db"), options);
    library_ = std::make_unique<session::TGlobal_Library>();
    library_->connect(creds_.connectionText());
}

Plant::~Plant() = default;

void Plant::exec(const std::string& sql) {
    db::Query q(connection(), sql);
    q.exec();
}

}  // namespace testsupport
