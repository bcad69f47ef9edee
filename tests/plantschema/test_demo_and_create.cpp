// Creating plants and the demo slaughter day.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "db/error.h"
#include "db/query.h"
#include "plant_fixture.h"
#include "engine/create_plant.h"
#include "plant/station_name.h"
#include "session/global_library.h"

namespace {

// Each row's fields are joined with commas through toText, and each row ends with ";". An empty
// result gives "", and a row of 4512 and 6 gives "4512,6;". The tests below compare the whole text
// at once.
std::string rowsText(db::Connection& c, const std::string& sql) {
    db::Query q(c, sql);
    q.open();
    std::string out;
    // The query must be open before eof is read. The loop stops when next runs past the last row,
    // so every row lands in the output in the query's order.
    for (; !q.eof(); q.next()) {
        for (int i = 0; i < q.fieldCount(); ++i) out += (i ? "," : "") + q.field(i).toText();
        out += ";";
    }
    return out;
}

// Heads come from the pens of each lot, grouped by the lot's sequence. So sequences 1, 2 and 3
// carry 10, 20 and 15 heads, and only lots of company one dated today count.
TEST(DemoDay, ThreeLotsOfCompanyOneInScheduleOrderWithTheirHeadCounts) {
    testsupport::Plant plant(true);
    auto& c = plant.connection();
    // Lots of today's date, their head counts (pens) and the GTA bands of their receptions.
    EXPECT_EQ(rowsText(c,
                       "SELECT L.SEQUENCIA, SUM(C.QUANTIDADE) FROM VALTO_PEC.LOTE_ABATE L, VALTO_PEC.LOTE_ABATE_CURRAL C, "
                       "VALTO_PEC.ORDEM_COMPRA_GADO O WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE "
                       "AND O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO AND O.CODIGO_EMPRESA = 1 "
                       "AND L.DATA = TRUNC(SYSDATE) GROUP BY L.SEQUENCIA ORDER BY L.SEQUENCIA"),
              "1,10;2,20;3,15;");
    // Males and females are summed over the five GTA bands per purchase order. Order 4512 gives 6
    // and 4, which the next query matches as lot 1001's 6 M and 4 F. Order 4600's 5 females belong
    // to lot 1004, which the company-one, today filter above leaves out.
    EXPECT_EQ(rowsText(c,
                       "SELECT R.ID_ORDEM_COMPRA_GADO, SUM(G.FAIXA1_M + G.FAIXA2_M + G.FAIXA3_M + G.FAIXA4_M + G.FAIXA5_M), "
                       "SUM(G.FAIXA1_F + G.FAIXA2_F + G.FAIXA3_F + G.FAIXA4_F + G.FAIXA5_F) FROM VALTO_PEC.GTA G, "
                       "VALTO_PEC.RECEBIMENTO_GADO R WHERE R.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO "
                       "GROUP BY R.ID_ORDEM_COMPRA_GADO ORDER BY R.ID_ORDEM_COMPRA_GADO"),
              "4512,6,4;4513,12,8;4514,15,0;4600,0,5;");
    // Reception categories agree with the GTAs by sex.
    EXPECT_EQ(rowsText(c,
                       "SELECT L.ID_LOTE_ABATE, E.SEXO, SUM(C.QUANTIDADE) FROM VALTO_PEC.LOTE_ABATE L, "
                       "VALTO_PEC.LOTE_ABATE_CURRAL C, VALTO_PEC.ITEM_RECEBIMENTO_GADO I, VALTO_PEC.ESPECIE_GADO E "
                       "WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND I.ID_ITEM_RECEBIMENTO_GADO = C.ID_ITEM_RECEBIMENTO_GADO "
                       "AND E.ID_ESPECIE_GADO = I.ID_ESPECIE_GADO GROUP BY L.ID_LOTE_ABATE, E.SEXO "
                       "ORDER BY L.ID_LOTE_ABATE, E.SEXO"),
              "1001,F,4;1001,M,6;1002,F,8;1002,M,12;1003,M,15;1004,F,5;");
    // DIAs per lot (through the pens), all with 16-digit numbers.
    EXPECT_EQ(rowsText(c,
                       "SELECT C.ID_LOTE_ABATE, COUNT(DISTINCT D.ID_DIA) FROM VALTO_PEC.DIA D, VALTO_PEC.GTA G, "
                       "VALTO_PEC.ITEM_RECEBIMENTO_GADO I, VALTO_PEC.LOTE_ABATE_CURRAL C WHERE G.ID_GTA = D.ID_GTA "
                       "AND I.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO "
                       "AND C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO "
                       "GROUP BY C.ID_LOTE_ABATE ORDER BY C.ID_LOTE_ABATE"),
              "1001,10;1002,20;1004,5;");
    {
        // Every DIA number has exactly 16 characters and contains nothing but digits.
        db::Query q(c, "SELECT NUMERO_DIA FROM VALTO_PEC.DIA");
        q.open();
        for (; !q.eof(); q.next()) {
            const std::string n = q.field("NUMERO_DIA").toText();
            EXPECT_EQ(n.size(), 16u) << n;
            EXPECT_EQ(n.find_first_not_of("0123456789"), std::string::npos) << n;
        }
    }
    // The distinct count equals the row count only when no two DIAs share the six characters
    // starting at position 10. Any repeat makes the difference negative.
    EXPECT_EQ(rowsText(c, "SELECT COUNT(DISTINCT SUBSTR(NUMERO_DIA, 10, 6)) - COUNT(*) FROM VALTO_PEC.DIA"), "0;");
    // Exactly one DIA has no sex. Two disqualified DIAs carry anomaly history.
    EXPECT_EQ(rowsText(c, "SELECT COUNT(*) FROM VALTO_PEC.DIA WHERE SEXO IS NULL"), "1;");
    EXPECT_EQ(rowsText(c, "SELECT COUNT(DISTINCT H.ID_DIA) FROM VALTO_PEC.HISTORICO_ANOMALIA_DIA H, VALTO_PEC.DIA D "
                          "WHERE D.ID_DIA = H.ID_DIA AND D.DESCLASSIFICADO = 1"),
              "2;");
}

// This checks the demo plant's destination motives, the visible trough motives, the company
// parameters, the station's scale rows, the label layouts and the integration rows.
TEST(DemoDay, DestinationsParametersStationAndIntegration) {
    testsupport::Plant plant(true);
    auto& c = plant.connection();
    // The export destination disqualifies for the DIA motive, the domestic one for nothing.
    EXPECT_EQ(rowsText(c, "SELECT D.SIGLA, SUM(M.DESCLASSIFICA) FROM VALTO_PEC.DESTINO_ABATE D, "
                          "VALTO_PEC.DESTINO_ABATE_MOTIVO M WHERE M.ID_DESTINO_ABATE = D.ID_DESTINO_ABATE "
                          "GROUP BY D.SIGLA ORDER BY D.SIGLA"),
              "MI,0;UE,9;");
    // The DIA motive is the one the UE destination disqualifies for. The sum of 9 above covers all
    // of its motives.
    EXPECT_EQ(rowsText(c, "SELECT DESCLASSIFICA FROM VALTO_PEC.DESTINO_ABATE_MOTIVO M, VALTO_PEC.DESTINO_ABATE D "
                          "WHERE D.ID_DESTINO_ABATE = M.ID_DESTINO_ABATE AND D.SIGLA = 'UE' "
                          "AND M.MOTIVO_DESCLASSIFICACAO = 'B#D.I.A.'"),
              "1;");
    EXPECT_EQ(rowsText(c, "SELECT SIGLA FROM VALTO_PEC.MOTIVO_DESCLASSIFICACAO WHERE VISIB_CALHA = 1 "
                          "AND NVL(ATIVO, 1) = 1 ORDER BY SIGLA"),
              "ABSCESSO;CONTUSAO;FRATURA;");
    EXPECT_EQ(rowsText(c, "SELECT CODIGO_EMPRESA FROM VALTO_PEC.PARAMETROS"), "1;");
    // The station has a scale parameter row for company 1 and one for company 2, with the same
    // reader type and printer resolution.
    EXPECT_EQ(rowsText(c, "SELECT CODIGO_EMPRESA, TIPO_LEITOR, RESOLUCAO_IMPRESSORA_ZEBRA FROM "
                          "VALTO_PCP.PARAMETRO_BALANCA WHERE ESTACAO = 'TESTSTATION' ORDER BY CODIGO_EMPRESA"),
              "1,S,1;2,S,1;");
    EXPECT_EQ(rowsText(c, "SELECT COUNT(*) FROM VALTO.CONFIG_VALTO"), "1;");
    // Layouts: the template layout has both resolutions, the hide label is a column layout.
    EXPECT_EQ(rowsText(c, "SELECT P.ID_LAYOUT_ETQ_IDENTIFICA_ABATE, L.NOVO_LAYOUT, "
                          "CASE WHEN L.LAYOUT_ETIQUETA IS NULL THEN 0 ELSE 1 END + "
                          "CASE WHEN L.LAYOUT_ETIQUETA_300DPI IS NULL THEN 0 ELSE 1 END, "
                          "P.ID_LAYOUT_ETIQUETA_COURO, LC.NOVO_LAYOUT FROM VALTO_PEC.PARAMETROS P, "
                          "VALTO_VEN.LAYOUT_EXP L, VALTO_VEN.LAYOUT_EXP LC WHERE L.ID_LAYOUT_EXP = "
                          "P.ID_LAYOUT_ETQ_IDENTIFICA_ABATE AND LC.ID_LAYOUT_EXP = P.ID_LAYOUT_ETIQUETA_COURO"),
              "1,1,2,2,0;");
    // rowsText adds a trailing ";" and the port is not fixed here, so only the start of the URL is
    // checked.
    const std::string url = rowsText(c, "SELECT URL FROM VALTO_MAT.INTEGRACAO_API WHERE UPPER(NOME) = 'ECOTRACE'");
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    EXPECT_EQ(rowsText(c, "SELECT COUNT(*) FROM VALTO_MAT.INTEGRACAO_RECURSO WHERE NOME_RECURSO IN "
                          "('EnviaCorrelacionamentoAbate', 'ConsultaSequencial')"),
              "2;");
}

// The options' port and integration password reach the integration row. The station name reaches
// every scale parameter row, so the only distinct station is ESTACAO01.
TEST(DemoDay, EcoTracePortAndPasswordComeFromTheOptions) {
    testsupport::TempDir dir;
    plant::PlantOptions o;
    o.demo = true;
    o.station = "ESTACAO01";
    o.password = "pw-user";
    o.rolePassword = "pw-role";
    o.ecotracePort = 23456;
    o.ecotracePassword = "segredo-da-integracao";
    // The returned credentials echo the integration password given in the options.
    const auto creds = engine::createPlant(dir.file("p.db"), o);
    EXPECT_EQ(creds.ecotracePassword, "segredo-da-integracao");
    session::TGlobal_Library lib;
    // The session opens through the text built from the credentials, not through the file
    // directly.
    lib.connect(creds.connectionText());
    EXPECT_EQ(rowsText(lib.DBXConnection(), "SELECT URL, SENHA FROM VALTO_MAT.INTEGRACAO_API"),
              "http://127.0.0.1:23456,segredo-da-integracao;");
    EXPECT_EQ(rowsText(lib.DBXConnection(), "SELECT DISTINCT ESTACAO FROM VALTO_PCP.PARAMETRO_BALANCA"), "ESTACAO01;");
}

// The existing file is not a plant. createPlant must throw std::runtime_error and keep its content
// byte for byte.
TEST(CreatePlant, RefusesAnExistingFileAndLeavesItAlone) {
    testsupport::TempDir dir;
    const std::string file = dir.file("existing.db");
    { std::ofstream(file) << "not a plant"; }
    EXPECT_THROW(engine::createPlant(file), std::runtime_error);
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "not a plant");
}

// A password with a double quote cannot sit inside a quoted IDENTIFIED BY. It is refused before
// any file is made.
TEST(CreatePlant, RefusesAPasswordThatCannotBeQuotedAndLeavesNoFile) {
    testsupport::TempDir dir;
    plant::PlantOptions o;
    o.password = "abc\"; DROP";
    EXPECT_THROW(engine::createPlant(dir.file("p.db"), o), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir.file("p.db")));
}

// Two plants made without options get generated passwords. Each is at least 20 characters, the two
// plants' passwords differ, and each differs from its own role password.
TEST(CreatePlant, GeneratedPasswordsDifferAndOpenTheSession) {
    testsupport::TempDir dir;
    const auto a = engine::createPlant(dir.file("a.db"));
    const auto b = engine::createPlant(dir.file("b.db"));
    EXPECT_GE(a.password.size(), 20u);
    EXPECT_NE(a.password, b.password);
    EXPECT_NE(a.password, a.rolePassword);
    // The connection text is one KEY=value line per setting, each ended by CR LF, with the default
    // company set to 1.
    EXPECT_EQ(a.connectionText(), "SERVER NAME=" + dir.file("a.db") + "\r\nUSER NAME=VALTO\r\nPASSWORD=" + a.password +
                                      "\r\nDEFAULT COMPANY=1\r\nROLE PASSWORD=" + a.rolePassword + "\r\n");
    session::TGlobal_Library lib;
    ASSERT_NO_THROW(lib.connect(a.connectionText()));
    EXPECT_EQ(rowsText(lib.DBXConnection(), "SELECT VALTO.PKG_VALTO.Get_Empresa EMPRESA FROM DUAL"), "1;");
    // The other plant's password does not open this one.
    session::TGlobal_Library other;
    // A copy of plant a's credentials carrying plant b's password must be refused with db::Error.
    plant::PlantCredentials wrong = a;
    wrong.password = b.password;
    EXPECT_THROW(other.connect(wrong.connectionText()), db::Error);
}

// These cases show the rules. A client name that is absent, blank, "Console" or under four
// characters once trimmed falls back to the host. A name that passes is used untrimmed. The result
// is upper-cased for ASCII letters only, so "á" stays as it is. A host of 22 characters keeps its
// first 15.
TEST(StationName, ClientNameOrComputerNameUpperCase) {
    struct Case {
        const char* client;
        const char* host;
        const char* expected;
    } cases[] = {
        {nullptr, "balanca-abate01", "BALANCA-ABATE01"},
        {"", "host", "HOST"},
        {"   ", "host", "HOST"},
        {"Console", "host", "HOST"},
        {"abc", "host", "HOST"},
        {"ab12", "host", "AB12"},
        {" pc7", "host", "HOST"},       // trimmed, three characters
        {" Console ", "host", "HOST"},  // trimmed, the console
        {" pc77", "host", " PC77"},     // a name that passes is used as read, not trimmed
        {nullptr, "estacao-muito-comprida", "ESTACAO-MUITO-C"},
        {"máq1", "host", "MáQ1"},
    };
    for (const auto& c : cases) {
        // A failure names the client it came from, with "(absent)" when the client is null.
        SCOPED_TRACE(c.client ? c.client : "(absent)");
        EXPECT_EQ(plant::stationNameFrom(c.client, c.host), c.expected);
    }
}

}  // namespace
