// Column layouts on a real plant database: the generated query, the lines by record, the
// database's number and date formatting, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/error.h"
#include "db/query.h"
#include "labels/column_layout.h"
#include "labels/printer_port.h"
#include "plant_fixture.h"

using namespace labels;

namespace {

using testsupport::readFile;

struct Campo {
    int registro;  // record order (the line)
    int ordem;
    const char* tipo;
    const char* conteudo;
    int tamanho;
    const char* formato;  // nullptr = null
};

class ColumnLayout : public ::testing::Test {
protected:
    db::Connection& c() { return plant.connection(); }

    // The label data: animals with a number, a weight, a date and a name.
    void SetUp() override {
        plant.exec("INSERT INTO VALTO_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (7, 'Boi Nelore')");
        plant.exec("INSERT INTO VALTO_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (8, 'Vaca')");
    }

    // A column layout (NOVO_LAYOUT 0) with its records and fields.
    void layout(int id, const std::string& sql, const std::vector<Campo>& campos) {
        db::Query l(c(),
                    "INSERT INTO VALTO_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, NOVO_LAYOUT, ATIVO)\n"
                    "VALUES (:ID, 'Colunas', :SQL, 0, 1)");
        l.bindDouble("ID", id).bindText("SQL", sql);
        l.exec();
        std::vector<int> registros;
        int idCampo = id * 100;
        for (const Campo& f : campos) {
            const int idRegistro = id * 10 + f.registro;
            if (std::find(registros.begin(), registros.end(), f.registro) == registros.end()) {
                registros.push_back(f.registro);
                db::Query r(c(),
                            "INSERT INTO VALTO_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM)\n"
                            "VALUES (:R, :L, :O)");
                r.bindDouble("R", idRegistro).bindDouble("L", id).bindDouble("O", f.registro);
                r.exec();
            }
            db::Query q(c(),
                        "INSERT INTO VALTO_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM,\n"
                        "  TIPO, CONTEUDO, TAMANHO, FORMATO, NOME) VALUES (:C, :R, :O, :T, :X, :W, :F, 'campo')");
            q.bindDouble("C", ++idCampo).bindDouble("R", idRegistro).bindDouble("O", f.ordem);
            q.bindText("T", f.tipo).bindText("X", f.conteudo).bindDouble("W", f.tamanho);
            if (f.formato) q.bindText("F", f.formato);
            else q.bindNull("F");
            q.exec();
        }
    }

    std::string print(int id, const std::string& sql, int* lines = nullptr) {
        const std::string port = plant.dir().file("label-" + std::to_string(id) + ".txt");
        const int n = ImprimirLayoutColunas(
            c(), sql, [](db::Query& q) { q.bindDouble("LIMITE", 100); }, port, id);
        if (lines) *lines = n;
        return readFile(port);
    }

    testsupport::Plant plant;
};

}  // namespace

TEST_F(ColumnLayout, RecordsBecomeLinesAndRowsRepeatThem) {
    // Two records of three and two fields; the numeric field formatted by the database.
    const std::vector<Campo> campos = {
        {1, 1, "C", "ANIMAL: ", 8, nullptr},
        {1, 2, "V", "NUMERO", 5, "9990"},
        {1, 3, "V", "NOME", 12, nullptr},
        {2, 1, "C", "PESO ", 5, nullptr},
        {2, 2, "V", "PESO", 12, "999G990D00"},
    };
    struct Case {
        const char* name;
        std::string sql;
        std::string expected;
    } cases[] = {
        {"one row",
         "SELECT ID_PACOTE_GRF NUMERO, DESCRICAO NOME, ID_PACOTE_GRF * 176.3 + 0.4 PESO\n"
         "  FROM VALTO_PCP.PACOTE_GRF WHERE ID_PACOTE_GRF = 7 AND ID_PACOTE_GRF < :LIMITE",
         "ANIMAL: 7    Boi Nelore\r\nPESO 1.234,50\r\n"},
        {"two rows",
         "SELECT ID_PACOTE_GRF NUMERO, DESCRICAO NOME, ID_PACOTE_GRF * 176.3 + 0.4 PESO\n"
         "  FROM VALTO_PCP.PACOTE_GRF WHERE ID_PACOTE_GRF < :LIMITE ORDER BY ID_PACOTE_GRF",
         "ANIMAL: 7    Boi Nelore\r\nPESO 1.234,50\r\nANIMAL: 8    Vaca\r\nPESO 1.410,80\r\n"},
    };
    int id = 40;
    for (const Case& k : cases) {
        layout(++id, k.sql, campos);
        int lines = 0;
        EXPECT_EQ(print(id, k.sql, &lines), k.expected) << k.name;
        EXPECT_EQ(lines, static_cast<int>(std::count(k.expected.begin(), k.expected.end(), '\n'))) << k.name;
    }
}

TEST_F(ColumnLayout, FieldsArePaddedOrCutToTheirWidth) {
    // Padding shows where a later field of the line follows; a width shorter than the text cuts it.
    const std::string sql =
        "SELECT ID_PACOTE_GRF * 176.3 + 0.4 PESO, DESCRICAO NOME, TO_DATE('05/03/2026', 'DD/MM/YYYY') DIA\n"
        "  FROM VALTO_PCP.PACOTE_GRF WHERE ID_PACOTE_GRF = 7 AND 1 < :LIMITE";
    layout(50, sql,
           {{1, 1, "V", "PESO", 12, "999G990D00"},
            {1, 2, "C", "|", 1, nullptr},
            {1, 3, "V", "NOME", 3, nullptr},
            {1, 4, "C", "|", 1, nullptr},
            {1, 5, "V", "DIA", 10, "DD/MM/YYYY"}});
    EXPECT_EQ(print(50, sql), "1.234,50    |Boi|05/03/2026\r\n");
}

TEST_F(ColumnLayout, ConstantTextsAreLiteralsAndGoOutInTheStationCodePage) {
    // A quote in a constant cannot end the literal; widths count characters, and accents
    // leave as Windows-1252 bytes.
    const std::string sql = "SELECT DESCRICAO NOME FROM VALTO_PCP.PACOTE_GRF WHERE ID_PACOTE_GRF = 8 AND 1 < :LIMITE";
    layout(51, sql, {{1, 1, "C", "D'Ávila ') FROM DUAL --", 23, nullptr}, {1, 2, "V", "NOME", 4, nullptr}});
    EXPECT_EQ(print(51, sql), std::string("D'\xC1vila ') FROM DUAL --Vaca\r\n"));
}

TEST_F(ColumnLayout, WithoutFieldsEachRowPrintsAnEmptyLine) {
    const std::string sql = "SELECT DESCRICAO FROM VALTO_PCP.PACOTE_GRF WHERE 1 < :LIMITE";
    layout(52, sql, {});
    EXPECT_EQ(print(52, sql), "\r\n\r\n");
}

TEST_F(ColumnLayout, AFieldNamingNoColumnFailsAndNothingIsPrinted) {
    const std::string sql = "SELECT DESCRICAO NOME FROM VALTO_PCP.PACOTE_GRF WHERE 1 < :LIMITE";
    layout(53, sql, {{1, 1, "V", "PESO_VIVO", 8, nullptr}});
    try {
        print(53, sql);
        FAIL() << "no error";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("PESO_VIVO"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(plant.dir().file("label-53.txt")));
}

TEST_F(ColumnLayout, TheGeneratedQueryFollowsTheFieldKinds) {
    const std::vector<ColunaLayout> colunas = {{"N", TipoColunaLayout::Numero},
                                               {"D", TipoColunaLayout::DataHora},
                                               {"T", TipoColunaLayout::Caracter},
                                               {"B", TipoColunaLayout::Outro}};
    const ConsultaColunas q = MontarColunaLayout({{1, 1, "C", db::Value::null(), db::Value::int32(4), "A'B", ""},
                                                  {1, 2, "V", db::Value::text("990D0"), db::Value::int32(6), "N", ""},
                                                  {2, 1, "V", db::Value::text("DD/MM"), db::Value::int32(5), "D", ""},
                                                  {2, 2, "V", db::Value::null(), db::Value::int32(3), "T", ""},
                                                  {3, 1, "V", db::Value::null(), db::Value::int32(3), "B", ""}},
                                                 colunas, "SELECT 1 FROM DUAL");
    EXPECT_EQ(q.sql,
              "SELECT RPAD('A''B', 4) AS X1, RPAD(TRIM(TO_CHAR(\"N\", '990D0', 'NLS_NUMERIC_CHARACTERS='',.''')), 6) "
              "AS X1, RPAD(TO_CHAR(\"D\" , 'DD/MM'), 5) AS X2, RPAD(\"T\", 3) AS X2   FROM (SELECT 1 FROM DUAL)");
    EXPECT_EQ(q.registroDoItem, (std::vector<int64_t>{1, 1, 2, 2}));
    EXPECT_EQ(MontarColunaLayout({}, colunas, "SELECT 1 FROM DUAL").sql, "SELECT NULL LINHA FROM (SELECT 1 FROM DUAL)");
}
