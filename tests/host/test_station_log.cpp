// The station's daily log: a station run that confirms, prints and reports to EcoTrace leaves
// its lines (and no secret) in the folder it was given, old files go, and a folder it cannot
// write is a warning, not a crash.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>
#include <string>
#include <vector>

#include "db/query.h"
#include "fake_ecotrace.h"
#include "plant_fixture.h"
#include "session/global_library.h"
#include "session/station_log.h"

namespace {

namespace fs = std::filesystem;
namespace log = session::stationlog;

struct StationRun {
    int status = -1;
    std::string out;  // stdout and stderr together
};

StationRun station(testsupport::Plant& plant, const std::string& script, const std::string& extraArgs) {
    const std::string connection = plant.dir().file("station.connection");
    const std::string scriptFile = plant.dir().file("station.script");
    std::ofstream(connection) << plant.credentials().connectionText();
    std::ofstream(scriptFile) << script;
    const std::string command = "ClientName=TESTSTATION QT_QPA_PLATFORM=offscreen timeout 90 " VALTO_STATION
                                " --library " VALTO_LIBRARY " --connection " + connection + " --script " + scriptFile +
                                " " + extraArgs + " 2>&1";
    StationRun r;
    FILE* p = popen(command.c_str(), "r");
    std::array<char, 512> buf{};
    while (p && fgets(buf.data(), buf.size(), p)) r.out += buf.data();
    const int status = p ? pclose(p) : -1;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string day(int daysAgo) {
    const time_t t = std::time(nullptr) - static_cast<time_t>(daysAgo) * 86400;
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

std::string logName(int daysAgo) { return "valto-station-" + day(daysAgo) + ".log"; }

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find('\n', from);
        out.push_back(text.substr(from, end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return out;
}

// The first line holding every piece, or "" when there is none.
std::string lineWith(const std::vector<std::string>& lines, std::initializer_list<std::string> pieces) {
    for (const auto& l : lines) {
        bool all = true;
        for (const std::string& p : pieces) all = all && l.find(p) != std::string::npos;
        if (all) return l;
    }
    return {};
}

// Lot 2 of the demo day, its first animal typed, gender and stamp chosen, confirmed with F12.
const char* const kConfirmScript =
    R"({"key":"F3"}
{"wait_ms":400}
{"key":"Down"}
{"key":"Enter"}
{"wait_ms":400}
{"expect":{"widget":"lblDescricaoLote","text":"2"}}
{"key":"F2"}
{"type":"0105503100010700"}
{"key":"Enter"}
{"expect":{"widget":"lblMensagem","text":"Brinco OK"}}
{"key":"F9"}
{"wait_ms":150}
{"type":"NOV"}
{"key":"Enter"}
{"key":"F10"}
{"wait_ms":150}
{"key":"Down"}
{"key":"Enter"}
{"key":"F12"}
{"expect":{"widget":"lblMensagem","text":"CONFIRMADO!"},"within_ms":20000}
{"close":true}
)";

class StationLogRun : public ::testing::Test {
protected:
    StationLogRun() {
        plant.exec("UPDATE VALTO_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 0");
        plant.exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 1");
    }
    testsupport::Plant plant{true, "TESTSTATION"};
};

TEST_F(StationLogRun, AConfirmationLeavesItsLinesWithoutSecretsAndOldFilesGo) {
    fakeecotrace::FakeEcoTrace service;
    const std::string ecoPassword = plant.credentials().ecotracePassword;
    service.setCredentials("12345678000195", "integracao@frigorificovalto.com.br", ecoPassword);
    const std::string port = std::to_string(service.port());
    plant.exec("UPDATE VALTO_MAT.INTEGRACAO_API SET URL = 'http://127.0.0.1:" + port + "'");
    plant.exec("UPDATE VALTO_MAT.INTEGRACAO_RECURSO SET STORED_PROCEDURE = REPLACE(STORED_PROCEDURE, "
               "'127.0.0.1:18080', '127.0.0.1:" + port + "')");
    const std::string labels = plant.dir().file("etiquetas.prn");
    plant.exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA = '" + labels + "', PORTA_IMPRESSORA_COURO = '" +
               labels + "'");

    // A folder with an old log, a recent one and a file of someone else.
    const std::string folder = plant.dir().file("logs");
    fs::create_directories(folder);
    std::ofstream(folder + "/" + logName(40)) << "old\n";
    std::ofstream(folder + "/" + logName(3)) << "recent\n";
    std::ofstream(folder + "/valto-station-notes.txt") << "keep\n";

    const StationRun r = station(plant, kConfirmScript, "--log-dir " + folder + " --log-days 7");
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_FALSE(service.requestsTo("/Ecotrace/EnviaCorrelacionamentoAbate").empty()) << "no EcoTrace call was made";

    EXPECT_FALSE(fs::exists(folder + "/" + logName(40))) << "a file older than the kept days stays";
    EXPECT_TRUE(fs::exists(folder + "/" + logName(3)));
    EXPECT_TRUE(fs::exists(folder + "/valto-station-notes.txt"));

    const std::string text = testsupport::readFile(folder + "/" + logName(0));
    const auto lines = linesOf(text);
    EXPECT_NE(lineWith(lines, {"TESTSTATION", "INICIO"}), "") << text;
    EXPECT_NE(lineWith(lines, {"CONEXAO aberta"}), "") << text;
    EXPECT_NE(lineWith(lines, {"CONFIRMACAO registro", "sequência 1 ", "brinco 0105503100010700", ": gravado"}), "")
        << text;
    EXPECT_NE(lineWith(lines, {"ECOTRACE correlacionamento", ": executada"}), "") << text;
    EXPECT_NE(lineWith(lines, {"ETIQUETA", labels, ": enviada"}), "") << text;
    EXPECT_NE(lineWith(lines, {"FIM"}), "") << text;
    // Every line is one event stamped with the day.
    for (const auto& l : lines) EXPECT_EQ(l.rfind(day(0) + " ", 0), 0u) << l;

    const auto& creds = plant.credentials();
    for (const std::string& secret : {creds.password, creds.rolePassword, ecoPassword})
        EXPECT_EQ(text.find(secret), std::string::npos) << "a secret in the log:\n" << text;
    for (const auto& token : service.issuedTokens())
        EXPECT_EQ(text.find(token), std::string::npos) << "a token in the log:\n" << text;
}

TEST_F(StationLogRun, ALabelThatFailsAndAnErrorAreLogged) {
    // No EcoTrace for this plant: the label's port leads nowhere.
    plant.exec("DELETE FROM VALTO_MAT.INTEGRACAO_API");
    const std::string missing = plant.dir().file("no-such-folder/etiquetas.prn");
    plant.exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA = '" + missing + "'");
    const std::string folder = plant.dir().file("logs");
    std::string script = kConfirmScript;
    // The record is taken out again when its label fails; the screen says so in red.
    script.replace(script.find(R"({"expect":{"widget":"lblMensagem","text":"CONFIRMADO!"},"within_ms":20000})"),
                   std::string(R"({"expect":{"widget":"lblMensagem","text":"CONFIRMADO!"},"within_ms":20000})").size(),
                   R"({"wait_ms":1500})");
    const StationRun r = station(plant, script, "--log-dir " + folder);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string text = testsupport::readFile(folder + "/" + logName(0));
    const auto lines = linesOf(text);
    EXPECT_NE(lineWith(lines, {"ETIQUETA", missing, ": falhou: "}), "") << text;
    EXPECT_NE(lineWith(lines, {"ERRO Mensagem Técnica: "}), "") << text;
}

TEST_F(StationLogRun, AFolderThatCannotBeWrittenIsAWarningNotACrash) {
    // A folder below a plain file cannot be made, whoever runs the station.
    std::ofstream(plant.dir().file("plain")) << "x";
    const std::string folder = plant.dir().file("plain/logs");
    const StationRun r = station(plant, "{\"close\":true}\n", "--log-dir " + folder);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("aviso: não foi possível gravar o log da estação em " + folder), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("script: 1 step(s), 0 failed check(s)"), std::string::npos) << r.out;
}

TEST(StationLogText, SecretsConnectionTextsAndUrlsAreMasked) {
    testsupport::TempDir dir;
    log::Settings s;
    s.folder = dir.file("logs");
    ASSERT_EQ(log::open(s), "");
    log::addSecret("S3nhaDoPapel");
    struct Case {
        const char* name;
        std::string text;
        std::string secret;
    } cases[] = {
        {"a secret registered", "falhou: senha S3nhaDoPapel recusada", "S3nhaDoPapel"},
        {"a secret escaped as JSON", R"({"senha":"S3nha\u0044oPapel"})", "oPapel"},
        {"a connection text", "SERVER NAME=x\r\nUSER NAME=VALTO\r\nPASSWORD=abc123xyz\r\nROLE PASSWORD=zzz999\r\n",
         "abc123xyz"},
        {"a role password of a connection text", "ROLE PASSWORD=zzz999 e mais", "zzz999"},
        {"a server URL", "could not connect: postgresql://valto:UrlSecret9@db1:5432/planta?x=1", "UrlSecret9"},
        {"a libpq option", "host=db1 password=KeyWordSecret dbname=planta", "KeyWordSecret"},
    };
    for (const auto& c : cases) {
        log::write("ERRO", c.text);
        EXPECT_EQ(log::mask(c.text).find(c.secret), std::string::npos) << c.name << ": " << log::mask(c.text);
    }
    const std::string text = testsupport::readFile(log::currentFile());
    for (const auto& c : cases) EXPECT_EQ(text.find(c.secret), std::string::npos) << c.name << "\n" << text;
    // One event, one line, whatever line ends its text had.
    EXPECT_EQ(linesOf(text).size(), std::size(cases)) << text;
    log::close();
}

// The folder and the days the host asks for, and the folders an installed station falls back
// on when the system's is not there for it.
TEST(StationLogSettings, TheHostsChoiceElseTheSystemFolderElseTheUsersOwn) {
    if (::access(log::kSystemFolder, W_OK) == 0) GTEST_SKIP() << log::kSystemFolder << " is writable here";
    struct Env {
        const char* name;
        const char* value;  // null: unset
    };
    struct Case {
        std::vector<Env> env;
        std::string folder;
        bool explicitFolder;
        int days;
    } cases[] = {
        {{{"VALTO_LOG_DIR", "/srv/logs"}, {"VALTO_LOG_DAYS", "7"}}, "/srv/logs", true, 7},
        {{{"VALTO_LOG_DIR", nullptr}, {"XDG_STATE_HOME", "/x/state"}, {"VALTO_LOG_DAYS", "sete"}}, "/x/state/valto", false,
         log::kDefaultKeepDays},
        {{{"VALTO_LOG_DIR", ""}, {"XDG_STATE_HOME", nullptr}, {"HOME", "/home/op"}, {"VALTO_LOG_DAYS", nullptr}},
         "/home/op/.local/state/valto", false, log::kDefaultKeepDays},
    };
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* n : {"VALTO_LOG_DIR", "VALTO_LOG_DAYS", "XDG_STATE_HOME", "HOME"}) {
        const char* v = std::getenv(n);
        saved.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
    }
    for (const auto& c : cases) {
        for (const auto& e : c.env) {
            if (e.value) ::setenv(e.name, e.value, 1);
            else ::unsetenv(e.name);
        }
        const log::Settings s = log::settingsFromEnvironment();
        EXPECT_EQ(s.folder, c.folder);
        EXPECT_EQ(s.explicitFolder, c.explicitFolder) << c.folder;
        EXPECT_EQ(s.keepDays, c.days) << c.folder;
    }
    for (const auto& [n, v] : saved) {
        if (v) ::setenv(n.c_str(), v->c_str(), 1);
        else ::unsetenv(n.c_str());
    }
}

TEST(StationLogText, TheConnectionLostAndRegainedAreLoggedOnce) {
    if (!testsupport::onPlantServer()) GTEST_SKIP() << "a plant file has no connection to lose";
    testsupport::Plant plant;
    log::Settings s;
    s.folder = plant.dir().file("logs");
    ASSERT_EQ(log::open(s), "");
    plant.administer("", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                         "AND pid <> pg_backend_pid()");
    // The next read finds the connection gone and goes through on a new one.
    for (int i = 0; i < 2; ++i) {
        db::Query q(plant.connection(), "SELECT 1 FROM DUAL");
        q.open();
    }
    const std::string text = testsupport::readFile(log::currentFile());
    log::close();
    const auto lines = linesOf(text);
    ASSERT_EQ(lines.size(), 2u) << text;
    EXPECT_NE(lines[0].find("CONEXAO perdida"), std::string::npos) << text;
    EXPECT_NE(lines[1].find("CONEXAO restabelecida"), std::string::npos) << text;
}

}  // namespace
