// The operator station on a plant holding one year of records and today's demo day:
// - start-up: creating the control point form and showing it up to the idle screen
//   (target: median under 300 ms);
// - one function key, handled and the screen redrawn (target: 99th percentile under 16 ms);
// - the station's peak memory (target: under 150 MB), read from the kernel at the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "controlpoint_ui/form.h"
#include "controlpoint_ui/lot_search_dialog.h"
#include "ui/dialog_service.h"
#include "year_plant.h"

namespace {

bench::YearPlant& plant() {
    static bench::YearPlant p(true, "BENCHSTATION");
    return p;
}

double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void prepare() {
    setenv("ClientName", "BENCHSTATION", 1);
    db::Connection& c = plant().library->DBXConnection();
    for (const char* sql : {"UPDATE VALTO_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 1",
                            "UPDATE VALTO_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 0"}) {
        db::Query q(c, sql);
        q.exec();
    }
}

void BM_FormStartup(benchmark::State& state) {
    prepare();
    db::Connection& c = plant().library->DBXConnection();
    for (auto _ : state) {
        controlpoint::TF_PontoControleRastreabilidade1 form(nullptr, &c);
        form.show();
        if (!form.pronto()) state.SkipWithError("the form did not finish its start-up");
        form.close();
    }
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_FunctionKey(benchmark::State& state) {
    prepare();
    db::Connection& c = plant().library->DBXConnection();
    ui::RecordingDialogService dialogs;
    ui::setDialogs(&dialogs);
    // The operator has chosen the day's second lot.
    dialogs.dialogHandler = [](QDialog& d) {
        auto& dlg = static_cast<controlpoint::TF_PontoControlePesquisaLote&>(d);
        dlg.grdLotes->selectRow(1);
        QTest::keyClick(dlg.grdLotes, Qt::Key_Return);
        return dlg.result();
    };
    controlpoint::TF_PontoControleRastreabilidade1 form(nullptr, &c);
    form.show();
    QTest::keyClick(&form, Qt::Key_F3);
    const Qt::Key keys[] = {Qt::Key_F2, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F4, Qt::Key_F9};
    std::vector<double> ms;
    size_t i = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QTest::keyClick(&form, keys[i++ % std::size(keys)]);
        form.repaint();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["peak_MB"] = peakMegabytes();
    ui::setDialogs(nullptr);
}

BENCHMARK(BM_FormStartup)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3);
BENCHMARK(BM_FunctionKey)->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
