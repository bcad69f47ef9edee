// The control point form with real widgets offscreen, on a demo plant.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "controlpoint_ui/form.h"
#include "controlpoint_ui/lot_search_dialog.h"
#include "controlpoint_ui/screen_colors.h"
#include "db/query.h"
#include "labels_ui/printer_dialogs.h"
#include "form_fixture.h"
#include "plant_fixture.h"
#include "session/routines.h"
#include "ui/aviso.h"
#include "ui/dialog_service.h"
#include "ui/num_edit.h"

using controlpoint::TF_PontoControleRastreabilidade1;
using db::Value;

namespace {

// Reads the background colour from the widget's own palette under its own background role and
// returns it as an upper-case "#RRGGBB" name, so checks can compare it with literal texts such as
// "#F0F0F0" whatever role the widget paints with.
QString bg(QWidget* w) { return w->palette().color(w->backgroundRole()).name().toUpper(); }

// Adds one record helper to StationFormTest. The plant, form, dialogs, open(), key(), chooseLot()
// and answerLotDialog() used below all come from that base fixture.
class FormTest : public formtest::StationFormTest {
protected:
    // Inserts one slaughter record dated today for each sequence from fromSeq to toSeq inclusive,
    // with ear tag "B" plus the sequence, sex M and age id 2. If fromSeq is greater than toSeq,
    // nothing is inserted. For example, addRecords(1001, 1, 3) gives sequences 1, 2 and 3 with
    // tags B1, B2 and B3. The lot is a double, so std::to_string writes it as "1001.000000", which
    // the SQL reads as a number.
    void addRecords(double lot, int fromSeq, int toSeq, int company = 1) {
        for (int s = fromSeq; s <= toSeq; ++s)
            plant.exec("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, "
                       "ID_LOTE_ABATE, SEQUENCIA_ABATE, NUMERO_BRINCO, SEXO, ID_IDADE) VALUES (VALTO_PEC.SQ_REGISTRO_ABATE.NEXTVAL, "
                       "TRUNC(SYSDATE), " + std::to_string(company) + ", " + std::to_string(lot) + ", " +
                       std::to_string(s) + ", 'B" + std::to_string(s) + "', 'M', 2)");
    }
};

}  // namespace

TEST_F(FormTest, ACompanyWithoutParametersStartsWithDefaults) {
    // The company has to be switched before open(), because the form reads that company's
    // parameters while it starts.
    plant.library().setEmpresa(2);
    auto& f = open();
    EXPECT_EQ(f.Parametros.portaImpressora, "TSPRN");
    EXPECT_EQ(f.Parametros.portaImpressoraCouro, "TSPRN");
    EXPECT_TRUE(f.Parametros.pontoLeituraCracha.isNull());
    EXPECT_TRUE(f.Parametros.utilizaSeqLoteAutomatica.isNull());
    // 664 is also the height of the "no typification, no grid" case in LayoutFollowsTheParameters,
    // so a company without parameters starts in that compact layout.
    EXPECT_EQ(f.height(), 664);
    EXPECT_FALSE(f.pnlTipificacaoQualidade->isVisible());
    EXPECT_FALSE(f.pnlGeneroCarimbo->isVisible());
    EXPECT_FALSE(f.B_Impressora->isVisible());
    EXPECT_EQ(f.atalhoAcionado(), 114);
    EXPECT_EQ(f.lblDescricaoLote->text(), "?");
    // The two anomaly motive codes are filled even with no parameters row, so later checks on
    // those anomalies always have a code to work with.
    EXPECT_EQ(f.RegistroAbate.anomalias.DIA.siglaMotivo, "B#D.I.A.");
    EXPECT_EQ(f.RegistroAbate.anomalias.sexoRecebimento.siglaMotivo, "S#RECEB");
}

// Each case changes company 1's parameters, opens a new form, checks which panels show and the
// height, then destroys the form so the next case starts from the database again.
TEST_F(FormTest, LayoutFollowsTheParameters) {
    struct Case {
        const char* name;
        const char* update;
        bool generoCarimbo, genero, carimbo, tipificacao, rfid, sequencias;
        int height;
    } cases[] = {
        {"gender and stamp", "INFORMA_GENERO_PRIMEIRO_PONTO = 1, INFORMAR_VEICULO_PONTO1 = 1", true, true, true, true,
         true, true, 742},
        {"stamp only", "INFORMA_GENERO_PRIMEIRO_PONTO = 0, INFORMAR_VEICULO_PONTO1 = 1", true, false, true, true, true,
         true, 742},
        {"gender only", "INFORMA_GENERO_PRIMEIRO_PONTO = 1, INFORMAR_VEICULO_PONTO1 = 0", true, true, false, true, true,
         true, 742},
        {"no typification, no grid",
         "NAO_ALTERA_CLASSIF_PONTO_ANT = 0, EXIBIR_QUADRO_PONTO1 = 0, INFORMA_GENERO_PRIMEIRO_PONTO = 0, "
         "INFORMAR_VEICULO_PONTO1 = 0",
         false, false, false, false, true, false, 664},
    };
    for (const auto& c : cases) {
        // The UPDATEs build on each other: each case runs on the row the previous case left
        // behind, so every case sets each column its expectations depend on.
        plant.exec(std::string("UPDATE VALTO_PEC.PARAMETROS SET ") + c.update + " WHERE CODIGO_EMPRESA = 1");
        auto& f = open();
        EXPECT_EQ(f.pnlGeneroCarimbo->isVisible(), c.generoCarimbo) << c.name;
        // The gender and stamp containers are only checked while their outer panel shows. Qt's
        // isVisible() is false for any child of a hidden panel, so checking them there would prove
        // nothing.
        if (c.generoCarimbo) {
            EXPECT_EQ(f.pnlGeneroContainer->isVisible(), c.genero) << c.name;
            EXPECT_EQ(f.pnlCarimboContainer->isVisible(), c.carimbo) << c.name;
        }
        EXPECT_EQ(f.pnlTipificacaoQualidade->isVisible(), c.tipificacao) << c.name;
        EXPECT_EQ(f.pnlIdentificadorRFIDContainer->isVisible(), c.rfid) << c.name;
        EXPECT_EQ(f.pnlSequenciaGerada->isVisible(), c.sequencias) << c.name;
        // Layouts with the gender/stamp and typification rows are 742 pixels high, and the compact
        // one is 664, a difference of 78.
        EXPECT_EQ(f.height(), c.height) << c.name;
        form.reset();
    }
}

// Turning off reader 2 both hides the RFID column and leaves its reader button hidden and
// disabled, so the operator cannot reach that reader from the form.
TEST_F(FormTest, WithoutTheSecondReaderTheRfidColumnIsHidden) {
    plant.exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET ATIVA_LEITOR_2 = 0");
    auto& f = open();
    EXPECT_FALSE(f.pnlIdentificadorRFIDContainer->isVisible());
    EXPECT_FALSE(f.btnLeitorRFID->isVisible());
    EXPECT_FALSE(f.btnLeitorRFID->isEnabled());
}

TEST_F(FormTest, TheSequencesGridListsTheDaysRecordsNewestFirst) {
    plant.exec("UPDATE VALTO_PEC.PARAMETROS SET EXIBIR_QUADRO_PONTO1 = 0 WHERE CODIGO_EMPRESA = 1");
    // The width without the grid is measured first, so the later check can show that the grid
    // panel adds exactly its own width, no more and no less.
    const int withoutGrid = open().width();
    form.reset();
    plant.exec("UPDATE VALTO_PEC.PARAMETROS SET EXIBIR_QUADRO_PONTO1 = 1 WHERE CODIGO_EMPRESA = 1");
    addRecords(1001, 1, 3);
    // This lot belongs to company 2, so the grid must list only the three company-1 rows. The
    // expected row count of 3 depends on that.
    addRecords(1004, 1, 1, 2);  // another company's record is not listed
    auto& f = open();
    EXPECT_EQ(f.width(), withoutGrid + f.pnlSequenciaGerada->width());
    ASSERT_EQ(f.grdSequenciaGerada->rowCount(), 3);
    // Newest first: sequence 3 is in row 0 and sequence 1 in the last row, row 2.
    EXPECT_EQ(f.grdSequenciaGerada->item(0, 0)->text(), "3");
    EXPECT_EQ(f.grdSequenciaGerada->item(2, 0)->text(), "1");
    EXPECT_EQ(f.grdSequenciaGerada->item(0, 3)->text(), "UE");
}

// With no lot chosen and no ear tag read, every function key refuses with a message and leaves
// confirm disabled. F5 stays at 116 and F4 at 115, while F6, F7, F8 and F11 fall back to 113.
TEST_F(FormTest, FunctionKeysWithoutLotOrEarTag) {
    struct Case {
        int key;
        int step;
        const char* message;
    } cases[] = {
        {Qt::Key_F2, 114, "Selecione o Lote para informar o Brinco!"},
        {Qt::Key_F5, 116, "É necessário LER O BRINCO antes !"},
        {Qt::Key_F6, 113, "É necessário LER O BRINCO antes !"},
        {Qt::Key_F7, 113, "É necessário LER O BRINCO antes !"},
        {Qt::Key_F8, 113, "É necessário LER O BRINCO antes !"},
        {Qt::Key_F4, 115, "A Etiqueta será impressa ao CONFIRMAR com F12!"},
        {Qt::Key_F11, 113, "É necessário LER O BRINCO antes !"},
    };
    auto& f = open();
    // One form serves all cases, so each key acts on the state the previous key left. The expected
    // steps hold only in this order.
    for (const auto& c : cases) {
        key(c.key);
        EXPECT_EQ(f.atalhoAcionado(), c.step) << c.message;
        EXPECT_EQ(f.lblMensagem->text(), QString::fromUtf8(c.message));
        // These refusals are shown in white, not in the red that the identification tests expect
        // for refused ear tags.
        EXPECT_EQ(f.lblMensagem->palette().color(QPalette::WindowText), controlpoint::cores::branco);
        EXPECT_FALSE(f.btnConfirma->isEnabled());
    }
}

// With the badge read at point 2 and method 'C', the notice panel shows at start. F4 then opens
// exactly one dialog and sends the operator back to step 113.
TEST_F(FormTest, BadgeAtTheSecondPointShowsTheNotice) {
    plant.exec("UPDATE VALTO_PEC.PARAMETROS SET PONTO_LEITURA_CRACHA_RASTREAB = 2, METODO_IDENTIFICA_ANIMAL_ABATE = 'C'");
    auto& f = open();
    EXPECT_TRUE(f.pnlAvisoPontoCracha->isVisible());
    key(Qt::Key_F4);
    ASSERT_EQ(dialogs.dialogsShown.size(), 1u);
    EXPECT_EQ(f.atalhoAcionado(), 113);
    // This text has no space before the "!", unlike the "antes !" texts in
    // FunctionKeysWithoutLotOrEarTag. Both are compared exactly.
    EXPECT_EQ(f.lblMensagem->text(), "É necessário LER O BRINCO antes!");
}

// The key of a hidden panel ends the step controller at the idle state: every field disabled
// and in its plain colours, nothing highlighted, even with an animal on the screen whose
// anomalies would colour its fields.
TEST_F(FormTest, TheKeyOfAHiddenPanelEndsAtTheIdleScreen) {
    const struct {
        const char* name;
        const char* parametros;
        int key;
        int step;
    } cases[] = {
        {"F1, typification row hidden", "NAO_ALTERA_CLASSIF_PONTO_ANT = 0", Qt::Key_F1, 112},
        {"F11, typification row hidden", "NAO_ALTERA_CLASSIF_PONTO_ANT = 0", Qt::Key_F11, 122},
        {"F9, gender hidden", "INFORMA_GENERO_PRIMEIRO_PONTO = 0, INFORMAR_VEICULO_PONTO1 = 1", Qt::Key_F9, 120},
        {"F10, stamp hidden", "INFORMA_GENERO_PRIMEIRO_PONTO = 1, INFORMAR_VEICULO_PONTO1 = 0", Qt::Key_F10, 121},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This UPDATE has no WHERE and turns all three panels on again for every company, so a
        // panel hidden by the previous case does not carry into this one. The case's own columns
        // come next.
        plant.exec("UPDATE VALTO_PEC.PARAMETROS SET NAO_ALTERA_CLASSIF_PONTO_ANT = 1, INFORMA_GENERO_PRIMEIRO_PONTO = 1, "
                   "INFORMAR_VEICULO_PONTO1 = 1");
        plant.exec(std::string("UPDATE VALTO_PEC.PARAMETROS SET ") + c.parametros);
        auto& f = open();
        chooseLot(1001);
        f.operacaoTela.leuBrinco = true;  // an animal on the screen with an anomaly that counts
        // These are the same DIA flags that turn the ear tag field red in AnomalyColours, so a
        // plain background afterwards shows that the idle state wins over anomalies.
        f.RegistroAbate.anomalias.DIA.validar = f.RegistroAbate.anomalias.DIA.desclassificado = true;
        key(c.key);
        EXPECT_EQ(f.atalhoAcionado(), c.step);
        for (QWidget* w : {f.pnlEdtBrinco, f.pnlEdtSexo, f.pnlEdtIdade, f.pnlEdtRaca, f.pnlEdtTipificacao,
                           f.pnlEdtQualidade, f.pnlEdtGenero, f.pnlEdtCarimbo})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // "#F0F0F0" is the ear tag field's plain background, as AnomalyColours shows when no
        // anomaly is validated.
        EXPECT_EQ(bg(f.edtBrinco), "#F0F0F0") << "no anomaly colours";
        for (QLabel* a : {f.pnlAtalhoLote, f.pnlAtalhoBrinco, f.pnlAtalhoConfirma, f.pnlAtalhoSexo, f.pnlAtalhoIdade,
                          f.pnlAtalhoRaca, f.pnlAtalhoGenero, f.pnlAtalhoCarimbo, f.pnlAtalhoTipificacao,
                          f.pnlAtalhoQualidade})
            EXPECT_EQ(bg(a), "#C0C0C0") << a->objectName().toStdString();
        form.reset();
    }
}

TEST_F(FormTest, ChoosingALotByHandShowsItsFiguresAndCancellingKeepsIt) {
    auto& f = open();
    // The answer is queued before F3, because F3 opens the lot search dialog and the fixture
    // answers it with the queued lot.
    answerLotDialog(1002);
    key(Qt::Key_F3);
    EXPECT_EQ(f.RegistroAbate.idLoteAbate.toDouble(), 1002);
    EXPECT_TRUE(f.operacaoTela.selecionouLoteAbate);
    EXPECT_EQ(f.lblDescricaoLote->text(), "2");
    // The 20 in "0 - 20" matches the GTA totals checked below: 12 males plus 8 females.
    EXPECT_EQ(f.lblDescricaoQtd->text(), "0 - 20");
    EXPECT_EQ(f.lblDescricaoDestino->text(), "UE");
    EXPECT_EQ(f.SiglaRastreabilidade.SB, "SB");
    EXPECT_EQ(f.atalhoAcionado(), 113);
    EXPECT_TRUE(f.pnlAguardandoBrinco->isVisible());
    // Nothing is recorded for lot 1002 yet, so its first sequence is 1.
    EXPECT_EQ(f.lblDescricaoSeqAbate->text(), "1");
    EXPECT_EQ(f.RegistroAbate.Gta.qtdMacho, 12);
    EXPECT_EQ(f.RegistroAbate.Gta.qtdFemea, 8);

    // An answer of 0 cancels the dialog. The lot and its figures must stay as they were.
    answerLotDialog(0);
    key(Qt::Key_F3);
    EXPECT_EQ(f.RegistroAbate.idLoteAbate.toDouble(), 1002) << "cancel keeps the lot";
    EXPECT_TRUE(f.operacaoTela.selecionouLoteAbate);
    EXPECT_EQ(f.lblDescricaoQtd->text(), "0 - 20");
}

TEST_F(FormTest, TraceabilityCodesComeFromTheDestination) {
    // Destination 2 has an inactive SB-EX row: the lot keeps the previous lot's SB-EX.
    plant.exec("UPDATE VALTO_PEC.SIGLA_IDENT_RASTREABILIDADE SET IDENTIFICACAO_SIGLA = 'SEMB' WHERE ID_SIGLA_IDENT_RASTREABILIDADE = 5");
    // Row 5 feeds destination 2's SB code and row 3 lot 1001's SB-EX code. Renaming them makes
    // each value's source visible.
    plant.exec("UPDATE VALTO_PEC.SIGLA_IDENT_RASTREABILIDADE SET IDENTIFICACAO_SIGLA = 'SBEXP' WHERE ID_SIGLA_IDENT_RASTREABILIDADE = 3");
    auto& f = open();
    answerLotDialog(1001);
    key(Qt::Key_F3);
    EXPECT_EQ(f.SiglaRastreabilidade.SB_EX, "SBEXP");
    answerLotDialog(1003);
    key(Qt::Key_F3);
    EXPECT_EQ(f.SiglaRastreabilidade.SB, "SEMB");
    EXPECT_EQ(f.SiglaRastreabilidade.SB_EX, "SBEXP") << "a code without a row keeps its value";
    // With every code row deleted, lot 1001 gets the station defaults NR, SB and SB-EX. It does
    // not keep "SBEXP" from earlier, unlike the inactive-row case above.
    plant.exec("DELETE VALTO_PEC.SIGLA_IDENT_RASTREABILIDADE");
    answerLotDialog(1001);
    key(Qt::Key_F3);
    EXPECT_EQ(f.SiglaRastreabilidade.NR, "NR");
    EXPECT_EQ(f.SiglaRastreabilidade.SB, "SB");
    EXPECT_EQ(f.SiglaRastreabilidade.SB_EX, "SB-EX");
}

// In schedule mode the form chooses the lot itself when it opens. Lot 1001 has records 1 to 10 and
// lot 1002 has 11 to 25, so the next sequence is 25 + 1 = 26.
TEST_F(FormTest, TheScheduleChoosesTheLotHoldingTheNextSequence) {
    plant.exec("UPDATE VALTO_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 1 WHERE CODIGO_EMPRESA = 1");
    addRecords(1001, 1, 10);
    addRecords(1002, 11, 25);
    auto& f = open();
    EXPECT_EQ(f.RegistroAbate.idLoteAbate.toDouble(), 1002) << "26 lies in the block 11 to 30";
    EXPECT_EQ(f.lblDescricaoSeqAbate->text(), "26");
    EXPECT_EQ(f.lblMensagem->text(), "Está parametrizado para seguir a sequência da ESCALA DE ABATE.");
    // Records 26 to 30 fill lot 1002's block. The next sequence, 31, lies past it, so the form has
    // to move on to lot 1003.
    addRecords(1002, 26, 30);
    // ExecutaAtalho runs whatever step is stored in atalhoAcionado. Setting it directly moves to
    // the next animal without sending any key event.
    f.operacaoTela.atalhoAcionado = controlpoint::PassoProximoAnimal;
    f.ExecutaAtalho();
    EXPECT_EQ(f.RegistroAbate.idLoteAbate.toDouble(), 1003) << "after the 30th animal the third lot";
    EXPECT_EQ(f.lblDescricaoSeqAbate->text(), "31");
    EXPECT_EQ(f.atalhoAcionado(), 113);
}

TEST_F(FormTest, SequencesAcrossCompaniesOrPerCompany) {
    // Company 2's seven records give the two cases their contrast. The 'X' type counts them, so
    // company 1's next sequence is 7 + 1 = 8. The 'E' type counts only company 1, which has no
    // records, so it gives 1.
    addRecords(1004, 1, 7, 2);  // company 2 registered 7 animals today
    struct Case {
        const char* tipo;
        const char* sequence;
    } cases[] = {{"X", "8"}, {"E", "1"}};
    for (const auto& c : cases) {
        plant.exec(std::string("UPDATE VALTO.CONFIG_VALTO SET TIPO_SEQUENCIA_ABATE = '") + c.tipo + "'");
        auto& f = open();
        answerLotDialog(1001);
        key(Qt::Key_F3);
        EXPECT_EQ(f.lblDescricaoSeqAbate->text(), c.sequence) << c.tipo;
        form.reset();
    }
}

// With per-company sequences and traceability lookup on, a lot's first sequence follows the blocks
// of the lots before it. Lot 1002 starts at 11, after lot 1001's 1 to 10.
TEST_F(FormTest, PerLotSequences) {
    plant.exec("UPDATE VALTO.CONFIG_VALTO SET TIPO_SEQUENCIA_ABATE = 'E', BUSCAR_SEQ_RASTREABILIDADE = 1");
    // The blocks follow the lots' own date, whatever day their purchase orders name.
    for (const char* dataOrdem : {"TRUNC(SYSDATE)", "TRUNC(SYSDATE) - 3"}) {
        SCOPED_TRACE(dataOrdem);
        // The plant keeps the previous pass's records for lot 1002, so they are deleted first to
        // make each pass start again at 11.
        plant.exec("DELETE VALTO_PEC.REGISTRO_ABATE WHERE ID_LOTE_ABATE = 1002");
        plant.exec(std::string("UPDATE VALTO_PEC.ORDEM_COMPRA_GADO SET DATA_ABATE = ") + dataOrdem);
        auto& f = open();
        answerLotDialog(1002);
        key(Qt::Key_F3);
        EXPECT_EQ(f.lblDescricaoSeqAbate->text(), "11") << "the first animal of the second lot";
        addRecords(1002, 11, 13);
        // CalculaSequenciaAbate recomputes the sequence for the lot already chosen. After records
        // 11 to 13 it must give 13 + 1 = 14.
        f.CalculaSequenciaAbate();
        EXPECT_EQ(f.lblDescricaoSeqAbate->text(), "14");
        form.reset();
    }
}

// Once the lot's date no longer matches the slaughter day, the per-lot block does not apply. The
// sequence falls back to the day's count: four records of lot 1001, plus one, gives 5.
TEST_F(FormTest, APerLotSequenceOutsideTheDaysScheduleIsTheDaysNextNumber) {
    plant.exec("UPDATE VALTO.CONFIG_VALTO SET TIPO_SEQUENCIA_ABATE = 'E', BUSCAR_SEQ_RASTREABILIDADE = 1");
    addRecords(1001, 1, 4);
    auto& f = open();
    answerLotDialog(1002);
    key(Qt::Key_F3);
    // The slaughter date moves after the lot was chosen: the lot holds no block of that day.
    plant.exec("UPDATE VALTO_PEC.LOTE_ABATE SET DATA = TRUNC(SYSDATE) - 1 WHERE ID_LOTE_ABATE = 1002");
    f.CalculaSequenciaAbate();
    EXPECT_EQ(f.lblDescricaoSeqAbate->text(), "5");
}

TEST_F(FormTest, CountryCode5860UsesTheSequenceAsEarTag) {
    // With this country code, the form copies the first sequence, 1, into the ear tag number as
    // text.
    plant.exec("UPDATE VALTO.CONFIG_VALTO SET CODIGO_PAIS_EMPRESA = '5860'");
    auto& f = open();
    answerLotDialog(1001);
    key(Qt::Key_F3);
    EXPECT_EQ(f.RegistroAbate.numeroBrinco, Value::text("1"));
}

// DataAbateDigitada accepts day/month/year with one- or two-digit day and month, and a year of
// four or two digits. Two-digit years 00 to 49 become 20xx and 50 to 99 become 19xx, so "49" gives
// 2049 and "50" gives 1950. The calendar is checked: 29/02/00 passes because 2000 is a leap year,
// while 29/02/25 and 31/02/2026 fail. Three-digit fields, other separators, a time, words and
// missing parts all give no date.
TEST(SlaughterDateTyped, DayMonthAndAYearOfFourOrTwoDigits) {
    struct Case {
        const char* typed;
        const char* date;  // nullptr: no date
    } cases[] = {
        {"10/12/2026", "10/12/2026"}, {"1/2/2025", "01/02/2025"}, {"01/02/25", "01/02/2025"},
        {"01/02/49", "01/02/2049"},   {"01/02/50", "01/02/1950"}, {"31/12/99", "31/12/1999"},
        {"29/02/00", "29/02/2000"},   {"31/02/2026", nullptr},    {"29/02/25", nullptr},
        {"01/13/25", nullptr},        {"01/02/025", nullptr},     {"01/02/2", nullptr},
        {"010/02/2025", nullptr},     {"01-02-2025", nullptr},    {"01/02/2025 10:00", nullptr},
        {"ontem", nullptr},           {"01/02", nullptr},         {"01//2025", nullptr},
    };
    for (const auto& c : cases) {
        const auto d = controlpoint::DataAbateDigitada(c.typed);
        if (c.date) {
            ASSERT_TRUE(d.has_value()) << c.typed;
            EXPECT_EQ(d->toDateText(), c.date) << c.typed;
        } else {
            EXPECT_FALSE(d.has_value()) << c.typed;
        }
    }
}

TEST_F(FormTest, SlaughterDateChange) {
    auto& f = open();
    std::vector<std::string> avisos;
    // The handler records the text of each TF_Aviso notice and accepts every dialog, so the checks
    // below can count notices separately from the date prompts.
    dialogs.dialogHandler = [&](QDialog& d) {
        if (auto* a = qobject_cast<ui::TF_Aviso*>(&d)) avisos.push_back(a->lblAviso->text().toStdString());
        return int(QDialog::Accepted);
    };
    // Each Ctrl+Shift+D takes the next queued text as the operator's answer to the date prompt.
    dialogs.inputs.push_back(QString("10/12/2026"));
    key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.edtDataAbate->text(), "10/12/2026");
    EXPECT_EQ(f.dataAbate().toDateText(), "10/12/2026");
    // The spaces around the answer are trimmed before parsing, and the two-digit year 25 becomes
    // 2025.
    dialogs.inputs.push_back(QString(" 01/02/25 "));
    key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.edtDataAbate->text(), "01/02/2025") << "a two-digit year";
    EXPECT_TRUE(avisos.empty());
    // A text that is no date says so and leaves the date as it was.
    for (const char* typed : {"31/02/2026", "1/2/3"}) {
        dialogs.inputs.push_back(QString(typed));
        key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(f.edtDataAbate->text(), "01/02/2025") << typed;
        EXPECT_EQ(f.dataAbate().toDateText(), "01/02/2025") << typed;
    }
    ASSERT_EQ(avisos.size(), 2u);
    EXPECT_EQ(avisos[0], "Data Abate inválida: 31/02/2026\nInforme a data como dd/mm/aaaa.");
    // An empty answer changes nothing and says nothing.
    dialogs.inputs.push_back(QString("  "));
    key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.edtDataAbate->text(), "01/02/2025");
    EXPECT_EQ(avisos.size(), 2u);
    // Five Ctrl+Shift+D presses so far, each recorded as a shown dialog. The last entry is the
    // prompt for the blank answer, which produced no notice.
    ASSERT_GE(dialogs.shown.size(), 5u);
    EXPECT_EQ(dialogs.shown.back().caption, "Alteração Data Abate");
}

TEST_F(FormTest, ReaderBytesReachTheCodeInterpreterFramedByTheStationsTexts) {
    auto& f = open();
    answerLotDialog(1001);
    key(Qt::Key_F3);
    db::Query q(plant.connection(), "SELECT NUMERO_DIA FROM VALTO_PEC.DIA WHERE ID_DIA = 9001");
    q.open();
    // The tag is read from the plant, so the packet follows the demo data rather than a fixed
    // number.
    const QByteArray tag = QByteArray::fromStdString(q.field("NUMERO_DIA").toText());
    // The demo station frames reader 1 with STX ... ETX and ends reader 2's tags with CR;
    // a packet may arrive in pieces.
    QObject* port = f.findChild<QObject*>("ComPort");
    QObject* rfid = f.findChild<QObject*>("ComPortRFID");
    ASSERT_TRUE(port && rfid);
    // The literal is split after "\x02" because C++ would otherwise read "\x0290" as one hex
    // escape that swallows the digits. The first delivery holds a full ear tag frame and the start
    // of a second one.
    QMetaObject::invokeMethod(port, "deliver", Q_ARG(QByteArray, QByteArray("\x02") + tag + "\x03\x02" "90"));
    EXPECT_EQ(f.edtBrinco->text(), QString::fromLatin1(tag));
    EXPECT_TRUE(f.operacaoTela.leuBrinco);
    // This shows the unfinished "90" was held back: the confirm checks have not run yet.
    EXPECT_FALSE(f.lblMensagem->text().endsWith("para poder CONFIRMAR!"));
    // This piece completes the second frame as "900000", which is only handled once its closing
    // ETX arrives.
    QMetaObject::invokeMethod(port, "deliver", Q_ARG(QByteArray, QByteArray("0000\x03")));
    // 900000 is the confirm step: the confirmation's checks ran and ask for what is missing.
    EXPECT_EQ(f.lblMensagem->text(), QString::fromUtf8("Informe o GÊNERO para poder CONFIRMAR!"));
    EXPECT_EQ(f.atalhoAcionado(), 120);
    QMetaObject::invokeMethod(rfid, "deliver", Q_ARG(QByteArray, QByteArray("982000123456789\r")));
    EXPECT_EQ(f.edtIdentificadorRFID->text(), "982000123456789");
    // Reader 2's tag ends at the carriage return. The text is kept as read, because it is already
    // 15 digits.
    EXPECT_EQ(f.RegistroAbate.tagRFID, Value::text("982000123456789"));
}

TEST_F(FormTest, F5WithAnEarTagTurnsTheSexAndBack) {
    auto& f = open();
    answerLotDialog(1001);
    key(Qt::Key_F3);
    // The flag is set directly so F5 acts as it would after an accepted ear tag, without reading
    // one. Each press then turns the sex, from F back to M.
    f.operacaoTela.leuBrinco = true;  // as after an accepted ear tag
    key(Qt::Key_F5);
    EXPECT_EQ(f.edtSexo->text(), "F");
    EXPECT_EQ(f.RegistroAbate.sexo.value, Value::text("F"));
    EXPECT_TRUE(f.pnlEdtSexo->isEnabled());
    key(Qt::Key_F5);
    EXPECT_EQ(f.edtSexo->text(), "M");
    EXPECT_EQ(f.RegistroAbate.sexo.value, Value::text("M"));
}

TEST_F(FormTest, WithTheBadgeReadHereConfirmWaitsForTheBadge) {
    plant.exec("UPDATE VALTO_PEC.PARAMETROS SET PONTO_LEITURA_CRACHA_RASTREAB = 1, METODO_IDENTIFICA_ANIMAL_ABATE = 'C'");
    // Reader 2 is switched off so that no RFID step is also waiting when confirm is enabled.
    plant.exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET ATIVA_LEITOR_2 = 0");
    auto& f = open();
    answerLotDialog(1001);
    key(Qt::Key_F3);
    f.operacaoTela.leuBrinco = true;
    // HabilitaConfirma works out the confirm button and shortcut highlights from the operacaoTela
    // flags. It is called again after each flag is changed by hand, so the screen follows the new
    // state.
    f.HabilitaConfirma();
    EXPECT_FALSE(f.btnConfirma->isEnabled());
    EXPECT_EQ(bg(f.pnlAtalhoSexo), "#C0C0C0") << "the open steps wait for the badge too";
    key(Qt::Key_F4);
    EXPECT_TRUE(f.edtCracha->isEnabled());
    f.operacaoTela.leuCracha = true;
    f.HabilitaConfirma();
    EXPECT_TRUE(f.btnConfirma->isEnabled());
    // "#F7EAA4" is the highlight. Once the badge is in, both the open steps and confirm get it.
    EXPECT_EQ(bg(f.pnlAtalhoSexo), "#F7EAA4");
    EXPECT_EQ(bg(f.pnlAtalhoConfirma), "#F7EAA4");
}

TEST_F(FormTest, AnomalyColours) {
    auto& f = open();
    auto& a = f.RegistroAbate.anomalias;
    // A motive that is disclassified but not validated leaves the field plain. Both flags are
    // needed before a colour appears.
    a.DIA.desclassificado = true;  // shown but not validated: no colour
    f.AtualizaCoresAnomalias();
    EXPECT_EQ(bg(f.edtBrinco), "#F0F0F0");
    a.DIA.validar = true;
    a.cronologia.validar = a.cronologia.desclassificado = true;
    f.AtualizaCoresAnomalias();
    EXPECT_EQ(bg(f.edtBrinco), "#FF0000");
    // A red field gets white text.
    EXPECT_EQ(f.edtBrinco->palette().color(QPalette::Text).name().toUpper(), "#FFFFFF");
    EXPECT_EQ(bg(f.edtIdade), "#FF0000") << "the chronology colours the age";
    EXPECT_EQ(bg(f.edtSexo), "#F0F0F0");
}

TEST_F(FormTest, TheMessageTimerClearsAnRfidDuplicate) {
    auto& f = open();
    // The timer is set to 2000 ms but does not start with the form. Only a message such as the
    // RFID duplicate starts it.
    EXPECT_EQ(f.TimerLimpaMensagem->interval(), 2000);
    EXPECT_FALSE(f.TimerLimpaMensagem->isActive());
    answerLotDialog(1001);
    key(Qt::Key_F3);
    f.operacaoTela.leuBrinco = true;
    f.operacaoTela.erroLeituraRFID = true;
    f.mensagem("TAG RFID já utilizada no lote", true);
    f.HabilitaConfirma();
    EXPECT_FALSE(f.btnConfirma->isEnabled());
    f.TimerLimpaMensagem->start();
    // The 5000 ms limit leaves room beyond the timer's 2000 ms interval. On timeout the message is
    // emptied, the RFID error is cleared and confirm is enabled again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.TimerLimpaMensagem->isActive(); }, 5000));
    EXPECT_EQ(f.lblMensagem->text(), "");
    EXPECT_FALSE(f.operacaoTela.erroLeituraRFID);
    EXPECT_TRUE(f.btnConfirma->isEnabled());
}

TEST_F(FormTest, EnterOnAReprintNumberOfZeroHidesThePanel) {
    auto& f = open();
    // A reprint of the identification label would reach this port.
    const std::string port = plant.dir().file("reprint.prn");
    f.Parametros.portaImpressora = port;
    f.vReimprimirEtiquetaIdentificacao = true;
    f.activateWindow();
    // The window must be active before focus can land on the sequence field. Enter is then handled
    // with that field focused.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.PanelSequenciaAbate->show();
    f.edtSequenciaAbate->setFocus();
    ASSERT_TRUE(f.edtSequenciaAbate->hasFocus());
    f.edtSequenciaAbate->SetValue(0);
    f.trataTeclaForm(Qt::Key_Return, Qt::NoModifier);
    EXPECT_FALSE(f.PanelSequenciaAbate->isVisible());
    EXPECT_FALSE(std::filesystem::exists(port));
}

// A station the plant has no settings row for would run without readers or printer and nobody
// would know why: the operator is told which name was looked for.
TEST_F(FormTest, AStationWithoutSettingsSaysWhichNameWasLookedFor) {
    // The row is deleted only on the second pass, and the deletion persists, so the pass with the
    // row has to run first.
    for (const bool cadastrada : {true, false}) {
        SCOPED_TRACE(cadastrada ? "with its row" : "without its row");
        if (!cadastrada) plant.exec("DELETE VALTO_PCP.PARAMETRO_BALANCA WHERE ESTACAO = 'TESTSTATION'");
        // The list of shown dialogs is cleared on each pass, so only warnings from this opening
        // are counted.
        dialogs.shown.clear();
        open();
        std::vector<QString> avisos;
        for (const auto& s : dialogs.shown)
            if (s.text.contains(QString::fromUtf8("sem parâmetros cadastrados")) && s.type == ui::MsgType::Warning)
                avisos.push_back(s.text);
        if (cadastrada) {
            EXPECT_TRUE(avisos.empty());
        } else {
            ASSERT_EQ(avisos.size(), 1u);
            EXPECT_TRUE(avisos[0].startsWith(QString::fromUtf8("Estação TESTSTATION sem parâmetros cadastrados")))
                << avisos[0].toStdString();
        }
        form.reset();
    }
}

// The label printers the plant's IT set for the station are the ones it starts with, and a
// choice made in the printer dialog is kept in the station's row for the next start.
TEST_F(FormTest, TheStationsPrintersAreItsOwnAndTheDialogKeepsTheChoice) {
    // The station's own PARAMETRO_BALANCA row sets both printers. The form must start with them
    // instead of the "TSPRN" default seen for a company without parameters.
    plant.exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA = 'tcp://127.0.0.1:9100', "
               "PORTA_IMPRESSORA_COURO = 'ZEBRA2' WHERE ESTACAO = 'TESTSTATION'");
    auto& f = open();
    EXPECT_EQ(f.Parametros.portaImpressora, "tcp://127.0.0.1:9100");
    EXPECT_EQ(f.Parametros.portaImpressoraCouro, "ZEBRA2");
    dialogs.dialogHandler = [](QDialog& d) {
        auto* dlg = qobject_cast<labels::TF_Impressora*>(&d);
        // Any other dialog shown while the button runs is rejected, so only the printer dialog's
        // choice can change the port.
        if (!dlg) return int(QDialog::Rejected);
        dlg->cbPortaImpressao->setEditText("ZEBRA9");
        dlg->btnOk->click();
        return dlg->result();
    };
    f.B_Impressora->click();
    EXPECT_EQ(f.Parametros.portaImpressora, "ZEBRA9");
    // Reopening proves the choice was written to the station's row. The leather printer, which the
    // dialog did not touch, stays "ZEBRA2".
    form.reset();
    auto& g = open();
    EXPECT_EQ(g.Parametros.portaImpressora, "ZEBRA9");
    EXPECT_EQ(g.Parametros.portaImpressoraCouro, "ZEBRA2");
}
