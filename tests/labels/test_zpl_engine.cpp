// The layout engine on a real plant database: resolution by station, layout validation,
// parameters, one job per row, the layout's use recorded on every path.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/query.h"
#include "labels/printer_port.h"
#include "labels/zpl_engine.h"
#include "plant_fixture.h"
#include "tcp_listener.h"

using namespace labels;

namespace {

constexpr const char* kStation = "ESTACAO7";

using testsupport::readFile;

class LayoutEngine : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("ClientName", QByteArray(kStation));
        plant = std::make_unique<testsupport::Plant>();
        // The label data: three packages, read by the layouts' SQL.
        plant->exec("INSERT INTO VALTO_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (1, 'Boi')");
        plant->exec("INSERT INTO VALTO_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (2, 'Vaca')");
        plant->exec("INSERT INTO VALTO_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (3, 'Novilha')");
        layout(10, "SELECT ID_PACOTE_GRF SEQ, DESCRICAO NOME FROM VALTO_PCP.PACOTE_GRF\n"
                   " WHERE ID_PACOTE_GRF <= :limite ORDER BY ID_PACOTE_GRF",
               "^XA^FD<<NOME>> <<SEQ>>^FS^XZ", "300:<<NOME>>", "600:<<NOME>>");
    }
    void TearDown() override { qunsetenv("ClientName"); }

    db::Connection& c() { return plant->connection(); }

    void layout(int id, const std::string& sql, const std::string& t203, const std::string& t300,
                const std::string& t600, int novo = 1) {
        db::Query q(c(),
                    "INSERT INTO VALTO_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, LAYOUT_ETIQUETA,\n"
                    "  LAYOUT_ETIQUETA_300DPI, LAYOUT_ETIQUETA_600DPI, NOVO_LAYOUT, ATIVO)\n"
                    "VALUES (:ID, 'Etiqueta', :SQL, :T203, :T300, :T600, :NOVO, 1)");
        q.bindDouble("ID", id).bindText("SQL", sql).bindText("T203", t203).bindText("T300", t300);
        q.bindText("T600", t600).bindInt("NOVO", novo);
        q.exec();
    }

    void resolucao(const db::Value& code) {
        db::Query q(c(),
                    "INSERT INTO VALTO_PCP.PARAMETRO_BALANCA (CODIGO_EMPRESA, ESTACAO, RESOLUCAO_IMPRESSORA_ZEBRA)\n"
                    "VALUES (1, :ESTACAO, :RES)");
        q.bindText("ESTACAO", kStation).bindText("RES", code);
        q.exec();
    }

    bool usado(int id) {
        db::Query q(c(), "SELECT DATA_UTILIZACAO FROM VALTO_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :ID");
        q.bindDouble("ID", id);
        q.open();
        return !q.eof() && !q.field("DATA_UTILIZACAO").isEmpty();
    }

    static TParametrosEtiquetaList limite(double n, const char* name = "LIMITE") {
        TParametrosEtiquetaList l;
        l.Add({name, db::Value::real(n), TTipoDados::Float});
        return l;
    }

    std::string errorOf(int id, const TParametrosEtiquetaList& params, const std::string& port) {
        try {
            ImprimirLayoutZPL(c(), params, port, id);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<no error>";
    }

    std::unique_ptr<testsupport::Plant> plant;
    testsupport::TempDir dir;
};

}  // namespace

TEST_F(LayoutEngine, ThreeRowsThreeJobsAt203DpiWhenTheStationHasNoRow) {
    labelstest::TcpListener printer;
    int jobs = -1;
    EXPECT_TRUE(ImprimirLayoutZPL(c(), limite(3), printer.url(), 10, &jobs));
    EXPECT_EQ(jobs, 3);
    const auto got = printer.waitJobs(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "^XA^FDBoi 1^FS^XZ\r\n");
    EXPECT_EQ(got[1], "^XA^FDVaca 2^FS^XZ\r\n");
    EXPECT_EQ(got[2], "^XA^FDNovilha 3^FS^XZ\r\n");
    EXPECT_TRUE(usado(10));
}

TEST_F(LayoutEngine, TemplateChosenByTheStationResolution) {
    const struct {
        const char* code;
        std::string printed;
    } rows[] = {{"1", "^XA^FDBoi 1^FS^XZ\r\n"}, {"2", "300:Boi\r\n"}, {"3", "600:Boi\r\n"}};
    for (const auto& r : rows) {
        plant->exec("DELETE VALTO_PCP.PARAMETRO_BALANCA");
        resolucao(db::Value::text(r.code));
        const std::string port = dir.file(std::string("res") + r.code);
        EXPECT_TRUE(ImprimirLayoutZPL(c(), limite(1), port, 10)) << r.code;
        EXPECT_EQ(readFile(port), r.printed) << r.code;
    }
}

TEST_F(LayoutEngine, UnknownResolutionSendsNothingWithoutErrorAndStillRecordsTheUse) {
    for (const db::Value& code : {db::Value::text("9"), db::Value::null()}) {
        plant->exec("DELETE VALTO_PCP.PARAMETRO_BALANCA");
        plant->exec("UPDATE VALTO_VEN.LAYOUT_EXP SET DATA_UTILIZACAO = NULL");
        resolucao(code);
        const std::string port = dir.file("nao-existe/porta");  // would fail if anything were sent
        int jobs = -1;
        EXPECT_TRUE(ImprimirLayoutZPL(c(), limite(3), port, 10, &jobs));
        EXPECT_EQ(jobs, 0);
        EXPECT_TRUE(usado(10));
    }
}

TEST_F(LayoutEngine, LayoutValidationMessages) {
    layout(11, "SELECT 1 X FROM DUAL", "^XA^XZ", "", "", 0);
    layout(12, "   \r\n ", "^XA^XZ", "^XA^XZ", "^XA^XZ");
    layout(13, "SELECT 1 X FROM DUAL", "  ", "^XA^XZ", "");
    const struct {
        int id;
        const char* message;
    } rows[] = {
        {11, "Layout Etiqueta (11) não localizado. Por favor verifique."},  // NOVO_LAYOUT other than 1
        {99, "Layout Etiqueta (99) não localizado. Por favor verifique."},
        {12, "O campo Comando SQL do Layout Etiqueta (12) está vazio. Por favor verifique."},
        {13, "O campo Código ZPL 203 dpi do Layout Etiqueta (13) está vazio. Por favor verifique."},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(errorOf(r.id, {}, dir.file("p")), r.message);
        EXPECT_FALSE(usado(r.id)) << r.id;  // nothing was printed from it
    }

    // The resolution decides which blank template matters.
    resolucao(db::Value::text("2"));
    EXPECT_EQ(errorOf(11, {}, dir.file("p")), "Layout Etiqueta (11) não localizado. Por favor verifique.");
    layout(14, "SELECT 1 X FROM DUAL", "^XA<<X>>^XZ", "", "600");
    EXPECT_EQ(errorOf(14, {}, dir.file("p")),
              "O campo Código ZPL 300 dpi do Layout Etiqueta (14) está vazio. Por favor verifique.");
    EXPECT_EQ(errorOf(13, {}, dir.file("p13")), "<no error>");  // blank 203 dpi at a 300 dpi station
    plant->exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET RESOLUCAO_IMPRESSORA_ZEBRA = '3'");
    layout(15, "SELECT 1 X FROM DUAL", "^XA^XZ", "^XA^XZ", "");
    EXPECT_EQ(errorOf(15, {}, dir.file("p")),
              "O campo Código ZPL 600 dpi do Layout Etiqueta (15) está vazio. Por favor verifique.");
}

TEST_F(LayoutEngine, ParametersMatchIgnoringCaseAndAMissingOneIsNamed) {
    const std::string port = dir.file("p");
    EXPECT_TRUE(ImprimirLayoutZPL(c(), limite(1, "LiMiTe"), port, 10));
    EXPECT_EQ(readFile(port), "^XA^FDBoi 1^FS^XZ\r\n");

    plant->exec("UPDATE VALTO_VEN.LAYOUT_EXP SET DATA_UTILIZACAO = NULL");
    EXPECT_EQ(errorOf(10, limite(1, "ID_REGISTRO_ABATE"), port),
              "Parâmetro (limite) informado no SQL do Layout de Etiqueta (10) não previsto na Rotina de Impressão");
    EXPECT_TRUE(usado(10));
}

TEST_F(LayoutEngine, NoRowsPrintsNothingAndIsNoError) {
    const std::string port = dir.file("vazio");
    int jobs = -1;
    EXPECT_TRUE(ImprimirLayoutZPL(c(), limite(0), port, 10, &jobs));
    EXPECT_EQ(jobs, 0);
    EXPECT_FALSE(std::filesystem::exists(port));
    EXPECT_TRUE(usado(10));
}

TEST_F(LayoutEngine, DatabaseAndPrinterErrorsPassOnAfterRecordingTheUse) {
    layout(20, "SELECT NAO_EXISTE FROM VALTO_PCP.PACOTE_GRF", "^XA<<NAO_EXISTE>>^XZ", "", "");
    const std::string dbError = errorOf(20, {}, dir.file("p"));
    EXPECT_NE(dbError, "<no error>");
    EXPECT_NE(dbError.find("NAO_EXISTE"), std::string::npos) << dbError;
    EXPECT_TRUE(usado(20));

    const std::string missing = dir.file("sem/pasta");
    EXPECT_EQ(errorOf(10, limite(3), missing), "Problemas ao abrir a porta " + missing + " da impressora !");
    EXPECT_TRUE(usado(10));
}

TEST_F(LayoutEngine, PlaceholderFormsAndBadUnicodeValues) {
    layout(30,
           "SELECT 'Boi' NOME, '41004200' TEXTO_HEX, NULL VAZIO, 1234.5 PESO FROM DUAL",
           "^FD<<NOME>>|<<nome>>|<<UNICODE TEXTO_HEX>>|<<VAZIO>>|<<PESO>>|<<DESCONHECIDO>>^FS", "", "");
    const std::string port = dir.file("p");
    EXPECT_TRUE(ImprimirLayoutZPL(c(), {}, port, 30));
    const std::string sep(1, separadorDecimalEstacao());
    EXPECT_EQ(readFile(port), "^FDBoi|Boi|AB||1234" + sep + "5|<<DESCONHECIDO>>^FS\r\n");

    layout(31, "SELECT 'ZZ' NOME FROM DUAL", "^FD<<UNICODE NOME>>^FS", "", "");
    EXPECT_EQ(errorOf(31, {}, port),
              "O campo NOME do Layout Etiqueta (31) não contém um texto hexadecimal válido para <<UNICODE NOME>>.");
    EXPECT_TRUE(usado(31));
}

TEST_F(LayoutEngine, ImprimirEtiquetaZPLPassesTheStatementParametersOn) {
    db::Query qsql(c(), "SELECT ID_PACOTE_GRF SEQ, DESCRICAO NOME FROM VALTO_PCP.PACOTE_GRF\n"
                        " WHERE ID_PACOTE_GRF <= :limite ORDER BY ID_PACOTE_GRF");
    qsql.bindDouble("LIMITE", 2.0);
    labelstest::TcpListener printer;
    EXPECT_TRUE(ImprimirEtiquetaZPL(c(), qsql, printer.url(), 10));
    const auto got = printer.waitJobs(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], "^XA^FDVaca 2^FS^XZ\r\n");

    // A parameter the caller left unset reaches the layout as null: no row matches it.
    db::Query unset(c(), qsql.sql());
    const std::string port = dir.file("unset");
    EXPECT_TRUE(ImprimirEtiquetaZPL(c(), unset, port, 10));
    EXPECT_FALSE(std::filesystem::exists(port));
}

// Through the plant engine: integers of 16 digits reach the label whole, decimal arithmetic
// without binary noise, and Portuguese names of columns and parameters match in any letter case.
TEST_F(LayoutEngine, ExactIntegersAndPortugueseNames) {
    layout(40, "SELECT 1234567890123456 CODIGO, :AÇÃO DESCRIÇÃO, 0.1 + 0.2 SOMA FROM DUAL",
           "^FD<<CODIGO>>|<<DESCRIÇÃO>>|<<descrição>>|<<SOMA>>^FS", "", "");
    TParametrosEtiquetaList params;
    params.Add({"ação", db::Value::text("Abate"), TTipoDados::String});
    const std::string port = dir.file("p40");
    EXPECT_EQ(errorOf(40, params, port), "<no error>");
    EXPECT_EQ(readFile(port), std::string("^FD1234567890123456|Abate|Abate|0") + separadorDecimalEstacao() + "3^FS\r\n");
}

TEST_F(LayoutEngine, OversizedLabelFailsWithItsMessageAndSendsNothing) {
    layout(41, "SELECT RPAD('<<B>>', 1000, '<<B>>') A, RPAD('<<C>>', 1000, '<<C>>') B, RPAD('x', 1000, 'x') C FROM DUAL",
           "<<A>><<A>><<A>><<A>><<A>><<A>><<A>><<A>><<A>><<A>><<A>><<A>><<A>><<A>><<A>><<A>><<A>><<A>><<A>><<A>>", "",
           "");
    const std::string port = dir.file("p41");
    EXPECT_EQ(errorOf(41, {}, port),
              "A etiqueta do Layout Etiqueta (41) passa de 8 MB ao substituir <<C>>, mais do que a impressora comporta. "
              "Por favor verifique.");
    EXPECT_FALSE(std::filesystem::exists(port));
    EXPECT_TRUE(usado(41));
}
