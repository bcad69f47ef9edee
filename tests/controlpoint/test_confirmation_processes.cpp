// Stations as separate processes on one plant file: a station killed at any moment of its
// confirmations, and two stations confirming the same animal at the same moment.
//
// The durability test kills a few stations in the suite. For a longer campaign:
//   VALTO_DURABILIDADE_MORTES=1000 build/tests/controlpoint/test_confirmation
//       --gtest_filter='Durabilidade.*'
// It prints the seed of its kill delays ("[durabilidade] semente=N"); VALTO_DURABILITY_SEED=N
// replays them.
// (scripts/durability-campaign.sh runs it and prints the figures).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/query.h"
#include "fake_ecotrace.h"
#include "integration/correlacionamento.h"
#include "pg_server.h"
#include "plant_fixture.h"
#include "engine/session.h"
#include "station_process.h"

namespace {

int64_t umValor(db::Connection& c, const std::string& sql) {
    db::Query q(c, sql);
    q.open();
    return q.eof() || q.field(0).isEmpty() ? 0 : q.field(0).toInt64();
}

// The soundness of a plant file, as its engine checks it; a plant server answers for its own
// storage, so there is nothing of the kind to read there.
std::string integridade(const testsupport::Plant& plant) {
    if (testsupport::onPlantServer()) return "ok";
    const std::string& file = plant.credentials().file;
    sqlite3* db = nullptr;
    std::string out;
    // Read-write: a reader of a write-ahead-logged file needs its shared-memory index.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // The plant's function-based indexes are checked with the engine's own functions.
        engine::detail::registerFunctions(db, nullptr);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
    }
    if (out.empty() && db) out = std::string("integrity check not run: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return out;
}

// What must hold on the plant whatever moment a station died at: every record has its
// `linhas` history rows or does not exist, no key or sequence was handed out twice, and
// the file is sound.
void verificaPlanta(testsupport::Plant& plant, int64_t linhas, const std::string& quando) {
    db::Connection& c = plant.connection();
    EXPECT_EQ(umValor(c, "SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE R WHERE (SELECT COUNT(*) FROM "
                         "VALTO_PEC.HISTORICO_ANOMALIA H WHERE H.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE) <> " +
                             std::to_string(linhas)),
              0)
        << quando << ": a record without all its history rows";
    EXPECT_EQ(umValor(c, "SELECT COUNT(*) FROM VALTO_PEC.HISTORICO_ANOMALIA H WHERE NOT EXISTS (SELECT 1 FROM "
                         "VALTO_PEC.REGISTRO_ABATE R WHERE R.ID_REGISTRO_ABATE = H.ID_REGISTRO_ABATE)"),
              0)
        << quando << ": history rows without their record";
    EXPECT_EQ(umValor(c, "SELECT COUNT(*) FROM (SELECT DATA_ABATE, CODIGO_EMPRESA, SEQUENCIA_ABATE FROM "
                         "VALTO_PEC.REGISTRO_ABATE GROUP BY DATA_ABATE, CODIGO_EMPRESA, SEQUENCIA_ABATE "
                         "HAVING COUNT(*) > 1)"),
              0)
        << quando << ": a slaughter sequence used twice";
    EXPECT_EQ(umValor(c, "SELECT COUNT(*) FROM (SELECT NUMERO_BRINCO FROM VALTO_PEC.REGISTRO_ABATE "
                         "GROUP BY NUMERO_BRINCO HAVING COUNT(*) > 1)"),
              0)
        << quando << ": an animal stored twice";
    const int64_t maxRegistro = umValor(c, "SELECT MAX(ID_REGISTRO_ABATE) FROM VALTO_PEC.REGISTRO_ABATE");
    const int64_t maxHistorico = umValor(c, "SELECT MAX(ID_HISTORICO_ANOMALIA) FROM VALTO_PEC.HISTORICO_ANOMALIA");
    EXPECT_GT(umValor(c, "SELECT VALTO_PEC.SQ_REGISTRO_ABATE.NEXTVAL FROM DUAL"), maxRegistro)
        << quando << ": the record sequence would hand out a key in use";
    EXPECT_GT(umValor(c, "SELECT VALTO_PEC.SQ_HISTORICO_ANOMALIA.NEXTVAL FROM DUAL"), maxHistorico)
        << quando << ": the history sequence would hand out a key in use";
    EXPECT_EQ(integridade(plant), "ok") << quando;
}

void planta(testsupport::Plant& plant) {
    plant.exec("UPDATE VALTO_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 0");
    plant.exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 1");
}

int mortesPedidas() {
    const char* v = std::getenv("VALTO_DURABILIDADE_MORTES");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 5;
}

// The seed of the durability test's delays: VALTO_DURABILITY_SEED when it holds a number,
// otherwise a fresh random one.
unsigned delaySeed() {
    const char* v = std::getenv("VALTO_DURABILITY_SEED");
    char* end = nullptr;
    if (v && *v) {
        const unsigned long n = std::strtoul(v, &end, 10);
        if (*end == '\0') return static_cast<unsigned>(n);
    }
    return std::random_device{}();
}

// Two stations on one plant (lot 1001 of the demo day, no EcoTrace) confirm the DIA 9003 at
// the same moment, then 6 animals each, interleaved: one stores the DIA and the other is told
// its sequence, every other animal is stored, and the sequences are unique and follow each
// other. `c` reads the plant; the label files go to `pasta`.
void duasEstacoesNoMesmoMomento(const std::string& connectionText, const std::string& pasta, db::Connection& c) {
    // The barrier: both stations read one pipe as their input and go when it ends, which is
    // when the test closes its writing end after both said PRONTO; a slow start of either
    // (a loaded machine) then cannot turn the race into one station after the other. The
    // pipe is closed on exec, so only the workers' standard inputs hold its reading end.
    int barreira[2];
    ASSERT_EQ(::pipe2(barreira, O_CLOEXEC), 0);
    const int cada = 6;
    Estacao a(connectionText, {"juntos", "1001", "A-", std::to_string(cada), pasta + "/a.prn", "9003"}, barreira[0]);
    Estacao b(connectionText, {"juntos", "1001", "B-", std::to_string(cada), pasta + "/b.prn", "9003"}, barreira[0]);
    ::close(barreira[0]);
    std::vector<std::string> saidaA{a.linha()};
    std::vector<std::string> saidaB{b.linha()};
    ::close(barreira[1]);
    for (auto& l : a.linhas()) saidaA.push_back(l);
    for (auto& l : b.linhas()) saidaB.push_back(l);
    ASSERT_EQ(a.espera(), 0);
    ASSERT_EQ(b.espera(), 0);
    ASSERT_EQ(saidaA.size(), 2u + cada);
    ASSERT_EQ(saidaB.size(), 2u + cada);

    const int64_t seqDIA = umValor(c, "SELECT SEQUENCIA_ABATE FROM VALTO_PEC.REGISTRO_ABATE WHERE ID_DIA = 9003");
    char esperado[8];
    std::snprintf(esperado, sizeof esperado, "%03lld", static_cast<long long>(seqDIA));
    // saida[0] is PRONTO, saida[1] the DIA.
    const std::string numero = saidaA[1].substr(10, saidaA[1].find('|') - 10);
    const std::string confirmado = "RESULTADO " + numero + "|CONFIRMADO!|";
    const std::string recusado = "RESULTADO " + numero + "|Atenção! Brinco já registrado na sequência " +
                                 esperado + "|Mensagem Técnica:  ";
    EXPECT_TRUE((saidaA[1] == confirmado && saidaB[1] == recusado) || (saidaB[1] == confirmado && saidaA[1] == recusado))
        << saidaA[1] << "\n" << saidaB[1];
    // Both stations go past the lot's ten heads: a confirmation may also close the lot.
    for (const auto* saida : {&saidaA, &saidaB})
        for (size_t i = 2; i < saida->size(); ++i)
            EXPECT_NE((*saida)[i].find("|CONFIRMADO!"), std::string::npos) << (*saida)[i];

    EXPECT_EQ(umValor(c, "SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE WHERE ID_DIA = 9003"), 1);
    EXPECT_EQ(umValor(c, "SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE"), 1 + 2 * cada);
    EXPECT_EQ(umValor(c, "SELECT COUNT(DISTINCT SEQUENCIA_ABATE) FROM VALTO_PEC.REGISTRO_ABATE"), 1 + 2 * cada);
    EXPECT_EQ(umValor(c, "SELECT MAX(SEQUENCIA_ABATE) FROM VALTO_PEC.REGISTRO_ABATE"), 1 + 2 * cada)
        << "the sequences follow each other without a gap";
}

}  // namespace

// A station confirming animals one after the other (each with its history rows and its
// EcoTrace report) is killed at a random moment, again and again.
TEST(Durabilidade, UmaEstacaoMortaAQualquerMomentoNaoDeixaRegistroPelaMetade) {
    testsupport::Plant plant(true, "TESTSTATION");
    planta(plant);
    fakeecotrace::FakeEcoTrace service;
    service.setCredentials("12345678000195", "integracao@frigorificovalto.com.br", plant.credentials().ecotracePassword);
    // The report takes a while, so that many deaths fall inside it.
    service.always("/Ecotrace/EnviaCorrelacionamentoAbate", fakeecotrace::Behaviour::delay(15));
    const std::string port = std::to_string(service.port());
    plant.exec("UPDATE VALTO_MAT.INTEGRACAO_API SET URL = 'http://127.0.0.1:" + port + "'");
    plant.exec("UPDATE VALTO_MAT.INTEGRACAO_RECURSO SET STORED_PROCEDURE = REPLACE(STORED_PROCEDURE, "
               "'127.0.0.1:18080', '127.0.0.1:" + port + "')");
    const std::string etiquetas = plant.dir().file("etiquetas.prn");

    // One animal confirmed to the end tells how many history rows each record has.
    {
        Estacao ref(plant.credentials().connectionText(), {"loop", "1001", "REF", "1", etiquetas});
        const auto out = ref.linhas();
        ASSERT_EQ(ref.espera(), 0);
        ASSERT_FALSE(out.empty());
        ASSERT_EQ(out.back(), "RESULTADO REF0|CONFIRMADO!|") << "the reference confirmation";
    }
    const int64_t linhas = umValor(plant.connection(), "SELECT COUNT(*) FROM VALTO_PEC.HISTORICO_ANOMALIA");
    ASSERT_GE(linhas, 2) << "each record must have several history rows for the test to mean something";

    // The kill moments come from a seed printed first; VALTO_DURABILITY_SEED=N replays a run's
    // delays (the station's own pace still varies from run to run).
    const unsigned semente = delaySeed();
    std::printf("[durabilidade] semente=%u\n", semente);
    std::fflush(stdout);
    SCOPED_TRACE("replay the kill delays with VALTO_DURABILITY_SEED=" + std::to_string(semente));
    std::mt19937 rng(semente);
    std::uniform_int_distribution<int> atraso(0, 400);
    const int mortes = mortesPedidas();
    int64_t confirmadas = 0;
    int reinicios = 0;
    for (int i = 0; i < mortes; ++i) {
        Estacao e(plant.credentials().connectionText(), {"loop", "1001", "K" + std::to_string(i) + "-", "0", etiquetas});
        ASSERT_EQ(e.linha(), "PRONTO") << "kill " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(atraso(rng)));
        e.matar();
        // What the station printed before it died (the pipe ends with the process).
        for (std::string l = e.linha(std::chrono::seconds(5)); !l.empty(); l = e.linha(std::chrono::seconds(5)))
            if (l.find("|CONFIRMADO!") != std::string::npos) ++confirmadas;  // also "CONFIRMADO! LOTE ENCERRADO!"
        // A server of the campaign's own also restarts between some kills: the stations and
        // the checks connect again, and the plant stays as whole.
        if (testsupport::onPlantServer() && testsupport::PgServer::shared().owned() && i % 3 == 2) {
            testsupport::PgServer::shared().restart();
            ++reinicios;
        }
        verificaPlanta(plant, linhas, "after kill " + std::to_string(i));
        if (::testing::Test::HasFailure()) break;
    }
    const int64_t registros = umValor(plant.connection(), "SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE");
    EXPECT_GE(registros, 1 + confirmadas) << "every confirmation reported as done is stored";

    // A station killed between its report and its commit leaves the service with an animal the
    // plant does not have. Every one of them whose call reached the call log is listed by the
    // reconciliation, and nothing else is. (All records are of lot 1001 today: the sequence
    // alone tells them apart.)
    std::set<int64_t> gravadas;
    {
        db::Query q(plant.connection(), "SELECT SEQUENCIA_ABATE FROM VALTO_PEC.REGISTRO_ABATE");
        q.open();
        for (; !q.eof(); q.next()) gravadas.insert(q.field(0).toInt64());
    }
    std::set<int64_t> fantasmas;
    for (const auto& r : service.requestsTo("/Ecotrace/EnviaCorrelacionamentoAbate")) {
        const int64_t seq = nlohmann::json::parse(r.body).at("v_nr_sequencial").get<int64_t>();
        if (!gravadas.count(seq)) fantasmas.insert(seq);
    }
    std::set<int64_t> listadas;
    for (const auto& f : integration::CorrelacoesSemRegistro(plant.connection())) listadas.insert(f.sequencial);
    for (const int64_t seq : listadas) EXPECT_TRUE(fantasmas.count(seq)) << "listed but stored or never sent: " << seq;
    int64_t semLog = 0;
    for (const int64_t seq : fantasmas) {
        if (listadas.count(seq)) continue;
        // Only a station killed after the service's answer and before its log row was written
        // leaves a phantom the log does not know.
        ++semLog;
        EXPECT_EQ(umValor(plant.connection(), "SELECT COUNT(*) FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE WHERE "
                                              "SITUACAO = 'Executada' AND IDENTIFICADOR LIKE '% - Sequêncial " +
                                                  std::to_string(seq) + "'"),
                  0)
            << "a logged phantom not listed: " << seq;
    }
    std::printf("[durabilidade] correlacoes_sem_registro=%zu listadas=%zu sem_log=%lld\n", fantasmas.size(),
                listadas.size(), static_cast<long long>(semLog));
    std::printf("[durabilidade] mortes=%d reinicios_servidor=%d registros=%lld confirmados_relatados=%lld chamadas_ecotrace=%zu\n",
                mortes, reinicios,
                static_cast<long long>(registros), static_cast<long long>(confirmadas),
                service.requestsTo("/Ecotrace/EnviaCorrelacionamentoAbate").size());
}

// Two stations on one plant, the same lot, the same DIA at the same moment, then more
// animals each, interleaved.
TEST(DuasEstacoes, OMesmoDiaNoMesmoMomentoDaUmRegistroESequenciasUnicas) {
    testsupport::Plant plant(true, "TESTSTATION");
    planta(plant);
    plant.exec("DELETE VALTO_MAT.INTEGRACAO_API WHERE NOME = 'ECOTRACE'");
    duasEstacoesNoMesmoMomento(plant.credentials().connectionText(), plant.dir().path().string(), plant.connection());
    EXPECT_EQ(integridade(plant), "ok");
}
