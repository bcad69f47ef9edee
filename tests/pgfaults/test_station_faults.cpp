// The control point form (real widgets, offscreen) of one station process on a plant server
// that goes away: stopped and started again between two confirmations, a confirmation whose
// commit answer is lost, one whose outcome cannot be found out. Each test has a private
// server of its own and a demo plant on it; the station's answer wait and commit check are
// set short so every wait here is a few seconds.
#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "confirmation_support.h"
#include "controlpoint_ui/form.h"
#include "controlpoint_ui/lot_search_dialog.h"
#include "db/query.h"
#include "fault_server.h"
#include "pg_server.h"
#include "pgdriver/pg_plant.h"
#include "plant_fixture.h"
#include "session/global_library.h"
#include "session/routines.h"
#include "ui/dialog_service.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using Clock = std::chrono::steady_clock;
using controlpoint::TF_PontoControleRastreabilidade1;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

class StationFaults : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ClientName", "TESTSTATION", 1);
        server = std::make_unique<testsupport::PgServer>(testsupport::PgServer::start(getpid()), true);
        plant::PlantOptions options;
        options.demo = true;
        options.station = "TESTSTATION";
        options.user = "VALTO_ESTACAO";
        options.password = "Senha-estacao-1";
        options.rolePassword = "Papel-estacao-1";
        creds = pgdriver::createServerPlant(server->url("planta"), options);
        admin("UPDATE valto_pec.parametros SET utiliza_seq_escala_abate = 0");
        admin("UPDATE valto_pcp.parametro_balanca SET terminal_sem_porta_serial = 1");
        admin("DELETE FROM valto_mat.integracao_api WHERE nome = 'ECOTRACE'");

        library = std::make_unique<session::TGlobal_Library>();
        library->connect(creds.connectionText());
        db::Connection& c = library->DBXConnection();
        c.close();
        c.params().answerWait = std::chrono::milliseconds(1500);
        c.params().commitCheck = std::chrono::seconds(2);
        c.open();

        ui::setDialogs(&dialogs);
        form = std::make_unique<TF_PontoControleRastreabilidade1>(nullptr, &c);
        form->show();
        QApplication::processEvents();
        form->Parametros.portaImpressora = dir.file("etiqueta.prn");
        form->Parametros.portaImpressoraCouro = dir.file("couro.prn");
        dialogs.dialogHandler = [](QDialog& d) {
            auto* dlg = qobject_cast<controlpoint::TF_PontoControlePesquisaLote*>(&d);
            if (!dlg) return int(QDialog::Accepted);
            db::Query& q = dlg->Q_PesquisaLote();
            q.first();
            for (int row = 0; !q.eof(); q.next(), ++row)
                if (q.field("ID_LOTE_ABATE").toDouble() == 1001) {
                    dlg->grdLotes->selectRow(row);
                    dlg->btnOk->click();
                    return dlg->result();
                }
            return int(QDialog::Rejected);
        };
        key(Qt::Key_F3);
        dialogs.dialogHandler = nullptr;
        ASSERT_EQ(form->RegistroAbate.idLoteAbate.toDouble(), 1001);
        dialogs.dialogsShown.clear();
    }

    void TearDown() override {
        form.reset();
        library.reset();
        ui::setDialogs(nullptr);
        unsetenv("ClientName");
    }

    void key(int k) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, static_cast<Qt::Key>(k));
        QApplication::processEvents();
    }

    // Runs `sql` on the plant's database as the server's superuser; the first value of the first row.
    std::string admin(const std::string& sql) { return server->value("planta", sql); }
    void pgctl(const std::string& args) { pgfaults::pgctl(*server, args); }
    void commitsWaitForAStandby(bool on) { pgfaults::commitsWaitForAStandby(*server, "planta", on); }

    // Calls `then` with the backend's pid once a commit waits for the standby (at most 10 s).
    std::thread onceACommitWaits(std::function<void(int)> then) {
        return std::thread([this, then] {
            for (int i = 0; i < 400; ++i) {
                const std::string pid = admin("SELECT pid FROM pg_stat_activity WHERE wait_event = 'SyncRep' LIMIT 1");
                if (!pid.empty()) return then(std::atoi(pid.c_str()));
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        });
    }
    // Once a commit waits, the standby is no longer required a while after the station gave
    // its answer up: the commit, and the new session's set-up, go through.
    std::thread releaseAfterTheStationGivesUp(std::atomic<int>& waited) {
        return onceACommitWaits([this, &waited](int pid) {
            waited = pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            admin("ALTER SYSTEM RESET synchronous_standby_names");
            admin("SELECT pg_reload_conf()");
        });
    }

    int records() { return std::atoi(admin("SELECT count(*) FROM valto_pec.registro_abate").c_str()); }

    // An animal without ear tag of lot 1001, accepted on the form: nothing but the lot's count
    // refuses it a second time.
    void semBrinco() {
        confirmtest::AnimalLido a;
        a.brinco = "SB";
        confirmtest::aceitaLeitura(*form, a);
        QApplication::processEvents();
    }

    QString mensagem() const { return form->lblMensagem->text(); }
    std::string tecnica() const { return form->lblMensagemTecnica->text().toStdString(); }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::PgServer> server;
    plant::PlantCredentials creds;
    std::unique_ptr<session::TGlobal_Library> library;
    ui::RecordingDialogService dialogs;
    std::unique_ptr<TF_PontoControleRastreabilidade1> form;
};

}  // namespace

// The server stopped and started again between two confirmations: while it is away every key
// shows the one line (no box), the lot and the animal stay on the screen, and the first
// confirmation after it is back stores on a new session.
TEST_F(StationFaults, ServerAwayBetweenTwoConfirmations) {
    semBrinco();
    key(Qt::Key_F12);
    ASSERT_EQ(mensagem(), "CONFIRMADO!") << tecnica();
    ASSERT_EQ(records(), 1);

    semBrinco();
    const QString brinco = form->edtBrinco->text();
    // The genders of the animal's age class, read from the session's scratch list.
    form->CarregaGeneros();
    const int generos = form->DBLkGenero->count();
    ASSERT_GT(generos, 0);
    pgctl("stop -m fast");
    for (int k : {Qt::Key_F12, Qt::Key_F12, Qt::Key_F12}) {
        key(k);
        EXPECT_EQ(mensagem(), QString::fromUtf8(session::kSemConexaoPlanta)) << tecnica();
    }
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text.toStdString();
    EXPECT_TRUE(dialogs.dialogsShown.empty());
    EXPECT_EQ(form->RegistroAbate.idLoteAbate.toDouble(), 1001);
    EXPECT_EQ(form->edtBrinco->text(), brinco);
    EXPECT_TRUE(form->operacaoTela.leuBrinco) << "nothing was stored: the animal is still to confirm";

    pgctl("start");
    // The list the screen reads is there in the new session (the sex step reads it again).
    form->CarregaGeneros();
    EXPECT_EQ(form->DBLkGenero->count(), generos);
    const auto back = Clock::now();
    key(Qt::Key_F12);
    EXPECT_EQ(mensagem(), "CONFIRMADO!") << tecnica();
    EXPECT_LT(secondsSince(back), 10.0);
    EXPECT_EQ(records(), 2);
    EXPECT_TRUE(dialogs.shown.empty());
}

// A commit whose answer is lost: the record is looked up on a new session and found, so the
// animal is confirmed once; when its labels then cannot print for want of the plant, the
// operator is sent to the second copy, and the animal is never confirmable again.
TEST_F(StationFaults, LostCommitAnswerStoresTheAnimalOnce) {
    commitsWaitForAStandby(true);
    std::atomic<int> waited{0};
    std::thread release = releaseAfterTheStationGivesUp(waited);
    semBrinco();
    key(Qt::Key_F12);
    release.join();
    ASSERT_NE(waited.load(), 0) << "the commit never waited for the standby";
    EXPECT_EQ(mensagem(), "CONFIRMADO!") << tecnica();
    EXPECT_EQ(records(), 1);
    EXPECT_FALSE(form->operacaoTela.leuBrinco);

    // The labels' layout is held by an administrator: the label's read gets no answer either.
    semBrinco();
    PGconn* holder = PQconnectdb(server->url("planta").c_str());
    PQclear(PQexec(holder, "BEGIN"));
    PGresult* locked = PQexec(holder, "LOCK TABLE valto_ven.layout_exp IN ACCESS EXCLUSIVE MODE");
    ASSERT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQresultErrorMessage(locked);
    PQclear(locked);
    commitsWaitForAStandby(true);
    waited = 0;
    release = releaseAfterTheStationGivesUp(waited);
    key(Qt::Key_F12);
    release.join();
    EXPECT_NE(waited.load(), 0);
    EXPECT_EQ(mensagem(), QString::fromUtf8("Registro gravado; etiqueta pendente - use Segunda Via")) << tecnica();
    EXPECT_FALSE(form->operacaoTela.leuBrinco);
    PQclear(PQexec(holder, "ROLLBACK"));
    PQfinish(holder);
    commitsWaitForAStandby(false);
    EXPECT_EQ(records(), 2);

    key(Qt::Key_F12);
    EXPECT_EQ(mensagem(), QString::fromUtf8("Informe o BRINCO para poder CONFIRMAR!")) << tecnica();
    EXPECT_EQ(records(), 2);
    EXPECT_TRUE(dialogs.shown.empty());
}

// A commit whose answer is lost and whose session cannot be ended in time (its backend is
// stopped): the outcome is unknown, so the animal is not confirmable, and the operator is
// told to check the record first. The record was in fact stored: a second F12 would have
// stored the animal without ear tag twice.
TEST_F(StationFaults, UndecidedCommitLeavesTheAnimalUnconfirmable) {
    commitsWaitForAStandby(true);
    std::atomic<int> stopped{0};
    // The station's backend is stopped once it waits for the standby inside its commit; the
    // standby is no longer required a while after the station gave the answer up, so the new
    // session is made, but the stopped one cannot be ended.
    std::thread stopper = onceACommitWaits([&](int pid) {
        if (kill(pid, SIGSTOP) == 0) stopped = pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        admin("ALTER SYSTEM RESET synchronous_standby_names");
        admin("SELECT pg_reload_conf()");
    });
    semBrinco();
    const auto start = Clock::now();
    key(Qt::Key_F12);
    stopper.join();
    ASSERT_NE(stopped.load(), 0) << "the commit never waited for the standby";
    EXPECT_LT(secondsSince(start), 12.0);
    EXPECT_EQ(mensagem(), QString::fromUtf8(TF_PontoControleRastreabilidade1::kGravacaoNaoVerificada)) << tecnica();
    EXPECT_NE(tecnica().find("não verificada"), std::string::npos) << tecnica();
    EXPECT_FALSE(form->operacaoTela.leuBrinco);
    EXPECT_FALSE(form->btnConfirma->isEnabled());

    // The stopped session goes on, ends (it was terminated) and leaves its commit.
    kill(stopped, SIGCONT);
    for (int i = 0; i < 200 && !admin("SELECT pid FROM pg_stat_activity WHERE pid = " + std::to_string(stopped.load())).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    commitsWaitForAStandby(false);
    EXPECT_EQ(records(), 1);

    key(Qt::Key_F12);
    EXPECT_EQ(mensagem(), QString::fromUtf8("Informe o BRINCO para poder CONFIRMAR!")) << tecnica();
    EXPECT_EQ(records(), 1);
    EXPECT_TRUE(dialogs.shown.empty());
}
