// The disqualification rules over plain records: each rule by a table of cases.
#include <gtest/gtest.h>

#include <map>

#include "controlpoint/desclassificacao.h"

using namespace controlpoint;
using db::Value;

namespace {

// Checks the disqualification rules on plain in-memory slaughter records. Each test starts every
// case from the same export-lot animal built by animalExportacao and changes only the fields that
// case needs. It then runs one rule (RegraSexo, RegraIdade, RegraCronologia or RegraRaca) and
// compares the item's desclassificado flag. The later tests pass those flags to
// CalculaResultadoClassificacao for the lot result text, and to LinhasHistoricoAnomalia for the
// history rows, with destinoUE standing in for the destination's motive list. In kSiglas, an ear
// tag equal to one of the three codes is judged as a code rather than a number; the SEMB cases
// show the third code is the one written as the SB motive.
const TSiglaRastreabilidade kSiglas{"NR", "SB-EX", "SB"};

// An animal of an export lot judged by DIA: every item counts at the destination, the DIA says
// male, class 2 (13 to 24 months), 20 months, breed 1; the animal agrees with it.
TRegistroAbate animalExportacao() {
    TRegistroAbate r;
    definirMotivosFixos(r.anomalias);
    TAnomalia& a = r.anomalias;
    // Every item starts out validated, so any item a case disqualifies counts toward the result;
    // the "not validated" cases turn this off to show that a shown but unvalidated item counts for
    // nothing.
    for (TAnomaliaItem* item : {&a.DIA, &a.sexo, &a.idade, &a.raca, &a.cronologia, &a.sexoRecebimento})
        item->validar = true;
    a.validarPreAbate = true;
    a.formaClassificacao = "DIA";
    // A plain number, equal to none of kSiglas, so the result is decided by the items rather than
    // by a code.
    r.numeroBrinco = Value::text("0105503100012345");
    r.DIA.idDIA = Value::real(9001);
    r.DIA.sexo.value = Value::text("M");
    // The DIA carries only a class, with no month range; the age rule compares class ids, so its
    // range is left null.
    r.DIA.idade = {Value::int32(2), Value::text("2"), Value::int16(20), Value(), Value()};
    r.DIA.Raca = {Value::int32(1), Value::text("NELORE")};
    r.sexo.value = Value::text("M");
    // Class 2 spans 13 to 24 months and 20 lies inside it; with a tolerance of 2 the accepted
    // window widens to 11 through 26.
    r.idade = {Value::int32(2), Value::text("2"), Value::int16(20), Value::int16(13), Value::int16(24)};
    // The breed id is a double here but an int32 on the DIA; BreedItem expects these to compare
    // equal.
    r.raca = {Value::real(1), Value::text("NELORE")};
    // The GTA declares 6 males and 4 females, and the received counts match it, so neither sex
    // check fires at the start.
    r.Gta.qtdMacho = 6;
    r.Gta.qtdFemea = 4;
    r.qtdeMachoRecebimento = Value::real(6);
    r.qtdeFemeaRecebimento = Value::real(4);
    // The destination demands chronology: classes starting at 30 months or more are disqualified
    // with motive C#CRONOL.
    r.destino.exigenciaCronologia = Value::int8(1);
    r.destino.mesMaximoCronologia = Value::int16(30);
    r.destino.motivoDesclassCronologia = Value::text("C#CRONOL");
    return r;
}

// Mode 2 is the mode in which the sex, age and breed rules rewrite their flags; other modes leave
// them as they were. Tolerance starts off, and chronology is judged at the CAL point, which is the
// point the item history rows carry.
TParametros parametrosModo2() {
    TParametros p;
    p.modoDesclassificacaoRastreab = Value::int8(2);
    p.utiliza_tolerancia_descl_idade = Value::int8(0);
    p.tolerancia_mes = Value::real(0);
    p.ponto_desclass_cronologia = Value::text("CAL");
    return p;
}

// Captures by value, so the returned callback still holds its counts after contagem returns; every
// call yields the same fixed numbers.
TContaAbatidos contagem(int machos, int femeas) {
    return [=] { return TContagemSexo{machos, femeas}; };
}

}  // namespace

// With 6 declared males, 5 already slaughtered makes this animal the 6th and within the count,
// while 6 already makes it the 7th and over. Counts of the other sex are ignored, as the 5 and 9
// case shows. A null, unknown or lower-case sex never exceeds, even at 99.
TEST(Desclassificacao, ExcedeSexoGTA) {
    struct Case {
        const char* name;
        Value sexo;
        int machos, femeas;  // already slaughtered in the lot
        bool excede;
    } cases[] = {
        {"male within the count", Value::text("M"), 5, 0, false},
        {"the last declared male", Value::text("M"), 5, 9, false},
        {"one male too many", Value::text("M"), 6, 0, true},
        {"female within the count", Value::text("F"), 9, 3, false},
        {"one female too many", Value::text("F"), 0, 4, true},
        {"no sex", Value::null(), 99, 99, false},
        {"another letter", Value::text("X"), 99, 99, false},
        {"lower case is no sex", Value::text("m"), 99, 99, false},
    };
    // One GTA shared by every case, so only the slaughtered counts and the animal's sex vary.
    TGta gta;
    gta.qtdMacho = 6;
    gta.qtdFemea = 4;
    for (const auto& c : cases) EXPECT_EQ(ExcedeSexoGTA(gta, {c.machos, c.femeas}, c.sexo), c.excede) << c.name;
}

// Under DIA classification in mode 2, the flag becomes "sex differs from the DIA's sex" and is
// false when the DIA has no sex; a mode stored as text "2" still counts as mode 2. Mode 1 or no
// mode leaves the flag untouched. Under GTA classification the count callback decides in any mode.
TEST(Desclassificacao, SexItemByClassificationAndMode) {
    struct Case {
        const char* name;
        const char* forma;
        Value modo;
        Value sexo, sexoDIA;
        int machosAbatidos;
        bool antes;  // the item's state before the rule runs
        bool depois;
        bool leuContagem;
    } cases[] = {
        {"DIA, mode 2, agrees", "DIA", Value::int8(2), Value::text("M"), Value::text("M"), 99, true, false, false},
        {"DIA, mode 2, differs", "DIA", Value::int8(2), Value::text("F"), Value::text("M"), 0, false, true, false},
        {"DIA, mode 2, DIA without sex", "DIA", Value::int8(2), Value::text("F"), Value::null(), 0, true, false, false},
        {"DIA, mode 2, mode as text", "DIA", Value::text("2"), Value::text("F"), Value::text("M"), 0, false, true, false},
        {"DIA, mode 1 keeps false", "DIA", Value::int8(1), Value::text("F"), Value::text("M"), 0, false, false, false},
        {"DIA, mode 1 keeps true", "DIA", Value::int8(1), Value::text("M"), Value::text("M"), 0, true, true, false},
        {"DIA, no mode keeps", "DIA", Value::null(), Value::text("F"), Value::text("M"), 0, false, false, false},
        {"GTA, within the count", "GTA", Value::int8(2), Value::text("F"), Value::text("M"), 5, true, false, true},
        {"GTA, one too many", "GTA", Value::int8(2), Value::text("M"), Value::text("M"), 6, false, true, true},
        {"GTA in mode 1 too", "GTA", Value::int8(1), Value::text("M"), Value::text("M"), 6, false, true, true},
    };
    for (const auto& c : cases) {
        // A fresh animal for each case, so no flag leaks from one case into the next.
        TRegistroAbate r = animalExportacao();
        r.anomalias.formaClassificacao = c.forma;
        r.sexo.value = c.sexo;
        r.DIA.sexo.value = c.sexoDIA;
        r.anomalias.sexo.desclassificado = c.antes;
        // Counts how often the callback runs: the cases expect exactly one read under GTA
        // classification and none under DIA, so the counts are read only when needed.
        int leituras = 0;
        RegraSexo(r, c.modo, [&] {
            ++leituras;
            return TContagemSexo{c.machosAbatidos, 0};
        });
        EXPECT_EQ(r.anomalias.sexo.desclassificado, c.depois) << c.name;
        EXPECT_EQ(leituras, c.leuContagem ? 1 : 0) << c.name << ": the counts are read only when needed";
        // This animal keeps its DIA id, and the cases expect the received-sex item never to be
        // raised for an animal with a DIA.
        EXPECT_FALSE(r.anomalias.sexoRecebimento.desclassificado) << c.name << ": an animal with DIA";
    }
}

// Without a DIA, the animal is over when its sex's slaughtered count reaches the received count: 6
// received with 5 already slaughtered passes, while 6 with 6 fails. A null received count fails
// even at zero slaughtered. With no sex the flag keeps its prior value.
TEST(Desclassificacao, ReceivedSexOnlyWithoutDIA) {
    struct Case {
        const char* name;
        bool comDIA;
        Value sexo;
        Value recebidos;  // received heads of the animal's sex (both sexes get it)
        int abatidos;
        bool antes, depois;
    } cases[] = {
        {"male, the last received", false, Value::text("M"), Value::real(6), 5, true, false},
        {"male, one too many", false, Value::text("M"), Value::real(6), 6, false, true},
        {"female, one too many", false, Value::text("F"), Value::real(4), 4, false, true},
        {"female within", false, Value::text("F"), Value::real(4), 3, true, false},
        {"none received of the sex", false, Value::text("F"), Value::null(), 0, false, true},
        {"no sex leaves it", false, Value::null(), Value::real(0), 50, true, true},
        {"with a DIA it is not judged", true, Value::text("M"), Value::real(6), 60, false, false},
    };
    for (const auto& c : cases) {
        TRegistroAbate r = animalExportacao();
        // A null DIA id is what makes this an animal without DIA.
        if (!c.comDIA) r.DIA.idDIA = Value::null();
        r.sexo.value = c.sexo;
        // With no sex on the DIA, the DIA-side comparison cannot disqualify, so only the
        // received-sex item varies.
        r.DIA.sexo.value = Value::null();
        // Both sexes get the same received value, so the case need not pick the field by the
        // animal's sex.
        r.qtdeMachoRecebimento = r.qtdeFemeaRecebimento = c.recebidos;
        r.anomalias.sexoRecebimento.desclassificado = c.antes;
        // The same slaughtered count for both sexes, for the same reason.
        RegraSexo(r, Value::int8(2), contagem(c.abatidos, c.abatidos));
        EXPECT_EQ(r.anomalias.sexoRecebimento.desclassificado, c.depois) << c.name;
    }
}

// Exact mode compares class ids, matching across number kinds. A null entered class disqualifies,
// and a DIA without a class clears the flag. With tolerance on, the animal's months must fall
// within the class range widened by the tolerance. An unset tolerance switch counts as on, and
// with zero months the window is just 13 to 24, so 12 fails. Mode 1 leaves the flag.
TEST(Desclassificacao, AgeItemExactAndWithTolerance) {
    struct Case {
        const char* name;
        Value usaTolerancia, tolerancia, modo;
        Value idFaixa, inicio, fim, meses;  // the entered class and the animal's months
        Value faixaDIA;
        bool antes, depois;
    } cases[] = {
        {"exact, same class", Value::int8(0), Value::real(2), Value::int8(2), Value::int32(2), Value::int16(13),
         Value::int16(24), Value::int16(20), Value::int32(2), true, false},
        {"exact, other class", Value::int8(0), Value::real(2), Value::int8(2), Value::int32(3), Value::int16(25),
         Value::int16(36), Value::int16(20), Value::int32(2), false, true},
        {"exact, class as a double", Value::int8(0), Value::real(0), Value::int8(2), Value::real(2), Value::int16(13),
         Value::int16(24), Value::int16(20), Value::int32(2), true, false},
        {"exact, unknown code", Value::int8(0), Value::real(0), Value::int8(2), Value::null(), Value::null(),
         Value::null(), Value::int16(20), Value::int32(2), false, true},
        {"exact, DIA without class", Value::int8(0), Value::real(0), Value::int8(2), Value::int32(3), Value::int16(25),
         Value::int16(36), Value::int16(20), Value::null(), true, false},
        // Tolerance 2, class 13 to 24: 11 and 26 pass (equal to the widened limits), 10 and 27 do not.
        {"tolerance, 11 months", Value::int8(1), Value::real(2), Value::int8(2), Value::int32(2), Value::int16(13),
         Value::int16(24), Value::int16(11), Value::int32(1), true, false},
        {"tolerance, 10 months", Value::int8(1), Value::real(2), Value::int8(2), Value::int32(2), Value::int16(13),
         Value::int16(24), Value::int16(10), Value::int32(1), false, true},
        {"tolerance, 26 months", Value::int8(1), Value::real(2), Value::int8(2), Value::int32(2), Value::int16(13),
         Value::int16(24), Value::int16(26), Value::int32(3), true, false},
        {"tolerance, 27 months", Value::int8(1), Value::real(2), Value::int8(2), Value::int32(2), Value::int16(13),
         Value::int16(24), Value::int16(27), Value::int32(3), false, true},
        {"tolerance on, DIA without class", Value::int8(1), Value::real(2), Value::int8(2), Value::int32(2),
         Value::int16(13), Value::int16(24), Value::int16(40), Value::null(), true, false},
        {"tolerance on, unknown class", Value::int8(1), Value::real(2), Value::int8(2), Value::null(), Value::null(),
         Value::null(), Value::int16(20), Value::int32(2), false, true},
        {"tolerance unset means on, zero months", Value::null(), Value::real(0), Value::int8(2), Value::int32(2),
         Value::int16(13), Value::int16(24), Value::int16(12), Value::int32(1), false, true},
        {"mode 1 keeps false", Value::int8(0), Value::real(0), Value::int8(1), Value::int32(3), Value::int16(25),
         Value::int16(36), Value::int16(20), Value::int32(2), false, false},
        {"mode 1 keeps true", Value::int8(0), Value::real(0), Value::int8(1), Value::int32(2), Value::int16(13),
         Value::int16(24), Value::int16(20), Value::int32(2), true, true},
    };
    for (const auto& c : cases) {
        TRegistroAbate r = animalExportacao();
        TParametros p = parametrosModo2();
        p.modoDesclassificacaoRastreab = c.modo;
        p.utiliza_tolerancia_descl_idade = c.usaTolerancia;
        p.tolerancia_mes = c.tolerancia;
        // The class label text plays no part in the rule; only the id, the months and the range
        // do.
        r.idade = {c.idFaixa, Value::text("x"), c.meses, c.inicio, c.fim};
        r.DIA.idade.idFaixa = c.faixaDIA;
        r.anomalias.idade.desclassificado = c.antes;
        RegraIdade(r, p);
        EXPECT_EQ(r.anomalias.idade.desclassificado, c.depois) << c.name;
    }
}

// With demand on, the CAL point and a motive, a class starting at or above the limit disqualifies
// and copies the motive. For example, a limit of 30 with a start of 30 fails, while a start of 25
// or an unknown start clears the flag and empties the motive. At another point, or without demand
// or motive, neither flag nor motive changes.
TEST(Desclassificacao, ChronologyAtAndBelowTheLimit) {
    struct Case {
        const char* name;
        Value ponto, exigencia, motivo, limite, inicio;
        bool antes, depois;
        const char* sigla;  // after the rule
    } cases[] = {
        {"class starting at the limit", Value::text("CAL"), Value::int8(1), Value::text("C#CRONOL"), Value::int16(30),
         Value::int16(30), false, true, "C#CRONOL"},
        {"class starting above", Value::text("CAL"), Value::int8(1), Value::text("C#CRONOL"), Value::int16(30),
         Value::int16(37), false, true, "C#CRONOL"},
        {"class starting below", Value::text("CAL"), Value::int8(1), Value::text("C#CRONOL"), Value::int16(30),
         Value::int16(25), true, false, ""},
        {"unknown class", Value::text("CAL"), Value::int8(1), Value::text("C#CRONOL"), Value::int16(30), Value::null(),
         true, false, ""},
        {"judged at another point", Value::text("CUR"), Value::int8(1), Value::text("C#CRONOL"), Value::int16(30),
         Value::int16(37), false, false, "was"},
        {"judged at another point keeps true", Value::text("CUR"), Value::int8(1), Value::text("C#CRONOL"),
         Value::int16(30), Value::int16(13), true, true, "was"},
        {"destination without demand", Value::text("CAL"), Value::int8(0), Value::text("C#CRONOL"), Value::int16(30),
         Value::int16(37), false, false, "was"},
        {"destination without motive", Value::text("CAL"), Value::int8(1), Value::null(), Value::int16(30),
         Value::int16(37), false, false, "was"},
    };
    for (const auto& c : cases) {
        TRegistroAbate r = animalExportacao();
        TParametros p = parametrosModo2();
        // Mode 1 is set on purpose, to show that the mode does not gate the chronology rule.
        p.modoDesclassificacaoRastreab = Value::int8(1);  // chronology is judged in every mode
        p.ponto_desclass_cronologia = c.ponto;
        r.destino.exigenciaCronologia = c.exigencia;
        r.destino.motivoDesclassCronologia = c.motivo;
        r.destino.mesMaximoCronologia = c.limite;
        r.idade.faixaInicial = c.inicio;
        r.anomalias.cronologia.desclassificado = c.antes;
        // A sentinel motive, so a case can tell whether the rule rewrote the motive or left it
        // alone.
        r.anomalias.cronologia.siglaMotivo = "was";
        RegraCronologia(r, p);
        EXPECT_EQ(r.anomalias.cronologia.desclassificado, c.depois) << c.name;
        EXPECT_EQ(r.anomalias.cronologia.siglaMotivo, c.sigla) << c.name;
    }
}

// In mode 2 the breed ids compare numerically. A null chosen breed disqualifies, and a DIA without
// a breed clears the flag. Mode 3 leaves the flag as it was.
TEST(Desclassificacao, BreedItem) {
    struct Case {
        const char* name;
        Value modo, raca, racaDIA;
        bool antes, depois;
    } cases[] = {
        {"same breed, other number kind", Value::int8(2), Value::real(1), Value::int32(1), true, false},
        {"other breed", Value::int8(2), Value::real(2), Value::int32(1), false, true},
        {"no breed chosen", Value::int8(2), Value::null(), Value::int32(1), false, true},
        {"DIA without breed", Value::int8(2), Value::real(2), Value::null(), true, false},
        {"mode 3 keeps true", Value::int8(3), Value::real(1), Value::int32(1), true, true},
        {"mode 3 keeps false", Value::int8(3), Value::real(2), Value::int32(1), false, false},
    };
    for (const auto& c : cases) {
        TRegistroAbate r = animalExportacao();
        r.raca.idRaca = c.raca;
        r.DIA.Raca.idRaca = c.racaDIA;
        r.anomalias.raca.desclassificado = c.antes;
        RegraRaca(r, c.modo);
        EXPECT_EQ(r.anomalias.raca.desclassificado, c.depois) << c.name;
    }
}

// A number without DIA in mode 2 at an export destination: the reading marks DIA, sex, age and
// breed; the sex validation at the end of the reading clears the sex (the DIA has no sex), and
// the result is "NE" through the DIA item.
TEST(Desclassificacao, ANumberWithoutDIA) {
    TRegistroAbate r = animalExportacao();
    // Emptying the whole DIA also leaves its sex null, which is why the later RegraSexo call
    // clears the sex item.
    r.DIA = TDia{};
    r.DIA.idDIA = Value::null();
    MarcaSemDIA(r.anomalias);
    // Runs after MarcaSemDIA so the sex item that call raised is judged again and, with no DIA
    // sex, cleared.
    RegraSexo(r, Value::int8(2), contagem(0, 0));
    EXPECT_TRUE(r.anomalias.DIA.desclassificado);
    EXPECT_FALSE(r.anomalias.sexo.desclassificado);
    EXPECT_TRUE(r.anomalias.idade.desclassificado);
    EXPECT_TRUE(r.anomalias.raca.desclassificado);
    EXPECT_EQ(CalculaResultadoClassificacao(r, kSiglas), "NE");
    r.anomalias.DIA.validar = false;  // a destination that does not list "B#D.I.A."
    // With DIA, age and breed unvalidated and sex cleared, nothing validated remains disqualified.
    r.anomalias.idade.validar = r.anomalias.raca.validar = false;
    EXPECT_EQ(CalculaResultadoClassificacao(r, kSiglas), "EX");
}

// Any validated item flag, or the pre-slaughter flag, turns EX into NE; the received-sex and
// manual (canaleta) flags do not. An ear tag equal to the SB-EX code gives EX whatever is flagged,
// the SB and NR codes give NR, and a tag only resembling a code is a number.
TEST(Desclassificacao, ClassificationResult) {
    using Ajuste = void (*)(TRegistroAbate&);
    struct Case {
        const char* name;
        const char* brinco;
        Ajuste ajuste;
        const char* resultado;
    } cases[] = {
        {"clean animal", nullptr, [](TRegistroAbate&) {}, "EX"},
        {"DIA counts", nullptr, [](TRegistroAbate& r) { r.anomalias.DIA.desclassificado = true; }, "NE"},
        {"sex counts", nullptr, [](TRegistroAbate& r) { r.anomalias.sexo.desclassificado = true; }, "NE"},
        {"age counts", nullptr, [](TRegistroAbate& r) { r.anomalias.idade.desclassificado = true; }, "NE"},
        {"breed counts", nullptr, [](TRegistroAbate& r) { r.anomalias.raca.desclassificado = true; }, "NE"},
        {"chronology counts", nullptr, [](TRegistroAbate& r) { r.anomalias.cronologia.desclassificado = true; }, "NE"},
        {"pre-slaughter counts", nullptr, [](TRegistroAbate& r) { r.anomalias.desclassificadoPreAbate = true; }, "NE"},
        {"shown but not validated", nullptr,
         [](TRegistroAbate& r) {
             r.anomalias.sexo.desclassificado = true;
             r.anomalias.sexo.validar = false;
             r.anomalias.desclassificadoPreAbate = true;
             r.anomalias.validarPreAbate = false;
         },
         "EX"},
        {"received sex does not change it", nullptr,
         [](TRegistroAbate& r) { r.anomalias.sexoRecebimento.desclassificado = true; }, "EX"},
        {"manual motives do not change it", nullptr,
         [](TRegistroAbate& r) { r.anomalias.desclassificadoCanaleta = true; }, "EX"},
        {"SB-EX with every item", "SB-EX",
         [](TRegistroAbate& r) {
             MarcaSemDIA(r.anomalias);
             r.anomalias.desclassificadoPreAbate = r.anomalias.cronologia.desclassificado = true;
         },
         "EX"},
        {"SB with no item", "SB", [](TRegistroAbate&) {}, "NR"},
        {"NR with every item", "NR", [](TRegistroAbate& r) { MarcaSemDIA(r.anomalias); }, "NR"},
        {"a code's look-alike is a number", "SB-EXP", [](TRegistroAbate& r) { MarcaSemDIA(r.anomalias); }, "NE"},
    };
    for (const auto& c : cases) {
        TRegistroAbate r = animalExportacao();
        // A null ear tag in the table keeps the numeric tag from animalExportacao.
        if (c.brinco) r.numeroBrinco = Value::text(c.brinco);
        c.ajuste(r);
        EXPECT_EQ(CalculaResultadoClassificacao(r, kSiglas), c.resultado) << c.name;
    }
    // Before a lot the codes are empty; an empty ear tag is then no code.
    TRegistroAbate r = animalExportacao();
    r.numeroBrinco = Value::text("");
    EXPECT_EQ(CalculaResultadoClassificacao(r, TSiglaRastreabilidade{}), "EX");
    // The lot's own codes count, not the default texts.
    r.numeroBrinco = Value::text("SEMB");
    EXPECT_EQ(CalculaResultadoClassificacao(r, TSiglaRastreabilidade{"NAO", "SBX", "SEMB"}), "NR");
}

namespace {

// The export destination's motives as the demo plant lists them.
TBuscaMotivoDestino destinoUE() {
    // Static, so the capture-less lambda below can reach it. A value of 1 marks a motive the
    // destination disqualifies by, 0 a motive listed without disqualifying; a motive absent from
    // the map is not listed at all.
    static const std::map<std::string, int> motivos = {
        {"B#D.I.A.", 1}, {"S#D.I.A.", 1}, {"I#D.I.A.", 1}, {"S#RECEB", 1},  {"C#CRONOL", 1}, {"SB", 1},
        {"QUARENTENA", 1}, {"PROP#NHAB", 1}, {"CONTUSAO", 1}, {"R#D.I.A.", 0}, {"ABSCESSO", 0},
    };
    // Not listed is reported as nullopt, which the history treats differently from a listed 0.
    return [](const std::string& m) -> std::optional<int> {
        auto it = motivos.find(m);
        if (it == motivos.end()) return std::nullopt;
        return it->second;
    };
}

// Computes the result with the same codes it passes on, so the rows carry the animal's own result.
std::vector<TLinhaHistorico> linhas(const TRegistroAbate& r, const std::vector<std::string>& manuais = {},
                                    const TSiglaRastreabilidade& s = kSiglas) {
    return LinhasHistoricoAnomalia(r, s, CalculaResultadoClassificacao(r, s), manuais, destinoUE());
}

}  // namespace

TEST(Desclassificacao, HistoryRowsInTheirOrder) {
    TRegistroAbate r = animalExportacao();
    EXPECT_TRUE(linhas(r).empty()) << "a clean animal writes no history";

    // Every item at once: the rows come in the fixed order, whatever the order they were set in.
    TAnomalia& a = r.anomalias;
    a.raca.desclassificado = true;
    a.cronologia.desclassificado = true;
    a.cronologia.siglaMotivo = "C#CRONOL";
    a.idade.desclassificado = true;
    a.sexoRecebimento.desclassificado = true;
    a.sexo.desclassificado = true;
    a.DIA.desclassificado = true;
    a.desclassificadoCanaleta = true;
    // Each pre-slaughter row takes its result from the motive's own last field, as the NR on
    // PROP#NHAB shows, rather than from the animal.
    MarcaPreAbate(a, {{"QUARENTENA", false, false, "NE"}, {"PROP#NHAB", false, false, "NR"}});
    // Fixed order: DIA, sex, received sex, age, chronology and breed, then manual motives in the
    // given order, all at CAL, then pre-slaughter motives at CUR. The breed row R#D.I.A. is
    // written with NE although the destination lists it with 0.
    const std::vector<TLinhaHistorico> esperado = {
        {"B#D.I.A.", "NE", "CAL"},  {"S#D.I.A.", "NE", "CAL"}, {"S#RECEB", "NE", "CAL"},
        {"I#D.I.A.", "NE", "CAL"},  {"C#CRONOL", "NE", "CAL"}, {"R#D.I.A.", "NE", "CAL"},
        {"CONTUSAO", "NE", "CAL"},  {"ABSCESSO", "EX", "CAL"}, {"QUARENTENA", "NE", "CUR"},
        {"PROP#NHAB", "NR", "CUR"},
    };
    // Manual motives are filtered by the destination: an unlisted one is dropped, and one listed
    // with 0 is written as EX.
    EXPECT_EQ(linhas(r, {"CONTUSAO", "FRATURA", "ABSCESSO"}), esperado)
        << "FRATURA is not listed by the destination: no row; ABSCESSO is listed without disqualifying: EX";
}

TEST(Desclassificacao, HistoryRowsCases) {
    using Ajuste = void (*)(TRegistroAbate&);
    struct Case {
        const char* name;
        const char* brinco;
        Ajuste ajuste;
        std::vector<std::string> manuais;
        std::vector<TLinhaHistorico> esperado;
    } cases[] = {
        {"pre-slaughter motives give CUR rows in list order",
         nullptr,
         [](TRegistroAbate& r) {
             // Pre-slaughter rows keep the order of the list given to MarcaPreAbate, not the order
             // of the destination map.
             MarcaPreAbate(r.anomalias, {{"PROP#NHAB", false, false, "NE"}, {"QUARENTENA", false, false, "NE"}});
         },
         {},
         {{"PROP#NHAB", "NE", "CUR"}, {"QUARENTENA", "NE", "CUR"}}},
        {"a pre-slaughter motive that no longer disqualifies is left out",
         nullptr,
         [](TRegistroAbate& r) {
             // ABSCESSO is listed with 0 and OUTRO is unlisted, so only QUARENTENA, which the
             // destination disqualifies by, yields a row.
             MarcaPreAbate(r.anomalias, {{"ABSCESSO", false, false, "NE"}, {"OUTRO", false, false, "NE"},
                                         {"QUARENTENA", false, false, "NE"}});
         },
         {},
         {{"QUARENTENA", "NE", "CUR"}}},
        {"pre-slaughter motives of a code animal are not written",
         "SB-EX",
         [](TRegistroAbate& r) { MarcaPreAbate(r.anomalias, {{"QUARENTENA", false, false, "NE"}}); },
         {},
         {}},
        {"manual motives only while the animal is marked",
         nullptr,
         [](TRegistroAbate& r) { r.anomalias.desclassificadoCanaleta = false; },
         {"CONTUSAO"},
         {}},
        {"a manual motive the destination does not list",
         nullptr,
         [](TRegistroAbate& r) { r.anomalias.desclassificadoCanaleta = true; },
         {"FRATURA"},
         {}},
        {"a manual motive listed without disqualifying",
         nullptr,
         [](TRegistroAbate& r) { r.anomalias.desclassificadoCanaleta = true; },
         {"ABSCESSO"},
         {{"ABSCESSO", "EX", "CAL"}}},
        {"a manual motive repeating an item's motive is written once",
         nullptr,
         [](TRegistroAbate& r) {
             // The manual list repeats the sex item's motive and repeats CONTUSAO, yet each motive
             // appears once, with the item row first.
             r.anomalias.desclassificadoCanaleta = true;
             r.anomalias.sexo.desclassificado = true;
         },
         {"S#D.I.A.", "CONTUSAO", "CONTUSAO"},
         {{"S#D.I.A.", "NE", "CAL"}, {"CONTUSAO", "NE", "CAL"}}},
        {"SB-EX with a disqualified sex: no sex row",
         "SB-EX",
         [](TRegistroAbate& r) { r.anomalias.sexo.desclassificado = true; },
         {},
         {}},
        {"SB without DIA in a lot whose GTAs declare DIAs: the SB row",
         "SB",
         [](TRegistroAbate& r) {
             MarcaSemDIA(r.anomalias);
             // An animal with the SB code and no DIA gets an SB row only when its GTAs declare at
             // least one DIA; the row says NE although the animal's result is NR.
             r.Gta.qtdDIAGTA = 10;
         },
         {},
         {{"SB", "NE", "CAL"}}},
        {"SB-EX the same",
         "SB-EX",
         [](TRegistroAbate& r) {
             MarcaSemDIA(r.anomalias);
             r.Gta.qtdDIAGTA = 1;
         },
         {},
         {{"SB", "NE", "CAL"}}},
        {"SB in a lot without declared DIAs: no row",
         "SB",
         [](TRegistroAbate& r) {
             MarcaSemDIA(r.anomalias);
             r.Gta.qtdDIAGTA = 0;
         },
         {},
         {}},
        {"NR code: no SB row",
         "NR",
         [](TRegistroAbate& r) {
             // The NR code gets no SB row even with declared DIAs, and its DIA, sex, age and breed
             // rows are not written either.
             MarcaSemDIA(r.anomalias);
             r.Gta.qtdDIAGTA = 10;
         },
         {},
         {}},
        {"received sex and chronology are written for a code too",
         "NR",
         [](TRegistroAbate& r) {
             // Received sex and chronology rows are written even for a code animal, and they carry
             // its NR result.
             r.anomalias.sexoRecebimento.desclassificado = true;
             r.anomalias.cronologia.desclassificado = true;
             r.anomalias.cronologia.siglaMotivo = "C#CRONOL";
         },
         {},
         {{"S#RECEB", "NR", "CAL"}, {"C#CRONOL", "NR", "CAL"}}},
        {"the chronology row keeps a result of its own",
         nullptr,
         [](TRegistroAbate& r) {
             r.anomalias.cronologia.desclassificado = true;
             r.anomalias.cronologia.siglaMotivo = "C#CRONOL";
             // The chronology row takes the result stored on the item, NR here, instead of the
             // animal's NE.
             r.anomalias.cronologia.resultadoClassificacao = "NR";
         },
         {},
         {{"C#CRONOL", "NR", "CAL"}}},
        {"an item shown but not validated writes nothing",
         nullptr,
         [](TRegistroAbate& r) {
             r.anomalias.raca.desclassificado = true;
             // Disqualified but not validated: no row, just as it does not count toward the
             // result.
             r.anomalias.raca.validar = false;
         },
         {},
         {}},
    };
    for (const auto& c : cases) {
        TRegistroAbate r = animalExportacao();
        if (c.brinco) r.numeroBrinco = Value::text(c.brinco);
        c.ajuste(r);
        EXPECT_EQ(linhas(r, c.manuais), c.esperado) << c.name;
    }
}

// The SB row is written only if the destination disqualifies by the SB code. With SB mapped to 0,
// nothing is written at all, because the item rows of a code animal are left out.
TEST(Desclassificacao, TheSBRowNeedsTheSBCodeToDisqualify) {
    TRegistroAbate r = animalExportacao();
    r.numeroBrinco = Value::text("SB");
    MarcaSemDIA(r.anomalias);
    r.Gta.qtdDIAGTA = 3;
    const auto semSB = [](const std::string& m) -> std::optional<int> {
        if (m == "SB") return 0;
        return 1;
    };
    // The result is given directly as NR, so the rows here do not depend on
    // CalculaResultadoClassificacao.
    EXPECT_TRUE(LinhasHistoricoAnomalia(r, kSiglas, "NR", {}, semSB).empty());
    // The lot's own SB code is the motive written.
    const TSiglaRastreabilidade proprias{"NAO", "SBX", "SEMB"};
    r.numeroBrinco = Value::text("SEMB");
    // The destination lists only SEMB. The single row uses the lot's own SB code and carries NE,
    // although the result passed in is NR.
    const auto linhasSEMB = LinhasHistoricoAnomalia(r, proprias, "NR", {}, [](const std::string& m) -> std::optional<int> {
        if (m == "SEMB") return 1;
        return std::nullopt;
    });
    ASSERT_EQ(linhasSEMB.size(), 1u);
    EXPECT_EQ(linhasSEMB[0], (TLinhaHistorico{"SEMB", "NE", "CAL"}));
}
