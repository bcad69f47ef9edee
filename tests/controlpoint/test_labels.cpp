// The labels of the control point with real widgets offscreen on the demo plant: the new
// animal's labels on file ports, a failed label and the record it takes with it, the
// configuration notices, and the reprint through the tool bar, the selection dialog and
// the sequence panel.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "controlpoint/etiquetas.h"
#include "controlpoint_ui/form.h"
#include "db/query.h"
#include "labels/printer_port.h"
#include "labels_ui/reprint_dialog.h"
#include "form_fixture.h"
#include "plant_fixture.h"
#include "session/routines.h"
#include "ui/aviso.h"
#include "ui/dialog_service.h"
#include "ui/num_edit.h"

using controlpoint::TF_PontoControleRastreabilidade1;
using db::Value;

namespace {

using testsupport::readFile;

QString fg(QWidget* w) { return w->palette().color(w->foregroundRole()).name().toUpper(); }

constexpr double kLoteCouro = 1002;    // its purchase order asks for hide labels
constexpr double kLoteSemCouro = 1001;  // its purchase order does not

class LabelsTest : public formtest::StationFormTest {
protected:
    LabelsTest() { dialogs.dialogHandler = [this](QDialog& d) { return answer(d); }; }

    // Notices are read and acknowledged; the selection dialog records how it opened, then
    // the boxes are clicked to the wanted choice and OK pressed.
    int answer(QDialog& d) {
        if (auto* a = qobject_cast<ui::TF_Aviso*>(&d)) {
            avisos.push_back(a->lblAviso->text().toStdString());
            avisoFonte = a->lblAviso->font().pointSize();
            return QDialog::Accepted;
        }
        if (auto* s = qobject_cast<labels::TF_PontoControleRastreabilidade1SelecionarEtiqueta*>(&d)) {
            selecao.push_back({s->windowTitle().toStdString(), s->chkEtiquetaIdentificacao->isChecked(),
                               s->chkEtiquetaCouro->isChecked()});
            if (s->chkEtiquetaIdentificacao->isChecked() != escolheIdentificacao) s->chkEtiquetaIdentificacao->click();
            if (s->chkEtiquetaCouro->isChecked() != escolheCouro) s->chkEtiquetaCouro->click();
            s->btnOk->click();
            return s->result();
        }
        return QDialog::Rejected;
    }

    TF_PontoControleRastreabilidade1& open() {
        StationFormTest::open();
        form->Parametros.portaImpressora = identPort;
        form->Parametros.portaImpressoraCouro = hidePort;
        return *form;
    }

    // A stored slaughter record of today with `history` anomaly rows; returns its key.
    double addRecord(int seq, double lot, int history = 0) {
        db::Query k(plant.connection(), "SELECT VALTO_PEC.SQ_REGISTRO_ABATE.NEXTVAL ID FROM DUAL");
        k.open();
        const double id = k.field("ID").toDouble();
        const std::string s = std::to_string(seq);
        plant.exec("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, "
                   "ID_LOTE_ABATE, SEQUENCIA_ABATE, NUMERO_BRINCO, CRACHA, SEXO, ID_IDADE, RESULTADO_CLASSIFICACAO) "
                   "VALUES (" + std::to_string(static_cast<long>(id)) + ", TRUNC(SYSDATE), 1, " +
                   std::to_string(static_cast<long>(lot)) + ", " + s + ", 'BR0" + s + "', '00" + s +
                   "', 'M', 2, 'NE')");
        for (int h = 0; h < history; ++h)
            plant.exec("INSERT INTO VALTO_PEC.HISTORICO_ANOMALIA (ID_HISTORICO_ANOMALIA, ID_REGISTRO_ABATE, "
                       "RESULTADO_CLASSIFICACAO, MOTIVO_DESCLASSIFICACAO, PONTO_CONTROLE) VALUES "
                       "(VALTO_PEC.SQ_HISTORICO_ANOMALIA.NEXTVAL, " + std::to_string(static_cast<long>(id)) +
                       ", 'NR', 'MOTIVO" + std::to_string(h) + "', 'CAL')");
        return id;
    }
    // The animal just confirmed, as the confirmation leaves it before its labels.
    void novoAnimal(double id, int seq, int imprimirCouroLote = 1) {
        form->RegistroAbate.idRegistroAbate = Value::real(id);
        form->RegistroAbate.sequenciaAbate = Value::real(seq);
        form->RegistroAbate.numeroCracha = Value::text("00" + std::to_string(seq));
        form->RegistroAbate.ImprimirEtiquetaCouro = imprimirCouroLote;
    }
    int count(const std::string& sql) {
        db::Query q(plant.connection(), sql);
        q.open();
        return q.field(0).toInt32();
    }
    int records(double id) {
        return count("SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = " +
                     std::to_string(static_cast<long>(id)));
    }
    int history(double id) {
        return count("SELECT COUNT(*) FROM VALTO_PEC.HISTORICO_ANOMALIA WHERE ID_REGISTRO_ABATE = " +
                     std::to_string(static_cast<long>(id)));
    }
    // The hide label of the demo's column layout for a sequence of lot 2.
    std::string hideLabel(int seq) {
        std::string s = std::to_string(seq);
        return "COURO SEQ: " + s + std::string(6 - s.size(), ' ') + " DATA: " + form->edtDataAbate->text().toStdString() +
               "\r\nBRINCO: BR0" + s + "\r\nLOTE: 2\r\n";
    }
    void typeSequence(const QString& text) {
        QTest::keyClicks(form->edtSequenciaAbate, text);
        QTest::keyClick(form->edtSequenciaAbate, Qt::Key_Return);
        QApplication::processEvents();
    }
    bool flagsClear() const {
        return !form->segundaVia && !form->ultimaEtiqueta && !form->vReimprimirEtiquetaIdentificacao &&
               !form->vReimprimirEtiquetaCouro;
    }

    std::string identPort = plant.dir().file("identificacao.prn");
    std::string hidePort = plant.dir().file("couro.prn");
    // A printer that is off: the device cannot be opened.
    std::string offPort = plant.dir().file("desligada/lpt1");
    std::vector<std::string> avisos;
    int avisoFonte = 0;
    struct Selecao {
        std::string caption;
        bool identificacao, couro;
    };
    std::vector<Selecao> selecao;
    bool escolheIdentificacao = true, escolheCouro = true;
};

}  // namespace

TEST_F(LabelsTest, ANewAnimalGetsItsLabelsWhenTheyAreDue) {
    struct Case {
        const char* name;
        const char* p1;  // IMPRIMIR_ETIQUETA_COURO_P1
        int loteCouro;   // the selected lot's hide-label flag
        bool couro;
    } cases[] = {
        {"lot with hide labels", "1", 1, true},
        // Loading reads a null column as 0; the flag stays null only for a company without
        // parameters, set here by hand.
        {"null station flag does not stop hide labels", nullptr, 1, true},
        {"lot without hide labels", "1", 0, false},
        {"station without hide labels", "0", 1, false},
    };
    int seq = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant.exec(std::string("UPDATE VALTO_PEC.PARAMETROS SET IMPRIMIR_ETIQUETA_COURO_P1 = ") + (c.p1 ? c.p1 : "1"));
        std::filesystem::remove(identPort);
        std::filesystem::remove(hidePort);
        open();
        if (!c.p1) form->Parametros.imprimir_etiqueta_couro_p1 = Value::null();
        const double id = addRecord(++seq, kLoteCouro, 2);
        novoAnimal(id, seq, c.loteCouro);
        form->EmitirEtiquetaIdentificacao();
        form->EmitirEtiquetaCouro();
        const std::string ident = readFile(identPort);
        EXPECT_NE(ident.find("^FDSEQ " + std::to_string(seq) + "^FS"), std::string::npos) << ident;
        EXPECT_NE(ident.find("^FDBRINCO BR0" + std::to_string(seq) + "^FS"), std::string::npos) << ident;
        EXPECT_EQ(ident.substr(ident.size() - 5), "^XZ\r\n");
        if (c.couro) EXPECT_EQ(readFile(hidePort), hideLabel(seq));
        else EXPECT_FALSE(std::filesystem::exists(hidePort));
        EXPECT_EQ(records(id), 1);
        EXPECT_EQ(history(id), 2);
        EXPECT_TRUE(avisos.empty());
        EXPECT_TRUE(flagsClear());
        form.reset();
    }
}

TEST_F(LabelsTest, APrinterOffOnANewAnimalRemovesTheRecordWithItsHistory) {
    const double other = addRecord(4, kLoteCouro, 2);
    auto& f = open();
    f.Parametros.portaImpressora = offPort;
    const double id = addRecord(5, kLoteCouro, 3);
    novoAnimal(id, 5);
    // As the confirmation prints them: a failing identification label stops the hide label.
    EXPECT_THROW(
        {
            f.EmitirEtiquetaIdentificacao();
            f.EmitirEtiquetaCouro();
        },
        labels::PrinterError);
    EXPECT_EQ(records(id), 0);
    EXPECT_EQ(history(id), 0);
    EXPECT_EQ(records(other), 1);
    EXPECT_EQ(history(other), 2);
    EXPECT_FALSE(std::filesystem::exists(hidePort));
    EXPECT_EQ(f.lblMensagem->text(), "Atenção! Falha na Impressão da Etiqueta! Sequência: 5");
    EXPECT_EQ(fg(f.lblMensagem), "#FF0000");
    EXPECT_EQ(f.lblMensagemTecnica->text().toStdString(),
              "Mensagem Técnica: Problemas ao abrir a porta " + offPort + " da impressora !");
    EXPECT_EQ(fg(f.lblMensagemTecnica), "#FF0000");
    EXPECT_EQ(f.lblMensagemTecnica->font().pointSize(), 9);
    EXPECT_TRUE(flagsClear());
    EXPECT_FALSE(plant.connection().inTransaction());
}

TEST_F(LabelsTest, APrinterOffOnAReprintDeletesNothing) {
    const double id = addRecord(57, kLoteCouro, 2);
    struct Case {
        const char* name;
        bool ultima;
    } cases[] = {{"second copy", false}, {"last label", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant.exec("UPDATE VALTO_PEC.PARAMETROS SET IMPRIMIR_ETIQUETA_COURO_P1 = 0");
        auto& f = open();
        f.Parametros.portaImpressora = offPort;
        f.RegistroAbate.sequenciaAbate = Value::real(58);  // the animal on the screen
        dialogs.shown.clear();
        if (c.ultima) {
            f.B_UltimaEtiqueta->click();
        } else {
            f.SpeedButton2->click();
            typeSequence("57");
        }
        EXPECT_EQ(records(id), 1);
        EXPECT_EQ(history(id), 2);
        EXPECT_EQ(f.lblMensagem->text(), "Atenção! Falha na Impressão da Etiqueta! Sequência: 58");
        EXPECT_EQ(f.lblMensagemTecnica->text().toStdString(),
                  "Mensagem Técnica: Problemas ao abrir a porta " + offPort + " da impressora !");
        // From a button the failure also reaches the operator's error box.
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].type, ui::MsgType::Error);
        EXPECT_FALSE(f.PanelSequenciaAbate->isVisible());
        EXPECT_TRUE(flagsClear());
        form.reset();
    }
}

TEST_F(LabelsTest, ConfigurationNoticesCountAsPrintFailures) {
    const std::string central = "\"Parâmetros Compra de Gado\" - Aba \"Abate\" - \"Rastreabilidade\" - \"Ponto de Controle\" - Campo ";
    struct Case {
        const char* name;
        const char* update;
        const char* restore;
        bool couro;
        std::string aviso;
    } cases[] = {
        {"N1 identification layout missing",
         "UPDATE VALTO_PEC.PARAMETROS SET ID_LAYOUT_ETQ_IDENTIFICA_ABATE = NULL",
         "UPDATE VALTO_PEC.PARAMETROS SET ID_LAYOUT_ETQ_IDENTIFICA_ABATE = 1", false,
         "É necessário informar o layout a ser impresso no programa " + central + "\"Layout Etiqueta Identificação!"},
        {"N3 identification layout inactive", "UPDATE VALTO_PEC.PARAMETROS SET ID_LAYOUT_ETQ_IDENTIFICA_ABATE = 3",
         "UPDATE VALTO_PEC.PARAMETROS SET ID_LAYOUT_ETQ_IDENTIFICA_ABATE = 1", false,
         "O Layout (3) parametrizado nos Parâmetros de Compra Gado, encontrasse \"Inativo\", alterar o Layout no "
         "cadastro de Parâmetros de Compra Gado!"},
        {"N4 identification layout without SQL", "UPDATE VALTO_VEN.LAYOUT_EXP SET SQL = '   ' WHERE ID_LAYOUT_EXP = 1",
         "UPDATE VALTO_VEN.LAYOUT_EXP SET SQL = (SELECT SQL FROM VALTO_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 3) "
         "WHERE ID_LAYOUT_EXP = 1",
         false,
         "É necessário informar o SQL para o Layout 1, informado em: " + central + "\"Layout Etiqueta Identificação!"},
        // The notice's own text ends in a blank, which the notice dialog trims.
        {"N2 hide layout missing", "UPDATE VALTO_PEC.PARAMETROS SET ID_LAYOUT_ETIQUETA_COURO = NULL",
         "UPDATE VALTO_PEC.PARAMETROS SET ID_LAYOUT_ETIQUETA_COURO = 2", true,
         "É necessário informar o layout a ser impresso no programa " + central +
             "\"Layout\" em \"Imprimir Etiqueta Rastreabilidade Couro"},
        {"N3 hide layout inactive", "UPDATE VALTO_VEN.LAYOUT_EXP SET ATIVO = 0 WHERE ID_LAYOUT_EXP = 2",
         "UPDATE VALTO_VEN.LAYOUT_EXP SET ATIVO = 1 WHERE ID_LAYOUT_EXP = 2", true,
         "O Layout (2) parametrizado nos Parâmetros de Compra Gado, encontrasse \"Inativo\", alterar o Layout no "
         "cadastro de Parâmetros de Compra Gado!"},
        {"N5 hide layout without SQL", "UPDATE VALTO_VEN.LAYOUT_EXP SET SQL = '   ' WHERE ID_LAYOUT_EXP = 2", "", true,
         "É necessário informar o SQL para o Layout 2, informado em: " + central +
             "\"Layout\" em \"Imprimir Etiqueta Rastreabilidade Couro!"},
    };
    int seq = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant.exec(c.update);
        avisos.clear();
        auto& f = open();
        const double id = addRecord(++seq, kLoteCouro, 1);
        novoAnimal(id, seq);
        if (c.couro) EXPECT_THROW(f.EmitirEtiquetaCouro(), session::Abort);
        else EXPECT_THROW(f.EmitirEtiquetaIdentificacao(), session::Abort);
        ASSERT_EQ(avisos.size(), 1u);
        EXPECT_EQ(avisos[0], c.aviso);
        EXPECT_EQ(avisoFonte, 15);
        EXPECT_EQ(f.lblMensagem->text().toStdString(),
                  "Atenção! Falha na Impressão da Etiqueta! Sequência: " + std::to_string(seq));
        EXPECT_EQ(f.lblMensagemTecnica->text(), "Mensagem Técnica: Operation aborted");
        // Only a new animal's identification label takes its record along.
        EXPECT_EQ(records(id), c.couro ? 1 : 0);
        EXPECT_EQ(history(id), c.couro ? 1 : 0);
        EXPECT_FALSE(std::filesystem::exists(c.couro ? hidePort : identPort));
        form.reset();
        if (*c.restore) plant.exec(c.restore);
    }
}

TEST_F(LabelsTest, SecondCopyOfBothLabelsOfSequence57) {
    addRecord(56, kLoteCouro);
    addRecord(57, kLoteCouro);
    addRecord(58, kLoteCouro);
    auto& f = open();
    f.RegistroAbate.ImprimirEtiquetaCouro = 1;
    f.SpeedButton2->click();
    ASSERT_EQ(selecao.size(), 1u);
    EXPECT_EQ(selecao[0].caption, "Selecionar a Etiqueta para Reimpressão");
    EXPECT_TRUE(selecao[0].identificacao);
    EXPECT_FALSE(selecao[0].couro);
    ASSERT_TRUE(f.PanelSequenciaAbate->isVisible());
    EXPECT_TRUE(f.edtSequenciaAbate->hasFocus());
    EXPECT_EQ(fg(f.edtSequenciaAbate), "#0000FF");
    // The sequence field must still hold 57 when the hide label is looked up after the
    // identification label: a hide label of another sequence would show it.
    typeSequence("57");
    const std::string ident = readFile(identPort);
    EXPECT_NE(ident.find("^FDSEQ 57^FS"), std::string::npos) << ident;
    EXPECT_EQ(ident.find("SEQ 56"), std::string::npos);
    EXPECT_EQ(readFile(hidePort), hideLabel(57));
    EXPECT_FALSE(f.PanelSequenciaAbate->isVisible());
    EXPECT_TRUE(f.edtSequenciaAbate->text().isEmpty());
    EXPECT_TRUE(flagsClear());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(LabelsTest, SecondCopyAsksForTheLabelsOnlyWhenTheStationPrintsHideLabels) {
    addRecord(57, kLoteCouro);
    struct Case {
        const char* name;
        const char* update;
        size_t perguntas;
        bool painel;
    } cases[] = {
        {"hide labels at this point", "IMPRIMIR_ETIQUETA_COURO_P1 = 1", 1, true},
        {"no hide labels", "IMPRIMIR_ETIQUETA_COURO_P1 = 0", 0, true},
        {"null column, loaded as 0", "IMPRIMIR_ETIQUETA_COURO_P1 = NULL", 0, true},
        {"identified otherwise", "IMPRIMIR_ETIQUETA_COURO_P1 = 0, METODO_IDENTIFICA_ANIMAL_ABATE = 'C'", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant.exec(std::string("UPDATE VALTO_PEC.PARAMETROS SET ") + c.update);
        std::filesystem::remove(identPort);
        selecao.clear();
        auto& f = open();
        f.SpeedButton2->click();
        EXPECT_EQ(selecao.size(), c.perguntas);
        EXPECT_EQ(f.PanelSequenciaAbate->isVisible(), c.painel);
        if (c.painel) {
            typeSequence("57");
            EXPECT_NE(readFile(identPort).find("^FDSEQ 57^FS"), std::string::npos);
        }
        EXPECT_FALSE(f.PanelSequenciaAbate->isVisible());
        EXPECT_FALSE(std::filesystem::exists(hidePort));
        form.reset();
    }
}

TEST_F(LabelsTest, SecondCopyOfAMissingSequencePrintsNothing) {
    addRecord(57, kLoteCouro);
    auto& f = open();
    escolheCouro = false;
    f.SpeedButton2->click();
    typeSequence("99");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Etiqueta não encontrada");
    EXPECT_FALSE(f.PanelSequenciaAbate->isVisible());
    EXPECT_TRUE(f.edtSequenciaAbate->text().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(identPort));
    EXPECT_FALSE(std::filesystem::exists(hidePort));
    EXPECT_TRUE(flagsClear());
}

TEST_F(LabelsTest, LastLabelOfTheDay) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> records;  // sequence, lot
        std::string identContains;                    // empty: nothing printed
        std::string aviso;
        bool couro;
    } cases[] = {
        {"empty day", {}, "", "Atenção! Nenhum Animal localizado para esta Data de Abate @!", false},
        {"last animal's lot without hide labels",
         {{12, kLoteCouro}, {3, kLoteCouro}, {13, kLoteSemCouro}},
         "^FDSEQ 13^FS",
         "Atenção! Animal sequência 13 não pertence a um Lote com Impressão de Etiqueta do Couro Ativa!",
         false},
        {"last animal with hide labels", {{12, kLoteSemCouro}, {14, kLoteCouro}}, "^FDSEQ 14^FS", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant.exec("DELETE FROM VALTO_PEC.REGISTRO_ABATE");
        for (const auto& [s, lot] : c.records) addRecord(s, lot);
        std::filesystem::remove(identPort);
        std::filesystem::remove(hidePort);
        avisos.clear();
        dialogs.shown.clear();
        auto& f = open();
        f.RegistroAbate.ImprimirEtiquetaCouro = 1;
        f.B_UltimaEtiqueta->click();
        if (c.identContains.empty()) {
            EXPECT_FALSE(std::filesystem::exists(identPort));
        } else {
            EXPECT_NE(readFile(identPort).find(c.identContains), std::string::npos) << readFile(identPort);
        }
        std::string aviso = c.aviso;
        if (const auto at = aviso.find('@'); at != std::string::npos)
            aviso.replace(at, 1, f.edtDataAbate->text().toStdString());
        if (aviso.empty()) EXPECT_TRUE(avisos.empty());
        else EXPECT_EQ(avisos, std::vector<std::string>{aviso});
        if (c.couro) EXPECT_EQ(readFile(hidePort), hideLabel(14));
        else EXPECT_FALSE(std::filesystem::exists(hidePort));
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_NE(f.lblMensagem->text().left(8), "Atenção!");
        EXPECT_TRUE(flagsClear());
        form.reset();
    }
}

TEST_F(LabelsTest, RemovingARecordTakesItsHistoryInOneTransaction) {
    const double keep = addRecord(1, kLoteCouro, 2);
    const double gone = addRecord(2, kLoteCouro, 3);
    EXPECT_EQ(controlpoint::ExcluiRegistroAbate(plant.connection(), Value::real(gone)), 1);
    EXPECT_EQ(records(gone) + history(gone), 0);
    EXPECT_EQ(records(keep), 1);
    EXPECT_EQ(history(keep), 2);
    EXPECT_FALSE(plant.connection().inTransaction());
    // Inside a caller's transaction it joins it: a rollback keeps both.
    plant.connection().begin();
    EXPECT_EQ(controlpoint::ExcluiRegistroAbate(plant.connection(), Value::real(keep)), 1);
    EXPECT_TRUE(plant.connection().inTransaction());
    plant.connection().rollback();
    EXPECT_EQ(records(keep), 1);
    EXPECT_EQ(history(keep), 2);
    EXPECT_EQ(controlpoint::ExcluiRegistroAbate(plant.connection(), Value::real(999999)), 0);
}
