// The printer dialogs as real widgets, answered through the recording dialog service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "labels/port_file.h"
#include "labels_ui/printer_dialogs.h"
#include "ui/dialog_service.h"

using namespace labels;

namespace {

// Installs the recording service for one test scope and removes it on destruction, so later tests
// find no stale pointer.
struct Recording {
    ui::RecordingDialogService service;
    Recording() { ui::setDialogs(&service); }
    ~Recording() { ui::setDialogs(nullptr); }
};

// A fresh folder per test. mkdtemp fills in the XXXXXX in place and creates the folder, and the
// destructor removes it with everything inside.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        char tmpl[] = "/tmp/valto-labels-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    QString file(const char* name) const { return QString::fromStdString((path / name).string()); }
};

// Reads the whole file in binary mode, so CR and LF bytes are compared exactly as written.
std::string readFile(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// The first seven characters of the first line are dropped, whatever they are, and the rest is
// trimmed. For example, "[PORTA]   \\servidor\zebra  " gives "\\servidor\zebra". A leading UTF-8
// byte-order mark is removed before the seven characters are counted. An empty file, or a header
// alone, gives an empty port.
TEST(PortFile, FirstLineWithoutItsFirstSevenCharactersTrimmed) {
    const struct {
        std::string text;
        std::string port;
    } rows[] = {
        {"[PORTA] LPT1", "LPT1"},
        {"[PORTA]LPT1", "LPT1"},
        {"[PORTA] COM2\r\n[PORTA] LPT1\r\n", "COM2"},
        {"[PORTA] COM2\nmais uma linha", "COM2"},
        {"[PORTA]   \\\\servidor\\zebra  ", "\\\\servidor\\zebra"},
        {"\xEF\xBB\xBF[PORTA] PRN", "PRN"},
        {"[PORTA]", ""},
        {"", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(parsePortFileText(r.text), r.port) << r.text;
    // The written form puts one space after the header and no line end.
    EXPECT_EQ(portFileText("LPT1"), "[PORTA] LPT1");
}

TEST(PortFile, WriteReplacesTheFileAndReadGivesThePortBack) {
    TempFolder dir;
    const std::string file = dir.file("PORT.INI").toStdString();
    // A missing file is reported as no port at all, not as an empty port.
    EXPECT_EQ(readPortFile(file), std::nullopt);
    std::ofstream(file) << "[PORTA] COM1\r\nlinha antiga\r\n";
    // Writing replaces the whole file, so the old CRLF and the second line are gone.
    writePortFile(file, "tcp://127.0.0.1:9100");
    EXPECT_EQ(readFile(dir.file("PORT.INI")), "[PORTA] tcp://127.0.0.1:9100");
    EXPECT_EQ(readPortFile(file), "tcp://127.0.0.1:9100");
    // A folder that does not exist makes the write throw instead of failing silently.
    EXPECT_THROW(writePortFile((dir.path / "sem" / "PORT.INI").string(), "LPT1"), std::runtime_error);
}

// The current port matches a list entry regardless of case. Closing without OK changes neither
// string, even after the selection was changed. Both a zero and a null value open the dialog with
// the single port list.
TEST(TF_Impressora, OkTakesTheChosenPortAndAnyOtherCloseKeepsIt) {
    Recording rec;
    std::string porta = "lpt1", couro = "COM1";
    rec.service.dialogHandler = [](QDialog& d) {
        auto& dlg = dynamic_cast<TF_Impressora&>(d);
        EXPECT_EQ(dlg.objectName(), "TF_Impressora");
        EXPECT_EQ(dlg.windowTitle(), "Configurações de Impressão");
        EXPECT_EQ(dlg.cbPortaImpressao->currentText(), "LPT1");  // the current port, case ignored
        // A network printer's address is typed; the machine's print queues follow the devices.
        EXPECT_TRUE(dlg.cbPortaImpressao->isEditable());
        QStringList items;
        for (int i = 0; i < dlg.cbPortaImpressao->count(); ++i) items << dlg.cbPortaImpressao->itemText(i);
        // The list starts with the eight fixed names in this order, and anything after them comes
        // from the machine's print queues.
        EXPECT_EQ(items.mid(0, 8), QStringList({"PRN", "TSPRN", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3"}));
        // The dialog for a zero value has no hide-label combo at all.
        EXPECT_EQ(dlg.findChild<QComboBox*>("cbPortaImpressaoEtqCouro"), nullptr);
        dlg.cbPortaImpressao->setCurrentText("COM2");
        return QDialog::Rejected;  // closed without OK
    };
    EXPECT_FALSE(ConfigurarImpressora(nullptr, db::Value::int16(0), porta, couro));
    EXPECT_EQ(porta, "lpt1");
    EXPECT_EQ(couro, "COM1");

    rec.service.dialogHandler = [](QDialog& d) {
        auto& dlg = dynamic_cast<TF_Impressora&>(d);
        dlg.cbPortaImpressao->setCurrentText("COM2");
        dlg.btnOk->click();
        return dlg.result();
    };
    // Only OK copies the chosen port back. couro is left alone because this dialog has no second
    // list.
    EXPECT_TRUE(ConfigurarImpressora(nullptr, db::Value::null(), porta, couro));  // null: one list only
    EXPECT_EQ(porta, "COM2");
    EXPECT_EQ(couro, "COM1");
    // dialogsShown records each dialog's objectName, once per call.
    EXPECT_EQ(rec.service.dialogsShown, std::vector<QString>({"TF_Impressora", "TF_Impressora"}));
}

// A non-zero value, whether real or int32, opens the dialog with a second list for the hide-label
// port.
TEST(TF_ImpressoraCouro, BothPortsAndAPortOutsideTheListShownWithoutSelection) {
    Recording rec;
    std::string porta = "TSPRN", couro = "tcp://10.0.0.9:9100";
    rec.service.dialogHandler = [](QDialog& d) {
        auto& dlg = dynamic_cast<TF_ImpressoraCouro&>(d);
        EXPECT_EQ(dlg.objectName(), "TF_ImpressoraCouro");
        EXPECT_EQ(dlg.cbPortaImpressao->currentText(), "TSPRN");
        // A saved port that is not in the list shows as no selection (index -1) instead of being
        // added.
        EXPECT_EQ(dlg.cbPortaImpressaoEtqCouro->currentIndex(), -1);
        dlg.cbPortaImpressao->setCurrentText("LPT2");
        dlg.btnOk->click();
        return dlg.result();
    };
    EXPECT_TRUE(ConfigurarImpressora(nullptr, db::Value::real(1), porta, couro));
    EXPECT_EQ(porta, "LPT2");
    // Confirmed without choosing a hide-label port: the port stays as it was.
    EXPECT_EQ(couro, "tcp://10.0.0.9:9100");

    rec.service.dialogHandler = [](QDialog& d) {
        auto& dlg = dynamic_cast<TF_ImpressoraCouro&>(d);
        dlg.cbPortaImpressaoEtqCouro->setCurrentText("COM3");
        dlg.btnOk->click();
        return dlg.result();
    };
    // Once a port is chosen in the second list, OK copies it into couro.
    EXPECT_TRUE(ConfigurarImpressora(nullptr, db::Value::int32(1), porta, couro));
    EXPECT_EQ(porta, "LPT2");
    EXPECT_EQ(couro, "COM3");

    // A network printer typed, and the port outside the list shown as it is.
    rec.service.dialogHandler = [](QDialog& d) {
        auto& dlg = dynamic_cast<TF_ImpressoraCouro&>(d);
        EXPECT_EQ(dlg.cbPortaImpressaoEtqCouro->currentText(), "COM3");
        // Typed text is trimmed on OK, so the blanks around the address are dropped from porta.
        dlg.cbPortaImpressao->setEditText("  tcp://10.0.0.7:9100 ");
        dlg.btnOk->click();
        return dlg.result();
    };
    EXPECT_TRUE(ConfigurarImpressora(nullptr, db::Value::int32(1), porta, couro));
    EXPECT_EQ(porta, "tcp://10.0.0.7:9100");
    rec.service.dialogHandler = [](QDialog& d) {
        auto& dlg = dynamic_cast<TF_ImpressoraCouro&>(d);
        // When the dialog opens again, the typed address is not a list entry, so the index is -1
        // but the text still shows it.
        EXPECT_EQ(dlg.cbPortaImpressao->currentIndex(), -1);
        EXPECT_EQ(dlg.cbPortaImpressao->currentText(), "tcp://10.0.0.7:9100");
        return QDialog::Rejected;
    };
    EXPECT_FALSE(ConfigurarImpressora(nullptr, db::Value::int32(1), porta, couro));
}

// Showing clears a result left over from before and puts the keyboard focus on the first port
// list.
TEST(TF_Impressora, ShowingPutsTheFocusOnThePortList) {
    TF_ImpressoraCouro dlg;
    dlg.setResult(QDialog::Accepted);
    dlg.show();
    dlg.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(dlg.focusWidget(), dlg.cbPortaImpressao);
}

TEST(TF_PortaImpressao7, ShowsTheFilePortAndWritesTheChosenOne) {
    Recording rec;
    TempFolder dir;
    const QString file = dir.file("PORT.INI");
    // The file is written with no space after the header and with CRLF. It is read back later to
    // prove that a refused OK leaves it byte for byte unchanged.
    std::ofstream(file.toStdString()) << "[PORTA]LPT2\r\n";

    TF_PortaImpressao7 dlg(nullptr, file);
    EXPECT_EQ(dlg.windowTitle(), "Porta Impressão");
    EXPECT_TRUE(dlg.ComboBox1->isEditable());
    // The file is read in FormShow, not in the constructor, so the combo stays empty until the
    // form is shown.
    dlg.FormShow();
    EXPECT_EQ(dlg.ComboBox1->currentText(), "LPT2");

    // No port: refused, the dialog stays, the file is as it was.
    dlg.ComboBox1->setEditText("  ");
    dlg.B_OK->click();
    ASSERT_EQ(rec.service.shown.size(), 1u);
    EXPECT_EQ(rec.service.shown[0].type, ui::MsgType::Error);
    EXPECT_EQ(rec.service.shown[0].text, "A porta de impressão não foi selecionada!");
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(readFile(file), "[PORTA]LPT2\r\n");

    dlg.ComboBox1->setEditText("tcp://127.0.0.1:9100");
    dlg.B_OK->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // An accepted port is written in the standard form, with the space and no line end, replacing
    // the CRLF file.
    EXPECT_EQ(readFile(file), "[PORTA] tcp://127.0.0.1:9100");
}

TEST(TF_PortaImpressao7, UnwritableFileIsShownAndTheDialogStaysOpen) {
    Recording rec;
    TempFolder dir;
    // The folder does not exist, so FormShow finds no file and the write on OK must fail.
    const QString file = dir.file("nao-existe/PORT.INI");
    TF_PortaImpressao7 dlg(nullptr, file);
    dlg.FormShow();  // no file: nothing to show
    EXPECT_EQ(dlg.ComboBox1->currentText(), "");
    dlg.ComboBox1->setEditText("COM1");
    dlg.B_OK->click();
    ASSERT_EQ(rec.service.shown.size(), 1u);
    EXPECT_EQ(rec.service.shown[0].type, ui::MsgType::Error);
    // The error message names the file it could not write.
    EXPECT_TRUE(rec.service.shown[0].text.contains("nao-existe/PORT.INI")) << rec.service.shown[0].text.toStdString();
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    // "&Sair" closes without writing.
    dlg.B_Sair->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // Sair only rejects, so no file is created on the way out.
    EXPECT_FALSE(QFile::exists(file));
}
