// The attribute fields, their lists and the disqualification items on the real form, offscreen,
// on the demo plant.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>

#include "controlpoint/desclassificacao.h"
#include "controlpoint_ui/form.h"
#include "controlpoint_ui/lot_search_dialog.h"
#include "controlpoint/queries.h"
#include "db/query.h"
#include "form_fixture.h"
#include "plant_fixture.h"
#include "session/routines.h"
#include "ui/dialog_service.h"

using controlpoint::TF_PontoControleRastreabilidade1;
using db::Value;

namespace {

// Gives the widget's background colour for its own background role in the "#rrggbb" form.
// QColor::name returns lowercase hex, so the upper-casing lets the checks compare against
// upper-case literals.
QString bg(QWidget* w) { return w->palette().color(w->backgroundRole()).name().toUpper(); }
// Counts only pure red in that form as red. Any other shade, including a darker or lighter red,
// reads as not red.
bool vermelho(QWidget* w) { return bg(w) == "#FF0000"; }

// Demo DIA numbers: "010550" + the nine-digit serial 310000000 + 1000 + 7 * index + a check digit.
std::string numeroDia(int indice) {
    // Worked example: index 0 gives serial 1000, index 1 gives 1007, and index 10 gives 1070.
    // Consecutive indices therefore never share a serial.
    const int serial = 1000 + indice * 7;
    char buf[32];
    // The nine digits are 310000000 plus the serial, and the last digit is the serial's last
    // decimal digit. Index 0 gives "0105503100010000", and index 1 gives "0105503100010077".
    std::snprintf(buf, sizeof buf, "010550%09d%d", 310000000 + serial, serial % 10);
    return buf;
}

// Collects the combo's item texts in display order, so a whole list can be compared with a single
// QStringList, including its order.
QStringList itens(QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
}

// Adds helpers to the station fixture that drive the attribute steps: an active open, a lot chosen
// without asserting, typing, a hand-made ear tag reading, the sex reader code, and a focus loss.
class AttributesTest : public formtest::StationFormTest {
protected:
    // Always waits for the window to be active, because the attribute steps move focus between
    // widgets and the hasFocus checks below need an active window.
    TF_PontoControleRastreabilidade1& open() { return StationFormTest::open(true); }
    // Unlike chooseLot, this leaves the dialog handler in place and asserts nothing. Any later
    // opening of the lot dialog is answered with the same lot.
    void lote(double id) {
        answerLotDialog(id);
        key(Qt::Key_F3);
    }
    // keyClicks sends a press and release for each character to the target, so the field's own key
    // filtering decides what stays. processEvents then lets queued handlers run before the checks.
    void type(QWidget* target, const QString& text) {
        QTest::keyClicks(target, text);
        QApplication::processEvents();
    }

    // Leaves the animal as an accepted ear tag reading does on the station (the
    // identification workflow): the DIA's values on the screen and in the record, the
    // gender list restricted to its age class, the items of a reading without DIA, and the sex
    // validated at the end (pre-slaughter motives are left to the reading itself).
    void leBrinco(const std::string& numero) {
        auto& f = *form;
        auto& r = f.RegistroAbate;
        // Clears the previous animal's record and screen state first, so leBrinco can be called
        // again on the same form for the next animal.
        controlpoint::ResetAnimal(r, f.operacaoTela, f.SiglaRastreabilidade, f.vDIAOld,
                                  f.Parametros.limpa_brinco_primeiro_ponto);
        // The disqualification list's model is emptied directly. The cast relies on that combo's
        // model being a QStandardItemModel.
        static_cast<QStandardItemModel*>(f.dblkDesclassificacao->model())->clear();
        // Joins the DIA to its breed description and to the age class whose month range holds its
        // age. Both joins are LEFT, so a DIA without a breed or class still gives a row, with
        // nulls in those columns.
        db::Query q(plant.connection(),
                    "SELECT D.ID_DIA, D.SEXO, D.IDADE_MESES, D.ID_RACA, R.DESCRICAO DESCRICAO_RACA, I.ID_IDADE, "
                    "I.CODIGO_IDADE FROM VALTO_PEC.DIA D LEFT JOIN VALTO_PEC.RACA R ON R.ID_RACA = D.ID_RACA "
                    "LEFT JOIN VALTO_PEC.IDADE I ON D.IDADE_MESES BETWEEN I.MESES_INICIO AND I.MESES_FIM "
                    "WHERE D.NUMERO_DIA = :N");
        q.bindText("N", numero);
        q.open();
        // When no row comes back, the number has no DIA. Every DIA value below then becomes null,
        // and MarcaSemDIA marks the items of a reading without DIA further down.
        const bool achou = !q.eof();
        r.DIA.idDIA = achou ? q.field("ID_DIA") : Value::null();
        r.DIA.sexo.value = achou ? q.field("SEXO") : Value::null();
        r.DIA.idade.meses = achou ? q.field("IDADE_MESES") : Value::null();
        r.DIA.idade.idFaixa = achou ? q.field("ID_IDADE") : Value::null();
        r.DIA.idade.codigoFaixa = achou ? q.field("CODIGO_IDADE") : Value::null();
        r.DIA.Raca = {achou ? q.field("ID_RACA") : Value::null(), achou ? q.field("DESCRICAO_RACA") : Value::null()};
        // The gender list is restricted to the DIA's age class only when its age fell into some
        // class. PreencheGenerosIdade gets that class and a zero second argument.
        if (achou && !r.DIA.idade.idFaixa.isEmpty()) {
            session::ApagaClausulaIn(plant.connection(), 10);
            f.PreencheGenerosIdade(r.DIA.idade.idFaixa, Value::real(0));
        }
        r.numeroBrinco = Value::text(numero);
        // For a traceability code, the record's attributes are left as they are. A plain number
        // copies the DIA's sex, age and breed into the record and shows them on the fields.
        if (!controlpoint::ehSiglaRastreabilidade(f.SiglaRastreabilidade, numero)) {
            r.sexo = r.DIA.sexo;
            r.idade.idFaixa = r.DIA.idade.idFaixa;
            r.idade.codigoFaixa = r.DIA.idade.codigoFaixa;
            r.idade.meses = r.DIA.idade.meses;
            r.raca = r.DIA.Raca;
            f.edtIdade->setText(QString::fromStdString(r.idade.codigoFaixa.toText()));
            f.lblDescricaoIdadeMeses->setText(QString::fromStdString(r.idade.meses.toText()));
            f.edtSexo->setText(QString::fromStdString(r.sexo.value.toText()));
            // Looks the breed up by its id as a double. A null breed clears the selection with -1,
            // and findData also returns -1 for an id that is not in the list.
            f.dblkRaca->setCurrentIndex(r.raca.idRaca.isEmpty() ? -1 : f.dblkRaca->findData(r.raca.idRaca.toDouble()));
        }
        f.edtBrinco->setText(QString::fromStdString(numero));
        f.CarregaGeneros();
        if (!achou) controlpoint::MarcaSemDIA(r.anomalias);
        // The reading flag is raised only after every field change above. Sex validation, gender,
        // colours and the confirm button then follow in that order.
        f.operacaoTela.leuBrinco = true;
        f.ValidaSexo();
        f.AtualizaGenero();
        f.AtualizaCoresAnomalias();
        f.HabilitaConfirma();
    }
    // The sex reader code "S" + 1 or 2 as the code interpreter handles it: the sex step, then
    // the sex and its validation.
    void codigoSexo(const char* sexo) {
        // Sets F5 as the pending shortcut and runs it the way a reader code would. The sex is
        // written after the step, and ValidaSexo then judges it against the DIA and the
        // destination.
        form->operacaoTela.atalhoAcionado = controlpoint::VK_F5;
        form->ExecutaAtalho();
        form->edtSexo->setText(sexo);
        form->ValidaSexo();
    }
    // Sends a synthetic focus-out straight to the widget. The form's leave handling runs without
    // moving real focus or needing the window to be active.
    void saiDe(QWidget* w) {
        QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &e);
        QApplication::processEvents();
    }
};

}  // namespace

TEST_F(AttributesTest, S2AfterADiaTurnsTheSexRedAtTheExportDestinationOnly) {
    // A DIA of the domestic lot (its GTA 804 declares males only).
    plant.exec("INSERT INTO VALTO_PEC.DIA (ID_DIA, ID_GTA, NUMERO_DIA, SEXO, IDADE_MESES, ID_RACA, DESCLASSIFICADO) "
               "VALUES (9900, 804, '0105503109999990', 'M', 30, 1, 0)");
    // desclassificado is the record's sex item, and vermelho is what the screen shows. The
    // domestic case shows that the two can differ.
    struct Case {
        const char* name;
        double lote;
        std::string brinco;
        const char* forma;
        bool desclassificado, vermelho;
    } cases[] = {
        {"export lot, judged by DIA", 1002, numeroDia(10), "DIA", true, true},
        // The domestic destination judges the sex by the GTA counts, where one female is too
        // many, but does not list the sex motive: nothing is shown.
        {"domestic lot, judged by GTA", 1003, "0105503109999990", "GTA", true, false},
    };
    // Each case opens a fresh form and resets it at the end, so one case's lot and DIA cannot leak
    // into the next.
    for (const auto& c : cases) {
        auto& f = open();
        lote(c.lote);
        leBrinco(c.brinco);
        // formaClassificacao names the source that judged the sex. It is "DIA" for the export lot
        // and "GTA" for the domestic one.
        EXPECT_EQ(f.RegistroAbate.anomalias.formaClassificacao, c.forma) << c.name;
        EXPECT_FALSE(vermelho(f.edtSexo)) << c.name << ": the DIA's own sex";
        codigoSexo("F");
        EXPECT_EQ(f.RegistroAbate.sexo.value, Value::text("F")) << c.name;
        EXPECT_EQ(f.RegistroAbate.anomalias.sexo.desclassificado, c.desclassificado) << c.name;
        EXPECT_EQ(vermelho(f.edtSexo), c.vermelho) << c.name;
        EXPECT_EQ(vermelho(f.pnlEdtSexo), c.vermelho) << c.name;
        // A flagged field also gets white text and an unflagged one blue text, so the text colour
        // is checked alongside the background.
        EXPECT_EQ(f.edtSexo->palette().color(QPalette::Text).name().toUpper(), c.vermelho ? "#FFFFFF" : "#0000FF")
            << c.name;
        // Going back to M restores the DIA's own sex, which removes the red in both cases.
        codigoSexo("M");
        EXPECT_FALSE(vermelho(f.edtSexo)) << c.name << ": back to the DIA's sex";
        form.reset();
    }
}

TEST_F(AttributesTest, AnAgeClassOutsideTheDiaRangeTurnsTheAgeRed) {
    // The demo company judges age with a tolerance of 2 months; the export destination's
    // chronology limit is 30 months. The DIA: 22 months (class 2, 13 to 24).
    struct Case {
        const char* codigo;
        bool idade, cronologia;
    } cases[] = {
        {"2", false, false},
        {"1", true, false},  // 0 to 12 widened to 14: 22 is above
        {"3", true, false},  // 25 to 36 widened from 23: 22 is below
        {"4", true, true},   // starts at 37, beyond the limit of 30
        {"9", true, false},  // no such class
    };
    auto& f = open();
    lote(1001);
    leBrinco(numeroDia(1));
    // Pins the DIA of index 1 to class 2, which every case row below is judged against.
    ASSERT_EQ(f.RegistroAbate.DIA.idade.idFaixa.toDouble(), 2);
    for (const auto& c : cases) {
        // F6 focuses the age field. While it has focus, key preview is off, so digits reach the
        // field rather than being taken as shortcuts.
        key(Qt::Key_F6);
        ASSERT_TRUE(f.edtIdade->hasFocus());
        EXPECT_FALSE(f.keyPreview()) << "the age field takes its own keys";
        // The letters are dropped by the field. For example, "x4A" leaves only "4".
        type(f.edtIdade, QString("x") + c.codigo + "A");  // letters are refused
        EXPECT_EQ(f.edtIdade->text(), c.codigo);
        // Enter accepts the class: key preview comes back on, and the pending shortcut becomes the
        // Enter step.
        key(Qt::Key_Return);
        EXPECT_TRUE(f.keyPreview());
        EXPECT_EQ(f.atalhoAcionado(), controlpoint::PassoEnter);
        EXPECT_EQ(f.RegistroAbate.idade.codigoFaixa, Value::text(c.codigo));
        EXPECT_EQ(f.RegistroAbate.anomalias.idade.desclassificado, c.idade) << c.codigo;
        EXPECT_EQ(f.RegistroAbate.anomalias.cronologia.desclassificado, c.cronologia) << c.codigo;
        EXPECT_EQ(vermelho(f.edtIdade), c.idade || c.cronologia) << c.codigo;
        // The chronology motive's acronym is set only when that item is flagged, and is empty
        // otherwise.
        EXPECT_EQ(f.RegistroAbate.anomalias.cronologia.siglaMotivo, c.cronologia ? "C#CRONOL" : "") << c.codigo;
    }
}

TEST_F(AttributesTest, OutsideMode2TheFieldsDoNotJudgeAgainstTheDia) {
    // Mode 1 stands here for any mode other than 2.
    plant.exec("UPDATE VALTO_PEC.PARAMETROS SET MODO_DESCLASSIFICACAO_RASTREAB = 1");
    auto& f = open();
    lote(1001);
    leBrinco(numeroDia(1));
    key(Qt::Key_F6);
    type(f.edtIdade, "4");
    key(Qt::Key_Return);
    EXPECT_EQ(f.RegistroAbate.idade.idFaixa.toDouble(), 4) << "the class is still looked up";
    EXPECT_FALSE(f.RegistroAbate.anomalias.idade.desclassificado);
    EXPECT_FALSE(f.RegistroAbate.anomalias.cronologia.desclassificado)
        << "outside mode 2 the age field only looks the class up";
    // Class 4 starts above the 30-month limit, so chronology is flagged while the age item against
    // the DIA stays clear.
    f.ValidaIdade();  // as a reader code or the age step does in any mode
    EXPECT_FALSE(f.RegistroAbate.anomalias.idade.desclassificado);
    EXPECT_TRUE(f.RegistroAbate.anomalias.cronologia.desclassificado) << "the chronology counts in every mode";
    EXPECT_TRUE(vermelho(f.edtIdade));
}

TEST_F(AttributesTest, TheSexFieldTakesOnlyMOrF) {
    // Each row gives the key, a label for messages, the expected field text and the record's sex
    // afterwards. For example, X is refused and M stays, 1 after F keeps F, and Backspace empties
    // the field while the record keeps F.
    struct Case {
        int key;
        const char* text;
        const char* campo;
        const char* sexo;
    } cases[] = {
        {Qt::Key_M, "m", "M", "M"},  {Qt::Key_X, "X", "M", "M"}, {Qt::Key_F, "F", "F", "F"},
        {Qt::Key_1, "1", "F", "F"},  {Qt::Key_Backspace, "", "", "F"}, {Qt::Key_F, "f", "F", "F"},
    };
    auto& f = open();
    lote(1001);
    leBrinco(numeroDia(0));
    key(Qt::Key_F5);
    ASSERT_TRUE(f.edtSexo->hasFocus());
    EXPECT_EQ(f.edtSexo->text(), "F") << "the sex step proposes the other sex";
    EXPECT_TRUE(vermelho(f.edtSexo)) << "the DIA says male";
    // Selects the proposed "F" so that the first key replaces it rather than being added to it.
    f.edtSexo->selectAll();
    for (const auto& c : cases) {
        QTest::keyClick(f.edtSexo, static_cast<Qt::Key>(c.key), Qt::NoModifier);
        EXPECT_EQ(f.edtSexo->text(), c.campo) << c.text;
        EXPECT_EQ(f.RegistroAbate.sexo.value.toText(), c.sexo) << c.text;
    }
    // Typing "m" alone leaves the field red until Enter validates it.
    type(f.edtSexo, "m");
    EXPECT_TRUE(vermelho(f.edtSexo)) << "a typed letter is validated on Enter or on leaving";
    key(Qt::Key_Return);
    EXPECT_FALSE(vermelho(f.edtSexo));
    EXPECT_EQ(f.atalhoAcionado(), controlpoint::PassoEnter);
}

TEST_F(AttributesTest, TheGenderListFollowsSexAndAgeClass) {
    // The demo company slaughters genders it did not negotiate (every active gender).
    struct Case {
        const char* sexo;
        const char* idade;
        QStringList generos;
    } cases[] = {
        {"M", "2", {"BOI", "NOVILHO", "TOURO"}},
        {"F", "2", {"NOVILHA"}},
        {"F", "4", {"VACA"}},
        {"", "2", {"BOI", "NOVILHA", "NOVILHO", "TOURO"}},
        {"M", "1", {"NOVILHO", "TOURO"}},
    };
    auto& f = open();
    lote(1001);
    leBrinco(numeroDia(0));
    // Calling BuscaIdadeInformada after setting both fields is what rebuilds DBLkGenero in these
    // checks.
    for (const auto& c : cases) {
        f.edtSexo->setText(c.sexo);
        f.edtIdade->setText(c.idade);
        f.BuscaIdadeInformada();
        EXPECT_EQ(itens(f.DBLkGenero), c.generos) << c.sexo << c.idade;
    }

    // A gender chosen for a young male disappears with an adult age class.
    f.edtSexo->setText("M");
    f.edtIdade->setText("1");
    f.BuscaIdadeInformada();
    f.DBLkGenero->setCurrentIndex(f.DBLkGenero->findText("NOVILHO"));
    f.AtualizaGenero();
    // AtualizaGenero copies the chosen gender into the record. NOVILHO's id in the demo is 4.
    EXPECT_EQ(f.RegistroAbate.especie.idEspecieGado.toDouble(), 4);
    f.edtIdade->setText("2");
    f.BuscaIdadeInformada();
    EXPECT_EQ(f.DBLkGenero->currentText(), "NOVILHO") << "still allowed: kept selected";
    // Class 4 drops NOVILHO from the list, and the record's gender becomes null with it rather
    // than keeping a stale id.
    f.edtIdade->setText("4");
    f.BuscaIdadeInformada();
    EXPECT_EQ(itens(f.DBLkGenero), QStringList({"BOI", "TOURO"}));
    EXPECT_TRUE(f.RegistroAbate.especie.idEspecieGado.isNull());

    // Only the purchase order's genders when the company slaughters what it negotiated.
    plant.exec("UPDATE VALTO_PEC.PARAMETROS SET ABATE_GENERO_NAO_NEGOCIADO = 0");
    // The parameter changed on the plant just before is read on the next rebuild, without
    // reopening the form.
    f.edtIdade->setText("3");
    f.BuscaIdadeInformada();
    EXPECT_EQ(itens(f.DBLkGenero), QStringList({"BOI"})) << "order 4512 bought BOI and VACA";
}

TEST_F(AttributesTest, LeavingTheGenderClearsAnAgeItDoesNotAllow) {
    auto& f = open();
    lote(1001);
    leBrinco(numeroDia(8));  // a female of 40 months: class 4
    f.edtSexo->setText("");
    f.edtIdade->setText("4");
    f.BuscaIdadeInformada();
    f.DBLkGenero->setCurrentIndex(f.DBLkGenero->findText("VACA"));
    saiDe(f.DBLkGenero);
    EXPECT_EQ(f.edtIdade->text(), "4") << "VACA allows class 4";
    // An age class of 13 to 24 months while the list still shows VACA under its cursor.
    f.RegistroAbate.idade.idFaixa = Value::real(2);
    saiDe(f.DBLkGenero);
    EXPECT_EQ(f.edtIdade->text(), "");
    EXPECT_EQ(f.lblDescricaoIdadeMeses->text(), "");
    EXPECT_TRUE(f.RegistroAbate.idade.idFaixa.isNull());
    EXPECT_TRUE(f.RegistroAbate.idade.codigoFaixa.isNull());
}

TEST_F(AttributesTest, TheTypificationChosenWithTheKeyboardIsItsOwnKey) {
    auto& f = open();
    lote(1002);  // two stamps, receptions 502 and 503
    leBrinco(numeroDia(10));
    key(Qt::Key_F1);
    ASSERT_TRUE(f.DBLkTipificacao->hasFocus());
    // The typed text is kept as pesquisaTipificacao and selects the first item that begins with
    // it. The lowercase "macho c" shows that case is ignored.
    type(f.DBLkTipificacao, "macho c");
    EXPECT_EQ(f.DBLkTipificacao->currentText(), "MACHO CASTRADO");
    EXPECT_EQ(f.pesquisaTipificacao, "macho c");
    key(Qt::Key_Return);
    EXPECT_EQ(f.RegistroAbate.Tipificacao.idTipificacao.toDouble(), 2);
    EXPECT_EQ(f.RegistroAbate.Tipificacao.descricao, Value::text("MACHO CASTRADO"));

    key(Qt::Key_F11);
    ASSERT_TRUE(f.DBLkQualidade->hasFocus());
    type(f.DBLkQualidade, "zz");  // no quality begins so: the list stays
    EXPECT_EQ(f.DBLkQualidade->currentIndex(), -1);
    key(Qt::Key_Down);
    EXPECT_EQ(f.pesquisaQualidade, "") << "an arrow empties the search";
    type(f.DBLkQualidade, "me");
    EXPECT_EQ(f.DBLkQualidade->currentText(), "MEDIANA");
    key(Qt::Key_F10);  // a function key takes the quality and moves on to the stamp
    EXPECT_EQ(f.RegistroAbate.Qualidade.idQualidade.toDouble(), 3);
    EXPECT_EQ(f.atalhoAcionado(), controlpoint::VK_F10);
    ASSERT_TRUE(f.dblkCarimbo->hasFocus());
    EXPECT_EQ(f.dblkCarimbo->currentIndex(), -1) << "two stamps: none preselected";
    // "30" picks stamp 3077, whose reception is 503. The typification check afterwards shows that
    // these keys went to the stamp combo only.
    type(f.dblkCarimbo, "30");
    EXPECT_EQ(f.dblkCarimbo->currentText(), "3077");
    key(Qt::Key_Return);
    EXPECT_EQ(f.RegistroAbate.id_recebimento_gado.toDouble(), 503);
    EXPECT_EQ(f.RegistroAbate.Tipificacao.idTipificacao.toDouble(), 2) << "the stamp's key never lands there";
}

TEST_F(AttributesTest, TheStampStepPreselectsASingleStamp) {
    auto& f = open();
    lote(1001);  // one reception: stamp 1023
    leBrinco(numeroDia(0));
    // With a single reception, F10 selects it at once and sets the record's reception without any
    // typing.
    key(Qt::Key_F10);
    EXPECT_EQ(f.dblkCarimbo->currentText(), "1023");
    EXPECT_EQ(f.RegistroAbate.id_recebimento_gado.toDouble(), 501);
}

TEST_F(AttributesTest, TheBreedSearchAndTheSlaughterLine) {
    struct Case {
        const char* pesquisa;
        const char* raca;
        double linha;
        bool desclassificado;  // against the DIA's NELORE
    } cases[] = {
        {"ang", "ANGUS", 2, true},
        {"cruz", "CRUZAMENTO INDUSTRIAL", 1, true},  // no line of its own: the standard line
        {"nel", "NELORE", 1, false},
    };
    auto& f = open();
    lote(1001);
    leBrinco(numeroDia(0));
    for (const auto& c : cases) {
        // Every round re-enters the breed step. The empty-search check shows the previous round's
        // text is not carried over.
        key(Qt::Key_F7);
        ASSERT_TRUE(f.dblkRaca->hasFocus());
        EXPECT_EQ(f.pesquisaRaca, "") << "entering the field empties the search";
        type(f.dblkRaca, c.pesquisa);
        EXPECT_EQ(f.dblkRaca->currentText(), c.raca);
        key(Qt::Key_Return);
        EXPECT_EQ(f.RegistroAbate.raca.descricao, Value::text(c.raca));
        // The slaughter line follows the breed: 1 for NELORE and for a breed without a line of its
        // own, and 2 for ANGUS.
        EXPECT_EQ(f.RegistroAbate.idLinhaAbate.toDouble(), c.linha) << c.raca;
        EXPECT_EQ(f.RegistroAbate.anomalias.raca.desclassificado, c.desclassificado) << c.raca;
        // The export destination lists the breed motive without disqualifying: never red.
        EXPECT_FALSE(vermelho(f.dblkRaca)) << c.raca;
    }
}

TEST_F(AttributesTest, F8AndADmCodeCheckAMotive) {
    auto& f = open();
    lote(1001);
    leBrinco(numeroDia(0));
    // A fresh reading starts with no manual motives checked.
    EXPECT_TRUE(f.motivosManuaisMarcados().empty());
    // F8 marks the chute disqualification and opens the list's popup at once.
    key(Qt::Key_F8);
    EXPECT_EQ(f.atalhoAcionado(), controlpoint::VK_F8);
    EXPECT_TRUE(f.RegistroAbate.anomalias.desclassificadoCanaleta);
    EXPECT_TRUE(vermelho(f.dblkDesclassificacao));
    ASSERT_TRUE(f.dblkDesclassificacao->view()->isVisible());
    QWidget* vista = f.dblkDesclassificacao->view();
    EXPECT_EQ(f.dblkDesclassificacao->count(), 3) << "visible at the chute and active: CONTUSAO, ABSCESSO, FRATURA";
    // Typed text searches the popup by description and moves the current row to FRATURA, row 2 of
    // three.
    type(static_cast<QAbstractItemView*>(vista), "fra");  // searched by description
    EXPECT_EQ(f.dblkDesclassificacao->view()->currentIndex().row(), 2);
    // Space checks the current row without closing the popup. Return then closes it, and the
    // checked motive becomes the combo's placeholder text.
    keyTo(vista, Qt::Key_Space);
    EXPECT_EQ(f.motivosManuaisMarcados(), std::vector<std::string>({"FRATURA"}));
    keyTo(vista, Qt::Key_Return);
    EXPECT_FALSE(f.dblkDesclassificacao->view()->isVisible());
    EXPECT_EQ(f.atalhoAcionado(), controlpoint::PassoEnter);
    EXPECT_TRUE(f.RegistroAbate.anomalias.desclassificadoCanaleta);
    EXPECT_EQ(f.dblkDesclassificacao->placeholderText(), "FRATURA");

    // A "DM" code checks its own motive, leaving the others as they are.
    f.LerMotivoManual(" CONTUSAO ");
    EXPECT_EQ(f.motivosManuaisMarcados(), std::vector<std::string>({"CONTUSAO", "FRATURA"}));
    // The history that the confirmation will write: FRATURA is not listed by the destination.
    const auto linhas = controlpoint::LinhasHistoricoAnomalia(
        f.RegistroAbate, f.SiglaRastreabilidade, "EX", f.motivosManuaisMarcados(),
        [](const std::string& m) -> std::optional<int> {
            // The lambda stands in for the destination lookup: it answers 1 for CONTUSAO and
            // nothing for any other motive. FRATURA therefore drops out, and one line remains.
            if (m == "CONTUSAO") return 1;
            return std::nullopt;
        });
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].motivo, "CONTUSAO");

    // After the next ear tag the list is empty, and DM codes build it up on their own.
    leBrinco(numeroDia(1));
    EXPECT_FALSE(vermelho(f.dblkDesclassificacao));
    f.LerMotivoManual("ABSCESSO");
    EXPECT_EQ(f.motivosManuaisMarcados(), std::vector<std::string>({"ABSCESSO"}));
    EXPECT_TRUE(vermelho(f.dblkDesclassificacao));
    f.LerMotivoManual("CAQUEXIA");  // inactive: not added
    f.LerMotivoManual("QUARENTENA");  // not shown at the chute: not added
    EXPECT_EQ(f.motivosManuaisMarcados(), std::vector<std::string>({"ABSCESSO"}));

    // Leaving the list with nothing checked takes the mark away.
    f.DesmarcaMotivos();
    saiDe(f.dblkDesclassificacao);
    EXPECT_FALSE(f.RegistroAbate.anomalias.desclassificadoCanaleta);
}

TEST_F(AttributesTest, AListOfMoreThanEightMotivesStartsOverOnADmCode) {
    // Seven extra active motives that are visible at the chute bring the list to ten, more than
    // eight.
    for (int i = 0; i < 7; ++i)
        plant.exec("INSERT INTO VALTO_PEC.MOTIVO_DESCLASSIFICACAO (SIGLA, DESCRICAO, ATIVO, VISIB_CALHA) VALUES ('EXTRA" +
                   std::to_string(i) + "', 'MOTIVO EXTRA', 1, 1)");
    auto& f = open();
    lote(1001);
    leBrinco(numeroDia(0));
    key(Qt::Key_F8);
    EXPECT_EQ(f.dblkDesclassificacao->count(), 10);
    // With more than eight motives, a DM code restarts the list from that motive alone, so the
    // count and the checked motives both drop to one.
    f.LerMotivoManual("FRATURA");
    EXPECT_EQ(f.dblkDesclassificacao->count(), 1);
    EXPECT_EQ(f.motivosManuaisMarcados(), std::vector<std::string>({"FRATURA"}));
}

TEST_F(AttributesTest, LookupsOfTheConfirmation) {
    auto& f = open();
    struct Pesagem {
        int empresa, genero;
        bool existe;
    } pesagens[] = {{1, 1, true}, {1, 5, false}, {2, 1, false}, {2, 2, true}};
    // Pairs of company and gender, each with the expected answer on whether the demo data holds a
    // weighing classification for them.
    for (const auto& c : pesagens)
        EXPECT_EQ(f.ExisteClassificacaoPesagem(c.empresa, c.genero), c.existe) << c.empresa << "/" << c.genero;
    struct Sexo {
        int genero;
        const char* sexo;
        bool confere;
    } sexos[] = {{1, "M", true}, {1, "F", false}, {2, "F", true}, {999, "F", true}, {1, "", false}};
    // Gender 999 accepts F, while an empty sex does not match gender 1.
    for (const auto& c : sexos) EXPECT_EQ(f.SexoConfereGenero(c.genero, c.sexo), c.confere) << c.genero << c.sexo;
    EXPECT_TRUE(f.ExisteCodigoIdade("4"));
    // The quoted text must be treated as a code value, and no class has that code.
    EXPECT_FALSE(f.ExisteCodigoIdade("4' OR '1'='1"));
}

// The demo plant holds an animal for each rule; read here through the station's own code
// interpreter and ear tag reading.
TEST_F(AttributesTest, TheDemoAnimalsOfTheRules) {
    open();
    // Each reading focuses the ear tag with F2 and hands the number to the form's own code
    // interpreter, unlike leBrinco, which sets the state by hand.
    auto leitura = [&](const std::string& numero) {
        key(Qt::Key_F2);
        form->ProcessaCodigo(QString::fromStdString(numero));
        QApplication::processEvents();
        ASSERT_TRUE(form->operacaoTela.leuBrinco) << numero;
    };
    auto& f = *form;
    const auto& a = f.RegistroAbate.anomalias;
    lote(1001);
    leitura(numeroDia(3));  // its pen record says female, its DIA male
    EXPECT_EQ(f.edtSexo->text(), "F");
    EXPECT_TRUE(a.sexo.conta());
    EXPECT_TRUE(vermelho(f.edtSexo));
    leitura(numeroDia(9));  // 48 months: class 4, beyond the export limit of 30
    EXPECT_FALSE(vermelho(f.edtSexo));
    key(Qt::Key_F6);
    EXPECT_TRUE(a.cronologia.conta());
    EXPECT_TRUE(vermelho(f.edtIdade));
    leitura("0105503109999990");  // no DIA
    EXPECT_TRUE(a.DIA.conta());
    EXPECT_TRUE(vermelho(f.edtBrinco));

    // Lot 1002 is chosen on a fresh form before the QUARENTENA animal is read.
    form.reset();
    auto& g = open();
    lote(1002);
    leitura(numeroDia(14));  // pre-slaughter motive QUARENTENA on its DIA
    EXPECT_EQ(g.lblMensagem->text(), "QUARENTENA INCOMPLETA");
    EXPECT_TRUE(g.RegistroAbate.anomalias.desclassificadoPreAbate);
    // The result computed from the record, NE, goes into the history lines together with the
    // destination's real motive lookup, and QUARENTENA comes out as a single line.
    const std::string resultado = controlpoint::CalculaResultadoClassificacao(g.RegistroAbate, g.SiglaRastreabilidade);
    EXPECT_EQ(resultado, "NE");
    const auto linhas = controlpoint::LinhasHistoricoAnomalia(
        g.RegistroAbate, g.SiglaRastreabilidade, resultado, g.motivosManuaisMarcados(),
        controlpoint::MotivoNoDestino(plant.connection(), g.RegistroAbate.destino.siglaDestinoAbate));
    EXPECT_EQ(linhas, std::vector<controlpoint::TLinhaHistorico>({{"QUARENTENA", "NE", "CUR"}}));
}

TEST_F(AttributesTest, TheDestinationsLookupOfAMotive) {
    // Shows that a destination row does not answer for an inactive motive, since CAQUEXIA is
    // expected to stay unanswered. FRATURA's row with a NULL DESCLASSIFICA is expected to answer
    // 0.
    plant.exec("INSERT INTO VALTO_PEC.DESTINO_ABATE_MOTIVO (ID_DESTINO_ABATE, MOTIVO_DESCLASSIFICACAO, DESCLASSIFICA) "
               "VALUES (1, 'CAQUEXIA', 1)");
    plant.exec("INSERT INTO VALTO_PEC.DESTINO_ABATE_MOTIVO (ID_DESTINO_ABATE, MOTIVO_DESCLASSIFICACAO, DESCLASSIFICA) "
               "VALUES (1, 'FRATURA', NULL)");
    struct Case {
        const char* destino;
        const char* motivo;
        std::optional<int> desclassifica;
    } cases[] = {
        {"UE", "CONTUSAO", 1},     {"UE", "ABSCESSO", 0},  {"UE", "FRATURA", 0},
        {"UE", "CAQUEXIA", {}},    // inactive motive
        {"UE", "INEXISTENTE", {}}, {"MI", "CONTUSAO", 0}, {"MI", "S#D.I.A.", {}},
        {"UE", "' OR 1=1 --", {}},
    };
    // MotivoNoDestino returns a callable bound to one destination. Each case builds its own and
    // asks it about one motive.
    for (const auto& c : cases)
        EXPECT_EQ(controlpoint::MotivoNoDestino(plant.connection(), Value::text(c.destino))(c.motivo), c.desclassifica)
            << c.destino << " " << c.motivo;
}

TEST_F(AttributesTest, TheLotsSlaughterCountsBySex) {
    auto& f = open();
    lote(1001);
    // Inserts three males and two females of lot 1001, plus one male of lot 1002 that the counts
    // must leave out.
    for (auto [sexo, n] : {std::pair{"M", 3}, std::pair{"F", 2}})
        for (int i = 0; i < n; ++i)
            plant.exec(std::string("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, "
                                   "ID_LOTE_ABATE, SEXO) VALUES (VALTO_PEC.SQ_REGISTRO_ABATE.NEXTVAL, TRUNC(SYSDATE), 1, "
                                   "1001, '") + sexo + "')");
    plant.exec("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, SEXO) "
               "VALUES (VALTO_PEC.SQ_REGISTRO_ABATE.NEXTVAL, TRUNC(SYSDATE), 1, 1002, 'M')");
    // The counts come back by sex for the open lot only.
    const auto c = f.FaixaAnimaisAbatidos();
    EXPECT_EQ(c.qtdMacho, 3);
    EXPECT_EQ(c.qtdFemea, 2);

    // A number without DIA: the received sex counts. Lot 1 received 4 females; with 2
    // slaughtered a third passes, and with 4 a fifth is one too many.
    leBrinco("0105503109999990");
    codigoSexo("F");
    EXPECT_FALSE(f.RegistroAbate.anomalias.sexoRecebimento.desclassificado);
    EXPECT_TRUE(vermelho(f.edtBrinco)) << "no DIA at the export destination";
    for (int i = 0; i < 2; ++i)
        plant.exec("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, "
                   "SEXO) VALUES (VALTO_PEC.SQ_REGISTRO_ABATE.NEXTVAL, TRUNC(SYSDATE), 1, 1001, 'F')");
    // Two more females bring the slaughtered ones to four. Validating again makes the received-sex
    // item flag this fifth female.
    f.ValidaSexo();
    EXPECT_TRUE(f.RegistroAbate.anomalias.sexoRecebimento.desclassificado);
    EXPECT_TRUE(vermelho(f.edtSexo));
}

TEST_F(AttributesTest, AnyBytesInCodesAndSearchesNeverCrashTheForm) {
    auto& f = open();
    lote(1001);
    leBrinco(numeroDia(0));
    // The texts are: empty, a lone quote, statement text, a NUL, bytes outside UTF-8, 5000
    // accented letters, the LIKE wildcards and a backslash.
    const QString textos[] = {"", "'", "'; DELETE VALTO_PEC.MOTIVO_DESCLASSIFICACAO; --", QString(QChar(0)),
                              QString::fromLatin1("\xff\xfe\x80"), QString(5000, QChar(0x00e7)), "%", "_", "\\"};
    for (const QString& t : textos) {
        f.LerMotivoManual(t);
        // Each text reaches every attribute combo as the text of a key press, through the form's
        // own key handler.
        for (QComboBox* c : {f.dblkRaca, f.DBLkTipificacao, f.dblkCarimbo, f.dblkDesclassificacao}) {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, t);
            f.eventoCampoAtributo(c, &e);
        }
        // Only the first three characters go into the age field before it is validated.
        f.edtIdade->setText(t.left(3));
        f.ValidaIdade();
        EXPECT_FALSE(f.ExisteCodigoIdade(t));
    }
    // None of the texts names a motive, so nothing ends up checked.
    EXPECT_EQ(f.motivosManuaisMarcados(), std::vector<std::string>{});
    db::Query q(plant.connection(), "SELECT COUNT(*) N FROM VALTO_PEC.MOTIVO_DESCLASSIFICACAO");
    q.open();
    // Fourteen is the demo plant's motive count, which none of the texts above may change.
    EXPECT_EQ(q.field("N").toInt32(), 14) << "nothing typed reached a statement's text";
}
