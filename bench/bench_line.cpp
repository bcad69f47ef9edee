// The slaughter line at the station, on the one-year plant: 500 animals of today's lot, each
// an ear tag packet of reader 1, two attribute codes ("I2" age class, "G1" gender) and the
// confirm code "900000", with the identification label sent to a network label printer (a
// local listener). First without EcoTrace (no ECOTRACE row), then with the local EcoTrace
// stand-in, which shows what the service's round trip adds.
//
// Per animal, 50th and 99th percentiles of:
//   eartag       the packet to the animal on the repainted screen (identification; the
//                screen is repainted when the event loop has painted what changed);
//   codes        each attribute code to the repainted screen;
//   checks       the confirm code to the start of the saving transaction (the checks and
//                the age lookup);
//   transaction  the saving transaction from its begin to the end of its commit (full
//                sync), the EcoTrace report included;
//   ecotrace     the EcoTrace report inside the transaction (credentials, token, request);
//   labels       from the commit to the label bytes at the printer and "CONFIRMADO!" on the
//                repainted screen (the call log written after the commit, the label, the
//                next animal);
//   confirm      the confirm code to "CONFIRMADO!" on the repainted screen with the label
//                delivered;
//   animal       the packet to the end of the confirmation;
// and animals per minute, and the write transactions per confirmation on any file (the
// plant and its sequence store; a write outside a transaction is one of its own), each a
// synced commit that waits for the disk. Targets: confirm p99 under 20 ms, animal p99 under 30 ms.
//
// The stages inside the confirmation are read from the plant file's own statements (SQLite's
// statement trace on the station's connection: BEGIN, the first integration statement,
// COMMIT), so the station is measured as it is shipped.
//
// VALTO_LINHA_ANIMAIS sets another number of animals (for a quick look). A run stops at the
// first animal that is not confirmed and says why.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <strings.h>

#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "controlpoint_ui/form.h"
#include "controlpoint_ui/lot_search_dialog.h"
#include "db/query.h"
#include "fake_ecotrace.h"
#include "tcp_listener.h"
#include "ui/dialog_service.h"
#include "timing.h"
#include "year_plant.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::ms;
using bench::pct;

int animais() {
    const char* v = std::getenv("VALTO_LINHA_ANIMAIS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 500;
}
const int kAnimals = animais();
constexpr long kLotA = 9000001, kLotB = 9000002;  // one lot per run: each animal is registered once

// ---- the statement trace of the plant file ----------------------------------------------

enum class Marca { Begin, Integracao, CommitInicio, CommitFim };
struct Evento {
    Clock::time_point t;
    Marca marca;
};

std::atomic<bool> gravando{false};
std::string arquivoPlanta;      // the plant file: the sequence store has a file of its own
std::vector<Evento> eventos;    // filled on the station's (the only) thread
long commitsSincronizados = 0;  // during the confirmations
std::atomic<bool> naLinha{false};
long commitsLinha = 0;           // during the whole animals

bool comeca(const char* sql, const char* palavra) { return strncasecmp(sql, palavra, strlen(palavra)) == 0; }
bool contem(const char* sql, const char* palavra) {
    const size_t n = strlen(palavra);
    for (const char* p = sql; *p; ++p)
        if (strncasecmp(p, palavra, n) == 0) return true;
    return false;
}

int rastro(unsigned tipo, void*, void* p, void*) {
    if (!gravando.load(std::memory_order_relaxed)) return 0;
    auto* st = static_cast<sqlite3_stmt*>(p);
    const char* sql = sqlite3_sql(st);
    if (!sql) return 0;
    while (*sql == ' ' || *sql == '\n') ++sql;
    const char* arquivo = sqlite3_db_filename(sqlite3_db_handle(st), "main");
    if (!arquivo || arquivoPlanta != arquivo) return 0;
    const auto agora = Clock::now();
    if (tipo == SQLITE_TRACE_STMT) {
        if (comeca(sql, "BEGIN")) eventos.push_back({agora, Marca::Begin});
        else if (comeca(sql, "COMMIT")) eventos.push_back({agora, Marca::CommitInicio});
        else if (contem(sql, "INTEGRACAO")) eventos.push_back({agora, Marca::Integracao});
    } else if (tipo == SQLITE_TRACE_PROFILE && comeca(sql, "COMMIT")) {
        eventos.push_back({agora, Marca::CommitFim});
    }
    return 0;
}

// Every write transaction that ends on any file (the plant and its sequence store), a
// statement of its own outside a transaction included, is a synced write. One that wrote only
// the session's private tables (memory) is not.
int commit(void* v) {
    sqlite3* db = static_cast<sqlite3*>(v);
    bool arquivo = false;
    for (int i = 0; const char* nome = sqlite3_db_name(db, i); ++i)
        if (std::strcmp(nome, "temp") != 0 && sqlite3_txn_state(db, nome) == SQLITE_TXN_WRITE) arquivo = true;
    if (!arquivo) return 0;
    if (gravando.load(std::memory_order_relaxed)) ++commitsSincronizados;
    if (naLinha.load(std::memory_order_relaxed)) ++commitsLinha;
    return 0;
}

// Every connection opened from now on is traced (only while `gravando`).
int ligaRastro(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, rastro, nullptr);
    sqlite3_commit_hook(db, commit, db);
    return SQLITE_OK;
}

// ---- the plant ----------------------------------------------------------------------------

bench::YearPlant& plant() {
    static bench::YearPlant p(true, "BENCHSTATION");
    return p;
}

void exec(const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& binds = {}) {
    db::Query q(plant().library->DBXConnection(), sql);
    for (const auto& [n, v] : binds) q.bind(n, v);
    q.exec();
}

std::string diaDoLote(long lot, int i) { return bench::diaNumber(50000000L + (lot - kLotA) * 100000 + i); }
// The record stores ID_DIA as a 32-bit integer: the keys stay below 2^31 (a larger one
// fails the confirmation with a conversion error, nothing stored).
long idDia(long lot, int i) { return 900000000L + (lot - kLotA) * 100000 + i; }

// Today's two lots of kAnimals heads each, with their DIAs (males of 20 months, NELORE).
void prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("ClientName", "BENCHSTATION", 1);
    arquivoPlanta = std::filesystem::canonical(plant().credentials.file).string();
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
            dia.bindDouble("ID", static_cast<double>(idDia(lot, i))).bind("GTA", id).bindText("NUMERO", diaDoLote(lot, i));
            dia.exec();
        }
    }
    tx.commit();
}

struct Etapa {
    const char* nome;
    std::vector<double> tempos;
};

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

    Etapa brinco{"eartag", {}}, codigos{"codes", {}}, checagens{"checks", {}}, transacao{"transaction", {}},
        eco{"ecotrace", {}}, etiquetas{"labels", {}}, confirma{"confirm", {}}, animal{"animal", {}};
    std::string falha;
    double segundos = 0;
    size_t confirmados = 0;
    commitsSincronizados = commitsLinha = 0;
    for (auto _ : state) {
        controlpoint::TF_PontoControleRastreabilidade1 f(nullptr, &c);
        f.show();
        QApplication::processEvents();
        f.trataTeclaForm(Qt::Key_F3, Qt::NoModifier);
        f.Parametros.portaImpressora = printer.url();
        QObject* port = f.findChild<QObject*>("ComPort");
        if (!port || !f.operacaoTela.selecionouLoteAbate) {
            falha = "the station did not start on the lot";
            break;
        }
        auto pacote = [&](const std::string& code) {
            QMetaObject::invokeMethod(port, "deliver", Q_ARG(QByteArray, QByteArray(("\x02" + code + "\x03").c_str())));
            // What the station's event loop does next: paint what the packet changed. (Painting
            // the whole form again, as repaint() does, costs ~3 ms a packet that no station pays.)
            QApplication::processEvents();
        };
        eventos.reserve(64);
        const auto inicio = Clock::now();
        naLinha = true;
        for (int i = 0; i < kAnimals; ++i) {
            const auto t0 = Clock::now();
            pacote(diaDoLote(lot, i));
            const auto t1 = Clock::now();
            pacote("I2");
            const auto t2 = Clock::now();
            pacote("G1");
            const auto t3 = Clock::now();
            eventos.clear();
            gravando = true;
            pacote("900000");
            gravando = false;
            // The label is a network job: it is complete when the printer has all its bytes.
            const bool impresso = printer.waitJobs(confirmados + 1, 5000).size() == confirmados + 1;
            const auto t4 = Clock::now();
            // The last animal closes the lot: "CONFIRMADO! LOTE ENCERRADO!".
            if (!f.lblMensagem->text().startsWith("CONFIRMADO!") || !impresso) {
                falha = "animal " + std::to_string(i) + ": \"" + f.lblMensagem->text().toStdString() + "\" / \"" +
                        f.lblMensagemTecnica->text().toStdString() + "\"" + (impresso ? "" : " / no label at the printer");
                break;
            }
            ++confirmados;
            auto primeiro = [](Marca m, Clock::time_point depois) -> const Evento* {
                for (const Evento& e : eventos)
                    if (e.marca == m && e.t >= depois) return &e;
                return nullptr;
            };
            const Evento* begin = primeiro(Marca::Begin, t3);
            const Evento* commit = begin ? primeiro(Marca::CommitInicio, begin->t) : nullptr;
            const Evento* fim = commit ? primeiro(Marca::CommitFim, commit->t) : nullptr;
            const Evento* integ = begin ? primeiro(Marca::Integracao, begin->t) : nullptr;
            if (!begin || !commit || !fim) {
                falha = "animal " + std::to_string(i) + ": the saving transaction was not seen in the trace";
                break;
            }
            brinco.tempos.push_back(ms(t0, t1));
            codigos.tempos.push_back(ms(t1, t2));
            codigos.tempos.push_back(ms(t2, t3));
            checagens.tempos.push_back(ms(t3, begin->t));
            transacao.tempos.push_back(ms(begin->t, fim->t));
            if (integ && integ->t < commit->t) eco.tempos.push_back(ms(integ->t, commit->t));
            etiquetas.tempos.push_back(ms(fim->t, t4));
            confirma.tempos.push_back(ms(t3, t4));
            animal.tempos.push_back(ms(t0, t4));
        }
        naLinha = false;
        segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
        f.close();
    }
    ui::setDialogs(nullptr);
    if (!falha.empty()) state.SkipWithError(("not every animal was confirmed; " + falha).c_str());
    state.counters["animals"] = static_cast<double>(confirmados);
    for (const Etapa* e : {&brinco, &codigos, &checagens, &transacao, &eco, &etiquetas, &confirma, &animal}) {
        if (e == &eco && !ecotrace) continue;
        state.counters[std::string(e->nome) + "_p50_ms"] = pct(e->tempos, 0.5);
        state.counters[std::string(e->nome) + "_p99_ms"] = pct(e->tempos, 0.99);
    }
    // Each one waits for the disk (full sync), so they set the confirmation's floor.
    const double n = confirmados ? static_cast<double>(confirmados) : 1;
    state.counters["commits_per_confirm"] = static_cast<double>(commitsSincronizados) / n;
    state.counters["commits_per_animal"] = static_cast<double>(commitsLinha) / n;
    state.counters["animals_per_min"] = segundos > 0 ? 60.0 * static_cast<double>(confirmados) / segundos : 0;
    if (service) state.counters["ecotrace_calls"] = static_cast<double>(service->requestsTo("/Ecotrace/EnviaCorrelacionamentoAbate").size());
}

void BM_Line(benchmark::State& state) { runLine(state, kLotA, false); }
void BM_LineEcoTrace(benchmark::State& state) { runLine(state, kLotB, true); }

}  // namespace

BENCHMARK(BM_Line)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineEcoTrace)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before the plant's first connection, so the station's connection is traced.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(ligaRastro));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
