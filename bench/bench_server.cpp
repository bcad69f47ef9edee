// The plant on a PostgreSQL server beside the embedded engine, in one run, on the same year
// of slaughter (year_plant.h: about 1,000,000 DIAs and 480,000 slaughter records) written
// into each through the program's own connection:
// - the DIA lookup of the ear tag step by number: a statement object created, bound and read
//   per lookup, as the station does for every ear tag (the benchmark's usual text, then the
//   station's own text by whole and by partial number);
// - the confirmation's saving transaction with the station's statements: begin, the lock,
//   the DIA's record of the day, the record key (sequence), the day's next slaughter sequence
//   (MAX + 1), the record, one anomaly history row, commit.
// Each is reported as its median and 99th percentile in ms ("p50_ms", "p99_ms"), per backend.
//
// The server is a private one started for the run (the tests' server: local socket only),
// put back to full durability before the plant is made (fsync, synchronous commit, full
// page writes; checked with SHOW), so that a commit costs what it costs on a plant's server.
// After the fill: VACUUM (ANALYZE), as a plant's server in service has its statistics and
// has long vacuumed its tables (a freshly filled table would otherwise be vacuumed by the
// server during the measures), and a checkpoint, so the fill's writing does not spill into
// the measures either.
//
// Targets on the server: lookup p99 under 1 ms, confirmation p99 under 50 ms.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "controlpoint/queries.h"
#include "controlpoint/records.h"
#include "db/query.h"
#include "lookups.h"
#include "pg_server.h"
#include "server_admin.h"
#include "pgdriver/pg_plant.h"
#include "dialect/translator.h"
#include "session/routines.h"
#include "timing.h"
#include "year_plant.h"

namespace {

using bench::Probe;
using bench::YearPlant;
using bench::makeDurable;
using Clock = std::chrono::steady_clock;
using bench::ms;
using bench::pct;
namespace sql = controlpoint::sql;

constexpr const char* kDatabase = "valto_ano";

// The server's plan of a lookup as a station's session runs it once the text has been run a
// few times (the generic plan of the prepared text, numbers bound as numeric), with its
// times, for the record of the run.
void printPlan(const std::string& url, const char* title, const char* oracleText, const Probe& probe, bool partial) {
    const dialect::detail::Translation tr = dialect::detail::translateForServer(oracleText);
    PGconn* c = PQconnectdb(url.c_str());
    auto run = [c](const std::string& command) {
        PGresult* r = PQexec(c, command.c_str());
        std::string out;
        if (PQresultStatus(r) == PGRES_TUPLES_OK) {
            for (int i = 0; i < PQntuples(r); ++i) out += std::string("  ") + PQgetvalue(r, i, 0) + "\n";
        } else if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            out = std::string("  (") + PQresultErrorMessage(r) + ")\n";
        }
        PQclear(r);
        return out;
    };
    std::string plan;
    if (PQstatus(c) != CONNECTION_OK) {
        plan = std::string("  (") + PQerrorMessage(c) + ")\n";
    } else {
        // The driver's session settings (pgdriver): orafce's functions first.
        run("SET search_path = oracle, pg_catalog, \"$user\", public");
        run("SET plan_cache_mode = force_generic_plan");
        std::vector<Oid> types;
        std::string values;
        for (const std::string& name : tr.binds) {
            const bool number = name == "LOTE";
            types.push_back(number ? 1700 : 0);
            if (!values.empty()) values += ", ";
            values += number ? std::to_string(static_cast<long long>(probe.lot))
                             : "'" + (partial ? probe.dia.substr(9, 6) : probe.dia) + "'";
        }
        PGresult* r = PQprepare(c, "lookup", tr.sql.c_str(), static_cast<int>(types.size()), types.data());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) plan = std::string("  (") + PQresultErrorMessage(r) + ")\n";
        PQclear(r);
        if (ok) plan = run("EXPLAIN (ANALYZE, BUFFERS, COSTS OFF) EXECUTE lookup(" + values + ")");
    }
    PQfinish(c);
    std::fprintf(stderr, "server plan, %s:\n%s", title, plan.c_str());
}

// The run's server and the year's plant on it; the server goes with the process.
struct ServerPlant {
    testsupport::PgServer server{testsupport::PgServer::start(getpid()), true};
    std::unique_ptr<YearPlant> year;
    double analyzeSeconds = 0;

    ServerPlant() {
        makeDurable(server);
        plant::PlantOptions o;
        o.user = "VALTO_ANO";
        o.password = "bench-password";
        o.rolePassword = "bench-role-password";
        const plant::PlantCredentials credentials = pgdriver::createServerPlant(server.url(kDatabase), o);
        year = std::make_unique<YearPlant>(credentials);
        const auto t0 = Clock::now();
        server.value(kDatabase, "VACUUM (ANALYZE)");
        server.value(kDatabase, "CHECKPOINT");
        analyzeSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        // What the session sees is what counts: the plant user's own session settings.
        const std::string state = [&] {
            db::Query q(year->library->DBXConnection(),
                        "SELECT current_setting('fsync') || ' ' || current_setting('synchronous_commit') || ' ' || "
                        "current_setting('full_page_writes') S FROM DUAL");
            q.open();
            return q.field("S").toText();
        }();
        if (state != "on on on") throw std::runtime_error("plant server: the plant's session is not durable: " + state);
    }
};

struct Backend {
    const char* name;
    YearPlant* plant;
    size_t confirmed = 0;  // animals of `waiting` confirmed so far
};

std::vector<Backend>& backends() {
    static std::vector<Backend> b;
    return b;
}

void report(benchmark::State& state, const std::vector<double>& times) {
    state.counters["p50_ms"] = pct(times, 0.5);
    state.counters["p99_ms"] = pct(times, 0.99);
    state.counters["max_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
}

enum class Lookup { Benchmark, Station, StationPartial };

void BM_DiaLookup(benchmark::State& state, Backend* b, Lookup kind) {
    YearPlant& p = *b->plant;
    db::Connection& c = p.library->DBXConnection();
    const char* text = kind == Lookup::Benchmark ? bench::kVerificaDia : sql::Q_VerificaDia;
    std::vector<double> times;
    times.reserve(static_cast<size_t>(state.max_iterations));
    size_t i = 0;
    for (auto _ : state) {
        const Probe& probe = p.probes[i++ % p.probes.size()];
        const std::string number = kind == Lookup::StationPartial ? probe.dia.substr(9, 6) : probe.dia;
        const auto t0 = Clock::now();
        db::Query q(c, text);
        q.bindText("DIA", number).bindDouble("LOTE", probe.lot);
        q.open();
        const bool found = !q.eof() && q.field("ID_DIA").toDouble() == probe.diaId;
        benchmark::DoNotOptimize(q.field("SEXO"));
        times.push_back(ms(t0, Clock::now()));
        if (!found) {
            state.SkipWithError(("DIA " + number + " not found in its lot").c_str());
            break;
        }
    }
    report(state, times);
}

// The confirmation's saving transaction for one animal waiting on the year's last day, with
// the binds the station gives it.
void BM_Confirmation(benchmark::State& state, Backend* b) {
    YearPlant& p = *b->plant;
    db::Connection& c = p.library->DBXConnection();
    controlpoint::TParametros parametros;
    parametros.defaultCompany = db::Value::int32(1);
    parametros.tipo_sequencia_abate = db::Value::text("E");
    const db::DateTime day = p.waiting.front().day;
    const auto countDay = [&](const char* what) {
        db::Query q(c, std::string("SELECT ") + what + " N FROM VALTO_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D");
        q.bindDate("D", day);
        q.open();
        return q.field("N").toDouble();
    };
    const double before = countDay("COUNT(*)");
    const auto historyOfDay = [&] {
        db::Query q(c, "SELECT COUNT(*) N FROM VALTO_PEC.HISTORICO_ANOMALIA H, VALTO_PEC.REGISTRO_ABATE R "
                       "WHERE R.ID_REGISTRO_ABATE = H.ID_REGISTRO_ABATE AND R.DATA_ABATE = :D");
        q.bindDate("D", day);
        q.open();
        return q.field("N").toDouble();
    };
    const double historyBefore = historyOfDay();
    std::vector<double> times;
    times.reserve(static_cast<size_t>(state.max_iterations));
    std::string failure;
    for (auto _ : state) {
        if (b->confirmed >= p.waiting.size()) {
            failure = "no animal left to confirm";
            break;
        }
        const Probe& animal = p.waiting[b->confirmed++];
        controlpoint::TRegistroAbate r;
        r.idLoteAbate = db::Value::real(animal.lot);
        r.DIA.idDIA = db::Value::real(animal.diaId);
        const auto t0 = Clock::now();
        try {
            c.begin();
            db::Query(c, sql::Q_TravaRegistros).exec();
            {
                db::Query q(c, sql::Q_VerificaRegistroDia);
                q.bindDate("DATA_ABATE", day);
                q.bindDouble("ID_DIA", r.DIA.idDIA);
                q.open();
                if (!q.eof()) throw std::runtime_error("DIA " + animal.dia + " already slaughtered on the day");
            }
            r.idRegistroAbate = db::Value::real(session::GetNextVal(c, "VALTO_PEC.SQ_REGISTRO_ABATE"));
            r.sequenciaAbate = controlpoint::CalculaSequenciaAbate(c, parametros, r, day);
            {
                db::Query q(c, sql::Q_InsereRegistro);
                q.bindDouble("ID_REGISTRO_ABATE", r.idRegistroAbate);
                q.bindDate("DATA_ABATE", day);
                q.bindDouble("CODIGO_EMPRESA", parametros.defaultCompany);
                q.bindText("CRACHA", db::Value::null());
                q.bindText("NUMERO_BRINCO", animal.dia);
                q.bindInt("ID_DIA", r.DIA.idDIA);
                q.bindDouble("ID_LOTE_ABATE", r.idLoteAbate);
                q.bindDouble("SEQUENCIA_ABATE", r.sequenciaAbate);
                q.bindText("SEXO", db::Value::text("M"));
                q.bindDouble("ID_IDADE", db::Value::null());
                q.bindInt("IDADE_MESES", db::Value::int32(20));
                q.bindInt("ID_RACA", db::Value::int32(1));
                q.bindText("RESULTADO_CLASSIFICACAO", db::Value::text("SB"));
                q.bindInt("MANUAL", db::Value::int32(0));
                q.bindDouble("ID_LINHA_ABATE", db::Value::null());
                q.bindDouble("ID_ESPECIE", db::Value::int32(1));
                q.bindDouble("ID_RECEBIMENTO_GADO", r.idLoteAbate);
                q.bindText("TAG_RFID", db::Value::null());
                q.bindDouble("ID_TIPIFICACAO", db::Value::null());
                q.bindDouble("ID_QUALIDADE", db::Value::null());
                q.exec();
            }
            {
                db::Query q(c, sql::Q_AuxiliarUpd);
                q.bindDouble("ID_REGISTRO_ABATE", r.idRegistroAbate);
                q.bindText("RESULTADO_CLASSIFICACAO", db::Value::text("SB"));
                q.bindText("MOTIVO_DESCLASSIFICACAO", db::Value::text("IDADE"));
                q.bindText("PONTO_CONTROLE", db::Value::text("CAL"));
                q.exec();
            }
            c.commit();
        } catch (const std::exception& e) {
            if (c.inTransaction()) c.rollback();
            failure = e.what();
            break;
        }
        times.push_back(ms(t0, Clock::now()));
    }
    // Every timed transaction left its record with its history row, each record with a
    // sequence of its own.
    const double added = countDay("COUNT(*)") - before;
    const double historyAdded = historyOfDay() - historyBefore;
    const double n = static_cast<double>(times.size());
    if (failure.empty() && (added != n || historyAdded != n ||
                            countDay("COUNT(DISTINCT SEQUENCIA_ABATE)") != countDay("COUNT(*)")))
        failure = "the day holds " + std::to_string(added) + " new records and " + std::to_string(historyAdded) +
                  " history rows for " + std::to_string(times.size()) + " confirmations, or a sequence twice";
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    report(state, times);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::unique_ptr<ServerPlant> server;
    std::unique_ptr<YearPlant> embedded;
    try {
        server = std::make_unique<ServerPlant>();
        std::fprintf(stderr, "plant server: year filled in %.1f s, VACUUM (ANALYZE) and checkpoint %.1f s\n",
                     server->year->seconds, server->analyzeSeconds);
        embedded = std::make_unique<YearPlant>();
        std::fprintf(stderr, "embedded plant: year filled in %.1f s\n", embedded->seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_server: %s\n", e.what());
        return 1;
    }
    const std::string plantUrl = server->server.url(kDatabase);
    const Probe& probe = server->year->probes.front();
    printPlan(plantUrl, "DiaLookup", bench::kVerificaDia, probe, false);
    printPlan(plantUrl, "StationDiaLookup", sql::Q_VerificaDia, probe, false);
    printPlan(plantUrl, "StationDiaLookupPartial", sql::Q_VerificaDia, probe, true);
    backends() = {{"embedded", embedded.get()}, {"server", server->year.get()}};
    for (Backend& b : backends()) {
        const std::string n = b.name;
        benchmark::RegisterBenchmark(("DiaLookup/" + n).c_str(), BM_DiaLookup, &b, Lookup::Benchmark)
            ->Iterations(20000)->Unit(benchmark::kMicrosecond);
    }
    for (Backend& b : backends()) {
        const std::string n = b.name;
        benchmark::RegisterBenchmark(("StationDiaLookup/" + n).c_str(), BM_DiaLookup, &b, Lookup::Station)
            ->Iterations(20000)->Unit(benchmark::kMicrosecond);
    }
    for (Backend& b : backends()) {
        const std::string n = b.name;
        benchmark::RegisterBenchmark(("StationDiaLookupPartial/" + n).c_str(), BM_DiaLookup, &b,
                                     Lookup::StationPartial)
            ->Iterations(20000)->Unit(benchmark::kMicrosecond);
    }
    for (Backend& b : backends()) {
        const std::string n = b.name;
        benchmark::RegisterBenchmark(("Confirmation/" + n).c_str(), BM_Confirmation, &b)
            ->Iterations(1000)->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
