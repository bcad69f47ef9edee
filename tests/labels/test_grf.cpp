// The GRF upload on a real plant: the package dialog, the file dialog, the port file, the
// audit rows, and printers that fail.
#include <gtest/gtest.h>

#include <QAction>
#include <QByteArray>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtGlobal>
#include <fstream>

#include "db/query.h"
#include "labels_ui/grf_dialogs.h"
#include "labels/port_file.h"
#include "plant_fixture.h"
#include "tcp_listener.h"
#include "ui/dialog_service.h"

using namespace labels;

namespace {

const std::string kLogo = "~DGR:LOGO.GRF,00080,010,\nFFFF0000AÇÃO\n";  // sent byte for byte
const std::string kSif(24 * 1024 * 1024, 'F');                       // too big for a dropped job
const std::string kSelo = "~DGR:SELO.GRF,00004,001,FF00FF00";

class Grf : public ::testing::Test {
protected:
    void SetUp() override {
        // The station name is read from ClientName, so the audit rows in the upload test must show
        // ESTACAO7 as ESTACAO_TRABALHO.
        qputenv("ClientName", QByteArray("ESTACAO7"));
        // Every message box and modal dialog from here on goes to rec instead of the screen, so
        // the tests can answer dialogs and read the messages in order; TearDown removes it again
        // because rec dies with the fixture.
        ui::setDialogs(&rec);
        plant = std::make_unique<testsupport::Plant>();
        // Package 3 never gets a file, so the tests can tick a package that is listed but has
        // nothing to send.
        plant->exec("INSERT INTO VALTO_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (1, 'Logotipos')");
        plant->exec("INSERT INTO VALTO_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (2, 'Selos')");
        plant->exec("INSERT INTO VALTO_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (3, 'Sem arquivos')");
        // Package 1 holds LOGO.GRF and the 24 MiB SIF.GRF, and package 2 holds only SELO.GRF; the
        // file dialog lists them in the order 11, 12, 21.
        arquivo(11, 1, "LOGO.GRF", kLogo);
        arquivo(12, 1, "SIF.GRF", kSif);
        arquivo(21, 2, "SELO.GRF", kSelo);
        plant->exec("INSERT INTO VALTO_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, NOVO_LAYOUT, ATIVO) "
                    "VALUES (10, 'Identificação', 1, 1)");
        plant->exec("INSERT INTO VALTO_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, NOVO_LAYOUT, ATIVO) "
                    "VALUES (20, 'Couro', 1, 1)");
        // Only layout 10 is linked to a package (package 1), so opening the dialog for layout 10
        // ticks row 0, and layout 20 starts with nothing ticked.
        plant->exec("INSERT INTO VALTO_VEN.LAYOUT_EXP_GRF (ID_LAYOUT_EXP, ID_PACOTE_GRF) VALUES (10, 1)");
        // Only the path is set here and no file is written, so each test begins without a port
        // file and must call writePortFile itself when it needs one.
        portFile = QString::fromStdString(dir.file("PORT.INI"));
    }
    void TearDown() override {
        ui::setDialogs(nullptr);
        qunsetenv("ClientName");
    }

    // The live connection of the plant, shared by the seeding helpers, the code under test and the
    // checks on the audit table.
    db::Connection& c() { return plant->connection(); }

    // Inserts one file row into a package. The numbers are bound as doubles, and the content is
    // bound as text so the upload has to send it back byte for byte.
    void arquivo(int id, int pacote, const std::string& nome, const std::string& conteudo) {
        db::Query q(c(), "INSERT INTO VALTO_PCP.ARQUIVOS_GRF (ID_ARQUIVOS_GRF, ID_PACOTE_GRF, NOME_ARQUIVO, ARQUIVO) "
                         "VALUES (:ID, :PACOTE, :NOME, :ARQUIVO)");
        q.bindDouble("ID", id).bindDouble("PACOTE", pacote).bindText("NOME", nome).bindText("ARQUIVO", conteudo);
        q.exec();
    }

    // Returns the first column of the first row as an int, so sql must be a single-value query
    // such as COUNT(*).
    int count(const std::string& sql) {
        db::Query q(c(), sql);
        q.open();
        return static_cast<int>(q.field(0).toInt64());
    }

    // Runs the upload from the control point's button; `package` drives the package dialog,
    // `files` the file dialog each time it is shown.
    void carregar(const db::Value& layout, std::function<int(TF_ImpressaoGRF7&)> package,
                  std::function<int(TF_ImpressaoGRF7_Enviar&)> files = {}) {
        // The handler captures package and files by reference, so it is valid only while
        // CarregarGRF runs. It picks the callback by the dialog's dynamic type. A file dialog with
        // no files callback is rejected, and any other dialog fails the test, so an unexpected
        // window cannot pass unnoticed.
        rec.dialogHandler = [&](QDialog& d) {
            if (auto* p = dynamic_cast<TF_ImpressaoGRF7*>(&d)) return package(*p);
            if (auto* f = dynamic_cast<TF_ImpressaoGRF7_Enviar*>(&d)) return files ? files(*f) : int(QDialog::Rejected);
            ADD_FAILURE() << "unexpected dialog " << d.objectName().toStdString();
            return int(QDialog::Rejected);
        };
        // A null parent plus the recording service lets the whole flow run headless. The port file
        // path is passed in, so the real station file is never touched.
        CarregarGRF(nullptr, c(), layout, portFile);
    }

    // The texts of all recorded messages, in the order they were shown, so a test can compare the
    // whole sequence at once.
    std::vector<QString> texts() const {
        std::vector<QString> out;
        for (const auto& s : rec.shown) out.push_back(s.text);
        return out;
    }

    // One entry per non-empty line of the send log. The second send in the three-file test yields
    // exactly one line, so the log is cleared at the start of each send.
    static std::vector<std::string> logLines(TF_ImpressaoGRF7_Enviar& f) {
        std::vector<std::string> out;
        for (const QString& l : f.Memo1->toPlainText().split('\n', Qt::SkipEmptyParts)) out.push_back(l.toStdString());
        return out;
    }

    ui::RecordingDialogService rec;
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::Plant> plant;
    QString portFile;
};

}  // namespace

// Layout 10 links only package 1, so only row 0 starts ticked. Invert, select all and clear all
// then act on all three rows, including the package that has no files.
TEST_F(Grf, PackageDialogTicksTheServedLayoutsPackagesAndTheSelectionButtonsWork) {
    carregar(db::Value::real(10), [&](TF_ImpressaoGRF7& p) {
        EXPECT_EQ(p.windowTitle(), "Impressão Etiquetas GRF");
        EXPECT_EQ(p.pacoteCount(), 3);
        EXPECT_TRUE(p.pacoteSelecionado(0));
        EXPECT_FALSE(p.pacoteSelecionado(1));
        EXPECT_FALSE(p.pacoteSelecionado(2));
        // Column 2 of the package grid holds the description. Row 1 is package 2, so rows follow
        // the package identifiers.
        EXPECT_EQ(p.grdGRF->item(1, 2)->text(), "Selos");
        EXPECT_EQ(p.grdLayout->rowCount(), 1);
        EXPECT_EQ(p.grdLayout->item(0, 0)->text(), "10");
        EXPECT_EQ(p.grdLayout->item(0, 1)->text(), "Identificação");
        EXPECT_TRUE(p.btnConfirmar->isEnabled());
        EXPECT_EQ(p.PageControl->tabText(p.PageControl->currentIndex()), "Pacotes");
        // Tool bar: "&Arquivos", "&Porta", "&Sair" from left to right; Esc is the pop-up "&Sair".
        EXPECT_LT(p.btnConfirmar->x(), p.btnPorta->x());
        EXPECT_LT(p.btnPorta->x(), p.B_Sair->x());
        EXPECT_EQ(p.Sair1->shortcut(), QKeySequence(Qt::Key_Escape));

        p.b_InverterSelecao->click();
        EXPECT_FALSE(p.pacoteSelecionado(0));
        EXPECT_TRUE(p.pacoteSelecionado(1));
        EXPECT_TRUE(p.pacoteSelecionado(2));
        p.b_SelecionarTodos->click();
        for (int r = 0; r < 3; ++r) EXPECT_TRUE(p.pacoteSelecionado(r));
        p.b_DesmarcarTodos->click();
        for (int r = 0; r < 3; ++r) EXPECT_FALSE(p.pacoteSelecionado(r));

        // While the package dialog is open there is one CLAUSULA_IN row with key 99. It is gone
        // once CarregarGRF returns, which shows that leaving through Sair removes it.
        EXPECT_EQ(count("SELECT COUNT(*) FROM VALTO.CLAUSULA_IN WHERE CHAVE = 99"), 1);
        p.B_Sair->click();
        return p.result();
    });
    EXPECT_EQ(count("SELECT COUNT(*) FROM VALTO.CLAUSULA_IN WHERE CHAVE = 99"), 0);
    // Closing through Sair shows no message at all.
    EXPECT_TRUE(rec.shown.empty());
}

// The checks come in a fixed order: the port file is checked before the ticks, and a ticked
// package with no files is refused the same way as no tick at all.
TEST_F(Grf, ArquivosRefusesWithoutPortFileAndWithoutFilesInTheChosenPackages) {
    carregar(db::Value::real(20), [&](TF_ImpressaoGRF7& p) {  // a layout without packages
        for (int r = 0; r < p.pacoteCount(); ++r) EXPECT_FALSE(p.pacoteSelecionado(r));
        p.btnConfirmar->click();  // no port file yet
        writePortFile(portFile.toStdString(), "LPT1");
        p.btnConfirmar->click();  // nothing ticked
        p.setPacoteSelecionado(2, true);
        p.btnConfirmar->click();  // a package without files
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(texts(), std::vector<QString>({"A porta de impressão não foi selecionada!",
                                             "É Necessário selecionar ao menos um pacote com arquivo!",
                                             "É Necessário selecionar ao menos um pacote com arquivo!"}));
    // The missing port is reported as an error, while a missing selection is only a warning.
    EXPECT_EQ(rec.shown[0].type, ui::MsgType::Error);
    EXPECT_EQ(rec.shown[1].type, ui::MsgType::Warning);
    // dialogsShown counts only the package dialog, so none of the three refusals opened the file
    // dialog.
    EXPECT_EQ(rec.dialogsShown.size(), 1u);  // the file dialog never opened
}

// Ticking package 2 as well gives three files. The failed SIF.GRF stays ticked, so the second
// click sends it alone. The printer therefore receives LOGO, SELO, SIF in that order, and the
// audit rows follow that order.
TEST_F(Grf, OneFailingFileOutOfThreeThenASecondSendOfTheFailedOne) {
    // The printer drops the second job; the big SIF.GRF is the one that goes then.
    labelstest::TcpListener printer(labelstest::TcpListener::Mode::Receive, 1);
    // A url from printer.url() is a network port, so each file becomes one connection and one job
    // the listener can inspect.
    writePortFile(portFile.toStdString(), printer.url());
    int shownFiles = 0;
    carregar(
        db::Value::real(10),
        [&](TF_ImpressaoGRF7& p) {
            p.setPacoteSelecionado(1, true);
            p.btnConfirmar->click();
            return int(QDialog::Rejected);
        },
        [&](TF_ImpressaoGRF7_Enviar& f) {
            ++shownFiles;
            EXPECT_EQ(f.windowTitle(), "Selecionar Arquivos");
            EXPECT_EQ(f.sPorta(), printer.url());
            const auto& a = f.arquivos();
            EXPECT_EQ(a.size(), 3u);
            // Column 3 of the file grid holds the package description, column 4 the status and
            // column 0 the tick box. Row 2 is SELO.GRF from package 2.
            EXPECT_EQ(f.grdGRFItem->item(2, 3)->text(), "Selos");
            // Every listed file starts ticked.
            for (const auto& x : a) EXPECT_EQ(x.selecionado, 1);

            f.btnConfirmar->click();
            // Depending on when the drop reaches the station, the job fails opening or sending.
            const auto lines = logLines(f);
            EXPECT_EQ(lines.size(), 3u);
            // If the line count is wrong, the test stops here so that lines[1] and lines[2] are
            // never read out of range.
            if (lines.size() != 3u) return int(QDialog::Rejected);
            EXPECT_EQ(lines[0], "SUCESSO: Arquivo LOGO.GRF OK!");
            EXPECT_TRUE(lines[1] == "FALHA: Problemas ao enviar dados para a impressora !. Arquivo SIF.GRF" ||
                        lines[1] == "FALHA: Acesso Negado. Arquivo SIF.GRF")
                << lines[1];
            EXPECT_EQ(lines[2], "SUCESSO: Arquivo SELO.GRF OK!");
            EXPECT_EQ(a[0].status, "Enviado com sucesso!");
            EXPECT_EQ(a[1].status, "Falhou");
            EXPECT_EQ(a[2].status, "Enviado com sucesso!");
            // After a send, a file that went out is unticked and a failed one stays ticked. The
            // next click on Arquivos resends only what failed.
            EXPECT_EQ(a[0].selecionado, 0);
            EXPECT_EQ(a[1].selecionado, 1);
            EXPECT_EQ(a[2].selecionado, 0);
            EXPECT_EQ(f.grdGRFItem->item(1, 4)->text(), "Falhou");
            EXPECT_EQ(f.grdGRFItem->item(0, 0)->checkState(), Qt::Unchecked);
            // A failure makes the final message a warning, and it is the last thing shown after
            // the per-file log lines.
            EXPECT_EQ(rec.shown.back().text, "Procedimento de Envio concluído com falhas, verifique e tente novamente!");
            EXPECT_EQ(rec.shown.back().type, ui::MsgType::Warning);

            f.btnConfirmar->click();  // only the failed one goes again
            EXPECT_EQ(logLines(f), std::vector<std::string>({"SUCESSO: Arquivo SIF.GRF OK!"}));
            EXPECT_EQ(a[1].status, "Enviado com sucesso!");
            EXPECT_EQ(rec.shown.back().text, "Procedimento de Envio concluído!");
            EXPECT_EQ(rec.shown.back().type, ui::MsgType::Information);

            // Once every file has been sent, nothing is left ticked, and the click is refused with
            // a message instead of sending an empty batch.
            f.btnConfirmar->click();  // nothing ticked any more
            EXPECT_EQ(rec.shown.back().text, "É Necessário selecionar ao menos um arquivo!");
            return int(QDialog::Rejected);
        });
    // All three sends ran inside the one file dialog, which was shown once.
    EXPECT_EQ(shownFiles, 1);

    const auto jobs = printer.waitJobs(3, 20000);
    ASSERT_EQ(jobs.size(), 3u);
    // GRF content is sent without the CRLF that label text gets, and the non-ASCII bytes are not
    // converted.
    EXPECT_EQ(jobs[0], kLogo);  // unchanged, no line end
    EXPECT_EQ(jobs[1], kSelo);
    // EXPECT_TRUE rather than EXPECT_EQ keeps a mismatch from printing two 24 MiB strings in the
    // failure output.
    EXPECT_TRUE(jobs[2] == kSif);

    // One audit row per file sent, with who, where and to which port.
    db::Query audit(c(), "SELECT ID_ARQUIVOS_GRF, DESCRICAO_PACOTE, NOME_ARQUIVO, DATA_IMPRESSAO, USUARIO_IMPRESSAO,\n"
                         "       ESTACAO_TRABALHO, PORTA_IMPRESSAO, USER U\n"
                         "  FROM VALTO_PCP.ARQUIVOS_GRF_IMPRESSAO ORDER BY ID_ARQUIVOS_GRF_IMPRESSAO");
    // Only sends that succeeded write a row. The first, failed SIF.GRF attempt has none, so there
    // are exactly three rows, in sending order.
    audit.open();
    std::vector<std::string> files;
    for (; !audit.eof(); audit.next()) {
        files.push_back(audit.field("NOME_ARQUIVO").toText());
        EXPECT_FALSE(audit.field("DATA_IMPRESSAO").isEmpty());
        // USER U is the database session user, so the row must record whoever is logged on to the
        // connection.
        EXPECT_EQ(audit.field("USUARIO_IMPRESSAO").toText(), audit.field("U").toText());
        EXPECT_EQ(audit.field("ESTACAO_TRABALHO").toText(), "ESTACAO7");
        EXPECT_EQ(audit.field("PORTA_IMPRESSAO").toText(), printer.url());
    }
    EXPECT_EQ(files, std::vector<std::string>({"LOGO.GRF", "SELO.GRF", "SIF.GRF"}));
}

TEST_F(Grf, PortThatCannotBeOpenedFailsEveryFileWithoutAuditRows) {
    // The port path sits under a folder that does not exist, so opening it fails for every file
    // before any byte goes out.
    writePortFile(portFile.toStdString(), dir.file("sem/pasta/zebra"));
    carregar(
        db::Value::real(10),
        [&](TF_ImpressaoGRF7& p) {
            p.b_SelecionarTodos->click();
            p.btnConfirmar->click();
            return int(QDialog::Rejected);
        },
        [&](TF_ImpressaoGRF7_Enviar& f) {
            f.btnConfirmar->click();
            EXPECT_EQ(logLines(f), std::vector<std::string>({"FALHA: Acesso Negado. Arquivo LOGO.GRF",
                                                             "FALHA: Acesso Negado. Arquivo SIF.GRF",
                                                             "FALHA: Acesso Negado. Arquivo SELO.GRF"}));
            // Every failed file keeps its tick, ready for another try after the port is fixed.
            for (const auto& a : f.arquivos()) {
                EXPECT_EQ(a.status, "Falhou");
                EXPECT_EQ(a.selecionado, 1);
            }
            return int(QDialog::Rejected);
        });
    EXPECT_EQ(rec.shown.back().text, "Procedimento de Envio concluído com falhas, verifique e tente novamente!");
    // Files that never went out leave no audit row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VALTO_PCP.ARQUIVOS_GRF_IMPRESSAO"), 0);
}

TEST_F(Grf, GenericPortIsRefusedForEveryFile) {
    // GENERIC is refused as a port. Each file shows its own error message, and its log line reads
    // "Operation aborted" instead of an open or send failure.
    writePortFile(portFile.toStdString(), "GENERIC");
    carregar(
        db::Value::real(10),
        [&](TF_ImpressaoGRF7& p) {
            // Nothing is clicked in the list, so only package 1, linked to layout 10, is sent:
            // LOGO.GRF and SIF.GRF.
            p.btnConfirmar->click();  // package 1 is ticked: two files
            return int(QDialog::Rejected);
        },
        [&](TF_ImpressaoGRF7_Enviar& f) {
            f.btnConfirmar->click();
            EXPECT_EQ(logLines(f), std::vector<std::string>({"FALHA: Operation aborted. Arquivo LOGO.GRF",
                                                             "FALHA: Operation aborted. Arquivo SIF.GRF"}));
            return int(QDialog::Rejected);
        });
    // There are two "Porta inválida!" errors, one per file, before the final warning, so the
    // refusal is checked file by file and not once for the whole batch.
    EXPECT_EQ(texts(), std::vector<QString>({"Porta inválida! (GENERIC)", "Porta inválida! (GENERIC)",
                                             "Procedimento de Envio concluído com falhas, verifique e tente novamente!"}));
    EXPECT_EQ(rec.shown[0].type, ui::MsgType::Error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VALTO_PCP.ARQUIVOS_GRF_IMPRESSAO"), 0);
}

TEST_F(Grf, AuditFailureAfterTheFileWentOutIsLoggedTwiceAndCounts) {
    // An audit row already holds the identifier the sequence gives next.
    plant->exec("INSERT INTO VALTO_PCP.ARQUIVOS_GRF_IMPRESSAO (ID_ARQUIVOS_GRF_IMPRESSAO) VALUES (1)");
    const std::string port = dir.file("zebra.prn");
    writePortFile(portFile.toStdString(), port);
    carregar(
        db::Value::real(20),
        [&](TF_ImpressaoGRF7& p) {
            // Layout 20 starts with nothing ticked, so ticking row 1 (package 2) sends SELO.GRF
            // alone.
            p.setPacoteSelecionado(1, true);  // SELO.GRF only
            p.btnConfirmar->click();
            return int(QDialog::Rejected);
        },
        [&](TF_ImpressaoGRF7_Enviar& f) {
            f.btnConfirmar->click();
            const auto lines = logLines(f);
            // A failed audit adds a second log line for the same file after its SUCESSO line. Only
            // its prefix and file name are checked, because the database error text sits in
            // between.
            EXPECT_EQ(lines.size(), 2u);
            if (lines.size() != 2u) return int(QDialog::Rejected);
            EXPECT_EQ(lines[0], "SUCESSO: Arquivo SELO.GRF OK!");
            EXPECT_EQ(lines[1].rfind("FALHA: ", 0), 0u) << lines[1];
            EXPECT_TRUE(lines[1].ends_with(". Arquivo SELO.GRF")) << lines[1];
            // The status reports the failure, but the file is unticked because it already went
            // out, so a resend would not print it twice.
            EXPECT_EQ(f.arquivos()[0].status, "Falhou");
            EXPECT_EQ(f.arquivos()[0].selecionado, 0);
            return int(QDialog::Rejected);
        });
    EXPECT_EQ(rec.shown.back().text, "Procedimento de Envio concluído com falhas, verifique e tente novamente!");
    std::ifstream in(port, std::ios::binary);
    // The port file holds exactly kSelo, with no line end, which proves the bytes went out before
    // the audit failed.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kSelo);
}

// The button stays available even for a layout with no packages or a null layout. It is hidden
// only when the package query fails, here because the connection is closed.
TEST_F(Grf, ButtonAvailableWhileTheLayoutsPackagesCanBeRead) {
    EXPECT_TRUE(GrfDisponivel(c(), db::Value::real(10)));
    EXPECT_TRUE(GrfDisponivel(c(), db::Value::real(20)));  // no packages: still shown
    EXPECT_TRUE(GrfDisponivel(c(), db::Value::null()));
    c().close();
    EXPECT_FALSE(GrfDisponivel(c(), db::Value::real(10)));
}

TEST_F(Grf, WithoutPackagesArquivosIsDisabled) {
    // File rows and layout links are deleted before the packages they name.
    plant->exec("DELETE VALTO_PCP.ARQUIVOS_GRF");
    plant->exec("DELETE VALTO_VEN.LAYOUT_EXP_GRF");
    plant->exec("DELETE VALTO_PCP.PACOTE_GRF");
    // With no package rows, Arquivos is disabled but Porta stays enabled, so the port can still be
    // set.
    carregar(db::Value::real(10), [&](TF_ImpressaoGRF7& p) {
        EXPECT_EQ(p.pacoteCount(), 0);
        EXPECT_FALSE(p.btnConfirmar->isEnabled());
        EXPECT_TRUE(p.btnPorta->isEnabled());
        return int(QDialog::Rejected);
    });
}
