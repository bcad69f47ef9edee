#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>

#include "db/clock.h"
#include "host/exports.h"
#include "plant_fixture.h"
#include "engine/clock.h"
#include "session/global_library.h"
#include "session/routines.h"
#include "ui/dialog_service.h"

namespace {

const char* kFormName = "F_PontoControleRastreabilidade1";

std::vector<QWidget*> openForms() {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == kFormName && w->isVisible()) out.push_back(w);
    return out;
}

// While alive, closes the control point once it has finished starting up, and tells
// whether it saw one.
class CloseWhenReady {
public:
    CloseWhenReady() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : openForms())
                if (w->property("pronto").toBool()) {
                    seen = true;
                    w->close();
                }
        });
        timer_.start();
    }
    bool seen = false;

private:
    QTimer timer_;
};

std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
    std::array<char, 512> buf{};
    while (p && fgets(buf.data(), buf.size(), p.get())) out += buf.data();
    return out;
}

class HostTest : public ::testing::Test {
protected:
    HostTest() {
        setenv("ClientName", "TESTSTATION", 1);
        // The tests move the station's clock (the process clock) alone: the embedded
        // engine's server keeps the machine's time.
        engine::setServerClock(&db::systemClock());
        ui::setDialogs(&dialogs);
        plant.exec("UPDATE VALTO_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 0");
        plant.exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 1");
        const std::string text = plant.credentials().connectionText();
        DBSyncXE(nullptr, nullptr, text.c_str());
    }
    ~HostTest() override {
        ui::setDialogs(nullptr);
        engine::setServerClock(nullptr);
        for (QWidget* w : openForms()) w->close();
        unsetenv("ClientName");
    }

    testsupport::Plant plant{true, "TESTSTATION"};
    ui::RecordingDialogService dialogs;
};

}  // namespace

TEST_F(HostTest, ModalOpeningChecksTheStationClockAgainstTheServer) {
    struct Case {
        const char* name;
        double offsetDays;  // station clock minus server clock
        bool opens;
    } cases[] = {
        {"server 2 h 59 min ahead", -(2.0 + 59.0 / 60) / 24, true},
        {"server 3 h 1 min ahead", -(3.0 + 1.0 / 60) / 24, false},
        {"server 3 h 1 min behind", (3.0 + 1.0 / 60) / 24, false},
        {"same time", 0, true},
    };
    for (const auto& c : cases) {
        dialogs.shown.clear();
        const db::DateTime server = session::GetDataServidor(session::DBXConnection());
        db::ManualClock station(db::DateTime(server.days + c.offsetDays));
        db::ScopedClock guard(station);
        bool shown = false;
        {
            CloseWhenReady closer;
            Ex_F_PontoControleRastreabilidade1(nullptr, 1);
            shown = closer.seen;
        }
        QApplication::processEvents();
        EXPECT_EQ(shown, c.opens) << c.name;
        EXPECT_TRUE(openForms().empty()) << c.name << ": the modal form is freed when the call returns";
        if (!c.opens) {
            ASSERT_EQ(dialogs.shown.size(), 1u) << c.name;
            EXPECT_EQ(dialogs.shown[0].text, "Data/hora do servidor é muito diferente do computador local.");
            EXPECT_EQ(dialogs.shown[0].type, ui::MsgType::Warning);
        }
    }
}

TEST_F(HostTest, ModelessOpeningsGiveIndependentFormsWithoutClockCheck) {
    db::ManualClock station(db::DateTime(db::DateTime::now().days + 10.0 / 24));
    db::ScopedClock guard(station);
    Ex_F_PontoControleRastreabilidade1(nullptr, 0);
    Ex_F_PontoControleRastreabilidade1(nullptr, 0);
    QApplication::processEvents();
    auto forms = openForms();
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_NE(forms[0], forms[1]);
    EXPECT_TRUE(dialogs.shown.empty());
    forms[0]->close();
    QApplication::processEvents();
    EXPECT_EQ(openForms().size(), 1u) << "closing one leaves the other";
}

TEST_F(HostTest, SetEmpresaSwitchesTheSessionCompany) {
    SetEmpresa(2);
    EXPECT_EQ(session::GetEmpresaSessao(session::DBXConnection()), db::Value::int32(2));
}

TEST(HostWithoutDisplay, ConnectsButRefusesTheFormWithoutAborting) {
    testsupport::Plant plant;
    const std::string conn = plant.dir().file("plant.connection");
    std::ofstream(conn) << plant.credentials().connectionText();
    const std::string out =
        run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(HOST_PROBE) + " " + VALTO_LIBRARY +
            " " + conn + " 2>&1");
    EXPECT_NE(out.find("connected"), std::string::npos) << out;
    EXPECT_NE(out.find("form refused: Não há tela disponível"), std::string::npos) << out;
    EXPECT_NE(out.find("exited"), std::string::npos) << out;
}

TEST(HostText, BadHostTextsFailClearlyAndCreateNothing) {
    testsupport::Plant plant;
    const auto& c = plant.credentials();
    struct Case {
        const char* name;
        std::string text;
        const char* expect;
    } cases[] = {
        {"missing file", "SERVER NAME=" + plant.dir().file("none.db") + "\nUSER NAME=VALTO\nPASSWORD=x\n", "none.db"},
        {"wrong password", "server name=" + c.file + "\r\nuser name=" + c.user + "\npassword=nope\r\n", "ORA-01017"},
        {"empty text", "", ""},
    };
    for (const auto& k : cases) {
        try {
            DBSyncXE(nullptr, nullptr, k.text.c_str());
            ADD_FAILURE() << k.name << ": connected";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(k.expect), std::string::npos) << k.name << ": " << e.what();
        }
        EXPECT_FALSE(session::globalLibrary()->DBXConnection().isOpen()) << k.name;
    }
    EXPECT_FALSE(std::filesystem::exists(plant.dir().file("none.db")));
}

namespace {

// Runs the station program on the test's plant with an operator script; returns its exit
// status and fills its output.
int runStation(testsupport::Plant& plant, const std::string& script, std::string& output,
               const std::string& screenshot = {}) {
    const std::string connection = plant.dir().file("station.connection");
    const std::string scriptFile = plant.dir().file("station.script");
    std::ofstream(connection) << plant.credentials().connectionText();
    std::ofstream(scriptFile) << script;
    std::string command = "ClientName=TESTSTATION QT_QPA_PLATFORM=offscreen timeout 60 " VALTO_STATION
                          " --library " VALTO_LIBRARY " --connection " + connection + " --script " + scriptFile;
    if (!screenshot.empty()) command += " --screenshot " + screenshot;
    command += " 2>&1";
    output.clear();
    FILE* p = popen(command.c_str(), "r");
    std::array<char, 512> buf{};
    while (p && fgets(buf.data(), buf.size(), p)) output += buf.data();
    const int status = p ? pclose(p) : -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class StationScriptTest : public ::testing::Test {
protected:
    StationScriptTest() {
        plant.exec("UPDATE VALTO_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 0");
        plant.exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 1");
    }
    testsupport::Plant plant{true, "TESTSTATION"};
};

}  // namespace

TEST_F(StationScriptTest, CloseAsTheLastStepIsANormalEndAfterTheScreenshot) {
    std::string out;
    const std::string png = plant.dir().file("screen.png");
    EXPECT_EQ(runStation(plant, "{\"expect\":{\"atalhoAcionado\":114}}\n{\"close\":true}\n", out, png), 0) << out;
    EXPECT_NE(out.find("script: 2 step(s), 0 failed check(s)"), std::string::npos) << out;
    EXPECT_EQ(out.find("closed before the script ended"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(png));
}

TEST_F(StationScriptTest, ClickPressesButtonsOfTheOpenDialog) {
    std::string out;
    const std::string script =
        "{\"key\":\"F3\"}\n{\"wait_ms\":300}\n{\"expect\":{\"dialog\":\"F_PontoControlePesquisaLote\"}}\n"
        "{\"click\":\"btnCancela\"}\n{\"wait_ms\":200}\n{\"expect\":{\"widget\":\"lblDescricaoLote\",\"text\":\"?\"}}\n"
        "{\"key\":\"F3\"}\n{\"wait_ms\":300}\n{\"click\":\"btnOk\"}\n{\"wait_ms\":200}\n"
        "{\"expect\":{\"widget\":\"lblDescricaoLote\",\"text\":\"1\"}}\n"
        "{\"click\":\"naoExiste\"}\n{\"close\":true}\n";
    EXPECT_EQ(runStation(plant, script, out), 1) << out;
    EXPECT_NE(out.find("click: no button or check box naoExiste"), std::string::npos) << out;
    EXPECT_NE(out.find("1 failed check(s)"), std::string::npos) << out;
}

TEST_F(StationScriptTest, AnExpectationWithinATimeWaitsForTheScreenAndFailsWhenTheTimeIsUp) {
    // Enter on the lot dialog chooses the lot while the script goes on: the first expectation
    // holds only once the form has taken the lot; the second can never hold and fails, with its
    // line, after its time; the steps after it still run.
    std::string out;
    const std::string script =
        "{\"key\":\"F3\"}\n"
        "{\"expect\":{\"dialog\":\"F_PontoControlePesquisaLote\"},\"within_ms\":5000}\n"
        "{\"key\":\"Enter\"}\n"
        "{\"expect\":{\"widget\":\"lblDescricaoLote\",\"text\":\"1\"},\"within_ms\":5000}\n"
        "{\"expect\":{\"widget\":\"lblDescricaoLote\",\"text\":\"9\"},\"within_ms\":300}\n"
        "{\"echo\":\"depois\"}\n{\"close\":true}\n";
    EXPECT_EQ(runStation(plant, script, out), 1) << out;
    EXPECT_NE(out.find("line 5: EXPECT FAILED: lblDescricaoLote.text: expected \"9\", got \"1\""), std::string::npos)
        << out;
    EXPECT_NE(out.find("depois"), std::string::npos) << out;
    EXPECT_NE(out.find("script: 7 step(s), 1 failed check(s)"), std::string::npos) << out;
}

TEST_F(StationScriptTest, AFailedStartUpLetsTheScriptAnswerTheError) {
    // The form's start-up fails on a missing plant table: the error box is shown, the script
    // answers it and goes on instead of waiting for ever.
    plant.administer("DROP TABLE VALTO_PEC.RACA", "DROP TABLE valto_pec.raca CASCADE");
    std::string out;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(runStation(plant, "{\"key\":\"Enter\"}\n{\"wait_ms\":200}\n{\"expect\":{\"atalhoAcionado\":0}}\n{\"close\":true}\n", out), 0)
        << out;
    EXPECT_NE(out.find("script: 4 step(s), 0 failed check(s)"), std::string::npos) << out;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
}

namespace {

// Runs the station program with a shell command line of its own: `env` before it, `args`
// after it; stdout and stderr apart.
struct StationRun {
    int status = -1;
    std::string out, err;
};

StationRun station(const testsupport::TempDir& dir, const std::string& env, const std::string& args,
                   const std::string& prefix = {}) {
    const std::string out = dir.file("station.out"), err = dir.file("station.err");
    const std::string command = prefix + "env ClientName=TESTSTATION QT_QPA_PLATFORM=offscreen " + env +
                                " timeout 60 " VALTO_STATION " --library " VALTO_LIBRARY " " + args + " >" + out +
                                " 2>" + err;
    const int status = std::system(command.c_str());
    StationRun r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = testsupport::readFile(out);
    r.err = testsupport::readFile(err);
    return r;
}

const char* const kCloseScript = "{\"close\":true}\n";

}  // namespace

// A relative plant file is read from the connection file's folder, as the tools read it,
// whatever folder the station starts in.
TEST_F(StationScriptTest, ARelativePlantFileIsFoundFromTheConnectionFilesFolder) {
    if (testsupport::onPlantServer()) GTEST_SKIP() << "a plant file's own rule: a server's plant is a URL";
    std::string text = plant.credentials().connectionText();
    const std::string file = plant.credentials().file;
    text.replace(text.find(file), file.size(), std::filesystem::path(file).filename().string());
    std::ofstream(plant.dir().file("rel.connection")) << text;
    std::ofstream(plant.dir().file("close.script")) << kCloseScript;
    const StationRun r = station(plant.dir(), "", "--connection " + plant.dir().file("rel.connection") + " --script " +
                                                     plant.dir().file("close.script"), "cd / && ");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("script: 1 step(s), 0 failed check(s)"), std::string::npos) << r.out << r.err;
}

// What stops the station before its form opens is said in Portuguese on stderr and in a
// notice (written to the output of a scripted run, which has no one to close it), the
// database's code and detail kept.
TEST_F(StationScriptTest, StartUpErrorsAreShownInPortuguese) {
    const std::string& d = plant.dir().path().string();
    std::ofstream(plant.dir().file("close.script")) << kCloseScript;
    std::string wrong = plant.credentials().connectionText();
    const std::string password = plant.credentials().password;
    wrong.replace(wrong.find("PASSWORD=" + password), 9 + password.size(), "PASSWORD=errada");
    std::ofstream(plant.dir().file("wrong.connection")) << wrong;
    const struct {
        const char* name;
        std::string env, args;
        int status;
        std::vector<std::string> says;
    } cases[] = {
        {"wrong password", "", "--connection " + d + "/wrong.connection", 1,
         {"Não foi possível conectar ao banco da planta", "ORA-01017"}},
        {"missing connection file", "", "--connection " + d + "/nenhum.connection", 1,
         {"O arquivo de conexão " + d + "/nenhum.connection não existe."}},
        {"no connection and no system file", "VALTO_SYSTEM_CONNECTION=" + d + "/sistema.connection", "", 2,
         {"o arquivo do sistema " + d + "/sistema.connection não existe", "--connection ARQUIVO"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StationRun r = station(plant.dir(), c.env, c.args + " --script " + d + "/close.script");
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        for (const std::string& text : c.says) {
            EXPECT_NE(r.err.find("valto-station: "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
            EXPECT_NE(r.out.find("aviso: "), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
        }
    }
}

// Without --connection the station uses the system's connection file and says so.
TEST_F(StationScriptTest, WithoutConnectionTheSystemFileIsUsedAndNamed) {
    const std::string system = plant.dir().file("estacao.connection");
    std::ofstream(system) << plant.credentials().connectionText();
    std::ofstream(plant.dir().file("close.script")) << kCloseScript;
    const StationRun r =
        station(plant.dir(), "VALTO_SYSTEM_CONNECTION=" + system, "--script " + plant.dir().file("close.script"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("usando o arquivo de conexão do sistema " + system), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("script: 1 step(s), 0 failed check(s)"), std::string::npos) << r.out;
}

// An operator whose account may not read a file hears that it is a permission, not a
// missing file. The station runs as an unprivileged account (root reads everything).
TEST_F(StationScriptTest, APermissionIsNamedAsSuch) {
    if (testsupport::onPlantServer()) GTEST_SKIP() << "the plant file's permission: a server's plant has no file here";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is not installed";
    const std::string& d = plant.dir().path().string();
    ::chmod(d.c_str(), 0755);
    const std::string readable = plant.dir().file("legivel.connection"), closed = plant.dir().file("fechado.connection");
    std::ofstream(readable) << plant.credentials().connectionText();
    std::ofstream(closed) << plant.credentials().connectionText();
    std::ofstream(plant.dir().file("close.script")) << kCloseScript;
    ::chmod(readable.c_str(), 0644);
    ::chmod(closed.c_str(), 0600);
    ::chmod(plant.dir().file("close.script").c_str(), 0644);
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const struct {
        std::string file;
        std::string says;
    } cases[] = {
        {closed, "Sem permissão para ler o arquivo de conexão " + closed},
        {readable, "Sem permissão para abrir o arquivo do banco " + plant.credentials().file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string out = plant.dir().file("nobody.out");
        const std::string command = "env ClientName=TESTSTATION QT_QPA_PLATFORM=offscreen HOME=/tmp " + nobody +
                                    "timeout 60 " VALTO_STATION " --library " VALTO_LIBRARY " --connection " + c.file +
                                    " --script " + d + "/close.script >" + out + " 2>&1";
        const int status = std::system(command.c_str());
        const std::string text = testsupport::readFile(out);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

TEST(StationProgram, AnswersHelpAndVersion) {
    testsupport::TempDir dir;
    const StationRun help = station(dir, "", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("uso: valto-station"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("/etc/valto/estacao.connection"), std::string::npos) << help.out;
    const StationRun version = station(dir, "", "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("valto-station ") + VALTO_PROJECT_VERSION + "\n");
    const StationRun wrong = station(dir, "", "--nada");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("opção desconhecida: --nada"), std::string::npos) << wrong.err;
}
