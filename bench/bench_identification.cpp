// The station's most used path, on a plant holding one year of slaughter (about 1,000,000
// DIAs and 480,000 slaughter records) and today's demo day: a reader-1 packet with an ear tag
// arrives and the screen is repainted with the animal's data. Timed from the packet's bytes
// reaching the port component to the end of the repaint.
//
// Targets: 99th percentile under 5 ms for whole numbers, under 10 ms for partial numbers.
// Both the wall-clock time and the station thread's own processor time are reported: on a
// machine shared with other work the wall-clock figures include the time the station waited
// for a processor.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

#include "controlpoint_ui/form.h"
#include "controlpoint_ui/lot_search_dialog.h"
#include "db/query.h"
#include "ui/dialog_service.h"
#include "year_plant.h"

namespace {

bench::YearPlant& plant() {
    static bench::YearPlant p(true, "BENCHSTATION");
    return p;
}

// The numbers of today's second lot (the demo's DIAs 9011 to 9030).
std::vector<std::string> earTagsOfTheLot() {
    db::Query q(plant().library->DBXConnection(),
                "SELECT NUMERO_DIA FROM VALTO_PEC.DIA WHERE ID_DIA BETWEEN 9011 AND 9030 ORDER BY ID_DIA");
    q.open();
    std::vector<std::string> out;
    for (; !q.eof(); q.next()) out.push_back(q.field("NUMERO_DIA").toText());
    return out;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * p))];
}

void run(benchmark::State& state, bool partial) {
    setenv("ClientName", "BENCHSTATION", 1);
    db::Connection& c = plant().library->DBXConnection();
    for (const char* sql : {"UPDATE VALTO_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 1",
                            "UPDATE VALTO_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 0"}) {
        db::Query q(c, sql);
        q.exec();
    }
    ui::RecordingDialogService dialogs;
    ui::setDialogs(&dialogs);
    dialogs.dialogHandler = [](QDialog& d) {
        auto& dlg = static_cast<controlpoint::TF_PontoControlePesquisaLote&>(d);
        dlg.grdLotes->selectRow(1);
        QTest::keyClick(dlg.grdLotes, Qt::Key_Return);
        return dlg.result();
    };
    std::vector<QByteArray> packets;
    for (const std::string& n : earTagsOfTheLot())
        packets.push_back(QByteArray("\x02") + QByteArray::fromStdString(partial ? n.substr(9, 6) : n) + "\x03");
    {
        controlpoint::TF_PontoControleRastreabilidade1 form(nullptr, &c);
        form.show();
        QTest::keyClick(&form, Qt::Key_F3);
        QObject* port = form.findChild<QObject*>("ComPort");
        std::vector<double> ms, cpu;
        size_t i = 0;
        for (auto _ : state) {
            form.operacaoTela.atalhoAcionado = controlpoint::VK_F2;
            const QByteArray& packet = packets[i++ % packets.size()];
            const double c0 = threadCpuMs();
            const auto t0 = std::chrono::steady_clock::now();
            QMetaObject::invokeMethod(port, "deliver", Q_ARG(QByteArray, packet));
            form.repaint();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            cpu.push_back(threadCpuMs() - c0);
            if (!form.operacaoTela.leuBrinco) state.SkipWithError("the ear tag was not accepted");
        }
        state.counters["p50_ms"] = percentile(ms, 0.50);
        state.counters["p99_ms"] = percentile(ms, 0.99);
        state.counters["cpu_p50_ms"] = percentile(cpu, 0.50);
        state.counters["cpu_p99_ms"] = percentile(cpu, 0.99);
    }
    ui::setDialogs(nullptr);
}

void BM_EarTagPacketToScreen(benchmark::State& state) { run(state, false); }
void BM_PartialNumberPacketToScreen(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_EarTagPacketToScreen)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_PartialNumberPacketToScreen)->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
