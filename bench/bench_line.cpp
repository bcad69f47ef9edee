// The slaughter line at the station, on the one-year plant: 500 animals of today's lot, each
// an ear tag packet of reader 1, two attribute codes ("I2" age class, "G1" gender) and the
// confirm code "900000", with the identification label sent to a network label printer (a
// local listener). Per stage and per animal the 50th and 99th percentiles, and animals per
// minute; first without EcoTrace (no ECOTRACE row), then with the local EcoTrace stand-in.
//
// Stages: ear tag (packet to the animal on the screen), the two codes, and the
// confirmation (the code received to "CONFIRMADO!" on the repainted screen: commit with full
// sync, label bytes at the printer). Targets: confirmation p99 under 20 ms, the whole animal
// under 30 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "controlpoint/form.h"
#include "controlpoint/lot_search_dialog.h"
#include "db/query.h"
#include "fake_ecotrace.h"
#include "tcp_listener.h"
#include "ui/dialog_service.h"
#include "year_plant.h"

namespace {

constexpr int kAnimals = 500;
constexpr long kLotA = 9000001, kLotB = 9000002;  // one lot per run: each animal is registered once

bench::YearPlant& plant() {
    static bench::YearPlant p(true, "BENCHSTATION");
    return p;
}

void exec(const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& binds = {}) {
    db::Query q(plant().library->DBXConnection(), sql);
    for (const auto& [n, v] : binds) q.bind(n, v);
    q.exec();
}

std::string diaDoLote(long lot, int i) { return bench::diaNumber(50000000L + (lot - kLotA) * 1000 + i); }

// Today's two lots of 500 heads each, with their DIAs (males of 20 months, NELORE).
void prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("ClientName", "BENCHSTATION", 1);
    exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 1");
    exec("UPDATE VALTO_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 0, INFORMAR_VEICULO_PONTO1 = 0, "
         "IMPRIMIR_ETIQUETA_COURO_P1 = 0");
    db::Connection& c = plant().library->DBXConnection();
    db::Transaction tx(c);
    const db::Value hoje = db::Value::dateTime(db::DateTime::now().date());
    for (long lot : {kLotA, kLotB}) {
        const db::Value id = db::Value::real(static_cast<double>(lot));
        exec("INSERT INTO VALTO_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, DATA_ABATE, "
             "ID_ENTIDADE_PROPRIETARIO, ID_PROPRIEDADE_RURAL, IMPRIMIR_ETIQUETA_COURO) VALUES (:ID, 1, :D, 10, 20, 0)",
             {{"ID", id}, {"D", hoje}});
        exec("INSERT INTO VALTO_PEC.RECEBIMENTO_GADO (ID_RECEBIMENTO_GADO, ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA) "
             "VALUES (:ID, :ID, 1)", {{"ID", id}});
        exec("INSERT INTO VALTO_PEC.ITEM_RECEBIMENTO_GADO (ID_ITEM_RECEBIMENTO_GADO, ID_RECEBIMENTO_GADO, "
             "ID_ESPECIE_GADO, QUANTIDADE, CURRAL) VALUES (:ID, :ID, 1, :Q, 'C50')",
             {{"ID", id}, {"Q", db::Value::int32(kAnimals)}});
        exec("INSERT INTO VALTO_PEC.LOTE_ABATE (ID_LOTE_ABATE, ID_ORDEM_COMPRA_GADO, NUMERO_LOTE, DATA, SEQUENCIA, "
             "ID_DESTINO_ABATE, RASTREADO) VALUES (:ID, :ID, :N, :D, :N, 1, 1)",
             {{"ID", id}, {"N", db::Value::int32(static_cast<int>(lot - kLotA) + 10)}, {"D", hoje}});
        exec("INSERT INTO VALTO_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, ID_ITEM_RECEBIMENTO_GADO, "
             "CURRAL, QUANTIDADE) VALUES (:ID, :ID, :ID, 'C50', :Q)",
             {{"ID", id}, {"Q", db::Value::int32(kAnimals)}});
        exec("INSERT INTO VALTO_PEC.GTA (ID_GTA, ID_RECEBIMENTO_GADO, NUMERO_GTA, FAIXA2_M, DESCLASSIFICADO) "
             "VALUES (:ID, :ID, :N, :Q, 0)",
             {{"ID", id}, {"N", db::Value::text(std::to_string(lot))}, {"Q", db::Value::int32(kAnimals)}});
        db::Query dia(c, "INSERT INTO VALTO_PEC.DIA (ID_DIA, ID_GTA, NUMERO_DIA, SEXO, IDADE_MESES, ID_RACA, "
                         "DESCLASSIFICADO) VALUES (:ID, :GTA, :NUMERO, 'M', 20, 1, 0)");
        for (int i = 0; i < kAnimals; ++i) {
            dia.bindDouble("ID", static_cast<double>(lot * 1000 + i)).bind("GTA", id).bindText("NUMERO", diaDoLote(lot, i));
            dia.exec();
        }
    }
    tx.commit();
}

double pct(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

void runLine(benchmark::State& state, long lot, bool ecotrace) {
    prepare();
    db::Connection& c = plant().library->DBXConnection();
    std::unique_ptr<fakeecotrace::FakeEcoTrace> service;
    if (ecotrace) {
        service = std::make_unique<fakeecotrace::FakeEcoTrace>();
        service->setCredentials("12345678000195", "integracao@frigorificovalto.com.br",
                                plant().credentials.ecotracePassword);
        const std::string port = std::to_string(service->port());
        exec("UPDATE VALTO_MAT.INTEGRACAO_API SET NOME = 'ECOTRACE', URL = 'http://127.0.0.1:" + port + "'");
        exec("UPDATE VALTO_MAT.INTEGRACAO_RECURSO SET STORED_PROCEDURE = 'http://127.0.0.1:" + port +
             "/Ecotrace/' || NOME_RECURSO WHERE ID_INTEGRACAO_API = 1 AND NOME_RECURSO <> 'ConsultaSequencial'");
    } else {
        exec("UPDATE VALTO_MAT.INTEGRACAO_API SET NOME = 'SEM ECOTRACE'");
    }
    labelstest::TcpListener printer;
    ui::RecordingDialogService dialogs;
    ui::setDialogs(&dialogs);
    dialogs.dialogHandler = [lot](QDialog& d) {
        auto& dlg = static_cast<controlpoint::TF_PontoControlePesquisaLote&>(d);
        db::Query& q = dlg.Q_PesquisaLote();
        int row = 0;
        for (q.first(); !q.eof(); q.next(), ++row)
            if (q.field("ID_LOTE_ABATE").toDouble() == static_cast<double>(lot)) {
                dlg.grdLotes->selectRow(row);
                QTest::keyClick(dlg.grdLotes, Qt::Key_Return);
                return dlg.result();
            }
        return int(QDialog::Rejected);
    };

    std::vector<double> brinco, idade, genero, confirma, animal;
    int falhas = 0;
    std::string primeiraFalha;
    double segundos = 0;
    for (auto _ : state) {
        controlpoint::TF_PontoControleRastreabilidade1 f(nullptr, &c);
        f.show();
        QApplication::processEvents();
        f.trataTeclaForm(Qt::Key_F3, Qt::NoModifier);
        f.Parametros.portaImpressora = printer.url();
        QObject* port = f.findChild<QObject*>("ComPort");
        if (!port || !f.operacaoTela.selecionouLoteAbate) {
            state.SkipWithError("the station did not start on the lot");
            break;
        }
        auto pacote = [&](const std::string& code) {
            QMetaObject::invokeMethod(port, "deliver", Q_ARG(QByteArray, QByteArray(("\x02" + code + "\x03").c_str())));
        };
        using Clock = std::chrono::steady_clock;
        auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
        const auto inicio = Clock::now();
        for (int i = 0; i < kAnimals; ++i) {
            const auto t0 = Clock::now();
            pacote(diaDoLote(lot, i));
            f.repaint();
            const auto t1 = Clock::now();
            pacote("I2");
            f.repaint();
            const auto t2 = Clock::now();
            pacote("G1");
            f.repaint();
            const auto t3 = Clock::now();
            pacote("900000");
            f.repaint();
            const bool impresso = printer.waitJobs(static_cast<size_t>(i + 1) - static_cast<size_t>(falhas), 5000).size() ==
                                  static_cast<size_t>(i + 1 - falhas);
            const auto t4 = Clock::now();
            if (f.lblMensagem->text() != "CONFIRMADO!" || !impresso) {
                if (++falhas == 1)
                    primeiraFalha = "animal " + std::to_string(i) + ": " + f.lblMensagem->text().toStdString() + " / " +
                                    f.lblMensagemTecnica->text().toStdString();
                continue;
            }
            brinco.push_back(ms(t0, t1));
            idade.push_back(ms(t1, t2));
            genero.push_back(ms(t2, t3));
            confirma.push_back(ms(t3, t4));
            animal.push_back(ms(t0, t4));
        }
        segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
        f.close();
    }
    ui::setDialogs(nullptr);
    if (falhas) state.SkipWithError(("not every animal was confirmed; first: " + primeiraFalha).c_str());
    state.counters["animals"] = static_cast<double>(animal.size());
    state.counters["failed"] = falhas;
    state.counters["eartag_p50_ms"] = pct(brinco, 0.5);
    state.counters["eartag_p99_ms"] = pct(brinco, 0.99);
    state.counters["codes_p50_ms"] = pct(idade, 0.5) + pct(genero, 0.5);
    state.counters["codes_p99_ms"] = std::max(pct(idade, 0.99), pct(genero, 0.99));
    state.counters["confirm_p50_ms"] = pct(confirma, 0.5);
    state.counters["confirm_p99_ms"] = pct(confirma, 0.99);
    state.counters["animal_p50_ms"] = pct(animal, 0.5);
    state.counters["animal_p99_ms"] = pct(animal, 0.99);
    state.counters["animals_per_min"] = segundos > 0 ? 60.0 * static_cast<double>(animal.size()) / segundos : 0;
    if (service) state.counters["ecotrace_calls"] = static_cast<double>(service->requestsTo("/Ecotrace/EnviaCorrelacionamentoAbate").size());
}

void BM_Line(benchmark::State& state) { runLine(state, kLotA, false); }
void BM_LineEcoTrace(benchmark::State& state) { runLine(state, kLotB, true); }

}  // namespace

BENCHMARK(BM_Line)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineEcoTrace)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
