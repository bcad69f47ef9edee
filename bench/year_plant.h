#pragma once
// A plant holding one year of slaughter, for the benchmarks: 110 lots a day of 25 heads,
// 12 of them slaughtered (about 1,000,000 DIAs and 480,000 slaughter records), in a
// temporary folder removed afterwards, or written into a plant made elsewhere (a plant
// server's). With `demo`, today's demo day is there as well.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/datetime.h"
#include "engine/create_plant.h"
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
    std::filesystem::path dir;  // empty for a plant this object did not make
    plant::PlantCredentials credentials;
    std::unique_ptr<session::TGlobal_Library> library;
    std::vector<Probe> probes;  // animals that were slaughtered, spread over the year
    // The DIAs of the year's last day not slaughtered yet (13 of each of its lots): animals
    // a station can still confirm on that day (`day` is that day).
    std::vector<Probe> waiting;
    double seconds = 0;         // time to fill the year

    // A plant file of its own, in a temporary folder.
    explicit YearPlant(bool demo = false, const std::string& station = {});
    // The year written into an existing plant without slaughter data (a plant file, or a
    // plant on a server: whatever `existing.connectionText()` reaches), through the
    // program's own connection and statements.
    explicit YearPlant(const plant::PlantCredentials& existing);
    ~YearPlant();

private:
    void connectAndFill();
    void fill();
};

}  // namespace bench
