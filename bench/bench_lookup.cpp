// The two lookups of every animal at control point #1, on a plant holding one year of
// slaughter: about 1,000,000 DIAs and 500,000 slaughter records. Each lookup creates its
// statement object, binds and reads, as the control point does for every ear tag.
//
// Target: median under 50 microseconds per lookup.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/query.h"
#include "lookups.h"
#include "year_plant.h"

namespace {

using bench::kVerificaDia;
using bench::Probe;
using bench::YearPlant;

// The duplicate check of the confirmation: the day's slaughter record of this DIA.
const char* const kRegistroDoDia =
    "SELECT ID_REGISTRO_ABATE, LPAD(SEQUENCIA_ABATE, 3, 0) SEQUENCIA_ABATE\n"
    "  FROM VALTO_PEC.REGISTRO_ABATE\n"
    " WHERE DATA_ABATE = :DATA_ABATE\n"
    "   AND ID_DIA = :ID_DIA";

YearPlant& plant() {
    static YearPlant p;
    return p;
}

void BM_DiaLookupByNumber(benchmark::State& state) {
    YearPlant& p = plant();
    db::Connection& c = p.library->DBXConnection();
    size_t i = 0;
    for (auto _ : state) {
        const Probe& probe = p.probes[i++ % p.probes.size()];
        db::Query q(c, kVerificaDia);
        q.bindText("DIA", probe.dia).bindDouble("LOTE", probe.lot);
        q.open();
        if (q.eof() || q.field("ID_DIA").toDouble() != probe.diaId) state.SkipWithError("DIA not found");
        benchmark::DoNotOptimize(q.field("SEXO"));
    }
    state.counters["fill_seconds"] = p.seconds;
}

void BM_DiaLookupByPartialNumber(benchmark::State& state) {
    YearPlant& p = plant();
    db::Connection& c = p.library->DBXConnection();
    size_t i = 0;
    for (auto _ : state) {
        const Probe& probe = p.probes[i++ % p.probes.size()];
        db::Query q(c, kVerificaDia);
        q.bindText("DIA", probe.dia.substr(9, 6)).bindDouble("LOTE", probe.lot);
        q.open();
        if (q.eof() || q.field("ID_DIA").toDouble() != probe.diaId) state.SkipWithError("DIA not found");
    }
}

void BM_SlaughterRecordByDateAndDia(benchmark::State& state) {
    YearPlant& p = plant();
    db::Connection& c = p.library->DBXConnection();
    size_t i = 0;
    for (auto _ : state) {
        const Probe& probe = p.probes[i++ % p.probes.size()];
        db::Query q(c, kRegistroDoDia);
        q.bindDate("DATA_ABATE", probe.day).bindDouble("ID_DIA", probe.diaId);
        q.open();
        if (q.eof()) state.SkipWithError("slaughter record not found");
        benchmark::DoNotOptimize(q.field("SEQUENCIA_ABATE"));
    }
}

BENCHMARK(BM_DiaLookupByNumber)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DiaLookupByPartialNumber)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_SlaughterRecordByDateAndDia)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
