// Two stations on the plant server (separate processes, as on two computers), the same lot,
// the same DIA at the same moment: the confirmation's table lock keeps one record per DIA
// and unique sequences, where the slaughter sequence (MAX + 1) would race without it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/query.h"
#include "pg_plant.h"
#include "pgdriver/pg_driver.h"
#include "plantdb/demo.h"
#include "session/global_library.h"
#include "station_process.h"

namespace {

int64_t umValor(db::Connection& c, const std::string& sql) {
    db::Query q(c, sql);
    q.open();
    return q.eof() || q.field(0).isEmpty() ? 0 : q.field(0).toInt64();
}

}  // namespace

TEST(DuasEstacoesNoServidor, OMesmoDiaNoMesmoMomentoDaUmRegistroESequenciasUnicas) {
    testsupport::PgPlant plant;
    {
        // The demo day, dated by the server's clock, as `valto-plantdb init --demo` adds it.
        db::Connection admin(pgdriver::makeDriver());
        admin.params().database = plant.adminUrl();
        admin.open();
        db::Query hoje(admin, "SELECT to_char(localtimestamp, 'YYYY-MM-DD\"T\"00:00:00')");
        hoje.open();
        plantdb::DemoOptions demo;
        demo.day = db::DateTime::fromIso(hoje.field(0).toText()).value();
        demo.station = "TESTSTATION";
        demo.ecotracePassword = "teste";
        plantdb::addDemoDay(admin, demo);
    }
    // The program's own session (role, company) for the set-up and the checks.
    session::TGlobal_Library library;
    library.connect(plant.connectionText());
    db::Connection& c = library.DBXConnection();
    for (const char* sql : {"UPDATE VALTO_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 0",
                            "UPDATE VALTO_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 1",
                            "DELETE VALTO_MAT.INTEGRACAO_API WHERE NOME = 'ECOTRACE'"})
        db::Query(c, sql).exec();

    const auto inicio = std::chrono::duration_cast<std::chrono::milliseconds>(
                            (std::chrono::system_clock::now() + std::chrono::seconds(4)).time_since_epoch())
                            .count();
    const int cada = 6;
    const std::string pasta = ::testing::TempDir();
    Estacao a(plant.connectionText(), {"juntos", "1001", "A-", std::to_string(cada), pasta + "/srv-a.prn", "9003",
                                       std::to_string(inicio)});
    Estacao b(plant.connectionText(), {"juntos", "1001", "B-", std::to_string(cada), pasta + "/srv-b.prn", "9003",
                                       std::to_string(inicio)});
    const auto saidaA = a.linhas();
    const auto saidaB = b.linhas();
    ASSERT_EQ(a.espera(), 0);
    ASSERT_EQ(b.espera(), 0);
    ASSERT_EQ(saidaA.size(), 2u + cada);
    ASSERT_EQ(saidaB.size(), 2u + cada);

    // One station stores the DIA, the other is told its sequence; every other animal is stored.
    const int64_t seqDIA = umValor(c, "SELECT SEQUENCIA_ABATE FROM VALTO_PEC.REGISTRO_ABATE WHERE ID_DIA = 9003");
    char esperado[8];
    std::snprintf(esperado, sizeof esperado, "%03lld", static_cast<long long>(seqDIA));
    const std::string numero = saidaA[1].substr(10, saidaA[1].find('|') - 10);
    const std::string confirmado = "RESULTADO " + numero + "|CONFIRMADO!|";
    const std::string recusado = "RESULTADO " + numero + "|Atenção! Brinco já registrado na sequência " +
                                 esperado + "|Mensagem Técnica:  ";
    EXPECT_TRUE((saidaA[1] == confirmado && saidaB[1] == recusado) || (saidaB[1] == confirmado && saidaA[1] == recusado))
        << saidaA[1] << "\n" << saidaB[1];
    for (const auto* saida : {&saidaA, &saidaB})
        for (size_t i = 2; i < saida->size(); ++i)
            EXPECT_NE((*saida)[i].find("|CONFIRMADO!|"), std::string::npos) << (*saida)[i];

    EXPECT_EQ(umValor(c, "SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE WHERE ID_DIA = 9003"), 1);
    EXPECT_EQ(umValor(c, "SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE"), 1 + 2 * cada);
    EXPECT_EQ(umValor(c, "SELECT COUNT(DISTINCT SEQUENCIA_ABATE) FROM VALTO_PEC.REGISTRO_ABATE"), 1 + 2 * cada);
    EXPECT_EQ(umValor(c, "SELECT MAX(SEQUENCIA_ABATE) FROM VALTO_PEC.REGISTRO_ABATE"), 1 + 2 * cada)
        << "the sequences follow each other without a gap";
}
