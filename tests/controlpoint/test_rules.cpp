#include <gtest/gtest.h>

#include "controlpoint/records.h"

using namespace controlpoint;
using db::Value;

TEST(ControlPointRules, TraceabilityCodesCompareExactly) {
    TSiglaRastreabilidade none;
    EXPECT_FALSE(ehSiglaRastreabilidade(none, "")) << "before the first lot no text is a code";
    EXPECT_FALSE(ehSiglaRastreabilidade(none, "SB"));
    TSiglaRastreabilidade s{"NR", "SB-EX", "SB"};
    EXPECT_TRUE(ehSiglaRastreabilidade(s, "SB"));
    EXPECT_TRUE(ehSiglaRastreabilidade(s, "SB-EX"));
    EXPECT_FALSE(ehSiglaRastreabilidade(s, "SB_EX"));
    EXPECT_FALSE(ehSiglaRastreabilidade(s, "sb")) << "case counts";
}

TEST(ControlPointRules, ResetAnimalKeepsAttributesOnlyAfterACodeWithoutClearFlag) {
    struct Case {
        const char* name;
        std::string vDIAOld;
        Value limpa;
        bool keepsAttributes;
    } cases[] = {
        {"after an ear tag", "1234567890123456", Value::null(), false},
        {"after a code", "SB", Value::null(), true},
        {"after a code with the clear flag", "SB", Value::int8(1), false},
    };
    const TSiglaRastreabilidade s{"NR", "SB-EX", "SB"};
    for (const auto& c : cases) {
        TRegistroAbate r;
        TOperacao op;
        r.idRegistroAbate = Value::real(5);
        r.numeroBrinco = Value::text("SB");
        r.sexo.value = Value::text("M");
        r.raca.idRaca = Value::real(2);
        r.anomalias.DIA.desclassificado = true;
        r.anomalias.desclassificadoCanaleta = true;
        r.numeroCracha = Value::text("77");
        op.leuBrinco = true;
        ResetAnimal(r, op, s, c.vDIAOld, c.limpa);
        EXPECT_TRUE(r.idRegistroAbate.isNull()) << c.name;
        EXPECT_FALSE(r.anomalias.DIA.desclassificado) << c.name;
        EXPECT_FALSE(r.anomalias.desclassificadoCanaleta) << c.name;
        EXPECT_FALSE(op.leuBrinco) << c.name;
        EXPECT_EQ(r.numeroCracha, Value::text("77")) << c.name << ": the badge carries over";
        EXPECT_EQ(r.sexo.value == Value::text("M"), c.keepsAttributes) << c.name;
        EXPECT_EQ(r.raca.idRaca == Value::real(2), c.keepsAttributes) << c.name;
    }
}

TEST(ControlPointRules, AnItemCountsOnlyWhenValidatedAndShown) {
    TAnomaliaItem item;
    item.desclassificado = true;
    EXPECT_FALSE(item.conta());
    item.validar = true;
    EXPECT_TRUE(item.conta());
}

TEST(ControlPointRules, VariantComparisons) {
    EXPECT_TRUE(igual(Value::int8(1), 1));
    EXPECT_TRUE(igual(Value::text("1"), 1));
    EXPECT_FALSE(igual(Value::null(), 0));
    EXPECT_FALSE(igual(Value(), 0));
    EXPECT_FALSE(igual(Value::text("X"), 1));
    EXPECT_TRUE(igual(Value::text("E"), "E"));
    EXPECT_FALSE(igual(Value::null(), ""));
    EXPECT_FALSE(temTexto(Value()));
    EXPECT_TRUE(temTexto(Value::real(0)));
}
