// The plant tool, run as a separate program as an operator or a script runs it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pg_server.h"
#include "pgdriver/pg_plant.h"
#include "plant_fixture.h"
#include "program_run.h"
#include "session/connection_text.h"

namespace {

using Result = testsupport::ProgramRun;

Result run(const testsupport::TempDir& dir, const std::vector<std::string>& args) {
    return testsupport::runProgram(VALTO_PLANTDB_EXE, dir, args);
}

// The tool on a plant file, or on a database of the run's plant server (plant_fixture.h),
// made by the tool's own init either way.
class PlantTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> init{"init", "--demo", "--station", "TESTSTATION"};
        if (testsupport::onPlantServer()) {
            // Logins are the server's, not the database's: each test's plant has its own.
            static int counter = 0;
            const std::string name = std::to_string(getpid()) + "_" + std::to_string(++counter);
            database = "tool_" + name;
            user = "VALTO_P" + name;
            const std::string adminUrl = testsupport::PgServer::shared().url(database);
            db = pgdriver::stationUrl(adminUrl);
            conn = dir.file("plant.connection");
            init.insert(init.end(), {"--user", user, "--connection-file", conn, adminUrl});
        } else {
            db = dir.file("plant.db");
            conn = db + ".connection";
            init.push_back(db);
        }
        const Result r = run(dir, init);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    void TearDown() override {
        if (database.empty()) return;
        testsupport::PgServer::shared().admin("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
        testsupport::PgServer::shared().admin("DROP ROLE IF EXISTS \"" + user + "\"");
    }
    Result sql(std::vector<std::string> args) {
        args.insert(args.begin(), {"sql", "--connection", conn});
        return run(dir, args);
    }
    testsupport::TempDir dir;
    std::string db, conn;
    std::string database;       // on the plant server: the plant's database
    std::string user = "VALTO";  // the plant user init makes
};

TEST_F(PlantTool, InitWritesAPrivateConnectionFileAndPrintsNoPassword) {
    struct stat st {};
    ASSERT_EQ(stat(conn.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    const std::string text = testsupport::readFile(conn);
    // A plant file is named from the connection file's folder (here the same one), so the two
    // can move together; a server plant by its URL.
    const std::string server = testsupport::onPlantServer() ? db : std::filesystem::path(db).filename().string();
    EXPECT_EQ(session::connectionTextValue(text, "SERVER NAME"), server);
    EXPECT_EQ(session::connectionTextValue(text, "USER NAME"), user);
    EXPECT_EQ(session::connectionTextValue(text, "DEFAULT COMPANY"), "1");
    const std::string password = session::connectionTextValue(text, "PASSWORD");
    const std::string rolePassword = session::connectionTextValue(text, "ROLE PASSWORD");
    EXPECT_GE(password.size(), 20u);
    EXPECT_GE(rolePassword.size(), 20u);

    // A second init on the same file creates nothing and says why.
    const Result again = run(dir, {"init", "--connection-file", dir.file("again.connection"),
                                   database.empty() ? db : testsupport::PgServer::shared().url(database)});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("já"), std::string::npos) << again.err;
    EXPECT_EQ(testsupport::readFile(conn), text);
}

TEST_F(PlantTool, SqlJsonPrintsOneLinePerStatementWithRowsAndBindsEachType) {
    const Result r = sql({"--json", "--param", "K=int:7", "--param", "F=float:2.5", "--param",
                          "D=date:2026-01-02T03:04:05", "--param", "T=text:Boi \"gordo\"", "--param", "DAY=date:2026-01-02",
                          "--param", "N=null",
                          "INSERT INTO VALTO.CLAUSULA_IN (CHAVE, NUMERO, DATA, CARACTER) VALUES (:K, :F, :D, :T)",
                          "INSERT INTO VALTO.CLAUSULA_IN (CHAVE, NUMERO, DATA, CARACTER) VALUES (8, :N, :DAY, NULL)",
                          "SELECT CHAVE, NUMERO, DATA, CARACTER FROM VALTO.CLAUSULA_IN ORDER BY CHAVE",
                          "SELECT SEQUENCIA, NUMERO_LOTE FROM VALTO_PEC.LOTE_ABATE WHERE ID_LOTE_ABATE = 999"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "[{\"CHAVE\":7,\"NUMERO\":2.5,\"DATA\":\"2026-01-02T03:04:05\",\"CARACTER\":\"Boi \\\"gordo\\\"\"},"
              "{\"CHAVE\":8,\"NUMERO\":null,\"DATA\":\"2026-01-02T00:00:00\",\"CARACTER\":null}]\n"
              "[]\n");

    // The session of the tool is the library's: role set, company 1 (the connection file).
    const Result company = sql({"--json", "SELECT VALTO.PKG_VALTO.Get_Empresa EMPRESA, SEQUENCIA FROM "
                                          "VALTO_PEC.LOTE_ABATE WHERE ID_LOTE_ABATE = 1002"});
    ASSERT_EQ(company.status, 0) << company.err;
    EXPECT_EQ(company.out, "[{\"EMPRESA\":1,\"SEQUENCIA\":2}]\n");
}

TEST_F(PlantTool, SqlPrintsAReadableTableWithoutJson) {
    const Result r = sql({"SELECT SIGLA, DESCRICAO FROM VALTO_PEC.DESTINO_ABATE ORDER BY SIGLA"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "SIGLA | DESCRICAO\n"
              "------+----------------\n"
              "MI    | MERCADO INTERNO\n"
              "UE    | UNIÃO EUROPEIA\n"
              "(2 linhas)\n");
}

TEST_F(PlantTool, DecimalArithmeticPrintsWithoutBinaryNoise) {
    const std::string statement = "SELECT 1.1 * 3 N, 0.1 + 0.2 M, 10 / 4 Q FROM DUAL";
    const Result json = sql({"--json", statement});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, "[{\"N\":3.3,\"M\":0.3,\"Q\":2.5}]\n");
    const Result table = sql({statement});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("3.3 | 0.3 | 2.5"), std::string::npos) << table.out;
}

TEST_F(PlantTool, AFailingStatementExitsOneWithTheMessageAndKeepsNothing) {
    const Result r = sql({"--json", "INSERT INTO VALTO.CONFIG_VALTO (NOME_INSTALACAO) VALUES ('TESTE')",
                          "SELECT NO_SUCH_COLUMN FROM VALTO.CONFIG_VALTO"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("NO_SUCH_COLUMN"), std::string::npos) << r.err;
    const Result check = sql({"--json", "SELECT COUNT(*) N FROM VALTO.CONFIG_VALTO WHERE NOME_INSTALACAO = 'TESTE'"});
    EXPECT_EQ(check.out, "[{\"N\":0}]\n");

    const Result badParam = sql({"--param", "X=number:1", "SELECT 1 FROM DUAL"});
    EXPECT_EQ(badParam.status, 1);
    EXPECT_NE(badParam.err.find("X=number:1"), std::string::npos) << badParam.err;
}

TEST_F(PlantTool, AWrongPasswordFailsWithoutShowingAnyPassword) {
    const std::string text = testsupport::readFile(conn);
    const std::string password = session::connectionTextValue(text, "PASSWORD");
    const std::string rolePassword = session::connectionTextValue(text, "ROLE PASSWORD");
    std::string wrong = text;
    wrong.replace(wrong.find("PASSWORD=" + password), 9 + password.size(), "PASSWORD=not-the-password");
    const std::string wrongConn = dir.file("wrong.connection");
    std::ofstream(wrongConn) << wrong;
    const Result r = run(dir, {"sql", "--connection", wrongConn, "SELECT 1 FROM DUAL"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.out, "");
    for (const std::string* secret : {&password, &rolePassword}) {
        EXPECT_EQ(r.err.find(*secret), std::string::npos);
    }
}

TEST_F(PlantTool, AMissingDatabaseFileIsNotCreated) {
    if (testsupport::onPlantServer()) GTEST_SKIP() << "a plant file's own rule: the tool never makes a database on a server";
    std::string text = testsupport::readFile(conn);
    const std::string missing = dir.file("missing.db");
    const std::string named = session::connectionTextValue(text, "SERVER NAME");
    text.replace(text.find("SERVER NAME=" + named), std::string("SERVER NAME=").size() + named.size(),
                 "SERVER NAME=" + missing);
    const std::string missingConn = dir.file("missing.connection");
    std::ofstream(missingConn) << text;
    const Result r = run(dir, {"sql", "--connection", missingConn, "SELECT 1 FROM DUAL"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.db"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(PlantTool, ThePlantFileAndItsCompanionsAreReadableByTheirOwnerOnly) {
    if (testsupport::onPlantServer()) GTEST_SKIP() << "a plant on a server has no files of its own here";
    // A write and a sequence draw leave the sequence file beside the plant.
    ASSERT_EQ(sql({"SELECT VALTO_PEC.SQ_REGISTRO_ABATE.NEXTVAL FROM DUAL"}).status, 0);
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("plant.db", 0) != 0) continue;
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600);
        ++checked;
    }
    EXPECT_GE(checked, 3);  // the plant, its connection file and its sequence numbers
}

TEST_F(PlantTool, AConnectionFileThatCannotServeSaysWhatIsWrongWithIt) {
    const std::string folder = dir.file("pasta.connection");
    std::filesystem::create_directory(folder);
    const std::string text = testsupport::readFile(conn);
    const struct {
        const char* name;
        std::string content;
        const char* says;
    } cases[] = {
        {"vazio.connection", "", "está vazio"},
        {"brancos.connection", "\r\n\r\n", "está vazio"},
        {"lixo.connection", "\x01\x02garbage\xff", "não tem a linha SERVER NAME"},
        {"bom.connection", "\xEF\xBB\xBF" + text, "BOM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir.file(c.name), std::ios::binary) << c.content;
        const Result r = run(dir, {"sql", "--connection", dir.file(c.name), "SELECT 1 FROM DUAL"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.name), std::string::npos) << r.err;
    }
    const Result r = run(dir, {"sql", "--connection", folder, "SELECT 1 FROM DUAL"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("é uma pasta"), std::string::npos) << r.err;

    // A relative SERVER NAME is the connection file's neighbour, whatever the current folder
    // (a plant file: a server's plant is named by its URL).
    if (testsupport::onPlantServer()) return;
    const std::string relative = text;  // init names the plant file from its own folder
    ASSERT_EQ(session::connectionTextValue(relative, "SERVER NAME"), "plant.db");
    std::filesystem::create_directory(dir.file("sub"));
    const std::string relConn = dir.file("sub/../relative.connection");
    std::ofstream(relConn, std::ios::binary) << relative;
    ASSERT_NE(std::filesystem::current_path(), dir.path());
    const Result rel = run(dir, {"sql", "--json", "--connection", relConn, "SELECT COUNT(*) N FROM VALTO.CLAUSULA_IN"});
    EXPECT_EQ(rel.status, 0) << rel.err;
    EXPECT_EQ(rel.out, "[{\"N\":0}]\n");
}

TEST_F(PlantTool, JsonOutputStaysValidWhenAValueIsNotUtf8) {
    // Latin-1 bytes, a stray continuation byte, a truncated sequence, an overlong '/' and a surrogate.
    const std::string bad = "A\xE7\xE3o \x80 \xE2\x82 \xC0\xAF \xED\xA0\x80 ok \xC3\xA7";
    const Result stored = sql({"--param", "T=text:" + bad,
                               "INSERT INTO VALTO.CONFIG_VALTO (BUSCAR_SEQ_RASTREABILIDADE, NOME_INSTALACAO) VALUES (9, :T)"});
    if (testsupport::onPlantServer()) {
        // The server's UTF-8 database takes no such value in: the tool says so and stores nothing.
        EXPECT_EQ(stored.status, 1);
        EXPECT_NE(stored.err.find("ORA-"), std::string::npos) << stored.err;
        EXPECT_EQ(sql({"--json", "SELECT COUNT(*) N FROM VALTO.CONFIG_VALTO WHERE BUSCAR_SEQ_RASTREABILIDADE = 9"}).out,
                  "[{\"N\":0}]\n");
        return;
    }
    ASSERT_EQ(stored.status, 0) << stored.err;
    const Result r = sql({"--json", "SELECT NOME_INSTALACAO FROM VALTO.CONFIG_VALTO WHERE BUSCAR_SEQ_RASTREABILIDADE = 9"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "[{\"NOME_INSTALACAO\":\"A\\ufffd\\ufffdo \\ufffd \\ufffd\\ufffd \\ufffd\\ufffd \\ufffd\\ufffd\\ufffd ok \xC3\xA7\"}]\n");
}

}  // namespace

// A plant file given by a relative name: the connection file names it from its own folder,
// so the tools find it from any folder (and the station does the same, tests/host).
TEST(PlantToolInit, ARelativePlantFileIsNamedFromTheConnectionFilesFolder) {
    if (testsupport::onPlantServer()) GTEST_SKIP() << "a plant file's own rule: a server's plant is a URL";
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("emb"));
    std::filesystem::create_directories(dir.file("outra"));
    ASSERT_EQ(testsupport::runProgram(VALTO_PLANTDB_EXE, dir, {"init", "emb/planta.db"}, dir.path().string()).status, 0);
    EXPECT_EQ(session::connectionTextValue(testsupport::readFile(dir.file("emb/planta.db.connection")), "SERVER NAME"),
              "planta.db");
    // A connection file elsewhere names the plant absolutely.
    const Result other = testsupport::runProgram(
        VALTO_PLANTDB_EXE, dir, {"init", "--connection-file", "outra/p.connection", "emb/p2.db"}, dir.path().string());
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(session::connectionTextValue(testsupport::readFile(dir.file("outra/p.connection")), "SERVER NAME"),
              dir.file("emb/p2.db"));
    for (const auto& [cwd, conn] : std::vector<std::pair<std::string, std::string>>{
             {dir.path().string(), "emb/planta.db.connection"},
             {dir.file("emb"), "planta.db.connection"},
             {"/", dir.file("emb/planta.db.connection")},
             {dir.file("emb"), "../outra/p.connection"}}) {
        SCOPED_TRACE(cwd + " " + conn);
        const Result r = testsupport::runProgram(VALTO_PLANTDB_EXE, dir, {"sql", "--connection", conn, "SELECT 1 X FROM DUAL"}, cwd);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("emb/emb")));
}

// Settings rows of the stations, without SQL: init's station, a station made like another,
// ports checked before anything is stored.
TEST_F(PlantTool, StationsAreAddedListedAndShown) {
    auto station = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "station");
        args.insert(args.end(), {"--connection", conn});
        return run(dir, args);
    };
    const Result add = station({"add", "caixa2", "--like", "TESTSTATION", "--reader1", "com3", "--reader2", "COM4",
                                "--printer", "tcp://127.0.0.1:9100", "--hide-printer", "ZEBRA_COURO"});
    ASSERT_EQ(add.status, 0) << add.err;
    const Result show = station({"show", "CAIXA2"});
    ASSERT_EQ(show.status, 0) << show.err;
    for (const char* line : {"Estação: CAIXA2 (empresa 1)\n", "Leitor 1 (brinco): COM3\n", "Leitor 2 (RFID): COM4\n",
                             "Impressora (etiqueta de identificação): tcp://127.0.0.1:9100\n",
                             "Impressora (etiqueta de couro): ZEBRA_COURO\n", "ClientName"})
        EXPECT_NE(show.out.find(line), std::string::npos) << line << "\n" << show.out;
    // The model's own settings came along (its framing, its scale).
    const Result copied = sql({"--json", "SELECT STRING_FIM_LEITOR_2 F, BALANCA FROM VALTO_PCP.PARAMETRO_BALANCA "
                                         "WHERE ESTACAO = 'CAIXA2' AND CODIGO_EMPRESA = 1"});
    EXPECT_EQ(copied.out, "[{\"F\":\"\\r\",\"BALANCA\":\"TOLEDO 9091\"}]\n");

    const struct {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"add", "CAIXA2"}, "já está cadastrada"},
        {{"add", "CAIXA3", "--like", "NENHUMA"}, "a estação modelo NENHUMA não está cadastrada"},
        {{"add", "CAIXA3", "--printer", "10.1.2.3:9100"}, "use tcp://10.1.2.3:9100"},
        {{"add", "CAIXA3", "--reader1", "ttyUSB0"}, "informe uma porta serial"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.says);
        const Result no = station(r.args);
        EXPECT_EQ(no.status, 1);
        EXPECT_NE(no.err.find(r.says), std::string::npos) << no.err;
    }
    const Result list = station({"list"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("CAIXA2 | leitor 1: COM3 | leitor 2: COM4 | impressora: tcp://127.0.0.1:9100 | couro: ZEBRA_COURO\n"),
              std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("CAIXA3"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("(2 estações)"), std::string::npos) << list.out;
    EXPECT_EQ(station({"show", "CAIXA3"}).status, 1);
}

// init --station without the demo makes the station's row, so the station opens with its
// settings; the change statements of sql say how many rows they changed.
TEST(PlantToolInit, InitWithAStationMakesItsRowAndSqlCountsChangedRows) {
    if (testsupport::onPlantServer()) GTEST_SKIP() << "init on a server is covered by PlantTool on that backend";
    testsupport::TempDir dir;
    const std::string db = dir.file("p.db"), conn = db + ".connection";
    const Result init = run(dir, {"init", "--station", "Balcao1", db});
    ASSERT_EQ(init.status, 0) << init.err;
    const Result show = run(dir, {"station", "show", "BALCAO1", "--connection", conn});
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("Portas seriais: nenhuma"), std::string::npos) << show.out;
    const Result changed = run(dir, {"sql", "--connection", conn,
                                     "UPDATE VALTO_PCP.PARAMETRO_BALANCA SET SLEEP = 100",
                                     "DELETE FROM VALTO_PCP.PARAMETRO_BALANCA WHERE ESTACAO = 'NENHUMA'"});
    EXPECT_EQ(changed.status, 0) << changed.err;
    EXPECT_EQ(changed.out, "1 linha alterada\n0 linhas alteradas\n");
}

// Every tool answers --help and --version, in Portuguese, with the one project version.
TEST(ToolsAnswer, HelpAndVersion) {
    testsupport::TempDir dir;
    const Result help = run(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("uso:"), std::string::npos);
    EXPECT_NE(help.out.find("station add NOME"), std::string::npos);
    const Result version = run(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("valto-plantdb ") + VALTO_PROJECT_VERSION + "\n");
}
