// The plant's package routines, called as the program's statements call them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "db/error.h"
#include "db/query.h"
#include "plant_fixture.h"

namespace {

// Wraps the expression as SELECT <expression> V FROM DUAL and returns column V of the first row.
// The text is spliced in unquoted, so callers pass a complete package call with literal arguments.
// A routine that returns null comes back as a Value whose isNull() is true.
db::Value scalar(testsupport::Plant& plant, const std::string& expression) {
    db::Query q(plant.connection(), "SELECT " + expression + " V FROM DUAL");
    q.open();
    return q.field("V");
}

// Each case calls one package function with ids that rely on the rows the fixture provides when
// built with true. Expected text is compared exactly, including the ", " separator and the order
// of the items. For example, CURRAIS(1003) must give "C05, C06", and an unknown lot such as 999
// must give null rather than an empty string.
TEST(PlantRoutines, DescriptionsOfLotsOrdersAndInvoices) {
    testsupport::Plant plant(true);
    struct Case {
        const char* call;
        const char* expected;  // nullptr: null
    } cases[] = {
        {"VALTO_PEC.PKG_LOTE_ABATE.CURRAIS(1003)", "C05, C06"},
        {"VALTO_PEC.PKG_LOTE_ABATE.CURRAIS(1001)", "C01, C02"},
        {"VALTO_PEC.PKG_LOTE_ABATE.CURRAIS(999)", nullptr},
        {"VALTO_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE(1004)", "FAZENDAS REUNIDAS SÃO JOÃO S/A"},
        {"VALTO_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE(1001)", nullptr},
        {"VALTO_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA(4512)", "JOSÉ CARLOS PEREIRA"},
        {"VALTO_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA(4514)", nullptr},
        {"VALTO_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL(4513)", "DOURADOS - MS"},
        {"VALTO_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE(1004)", "RONDONÓPOLIS - MT"},
        {"VALTO_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE(1001)", nullptr},
        {"VALTO_PEC.PKG_ESPECIE_GADO.ESPECIE_GADO(4513, NULL, 1002)", "NOVILHA, NOVILHO"},
        {"VALTO_PEC.PKG_ESPECIE_GADO.ESPECIE_GADO(4512, NULL, NULL)", "BOI, VACA"},
        {"VALTO_PEC.PKG_ESPECIE_GADO.ESPECIE_GADO(4512, 2, NULL)", "VACA"},
        {"VALTO_PEC.PKG_NOTA_FISCAL_PRODUTOR.CONCATENA_NOTA_PRODUTOR(4513)", "004501, 004502"},
        {"VALTO_PEC.PKG_NOTA_FISCAL_PRODUTOR.CONCATENA_NOTA_PRODUTOR(1)", nullptr},
    };
    // SCOPED_TRACE labels any failure with the call text, so a failing row in the table can be
    // told apart from the others.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const db::Value v = scalar(plant, c.call);
        // Text results are compared as text. Null expectations print debugText() so a wrong
        // non-null value shows what came back.
        if (c.expected) EXPECT_EQ(v.toText(), c.expected);
        else EXPECT_TRUE(v.isNull()) << v.debugText();
    }
}

// A lot falls to the destination's downgrade only when a motive on its transport documents
// disqualifies at its own destination.
TEST(PlantRoutines, NextDestinationFollowsDisqualifyingMotivesOfTheLotsDocuments) {
    // Starting state: lot 1001 has no anomaly history, so the routine gives null.
    testsupport::Plant plant(true);
    const char* call = "VALTO_PEC.PKG_HISTORICO_ANOMALIA_DIA.RETORNA_PROXIMA_PROCEDENCIA(0, 0, 1001)";
    EXPECT_TRUE(scalar(plant, call).isNull());

    // Listed at UE but not disqualifying there: the lot keeps UE.
    plant.exec("UPDATE VALTO_PEC.GTA SET DESCLASSIFICADO = 1 WHERE ID_GTA = 801");
    // The motive is recorded against document 801 with result 'NE'. It is not a disqualifying
    // motive at the lot's destination, so the result stays null.
    plant.exec("INSERT INTO VALTO_PEC.HISTORICO_ANOMALIA_GTA (ID_HISTORICO_ANOMALIA_GTA, ID_GTA, "
               "MOTIVO_DESCLASSIFICACAO, RESULTADO_CLASSIFICACAO) VALUES (1, 801, 'R#D.I.A.', 'NE')");
    EXPECT_TRUE(scalar(plant, call).isNull());

    // A second history row with its own id (2, so the key does not collide with row 1) adds the
    // motive that disqualifies there. The lot now moves to destination 2.
    plant.exec("INSERT INTO VALTO_PEC.HISTORICO_ANOMALIA_GTA (ID_HISTORICO_ANOMALIA_GTA, ID_GTA, "
               "MOTIVO_DESCLASSIFICACAO, RESULTADO_CLASSIFICACAO) VALUES (2, 801, 'QUARENTENA', 'NE')");
    EXPECT_EQ(scalar(plant, call).toDouble(), 2);
    // The other lots have other documents.
    EXPECT_TRUE(scalar(plant, "VALTO_PEC.PKG_HISTORICO_ANOMALIA_DIA.RETORNA_PROXIMA_PROCEDENCIA(0, 0, 1002)").isNull());

    // A document that is not flagged as disqualified does not count.
    plant.exec("UPDATE VALTO_PEC.GTA SET DESCLASSIFICADO = 0 WHERE ID_GTA = 801");
    // The disqualifying motive is still recorded, yet the result returns to null once the
    // document's DESCLASSIFICADO flag is cleared. So the flag gates the motives.
    EXPECT_TRUE(scalar(plant, call).isNull());
}

TEST(PlantRoutines, SetarDataUtilizacaoStampsOnlyThatLayoutWithTheServerClock) {
    testsupport::Plant plant(true);
    // The block names the bind in lower case while the next line binds it in upper case, so the
    // test relies on bind names being matched regardless of case.
    db::Query q(plant.connection(), " begin \n   valto_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); \n end; ");
    q.bindDouble("ID_LAYOUT_EXP", 2);
    q.exec();
    // SYSDATE is read in the same query, so the stamp is compared against the server clock, not
    // the test machine's.
    db::Query check(plant.connection(),
                    "SELECT ID_LAYOUT_EXP, DATA_UTILIZACAO, SYSDATE AGORA FROM VALTO_VEN.LAYOUT_EXP ORDER BY ID_LAYOUT_EXP");
    check.open();
    int stamped = 0;
    for (; !check.eof(); check.next()) {
        const db::Value used = check.field("DATA_UTILIZACAO");
        if (check.field("ID_LAYOUT_EXP").toDouble() == 2) {
            ASSERT_TRUE(used.isDateTime());
            // Date-times are in days, so 1.0 / 1440 of a day is one minute of allowed drift
            // between the stamp and AGORA.
            EXPECT_LT(std::fabs(used.toDateTime().days - check.field("AGORA").toDateTime().days), 1.0 / 1440);
            ++stamped;
        } else {
            EXPECT_TRUE(used.isNull());
        }
    }
    // Exactly one row, layout 2, may carry a stamp. Every other layout must keep DATA_UTILIZACAO
    // null.
    EXPECT_EQ(stamped, 1);
}

TEST(PlantRoutines, InserirLogEcotraceStoresOneRowWithEveryArgument) {
    testsupport::Plant plant(true);
    // Named notation (=>) lets every argument be bound by name, independent of the procedure's
    // parameter order.
    db::Query q(plant.connection(),
                "begin\n  valto_mat.pkg_integracao_log.inserir_log_ecotrace(id_integracao_recurso => :id_integracao_recurso, "
                "datahora => :datahora, identificador => :identificador, chave => :chave, situacao => :situacao, "
                "json_envio => :json_envio, json_retorno => :json_retorno, mensagem_retorno => :mensagem_retorno);\nend;");
    q.bindInt("id_integracao_recurso", 1)
        .bindText("datahora", "02/03/2026  10:20:30")
        .bindText("identificador", "Lote 4512-1 - Sequêncial 15")
        .bindInt("chave", 1)
        .bindText("situacao", "Executada")
        .bindText("json_envio", "{\"v_nr_sequencial\":15}")
        .bindText("json_retorno", "{\"msg\":\"ok\",\"success\":true}")
        .bindText("mensagem_retorno", "ok");
    q.exec();

    db::Query check(plant.connection(),
                    "SELECT ID_INTEGRACAO_RECURSO, DATAHORA, IDENTIFICADOR, CHAVE, SITUACAO, JSON_ENVIO, JSON_RETORNO, "
                    "MENSAGEM_RETORNO FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
    check.open();
    // ASSERT stops the test here if the count is not 1, so the field checks below never read from
    // an empty or ambiguous result.
    ASSERT_EQ(check.recordCount(), 1);
    EXPECT_EQ(check.field("ID_INTEGRACAO_RECURSO").toDouble(), 1);
    EXPECT_EQ(check.field("DATAHORA").toDateTime(), db::DateTime::fromParts(2026, 3, 2, 10, 20, 30));
    EXPECT_EQ(check.field("IDENTIFICADOR").toText(), "Lote 4512-1 - Sequêncial 15");
    EXPECT_EQ(check.field("CHAVE").toDouble(), 1);
    EXPECT_EQ(check.field("SITUACAO").toText(), "Executada");
    EXPECT_EQ(check.field("JSON_ENVIO").toText(), "{\"v_nr_sequencial\":15}");
    EXPECT_EQ(check.field("JSON_RETORNO").toText(), "{\"msg\":\"ok\",\"success\":true}");
    EXPECT_EQ(check.field("MENSAGEM_RETORNO").toText(), "ok");

    // An unreadable date: the row is refused, nothing half-written.
    q.bindText("datahora", "ontem");
    // Only datahora is rebound. The other binds keep their values, so the unreadable date is the
    // only reason the call fails with db::Error.
    EXPECT_THROW(q.exec(), db::Error);
    // Reopening re-runs the query. The count is still 1, so the failed call left no partial row
    // behind.
    check.open();
    EXPECT_EQ(check.recordCount(), 1);
}

}  // namespace
