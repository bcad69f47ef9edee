#pragma once
// A plant holding one year of slaughter, for the benchmarks: 110 lots a day of 25 heads,
// 12 of them slaughtered (about 1,000,000 DIAs and 480,000 slaughter records), in a
// temporary folder removed afterwards. With `demo`, today's demo day is there as well.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/datetime.h"
#include "plantdb/plant.h"
#include "session/global_library.h"

namespace bench {

std::string diaNumber(long serial);

struct Probe {
    std::string dia;
    double lot;
    double diaId;
    db::DateTime day;
};

struct YearPlant {
    std::filesystem::path dir;
    plantdb::PlantCredentials credentials;
    std::unique_ptr<session::TGlobal_Library> library;
    std::vector<Probe> probes;  // animals that were slaughtered, spread over the year
    double seconds = 0;         // time to fill the year

    explicit YearPlant(bool demo = false, const std::string& station = {});
    ~YearPlant();

private:
    void fill();
};

}  // namespace bench
