#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "db/error.h"
#include "integration/gera_json.h"
#include "rows_dataset.h"

using namespace integration;
using testsupport::RowsDataSet;
using V = db::Value;

namespace {
db::DateTime day(int y, int m, int d) { return db::DateTime::fromParts(y, m, d); }
}  // namespace

TEST(GeraJSON, CorrelationRecordInMapOrder) {
    RowsDataSet ds({{"DATA_ABATE"}, {"ST_FORN_CPF_CNPJ"}, {"st_forn_ie"}, {"forn_nfs"}, {"nr_lote_abate"},
                    {"nr_sequencial", true}, {"nr_sequencial_final"}, {"id_escala_abate", true}, {"id_registro_abate"}},
                   {{V::dateTime(day(2024, 10, 10)), V::text("12345678000199"), V::null(), V::text("1001, 1002"),
                     V::text("4512-3"), V::int32(15), V::real(40), V::int16(3), V::real(77)}});
    EXPECT_EQ(GeraJSONRegistro(&ds, MapaCorrelacionamentoAbate(), "", false),
              "{\"v_dt_abate\":\"2024-10-10\",\"v_forn_cpf_cnpj\":\"12345678000199\",\"v_forn_ie\":\"\","
              "\"v_forn_nfes\":\"1001\\u002C\\u00201002\",\"v_nr_lote_abate\":\"4512-3\",\"v_nr_sequencial\":15,"
              "\"v_nr_sequencial_final\":40,\"v_nr_escala_abate\":3}");
}

TEST(GeraJSON, NoCurrentRecordGivesEmptyValues) {
    RowsDataSet ds({{"data_abate"}, {"nr_lote_abate"}, {"nr_sequencial", true}}, {});
    EXPECT_EQ(GeraJSONRegistro(&ds, MapaCorrelacionamentoAbate(), "", false),
              "{\"v_dt_abate\":null,\"v_forn_cpf_cnpj\":\"\",\"v_forn_ie\":\"\",\"v_forn_nfes\":\"\","
              "\"v_nr_lote_abate\":\"\",\"v_nr_sequencial\":0,\"v_nr_sequencial_final\":0,\"v_nr_escala_abate\":0}");
}

TEST(GeraJSON, AmountsDatesAndMissingColumns) {
    struct Case {
        const char* name;
        RowsDataSet::Column peso;
        V value;
        const char* expected;
    } cases[] = {
        {"decimal column", {"PESO"}, V::real(251.456), "\"in_peso\":\"251.46\""},
        {"whole amount held as decimal", {"PESO"}, V::real(7), "\"in_peso\":\"7.00\""},
        {"integer column", {"PESO", true}, V::int32(250), "\"in_peso\":250"},
        {"null in integer column", {"PESO", true}, V::null(), "\"in_peso\":0"},
        {"null in decimal column", {"PESO"}, V::null(), "\"in_peso\":\"0.00\""},
        {"no such column", {"OUTRA"}, V::real(1), "\"in_peso\":0"},
    };
    for (const auto& c : cases) {
        RowsDataSet ds({{"DATA_ABATE"}, {"SEQUENCIA", true}, {"CARCACA", true}, c.peso},
                       {{V::null(), V::int32(118), V::int8(2), c.value}});
        const std::string json = GeraJSONRegistro(&ds, MapaAtualizaPeso(), "", false);
        EXPECT_NE(json.find(c.expected), std::string::npos) << c.name << ": " << json;
        EXPECT_EQ(json.rfind("{\"in_dt_abate\":null,\"in_nr_sequencial\":118,\"in_nr_banda\":2,", 0), 0u) << json;
    }
}

// The colon is not in the plain set, so the time of a date-time travels escaped.
TEST(GeraJSON, ValueKindsOfEveryMemberKind) {
    const TMapaDadosParaJSON mapa = {
        {"d", "data", TJSONTipoCampo::Date},         {"t", "datahora", TJSONTipoCampo::DateTime},
        {"b", "flag", TJSONTipoCampo::Boolean},       {"m", "valor", TJSONTipoCampo::Money},
        {"s", "texto", TJSONTipoCampo::String},       {"dt", "data_texto", TJSONTipoCampo::Date},
        {"blank", "data_branca", TJSONTipoCampo::Date}, {" ", "sem_coluna", TJSONTipoCampo::Boolean},
    };
    RowsDataSet ds({{"d"}, {"t"}, {"b"}, {"m"}, {"s"}, {"dt"}, {"blank"}},
                   {{V::dateTime(db::DateTime::fromParts(2024, 10, 10, 13, 45, 7.25)),
                     V::dateTime(db::DateTime::fromParts(2024, 1, 2, 3, 4, 5.006)), V::int8(1), V::real(9.99),
                     V::real(12.5), V::text("09/03/2024"), V::text("   ")}});
    EXPECT_EQ(GeraJSONRegistro(&ds, mapa, "", false),
              "{\"data\":\"2024-10-10\",\"datahora\":\"2024-01-02T03\\u003A04\\u003A05.006\",\"flag\":true,\"texto\":\"12.5\","
              "\"data_texto\":\"2024-03-09\",\"data_branca\":null,\"sem_coluna\":false}");
}

TEST(GeraJSON, ValuesThatCannotBeReadAsTheirKindFail) {
    const TMapaDadosParaJSON inteiro = {{"x", "x", TJSONTipoCampo::Integer}};
    const TMapaDadosParaJSON data = {{"x", "x", TJSONTipoCampo::Date}};
    RowsDataSet letras({{"x"}}, {{V::text("abc")}});
    EXPECT_THROW(GeraJSONRegistro(&letras, inteiro, "", false), db::Error);
    EXPECT_THROW(GeraJSONRegistro(&letras, data, "", false), db::Error);
}

TEST(GeraJSON, ScheduleCarriesPlaceholdersAndInvoicesLast) {
    RowsDataSet lote({{"NUMERO_ORDEM_PRODUCAO"}, {"DATA_ABATE"}, {"QUANTIDADE", true}},
                     {{V::text("OP-1"), V::dateTime(day(2024, 10, 10)), V::int16(40)}});
    RowsDataSet notas({{"CHAVE_ACESSO"}, {"NUMERO_NOTA_FISCAL_PRODUTOR"}, {"SERIE"}},
                      {{V::text("3524"), V::text("1001"), V::text("1")}});
    const std::string array = GeraJSONLista(&notas, MapaNotasFiscais());
    EXPECT_EQ(array, "[{\"chave\":\"3524\",\"numero\":\"1001\",\"serie\":\"1\"}]");
    const std::string json = GeraJSONRegistro(&lote, MapaEscalaAbate(), array, true);
    for (const char* member : {"\"faz_num_lar_lau\":\"\"", "\"faz_num_licenca_ambiental\":\"\"",
                               "\"faz_num_licenca_operacao\":\"\"", "\"faz_num_sisbov\":\"\"",
                               "\"dt_alteracao_escala\":null", "\"qtde\":40", "\"nr_op\":\"OP-1\""})
        EXPECT_NE(json.find(member), std::string::npos) << member;
    const std::string tail = ",\"notas_fiscais\":" + array + "}";
    EXPECT_EQ(json.substr(json.size() - tail.size()), tail);
    EXPECT_EQ(nlohmann::json::parse(json).size(), 37u);
    EXPECT_THROW(GeraJSONRegistro(&lote, MapaEscalaAbate(), "", true), std::runtime_error);
    EXPECT_THROW(GeraJSONRegistro(&lote, MapaEscalaAbate(), "{\"a\":1}", true), std::runtime_error);
}

TEST(GeraJSON, CursorRulesOfRecordAndList) {
    RowsDataSet ds({{"CHAVE_ACESSO"}}, {{V::text("a")}, {V::text("b")}, {V::text("c")}});
    ds.next();
    EXPECT_EQ(GeraJSONRegistro(&ds, MapaNotasFiscais(), "", false), "{\"chave\":\"b\",\"numero\":\"\",\"serie\":\"\"}");
    EXPECT_EQ(ds.position(), 1u);
    const std::string list = GeraJSONLista(&ds, MapaNotasFiscais());
    EXPECT_EQ(list.rfind("[{\"chave\":\"a\"", 0), 0u);
    EXPECT_EQ(nlohmann::json::parse(list).size(), 3u);
    EXPECT_TRUE(ds.eof());
    RowsDataSet empty({{"CHAVE_ACESSO"}}, {});
    EXPECT_EQ(GeraJSONLista(&empty, MapaNotasFiscais()), "[]");
    EXPECT_EQ(GeraJSONLista(nullptr, MapaNotasFiscais()), "");
    EXPECT_EQ(GeraJSONRegistro(nullptr, MapaNotasFiscais(), "[]", true), "");
}

// An integer member takes 32 bits: a value that does not fit fails the payload with the
// conversion error instead of reaching the service as another number.
TEST(GeraJSON, IntegerMembersThatDoNotFitFailThePayload) {
    const TMapaDadosParaJSON inteiro = {{"x", "x", TJSONTipoCampo::Integer}};
    const struct {
        const char* name;
        V value;
        std::string expected;  // empty: the payload fails
    } rows[] = {
        {"largest", V::int32(2147483647), "{\"x\":2147483647}"},
        {"smallest", V::real(-2147483648.0), "{\"x\":-2147483648}"},
        {"rounded to even", V::real(2.5), "{\"x\":2}"},
        {"text number", V::text("17"), "{\"x\":17}"},
        {"one past the largest", V::real(2147483648.0), ""},
        {"one past the largest, 64-bit", V::int64(2147483648), ""},
        {"one below the smallest", V::int64(-2147483649), ""},
        {"1e20", V::real(1e20), ""},
        {"text of 21 digits", V::text("100000000000000000000"), ""},
        {"text past 32 bits", V::text("2147483648"), ""},
        {"infinity", V::real(HUGE_VAL), ""},
        {"not a number", V::real(NAN), ""},
    };
    for (const auto& r : rows) {
        RowsDataSet ds({{"x"}}, {{r.value}});
        if (!r.expected.empty()) {
            EXPECT_EQ(GeraJSONRegistro(&ds, inteiro, "", false), r.expected) << r.name;
            continue;
        }
        try {
            GeraJSONRegistro(&ds, inteiro, "", false);
            ADD_FAILURE() << r.name << ": no error";
        } catch (const db::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Could not convert variant of type (", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find("into type (int32)"), std::string::npos) << e.what();
        }
    }
}
