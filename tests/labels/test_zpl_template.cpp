// The layout engine's rules that need no database: placeholders, value texts, parameter
// names of a statement, the parameter list.
#include <gtest/gtest.h>

#include <cfloat>

#include "labels/zpl_engine.h"

using namespace labels;

namespace {

std::vector<ColunaEtiqueta> cols(std::initializer_list<std::pair<const char*, db::Value>> l) {
    std::vector<ColunaEtiqueta> out;
    for (const auto& [n, v] : l) out.push_back({n, v});
    return out;
}

std::string fill(const std::string& tpl, const std::vector<ColunaEtiqueta>& c, char sep = '.') {
    return PreencheTemplateZPL(tpl, c, sep, "7");
}

}  // namespace

TEST(PreencheTemplateZPL, Placeholders) {
    using V = db::Value;
    const struct {
        const char* name;
        std::string tpl;
        std::vector<ColunaEtiqueta> columns;
        std::string expected;
    } rows[] = {
        {"plain", "^FD<<NOME>>^FS", cols({{"NOME", V::text("Boi")}}), "^FDBoi^FS"},
        {"null", "^FD<<NOME>>^FS", cols({{"NOME", V::null()}}), "^FD^FS"},
        {"every occurrence", "<<NOME>>-<<NOME>>", cols({{"NOME", V::text("X")}}), "X-X"},
        {"lower case only stays", "^FD<<nome>>^FS", cols({{"NOME", V::text("Boi")}}), "^FD<<nome>>^FS"},
        {"exact spelling present: all cases replaced", "<<NOME>> <<nome>> <<Nome>>", cols({{"NOME", V::text("B")}}),
         "B B B"},
        {"unknown placeholder stays", "<<DESCONHECIDO>><<NOME>>", cols({{"NOME", V::text("a")}}),
         "<<DESCONHECIDO>>a"},
        {"unicode", "^FD<<UNICODE NOME>>^FS", cols({{"NOME", V::text("41004200")}}), "^FDAB^FS"},
        {"unicode lower-case digits, odd byte dropped", "<<UNICODE N>>", cols({{"N", V::text("e300410042")}}),
         "\xC3\xA3" "A"},
        {"unicode and plain of the same column", "<<N>>|<<UNICODE N>>", cols({{"N", V::text("4100")}}), "4100|A"},
        {"value holding a later column's placeholder is substituted again", "<<A>>",
         cols({{"A", V::text("<<B>>")}, {"B", V::text("b")}}), "b"},
        {"value holding an earlier column's placeholder stays", "<<B>>",
         cols({{"A", V::text("a")}, {"B", V::text("<<A>>")}}), "<<A>>"},
        {"value holding its own placeholder is not looped", "<<A>>", cols({{"A", V::text("<<A>><<A>>")}}),
         "<<A>><<A>>"},
        {"integer", "<<SEQ>>", cols({{"SEQ", V::int16(57)}}), "57"},
        {"float with the separator", "<<PESO>>", cols({{"PESO", V::real(1234.5)}}), "1234.5"},
        {"date at midnight", "<<D>>", cols({{"D", V::dateTime(db::DateTime::fromParts(2026, 12, 15))}}),
         "15/12/2026"},
        {"date with time", "<<D>>", cols({{"D", V::dateTime(db::DateTime::fromParts(2026, 12, 15, 8, 5, 9))}}),
         "15/12/2026 08:05:09"},
        {"any bytes in template and value",
         std::string("\x00\xFF\xFE<<V>>\x80", 9), cols({{"V", V::text(std::string("\x00\xC3(", 3))}}),
         std::string("\x00\xFF\xFE\x00\xC3(\x80", 7)},
        {"no columns", "^XA<<A>>^XZ", {}, "^XA<<A>>^XZ"},
    };
    for (const auto& r : rows) EXPECT_EQ(fill(r.tpl, r.columns), r.expected) << r.name;
}

TEST(PreencheTemplateZPL, UnicodeValueThatIsNotHexadecimalIsRefusedNamingTheColumn) {
    try {
        fill("^FD<<UNICODE NOME>>^FS", cols({{"NOME", db::Value::text("41G0")}}));
        FAIL() << "no error";
    } catch (const LabelError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "O campo NOME do Layout Etiqueta (7) não contém um texto hexadecimal válido para "
                  "<<UNICODE NOME>>.");
    }
    // Not hexadecimal but no UNICODE placeholder of it: nothing to decode, no error.
    EXPECT_EQ(fill("<<NOME>>", cols({{"NOME", db::Value::text("41G0")}})), "41G0");
}

TEST(PreencheTemplateZPL, HugeLabelIsFilledWhole) {
    std::string tpl;
    for (int i = 0; i < 200000; ++i) tpl += "^FD<<NOME>>^FS\n";
    const std::string out = fill(tpl, cols({{"NOME", db::Value::text("Boi gordo")}}));
    EXPECT_EQ(out.size(), tpl.size() + 200000 * (9 - 8));
    EXPECT_EQ(out.find("<<"), std::string::npos);
}

TEST(ValorComoTexto, NumbersInPlainNotationWithTheStationSeparator) {
    const struct {
        double v;
        char sep;
        const char* expected;
    } rows[] = {
        {1234.5, ',', "1234,5"}, {1234.5, '.', "1234.5"}, {7, ',', "7"},          {-0.25, ',', "-0,25"},
        {0.1, ',', "0,1"},       {1e20, ',', "100000000000000000000"},          {1.5e-7, '.', "0.00000015"},
        {1.0 / 3, '.', "0.333333333333333"}, {123456789012.5, ',', "123456789012,5"},
    };
    for (const auto& r : rows) EXPECT_EQ(numeroComoTexto(r.v, r.sep), r.expected) << r.v;
    EXPECT_EQ(valorComoTexto(db::Value::real(2.5), ','), "2,5");
    EXPECT_EQ(valorComoTexto(db::Value::int32(-12), ','), "-12");
    EXPECT_EQ(valorComoTexto(db::Value::text("  a  "), ','), "  a  ");
    EXPECT_EQ(valorComoTexto(db::Value(), ','), "");
}

TEST(ParametrosDoSql, DistinctNamesOutsideStringsAndComments) {
    const struct {
        const char* sql;
        std::vector<std::string> names;
    } rows[] = {
        {"SELECT * FROM T WHERE A = :id_registro_abate AND B = :CRACHA", {"id_registro_abate", "CRACHA"}},
        {"SELECT :A, :a, :B FROM DUAL", {"A", "B"}},
        {"SELECT TO_CHAR(D, 'HH24:MI:SS') X, ':NAO' Y FROM T WHERE C = :SIM", {"SIM"}},
        {"SELECT \"A:B\" FROM T -- :COMENTARIO\nWHERE X = :X /* :OUTRO */", {"X"}},
        {"BEGIN V := :ENTRADA; END;", {"ENTRADA"}},
        {"SELECT 1 FROM T WHERE K = :1", {"1"}},
        {"SELECT 'it''s :NAO' FROM T WHERE E = :EMPRESA", {"EMPRESA"}},
        {"SELECT 1 FROM DUAL", {}},
    };
    for (const auto& r : rows) EXPECT_EQ(parametrosDoSql(r.sql), r.names) << r.sql;
}

TEST(TParametrosEtiquetaList, AddGetAndGetParamIgnoringCase) {
    TParametrosEtiquetaList list;
    EXPECT_EQ(list.Add({"ID_REGISTRO_ABATE", db::Value::real(10), TTipoDados::Float}), 0);
    EXPECT_EQ(list.Add({"CRACHA", db::Value::text("123"), TTipoDados::String}), 1);
    EXPECT_EQ(list.Add({"cracha", db::Value::text("second"), TTipoDados::String}), 2);
    EXPECT_EQ(list.Count(), 3);
    ASSERT_NE(list.GetParam("id_registro_abate"), nullptr);
    EXPECT_EQ(list.GetParam("id_registro_abate")->valor, db::Value::real(10));
    EXPECT_EQ(list.GetParam("Cracha")->valor, db::Value::text("123"));  // the first match
    EXPECT_EQ(list.GetParam("EMPRESA"), nullptr);
    EXPECT_EQ(list.Get(1)->nome, "CRACHA");
    EXPECT_EQ(list.Get(3), nullptr);
    EXPECT_EQ(tipoDadosDoValor(db::Value::null()), TTipoDados::Unknown);
    EXPECT_EQ(tipoDadosDoValor(db::Value::int16(1)), TTipoDados::Integer);
    EXPECT_EQ(tipoDadosDoValor(db::Value::dateTime(db::DateTime(1))), TTipoDados::DateTime);
}

// Integers up to 2^53 print every digit; other numbers at most 15 significant digits, so
// the binary noise of a layout's arithmetic never reaches a label; no value makes the writer fail.
TEST(ValorComoTexto, NumbersPrintFifteenSignificantDigitsUnlessExactIntegers) {
    const struct {
        const char* name;
        double v;
        std::string expected;
    } rows[] = {
        {"16 significant digits", 1234567890123456.0, "1234567890123456"},
        {"largest integer a double holds exactly", 9007199254740992.0, "9007199254740992"},
        {"17 significant digits after the point", 0.12345678901234568, "0.123456789012346"},
        {"1e300: a one and 300 zeros", 1e300, "1" + std::string(300, '0')},
        {"largest double", DBL_MAX, "179769313486232" + std::string(294, '0')},
        {"smallest normal double", DBL_MIN, "0." + std::string(307, '0') + "22250738585072"},
        {"smallest subnormal double", 4.9406564584124654e-324, "0." + std::string(323, '0') + "5"},
        {"negative below one", -0.00001, "-0.00001"},
        {"negative zero", -0.0, "0"},
        // What a decimal calculation gives, as on the plant's server.
        {"sum of tenths", 0.1 + 0.2, "0.3"},
        {"product of a tenth", 1.1 * 3, "3.3"},
    };
    for (const auto& r : rows) {
        std::string got;
        EXPECT_NO_THROW(got = numeroComoTexto(r.v, '.')) << r.name;
        EXPECT_EQ(got, r.expected) << r.name;
    }
    EXPECT_EQ(valorComoTexto(db::Value::real(1234567890123456.0), ','), "1234567890123456");
    EXPECT_EQ(valorComoTexto(db::Value::int64(9223372036854775807), ','), "9223372036854775807");
}

TEST(PreencheTemplateZPL, LetterCaseIsIgnoredForEveryLetter) {
    using V = db::Value;
    const struct {
        const char* name;
        std::string tpl;
        std::vector<ColunaEtiqueta> columns;
        std::string expected;
    } rows[] = {
        {"Portuguese column in both cases", "<<DESCRIÇÃO>>|<<descrição>>|<<Descrição>>",
         cols({{"DESCRIÇÃO", V::text("Boi")}}), "Boi|Boi|Boi"},
        {"exact spelling still required first", "<<descrição>>", cols({{"DESCRIÇÃO", V::text("Boi")}}),
         "<<descrição>>"},
        {"accented is not unaccented", "<<AÇÃO>>|<<ACAO>>", cols({{"AÇÃO", V::text("x")}}), "x|<<ACAO>>"},
        {"Greek and Cyrillic letters", "<<ΔΈΛΤΑ>> <<δέλτα>> <<ЖУК>> <<жук>>",
         cols({{"ΔΈΛΤΑ", V::text("1")}, {"ЖУК", V::text("2")}}), "1 1 2 2"},
        {"bytes that are not UTF-8 must be equal", "<<A\xC3>>|<<a\xC3>>|<<A\xE3>>",
         cols({{"A\xC3", V::text("v")}}), "v|v|<<A\xE3>>"},
        {"UNICODE placeholder of an accented column", "<<UNICODE ÁREA>>|<<unicode área>>",
         cols({{"ÁREA", V::text("4100")}}), "A|A"},
    };
    for (const auto& r : rows) EXPECT_EQ(fill(r.tpl, r.columns), r.expected) << r.name;

    const struct {
        const char* a;
        const char* b;
        bool same;
    } names[] = {
        {"AÇÃO", "ação", true},   {"ÉGUA", "égua", true}, {"ID_REGISTRO", "id_registro", true},
        {"AÇÃO", "ACAO", false},  {"ação", "açãos", false}, {"", "", true}, {"a", "", false},
        {"\xFF", "\xFF", true},   {"\xFF", "\xFE", false},
    };
    for (const auto& n : names) EXPECT_EQ(mesmoNomeIgnorandoCaixa(n.a, n.b), n.same) << n.a << " / " << n.b;

    TParametrosEtiquetaList list;
    list.Add({"ação", db::Value::text("abate"), TTipoDados::String});
    ASSERT_NE(list.GetParam("AÇÃO"), nullptr);
    EXPECT_EQ(list.GetParam("AÇÃO")->valor, db::Value::text("abate"));
    EXPECT_EQ(parametrosDoSql("SELECT :AÇÃO, :ação, :Ação FROM DUAL"), std::vector<std::string>{"AÇÃO"});
}

// A value that holds the placeholders of later columns multiplies the label: it is stopped
// at the bound with a message, before the memory is taken.
TEST(PreencheTemplateZPL, LabelSizeIsBounded) {
    std::string a, b, tpl;
    for (int i = 0; i < 200; ++i) a += "<<B>>", b += "<<C>>";
    for (int i = 0; i < 20; ++i) tpl += "<<A>>";
    const auto grows = cols({{"A", db::Value::text(a)}, {"B", db::Value::text(b)}, {"C", db::Value::text(std::string(1000, 'x'))}});
    ASSERT_EQ(tpl.size(), 100u);
    try {
        fill(tpl, grows);
        FAIL() << "no error";
    } catch (const LabelError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "A etiqueta do Layout Etiqueta (7) passa de 8 MB ao substituir <<C>>, mais do que a impressora "
                  "comporta. Por favor verifique.");
    }

    const size_t limit = kTamanhoMaximoEtiqueta;
    EXPECT_EQ(fill("<<A>>", cols({{"A", db::Value::text(std::string(limit, 'x'))}})).size(), limit);
    EXPECT_THROW(fill("<<A>>", cols({{"A", db::Value::text(std::string(limit + 1, 'x'))}})), LabelError);
    EXPECT_THROW(fill("<<UNICODE A>>", cols({{"A", db::Value::text(std::string(4 * (limit / 2 + 1), '4'))}})),
                 LabelError);
    EXPECT_THROW(fill(std::string(limit + 1, 'x'), {}), LabelError);
}
