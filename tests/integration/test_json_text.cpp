#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "integration/fmx_utils.h"
#include "integration/json_text.h"
#include "integration/mapeamento.h"

using namespace integration;

TEST(JsonText, EscapesByTheServiceTable) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"blank", "Lote A", "Lote\\u0020A"},
        {"accent", "ã", "\\u00E3"},
        {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
        {"slash plain", "a/b", "a/b"},
        {"slash after less-than", "</x>", "\\u003C\\/x\\u003E"},
        {"named controls", "\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {"plain punctuation", "@!$'()*-._", "@!$'()*-._"},
        {"hyphenated lot", "4512-3", "4512-3"},
        {"other control", std::string("\x01", 1), "\\u0001"},
        {"other punctuation", ",:;#%&+=?", "\\u002C\\u003A\\u003B\\u0023\\u0025\\u0026\\u002B\\u003D\\u003F"},
        {"above FF", "€", "\\u20AC"},
        {"astral as surrogate pair", "\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},
        {"invalid byte", "a\xFF" "b", "a\\uFFFDb"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonEscape(c.in), c.out) << c.name;
    EXPECT_EQ(jsonString("Lote A"), "\"Lote\\u0020A\"");
}

TEST(JsonText, TwoDecimalStringsRoundTheDecimalTheDoubleStandsForHalfAwayFromZero) {
    // 2.675, 180.285, 245.005, 9.995 and 0.145 are held as doubles just below them.
    struct Case {
        double in;
        const char* out;
    } cases[] = {
        {1234.5, "1234.50"}, {7.0, "7.00"},      {251.456, "251.46"}, {0.125, "0.13"},   {-0.125, "-0.13"},
        {2.675, "2.68"},     {0.005, "0.01"},    {9.995, "10.00"},    {999.999, "1000.00"}, {-0.001, "0.00"},
        {0.0, "0.00"},       {-12.5, "-12.50"},  {1e15, "1000000000000000.00"}, {180.285, "180.29"},
        {245.005, "245.01"}, {0.145, "0.15"},    {-2.675, "-2.68"},   {0.0049, "0.00"},  {1e-300, "0.00"},
        {123456789.994, "123456789.99"},
    };
    for (const auto& c : cases) EXPECT_EQ(twoDecimalsText(c.in), c.out) << c.in;
    EXPECT_EQ(jsonTwoDecimals(7), "\"7.00\"");
    EXPECT_THROW(twoDecimalsText(std::nan("")), std::runtime_error);
}

TEST(JsonText, WritersKeepOrderAddNoBlanksAndReadBackTheSameValues) {
    JsonObjectWriter o;
    o.addString("z nome", "São Paulo");
    o.addInteger("a", -15);
    o.addRaw("peso", jsonTwoDecimals(251.456));
    o.addBool("ok", false);
    o.addNull("d");
    JsonArrayWriter a;
    a.addRaw(o.text());
    a.addRaw("1");
    EXPECT_EQ(a.text(),
              "[{\"z\\u0020nome\":\"S\\u00E3o\\u0020Paulo\",\"a\":-15,\"peso\":\"251.46\",\"ok\":false,\"d\":null},1]");
    const auto j = nlohmann::json::parse(a.text());
    EXPECT_EQ(j[0]["z nome"], "São Paulo");
    EXPECT_EQ(j[0]["peso"], "251.46");  // a two-decimal amount stays a string
    EXPECT_EQ(JsonArrayWriter().text(), "[]");
    EXPECT_EQ(JsonObjectWriter().text(), "{}");
}

TEST(JsonText, RewriteUsesTheServiceFormAndRefusesWhatIsNotAnArray) {
    EXPECT_EQ(rewriteJsonArray("[ {\"chave\" : \"x y\", \"n\": 1.50, \"i\": 2, \"b\": true, \"z\": null}, [] ]"),
              "[{\"chave\":\"x\\u0020y\",\"n\":1.50,\"i\":2,\"b\":true,\"z\":null},[]]");
    EXPECT_THROW(rewriteJsonArray("{}"), std::runtime_error);
    EXPECT_THROW(rewriteJsonArray(""), std::runtime_error);
    EXPECT_THROW(rewriteJsonArray("[1,"), std::runtime_error);
    try {
        rewriteJsonArray("[\"segredo-no-texto\"");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos) << e.what();
    }
    EXPECT_THROW(rewriteJsonArray(std::string(100000, '[') + std::string(100000, ']')), std::runtime_error);
}

TEST(JsonText, ParsingRepliesNeverThrowsOnBadInput) {
    EXPECT_TRUE(parseJsonObject("{\"a\":1}"));
    EXPECT_FALSE(parseJsonObject("[1]"));
    EXPECT_FALSE(parseJsonObject("<html></html>"));
    EXPECT_FALSE(parseJsonObject(""));
    EXPECT_FALSE(parseJsonObject("{\"a\":\"\xFF\"}"));
    EXPECT_FALSE(parseJson(std::string(200000, '[') + std::string(200000, ']')));
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    EXPECT_FALSE(parseJson(binary));
    EXPECT_TRUE(parseJson(std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']')));
}

TEST(JsonText, WritingOutEscapesKeepsJsonValid) {
    EXPECT_EQ(writeOutJsonEscapes("\"S\\u00E3o\\u0020Paulo\""), "\"São Paulo\"");
    EXPECT_EQ(writeOutJsonEscapes("\"\\u20AC \\uD83D\\uDE00\""), "\"€ \xF0\x9F\x98\x80\"");
    // Escapes a JSON string cannot do without stay escaped.
    EXPECT_EQ(writeOutJsonEscapes("\"\\u0022\\u0001\\\"\\\\u0041\""), "\"\\u0022\\u0001\\\"\\\\u0041\"");
    const std::string written = "[" + jsonString("Fazenda \"Boa Vista\" – C:\\u0041 <x/>") + "]";
    const auto back = nlohmann::json::parse(writeOutJsonEscapes(written));
    EXPECT_EQ(back[0], "Fazenda \"Boa Vista\" – C:\\u0041 <x/>");
}

TEST(FMXUtils, HexConversions) {
    EXPECT_EQ(TFMXUtils::StringToHex("A"), "41");
    EXPECT_EQ(TFMXUtils::StringToHex("Aã"), "41E3");
    EXPECT_EQ(TFMXUtils::StringToHex("€"), "20AC");
    EXPECT_EQ(TFMXUtils::HexToString("00E3"), "ã");
    EXPECT_EQ(TFMXUtils::HexToString("4142"), "B");  // the first character is dropped
    EXPECT_EQ(TFMXUtils::HexToString("41424"), "B");  // a last odd digit is ignored
    std::string many;
    for (int i = 0; i < 150; ++i) many += "41";
    EXPECT_EQ(TFMXUtils::HexToString(many), std::string(100, 'A'));
    EXPECT_THROW(TFMXUtils::HexToString("4G"), std::runtime_error);
}

TEST(FMXUtils, ReplaceHexToStringWritesEscapesOut) {
    EXPECT_EQ(TFMXUtils::ReplaceHexToString("Jo\\u00E3o\\u0020e\\u0020Jo\\u00E3o"), "João e João");
    EXPECT_EQ(TFMXUtils::ReplaceHexToString("sem escapes"), "sem escapes");
    EXPECT_EQ(TFMXUtils::ReplaceHexToString("\\u20AC"), "¬");  // only the last two digits survive
    EXPECT_THROW(TFMXUtils::ReplaceHexToString("C:\\users"), std::runtime_error);
}

TEST(FMXUtils, QuotesAndAccents) {
    EXPECT_EQ(TFMXUtils::ReplaceCommaText("\"a\",\"b\""), "a,b");
    EXPECT_EQ(TFMXUtils::RemoveAcento("áéíóúâêôãõçÁÇÑü"), "aeiouaeoaocACNu");
    EXPECT_EQ(TFMXUtils::RemoveAcento("São Paulo – “Fazenda” € 😀"), "Sao Paulo - \"Fazenda\" ? ?");
}

TEST(Mapas, EightMapsByNameInLoadOrder) {
    const std::vector<std::string> expected = {"MapaEscalaAbate",         "MapaNotasFiscais",   "MapaClassificacaoAbate",
                                               "MapaAtualizaPesoResgate", "MapaAtualizaPeso",   "MapaCancelaPeso",
                                               "MapaCorrelacionamentoAbate", "MapaCodigoBarras"};
    EXPECT_EQ(NomesDosMapas(), expected);
    const size_t sizes[] = {36, 3, 23, 5, 4, 4, 8, 4};
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto* m = MapaPorNome(expected[i]);
        ASSERT_NE(m, nullptr) << expected[i];
        EXPECT_EQ(m->size(), sizes[i]) << expected[i];
    }
    EXPECT_EQ(MapaPorNome("mapacodigobarras"), &MapaCodigoBarras());
    EXPECT_EQ(MapaPorNome("MapaInexistente"), nullptr);
    EXPECT_EQ(MapaClassificacaoAbate()[2].NomeColunaAPI, "in_flag_contusao");
    EXPECT_EQ(MapaEscalaAbate()[34].NomeColunaDataSet, " ");
    EXPECT_EQ(MapaEscalaAbate()[34].TipoDoCampoJSON, TJSONTipoCampo::Date);
}
