// Moving a plant of one year (year_plant.h: about 1,000,000 DIAs and 480,000 slaughter
// records) from its plant file to a PostgreSQL server with `valto-plantdb copy`'s own code:
// init's objects, every row by COPY, the sequences, and the per-table counts and checksums
// read back from the server, committed. Reported in seconds with the rows moved.
//
// The server is a private one started for the run (the tests' server: local socket only),
// put back to full durability first (fsync, synchronous commit, full page writes), as a
// plant's server runs.
//
// Target: under 120 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "pg_server.h"
#include "server_admin.h"
#include "engine/plant_file.h"
#include "pgdriver/pg_copy.h"
#include "year_plant.h"

namespace {

using bench::makeDurable;

using Clock = std::chrono::steady_clock;
constexpr double kTargetSeconds = 120;

bench::YearPlant* g_year = nullptr;
testsupport::PgServer* g_server = nullptr;

void BM_CopyYearToServer(benchmark::State& state) {
    int run = 0;
    for (auto _ : state) {
        const std::string database = "copia_" + std::to_string(++run);
        const auto t0 = Clock::now();
        pgdriver::PlantCopy copy;
        try {
            engine::PlantFileReader reader(g_year->credentials.file);
            copy = pgdriver::copyPlantFileToServer(reader, g_server->url(database),
                                                   "VALTO_COPIA" + std::to_string(run));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        int64_t rows = 0, dias = 0, records = 0;
        for (const auto& t : copy.tables) {
            rows += t.rows;
            if (t.name == "VALTO_PEC.DIA") dias = t.rows;
            if (t.name == "VALTO_PEC.REGISTRO_ABATE") records = t.rows;
        }
        state.counters["rows"] = static_cast<double>(rows);
        state.counters["dias"] = static_cast<double>(dias);
        state.counters["records"] = static_cast<double>(records);
        state.counters["seconds"] = seconds;
        std::fprintf(stderr, "copy: %lld rows (%lld DIAs, %lld slaughter records) in %.1f s (target %.0f s)\n",
                     static_cast<long long>(rows), static_cast<long long>(dias), static_cast<long long>(records), seconds,
                     kTargetSeconds);
        if (seconds > kTargetSeconds) state.SkipWithError("the copy took longer than its target");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::unique_ptr<testsupport::PgServer> server;
    std::unique_ptr<bench::YearPlant> year;
    try {
        server = std::make_unique<testsupport::PgServer>(testsupport::PgServer::start(getpid()), true);
        makeDurable(*server);
        year = std::make_unique<bench::YearPlant>();
        std::fprintf(stderr, "plant file: year filled in %.1f s\n", year->seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_copy: %s\n", e.what());
        return 1;
    }
    g_year = year.get();
    g_server = server.get();
    benchmark::RegisterBenchmark("CopyYearToServer", BM_CopyYearToServer)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
