// The label preview on the demo plant's identification label at 300 dpi, filled by the
// layout engine from a slaughter record exactly as the station prints it:
// - one label rendered (target: median under 20 ms);
// - 1,000 labels in one run, the process's resident memory read before and after (target:
//   no growth beyond the first label's working set).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/query.h"
#include "labels/zpl_engine.h"
#include "zpl_render/zpl_render.h"
#include "engine/create_plant.h"
#include "session/global_library.h"

namespace {

// Reads the VmRSS line of /proc/self/status, given in kB, and turns it into MB; for "VmRSS:
// 204800 kB", stod skips the spaces, stops at " kB" and gives 204800 / 1024 = 200. It returns 0
// when no such line is read, so growth then reads 0.
double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The demo identification label of one record, as the station at 300 dpi would send it.
const std::string& demoLabel300() {
    // Built once per process by this static lambda and shared by both benchmarks: it makes a demo
    // plant in a temporary directory, inserts one slaughter record and keeps the ZPL the layout
    // engine produces for it at 300 dpi. It returns an empty string when no 300 dpi label comes
    // back.
    static const std::string zpl = [] {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "valto-bench-render";
        // Clears any directory left by an earlier run, so the plant file is always created fresh.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        setenv("ClientName", "BENCHSTATION", 1);
        plant::PlantOptions options;
        options.demo = true;
        options.station = "BENCHSTATION";
        const plant::PlantCredentials creds = engine::createPlant((dir / "plant.db").string(), options);
        session::TGlobal_Library library;
        library.connect(creds.connectionText());
        db::Connection& c = library.DBXConnection();
        for (const char* sql :
             {"UPDATE VALTO_PCP.PARAMETRO_BALANCA SET RESOLUCAO_IMPRESSORA_ZEBRA = '2'",
              "INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, CRACHA,\n"
              "  NUMERO_BRINCO, ID_LOTE_ABATE, SEQUENCIA_ABATE, SEXO, RESULTADO_CLASSIFICACAO)\n"
              "VALUES (77, SYSDATE, 1, '004521', '105500310000123', 1001, 37, 'M', 'A')"}) {
            db::Query q(c, sql);
            q.exec();
        }
        labels::TParametrosEtiquetaList params;
        // The key 77 is the ID_REGISTRO_ABATE of the record inserted just above, so the layout is
        // filled from that record.
        params.Add({"ID_REGISTRO_ABATE", db::Value::int64(77), labels::TTipoDados::Integer});
        std::string label;
        // The callback receives each label's ZPL with its resolution; only the 300 dpi text is
        // kept, and if several come at 300 dpi, the last one wins.
        labels::PercorreEtiquetasLayoutZPL(c, params, 1, [&](const std::string& z, int dpi) {
            if (dpi == 300) label = z;
        });
        std::filesystem::remove_all(dir);
        return label;
    }();
    return zpl;
}

void BM_RenderDemoLabel300(benchmark::State& state) {
    const std::string& zpl = demoLabel300();
    if (zpl.empty()) {
        state.SkipWithError("the demo plant gave no 300 dpi identification label");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        int pictures = 0;
        // Counts the pictures that have a non-null image; one render of this label must give
        // exactly one.
        labels::renderZpl(zpl, 300, [&](labels::ZplLabelPicture&& l) { pictures += !l.image.isNull(); });
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (pictures != 1) state.SkipWithError("the label did not render");
    }
    std::sort(ms.begin(), ms.end());
    // Percentiles are taken by index on the sorted times; with 200 iterations, p50 is element 100
    // and p99 is element min(199, 198) = 198.
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_ThousandLabelsMemory(benchmark::State& state) {
    const std::string& zpl = demoLabel300();
    if (zpl.empty()) {
        state.SkipWithError("the demo plant gave no 300 dpi identification label");
        return;
    }
    for (auto _ : state) {
        // The first label warms fonts and caches; growth is measured over the next 1,000.
        labels::renderZpl(zpl, 300, [](labels::ZplLabelPicture&&) {});
        // Memory is read only after the warm-up render, so the first label's working set counts as
        // the baseline rather than as growth.
        const double before = residentMegabytes();
        int pictures = 0;
        for (int i = 0; i < 1000; ++i)
            labels::renderZpl(zpl, 300, [&](labels::ZplLabelPicture&& l) { pictures += !l.image.isNull(); });
        const double after = residentMegabytes();
        if (pictures != 1000) state.SkipWithError("not every label rendered");
        state.counters["rss_before_MB"] = before;
        state.counters["rss_after_MB"] = after;
        state.counters["growth_MB"] = after - before;
    }
}

BENCHMARK(BM_RenderDemoLabel300)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(3);
BENCHMARK(BM_ThousandLabelsMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless the caller chose one, so the Qt application can be
    // created and labels rendered without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
