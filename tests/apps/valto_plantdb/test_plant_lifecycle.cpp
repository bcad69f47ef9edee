// A plant's day two with the plant tool, run as the plant's IT runs it: backups taken while a
// station confirms, restored elsewhere (a fresh server for a server plant) and confirming
// again; a plant file moved to a server; schema versions and upgrades.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "db/error.h"
#include "db/query.h"
#include "pg_server.h"
#include "pgdriver/pg_backup.h"
#include "pgdriver/pg_driver.h"
#include "pgdriver/pg_plant.h"
#include "plant_fixture.h"
#include "engine/create_plant.h"
#include "engine/plant_file.h"
#include "plant/schema_version.h"
#include "program_run.h"
#include "session/connection_text.h"
#include "session/global_library.h"
#include "station_process.h"

namespace {

using Result = testsupport::ProgramRun;
namespace fs = std::filesystem;

Result tool(const testsupport::TempDir& dir, const std::vector<std::string>& args) {
    return testsupport::runProgram(VALTO_PLANTDB_EXE, dir, args);
}

int counter() {
    static int n = 0;
    return ++n;
}

std::string uniqueName(const std::string& prefix) {
    return prefix + std::to_string(getpid()) + "_" + std::to_string(counter());
}

// A plant made by the tool's own init (the demo day, station TESTSTATION): a plant file, or a
// database of the run's server with a plant user of its own. Databases and users it names
// are dropped at the end.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { conn = makePlant(true); }
    void TearDown() override {
        for (const auto& d : databases) testsupport::PgServer::shared().admin("DROP DATABASE IF EXISTS " + d + " WITH (FORCE)");
        for (const auto& u : users) testsupport::PgServer::shared().admin("DROP ROLE IF EXISTS \"" + u + "\"");
    }
    // A new plant; returns its connection file.
    std::string makePlant(bool demo) {
        std::vector<std::string> init{"init", "--station", "TESTSTATION"};
        if (demo) init.push_back("--demo");
        const std::string c = dir.file(uniqueName("plant") + ".connection");
        if (testsupport::onPlantServer()) {
            const std::string database = newDatabase(), user = newUser();
            adminUrl = testsupport::PgServer::shared().url(database);
            init.insert(init.end(), {"--user", user, "--connection-file", c, adminUrl});
        } else {
            plantFile = c.substr(0, c.size() - std::string(".connection").size()) + ".db";
            init.insert(init.end(), {"--connection-file", c, plantFile});
        }
        const Result r = tool(dir, init);
        EXPECT_EQ(r.status, 0) << r.err;
        // The stations of these tests have no reader ports and number animals by the
        // slaughter sequence; no EcoTrace service answers here.
        sql(c, {"UPDATE VALTO_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 0",
                "UPDATE VALTO_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 1",
                "DELETE VALTO_MAT.INTEGRACAO_API WHERE NOME = 'ECOTRACE'"});
        return c;
    }
    std::string newDatabase() {
        databases.push_back(uniqueName("life_"));
        return databases.back();
    }
    std::string newUser() {
        users.push_back(uniqueName("VALTO_L"));
        return users.back();
    }
    Result sql(const std::string& connection, std::vector<std::string> statements) {
        statements.insert(statements.begin(), {"sql", "--connection", connection});
        Result r = tool(dir, statements);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
    // The single number a query gives, through the tool.
    int64_t number(const std::string& connection, const std::string& query) {
        const Result r = tool(dir, {"sql", "--json", "--connection", connection, query});
        EXPECT_EQ(r.status, 0) << r.err;
        const size_t colon = r.out.find(':');
        return colon == std::string::npos ? -1 : std::atoll(r.out.c_str() + colon + 1);
    }
    // One confirmation of an animal without DIA by a station process on the plant: true when
    // the station says it confirmed (the last animals of the lot close it too).
    bool confirmed(const std::string& connection, const std::string& earTag) {
        const std::string line = confirm(connection, earTag);
        EXPECT_EQ(line.rfind("RESULTADO " + earTag + "0|CONFIRMADO!", 0), 0u) << line;
        return line.rfind("RESULTADO " + earTag + "0|CONFIRMADO!", 0) == 0;
    }
    std::string confirm(const std::string& connection, const std::string& earTag) {
        Estacao e(session::readToolConnectionFile(connection), {"loop", "1001", earTag, "1", dir.file("labels.prn")});
        const auto out = e.linhas();
        EXPECT_EQ(e.espera(), 0);
        return out.empty() ? std::string() : out.back();
    }

    testsupport::TempDir dir;
    std::string conn, plantFile, adminUrl;
    std::vector<std::string> databases, users;
};

const char* const kKeys[] = {"SELECT MAX(ID_REGISTRO_ABATE) FROM VALTO_PEC.REGISTRO_ABATE",
                             "SELECT MAX(ID_HISTORICO_ANOMALIA) FROM VALTO_PEC.HISTORICO_ANOMALIA"};
const char* const kNext[] = {"SELECT VALTO_PEC.SQ_REGISTRO_ABATE.NEXTVAL FROM DUAL",
                             "SELECT VALTO_PEC.SQ_HISTORICO_ANOMALIA.NEXTVAL FROM DUAL"};

// The backup is taken while a station confirms animals one after the other; the restored
// plant (a new file, or a fresh server that has never seen the plant's role or user) holds
// the records of one moment with sequences ahead of their keys, and a station confirms on it.
TEST_F(Lifecycle, ABackupTakenWhileAStationConfirmsRestoresElsewhereAndConfirmsThere) {
    const std::string backup = dir.file("plant.copy");
    {
        Estacao station(session::readToolConnectionFile(conn), {"loop", "1001", "W-", "0", dir.file("w.prn")});
        ASSERT_EQ(station.linha(), "PRONTO");
        for (int i = 0; i < 3; ++i) ASSERT_NE(station.linha().find("|CONFIRMADO!|"), std::string::npos);
        const Result b = tool(dir, {"backup", testsupport::onPlantServer() ? "--server" : "--connection",
                                    testsupport::onPlantServer() ? adminUrl : conn, backup});
        ASSERT_EQ(b.status, 0) << b.err;
        ASSERT_NE(station.linha().find("|CONFIRMADO!|"), std::string::npos) << "the station went on during the backup";
    }
    struct stat st {};
    ASSERT_EQ(stat(backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = testsupport::readFile(backup);
    for (const char* secret : {"PASSWORD", "test-password"}) EXPECT_EQ(text.find(secret), std::string::npos);
    EXPECT_EQ(text.find(session::connectionTextValue(testsupport::readFile(conn), "PASSWORD")), std::string::npos)
        << "the plant user's password is in the backup";

    const std::string restoredConn = dir.file("restored.connection");
    std::unique_ptr<testsupport::PgServer> fresh;
    std::vector<std::string> restore{"restore", backup, "--connection-file", restoredConn, "--to"};
    if (testsupport::onPlantServer()) {
        // Owned: stopped with the object.
        fresh = std::make_unique<testsupport::PgServer>(testsupport::PgServer::start(getpid()), true);
        restore.push_back(fresh->url("restored"));
    } else {
        restore.push_back(dir.file("restored.db"));
    }
    const Result r = tool(dir, restore);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find(session::connectionTextValue(testsupport::readFile(restoredConn), "PASSWORD")), std::string::npos);
    EXPECT_NE(session::connectionTextValue(testsupport::readFile(restoredConn), "PASSWORD"),
              session::connectionTextValue(testsupport::readFile(conn), "PASSWORD"))
        << "the restored plant's user gets a new password, as init gives one";

    const int64_t records = number(restoredConn, "SELECT COUNT(*) N FROM VALTO_PEC.REGISTRO_ABATE");
    EXPECT_GE(records, 3);
    EXPECT_EQ(number(restoredConn,
                     "SELECT COUNT(*) N FROM VALTO_PEC.REGISTRO_ABATE R WHERE NOT EXISTS (SELECT 1 FROM "
                     "VALTO_PEC.HISTORICO_ANOMALIA H WHERE H.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE)"),
              0)
        << "a record without its history: the copy is not of one moment";
    for (int i = 0; i < 2; ++i) EXPECT_GT(number(restoredConn, kNext[i]), number(restoredConn, kKeys[i])) << kNext[i];
    EXPECT_TRUE(confirmed(restoredConn, "R-"));
    EXPECT_EQ(number(restoredConn, "SELECT COUNT(*) N FROM VALTO_PEC.REGISTRO_ABATE"), records + 1);
}

// What restore refuses, and says so: a target that is there already (left as it was), a
// backup of the other kind, bad use.
TEST_F(Lifecycle, RestoreRefusesAnExistingTargetTheOtherKindOfBackupAndBadUse) {
    const std::string backup = dir.file("plant.copy");
    const bool server = testsupport::onPlantServer();
    ASSERT_EQ(tool(dir, {"backup", server ? "--server" : "--connection", server ? adminUrl : conn, backup}).status, 0);
    const std::string taken = server ? adminUrl : plantFile;  // holds a plant
    const std::string before = server ? "" : testsupport::readFile(plantFile);
    const std::string newConn = dir.file("new.connection");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    std::vector<Case> cases = {
        {{"restore", backup, "--to", taken, "--connection-file", newConn, "--user", "OUTRO"}, 1,
         server ? "já contém uma planta" : "já existe"},
        {{"restore", backup, "--to", server ? dir.file("x.db") : testsupport::PgServer::shared().url("nunca"),
          "--connection-file", newConn},
         1, server ? "cópia de uma planta de servidor" : "cópia de um arquivo de banco"},
        {{"restore", backup, "--connection-file", newConn}, 2, "falta --to"},
        {{"restore", "--to", dir.file("y.db")}, 2, "falta o arquivo da cópia"},
        {{"backup", "--connection", conn}, 2, "falta o arquivo da cópia"},
        {{"backup", server ? "--server" : "--connection", server ? adminUrl : conn, backup}, 1, "já existe"},
    };
    for (const auto& c : cases) {
        const Result r = tool(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(newConn)) << c.message;
    }
    if (!server) {
        EXPECT_EQ(testsupport::readFile(plantFile), before) << "the existing plant file was touched";
    }
    EXPECT_EQ(number(conn, "SELECT COUNT(*) N FROM VALTO_PEC.DIA"), 35) << "the existing plant was touched";
    const Result json = tool(dir, {"restore", backup, "--json", "--to", taken, "--connection-file", newConn});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out.rfind("{\"ok\":false,\"erro\":", 0), 0u) << json.out;
}

// ---------------------------------------------------------------- copy to a server

// The copy moves a plant file to a server; only the run's server variant has one to move to.
class Copy : public Lifecycle {
protected:
    void SetUp() override {
        if (!testsupport::onPlantServer()) GTEST_SKIP() << "the copy moves a plant file to the run's server";
        // The source is a plant file whatever the variant.
        const char* server = std::getenv("VALTO_TEST_PLANT_SERVER");
        saved = server;
        unsetenv("VALTO_TEST_PLANT_SERVER");
        conn = makePlant(true);
        setenv("VALTO_TEST_PLANT_SERVER", saved.c_str(), 1);
    }
    std::string saved;
};

std::string fileDigest(const std::string& path) { return std::to_string(std::hash<std::string>{}(testsupport::readFile(path))); }

TEST_F(Copy, EveryRowAndTheSequencesMoveAndTheFileIsLeftAsItWas) {
    ASSERT_TRUE(confirmed(conn, "F-"));
    // A text with what COPY's text format escapes, and more than ASCII.
    const std::string odd = "a\tb\\c\nd \\N é";
    ASSERT_EQ(tool(dir, {"sql", "--connection", conn, "--param", "T=text:" + odd,
                         "UPDATE VALTO.CONFIG_VALTO SET NOME_INSTALACAO = :T"})
                  .status,
              0);
    const std::string digest = fileDigest(plantFile);
    const std::string database = newDatabase(), user = newUser();
    const std::string serverConn = dir.file("server.connection");
    const Result r = tool(dir, {"copy", "--json", "--connection", conn, "--to", testsupport::PgServer::shared().url(database),
                                "--connection-file", serverConn, "--user", user});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("\"tabela\":\"VALTO_PEC.DIA\",\"linhas\":35"), std::string::npos) << r.out;
    EXPECT_EQ(fileDigest(plantFile), digest) << "the plant file changed";
    for (const char* q : {"SELECT COUNT(*) N FROM VALTO_PEC.REGISTRO_ABATE", "SELECT COUNT(*) N FROM VALTO_PEC.HISTORICO_ANOMALIA",
                          "SELECT COUNT(*) N FROM VALTO_PEC.DIA", "SELECT SUM(ID_DIA) N FROM VALTO_PEC.DIA",
                          "SELECT SUM(SEQUENCIA_ABATE) N FROM VALTO_PEC.REGISTRO_ABATE",
                          "SELECT COUNT(*) N FROM VALTO_PEC.REGISTRO_ABATE WHERE DATA_ABATE = TRUNC(SYSDATE)"})
        EXPECT_EQ(number(serverConn, q), number(conn, q)) << q;
    const std::vector<std::string> read{"sql", "--json", "SELECT NOME_INSTALACAO FROM VALTO.CONFIG_VALTO"};
    auto installation = [&](const std::string& c) {
        std::vector<std::string> args = read;
        args.insert(args.begin() + 1, {"--connection", c});
        return tool(dir, args).out;
    };
    EXPECT_EQ(installation(serverConn), installation(conn));
    EXPECT_NE(installation(conn).find("\\\\N é"), std::string::npos) << installation(conn);
    // The sequences go on from the file's numbers.
    const int64_t next = number(conn, kNext[0]);
    EXPECT_GE(number(serverConn, kNext[0]), next);
    EXPECT_TRUE(confirmed(serverConn, "S-"));
    EXPECT_GT(number(serverConn, kKeys[0]), next - 1);
}

// Refusals leave the server as they found it: a target holding a plant, a station writing
// to the file (another process holding its write lock), bad use.
TEST_F(Copy, RefusesATargetHoldingAPlantAStationWritingAndBadUse) {
    const std::string serverConn = dir.file("server.connection");
    // A plant on the server already.
    const std::string taken = newDatabase(), takenUser = newUser();
    ASSERT_EQ(tool(dir, {"init", "--user", takenUser, "--connection-file", dir.file("taken.connection"),
                         testsupport::PgServer::shared().url(taken)})
                  .status,
              0);
    const std::string fresh = newDatabase(), user = newUser();
    const std::string freshUrl = testsupport::PgServer::shared().url(fresh);

    // A station inside a write transaction, in a process of its own.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        sqlite3* db = nullptr;
        char c = 0;
        if (sqlite3_open_v2(plantFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE \"VALTO_PEC.DIA\" SET ID_DIA = ID_DIA WHERE 0", nullptr, nullptr,
                         nullptr) == SQLITE_OK)
            c = 'w';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'w');
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"copy", "--connection", conn, "--to", freshUrl, "--connection-file", serverConn, "--user", user}, 1,
         "Outra sessão está gravando no banco da planta"},
    };
    for (const auto& k : cases) {
        const Result r = tool(dir, k.args);
        EXPECT_EQ(r.status, k.status) << r.err;
        EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    }
    (void)!write(release[1], &c, 1);
    waitpid(writer, nullptr, 0);

    const std::vector<Case> after = {
        {{"copy", "--connection", conn, "--to", testsupport::PgServer::shared().url(taken), "--connection-file", serverConn,
          "--user", user},
         1, "já contém uma planta"},
        {{"copy", "--connection", conn, "--to", dir.file("x.db"), "--connection-file", serverConn}, 2, "postgresql://"},
        {{"copy", "--connection", conn, "--to", freshUrl}, 2, "falta --connection-file"},
    };
    for (const auto& k : after) {
        const Result r = tool(dir, k.args);
        EXPECT_EQ(r.status, k.status) << r.err;
        EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(serverConn));
    // Nothing left behind: the refused copies made no database, and no plant user.
    const std::string probe = dir.file("probe.connection");
    const Result again = tool(dir, {"copy", "--connection", conn, "--to", freshUrl, "--connection-file", probe, "--user", user});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(number(dir.file("taken.connection"), "SELECT COUNT(*) N FROM VALTO_PEC.DIA"), 0) << "the target's plant was touched";
}

// ---------------------------------------------------------------- versions and upgrade

// The plant as its administrator sees it: the file itself, or the server's superuser.
void administer(const std::string& plantFile, const std::string& adminUrl, const std::string& fileSql,
                const std::string& serverSql) {
    if (!adminUrl.empty()) {
        if (serverSql.empty()) return;
        db::Connection c(pgdriver::makeDriver(pgdriver::Texts::Server));
        c.params().database = adminUrl;
        c.open();
        std::stringstream statements(serverSql);
        for (std::string one; std::getline(statements, one, ';');) {
            db::Query q(c, one);
            q.exec();
        }
        return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(plantFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, fileSql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// The statements that give a plant file the station settings table as it was before the
// printer columns (SQLite cannot drop a column its table's checks name).
std::string withoutPrinterColumns(const std::string& plantFile) {
    sqlite3* db = nullptr;
    std::string ddl;
    if (sqlite3_open_v2(plantFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name = 'VALTO_PCP.PARAMETRO_BALANCA'", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) ddl = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    ddl = std::regex_replace(ddl, std::regex(", PORTA_IMPRESSORA(_COURO)? VARCHAR2\\(200\\)"), "");
    ddl = std::regex_replace(ddl, std::regex(", CONSTRAINT \"ORA-12899 VALTO_PCP\\.PARAMETRO_BALANCA\\.PORTA_IMPRESSORA(_COURO)? "
                                             "200\" CHECK \\([^<]*<= 200\\)"),
                             "");
    ddl = std::regex_replace(ddl, std::regex("\"VALTO_PCP\\.PARAMETRO_BALANCA\""), "\"VALTO_PCP.PB_OLD\"");
    return ddl + "; INSERT INTO \"VALTO_PCP.PB_OLD\" SELECT " +
           "CODIGO_EMPRESA, ESTACAO, ARMAZENA_BUFFER, BALANCA, PORTA, SLEEP, CARACTER_ESTAB, CARACTER_ZERADA, "
           "MASCARA_STRING_PESO, UTILIZA_ESTABILIZACAO_BALANCA, UTILIZA_ESTABILIZACAO_BALANCAO, TAMANHO_STRING, "
           "NUMERO_DECIMAIS, INICIO_STRING, FIM_STRING, POSICOES_PESO, POSICOES_ESTAB, QUANTIDADE_VERIFICACAO_PESO, "
           "VARIACAO_VERIFICACAO_PESO, BITS_SEGUNDOS, BITS_DADOS, BITS_PARADA, PARIDADE, CONTROLE_FLUXO, PORTA_LEITOR, "
           "TIPO_LEITOR, STRING_INICIO_LEITOR, STRING_FIM_LEITOR, BITS_SEGUNDOS_LEITOR, BITS_DADOS_LEITOR, "
           "BITS_PARADA_LEITOR, PARIDADE_LEITOR, CONTROLE_FLUXO_LEITOR, ENVIAR_FEEDBACK_LEITOR_SERIAL, ATIVA_LEITOR_2, "
           "PORTA_LEITOR_2, TIPO_LEITOR_2, STRING_INICIO_LEITOR_2, STRING_FIM_LEITOR_2, BITS_SEGUNDOS_LEITOR_2, "
           "BITS_DADOS_LEITOR_2, BITS_PARADA_LEITOR_2, PARIDADE_LEITOR_2, CONTROLE_FLUXO_LEITOR_2, "
           "ENV_FEEDBACK_LEITOR_SERIAL_2, PORTA_LEITOR_PH, TIPO_LEITOR_PH, BITS_SEGUNDOS_LEITOR_PH, BITS_DADOS_LEITOR_PH, "
           "BITS_PARADA_LEITOR_PH, PARIDADE_LEITOR_PH, CONTROLE_FLUXO_LEITOR_PH, UTILIZA_LEITOR_PH, "
           "STRING_INICIO_LEITOR_PH, STRING_FIM_LEITOR_PH, TAMANHO_MEDICAO_PH, POSICAO_INICIO_MEDICAO_PH, "
           "NUMERO_DECIMAIS_MEDICAO_PH, USA_SPOOL_IMPRESSAO_ETIQUETA, TERMINAL_SEM_PORTA_SERIAL, TERMINAL_DIF, "
           "RESOLUCAO_IMPRESSORA_ZEBRA FROM \"VALTO_PCP.PARAMETRO_BALANCA\"; DROP TABLE \"VALTO_PCP.PARAMETRO_BALANCA\"; "
           "ALTER TABLE \"VALTO_PCP.PB_OLD\" RENAME TO \"VALTO_PCP.PARAMETRO_BALANCA\"";
}

bool hasPrinterColumns(const std::string& conn, const testsupport::TempDir& dir) {
    const Result r = tool(dir, {"sql", "--connection", conn, "SELECT PORTA_IMPRESSORA, PORTA_IMPRESSORA_COURO FROM "
                                                              "VALTO_PCP.PARAMETRO_BALANCA"});
    return r.status == 0;
}

// A plant made before versions and before the station printer columns: no version row, no
// columns. The station opens it (version 1); upgrade adds the columns and records the version,
// after a backup beside a plant file.
TEST_F(Lifecycle, UpgradeRecordsTheVersionAndAddsThePrinterColumnsToAnOldPlant) {
    administer(plantFile, adminUrl,
               adminUrl.empty() ? withoutPrinterColumns(plantFile) + "; DROP TABLE \"VALTO.VERSAO_ESQUEMA\"; PRAGMA user_version = 0"
                                : "",
               "ALTER TABLE valto_pcp.parametro_balanca DROP COLUMN porta_impressora, DROP COLUMN porta_impressora_couro; "
               "DROP TABLE valto.versao_esquema");
    ASSERT_FALSE(hasPrinterColumns(conn, dir));
    EXPECT_TRUE(confirmed(conn, "O-")) << "a plant without a version is at version 1";

    const bool server = testsupport::onPlantServer();
    const Result r = tool(dir, {"upgrade", "--json", server ? "--server" : "--connection", server ? adminUrl : conn});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"de\":1,\"para\":1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PORTA_IMPRESSORA_COURO criada"), std::string::npos) << r.out;
    EXPECT_TRUE(hasPrinterColumns(conn, dir));
    EXPECT_EQ(number(conn, "SELECT VERSAO N FROM VALTO.VERSAO_ESQUEMA"), 1);
    if (!server) {
        EXPECT_EQ(engine::fileUserVersion(plantFile), 1);
        // The automatic backup is the plant as it was: without the columns.
        const size_t at = r.out.find("\"copia\":\"") + 9;
        const std::string backup = r.out.substr(at, r.out.find('"', at) - at);
        ASSERT_TRUE(fs::exists(backup)) << r.out;
        EXPECT_EQ(engine::fileUserVersion(backup), 0);
    }
    const Result again = tool(dir, {"upgrade", server ? "--server" : "--connection", server ? adminUrl : conn});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("já está na versão 1"), std::string::npos) << again.out;
    if (!server) {
        int backups = 0;
        for (const auto& e : fs::directory_iterator(dir.path()))
            backups += e.path().filename().string().find(".antes-da-versao-") != std::string::npos;
        EXPECT_EQ(backups, 1) << "a plant up to date got another copy";
    }
    EXPECT_TRUE(confirmed(conn, "U-"));
}

// The mechanism with a step 1 -> 2 that only this test knows.
class Versions : public Lifecycle {
protected:
    plant::UpgradeReport upgrade() {
        return testsupport::onPlantServer() ? pgdriver::upgradeServerPlant(adminUrl) : engine::upgradePlantFile(plantFile);
    }
    std::string openError() {
        try {
            session::TGlobal_Library library;
            library.connect(session::readToolConnectionFile(conn));
            return {};
        } catch (const std::exception& e) {
            return e.what();
        }
    }
};

plant::SchemaStep addColumnStep(bool failHalfWay) {
    plant::SchemaStep step;
    step.to = 2;
    step.description = "coluna de teste";
    step.apply = [failHalfWay](plant::SchemaChange& c) {
        c.exec(c.server() ? "ALTER TABLE valto.config_valto ADD COLUMN passo_teste numeric(1)"
                          : "ALTER TABLE \"VALTO.CONFIG_VALTO\" ADD COLUMN PASSO_TESTE NUMBER(1)");
        if (failHalfWay) c.exec("ALTER TABLE nao_existe ADD COLUMN x numeric(1)");
    };
    return step;
}

TEST_F(Versions, AProgramRefusesAPlantOfAnotherVersionAndUpgradeBringsItUp) {
    EXPECT_EQ(openError(), "");
    {
        plant::ScopedSchemaStep step(addColumnStep(false));
        EXPECT_EQ(plant::currentSchemaVersion(), 2);
        EXPECT_EQ(openError(), "Planta na versão 1; esta estação requer a versão 2. Rode valto-plantdb upgrade.");
        const plant::UpgradeReport r = upgrade();
        EXPECT_EQ(r.from, 1);
        EXPECT_EQ(r.to, 2);
        EXPECT_EQ(openError(), "");
        if (!testsupport::onPlantServer()) {
            EXPECT_EQ(engine::fileUserVersion(plantFile), 2);
        }
        session::TGlobal_Library library;
        library.connect(session::readToolConnectionFile(conn));
        db::Query q(library.DBXConnection(), "SELECT PASSO_TESTE FROM VALTO.CONFIG_VALTO");
        EXPECT_NO_THROW(q.open());
    }
    // The programs of this build are older than the plant now: the station and the tools.
    EXPECT_EQ(openError(),
              "Planta na versão 2; esta estação requer a versão 1. Instale nesta máquina a versão nova dos programas.");
    const Result r = tool(dir, {"sql", "--connection", conn, "SELECT 1 N FROM DUAL"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Planta na versão 2; esta estação requer a versão 1."), std::string::npos) << r.err;
    const bool server = testsupport::onPlantServer();
    const Result up = tool(dir, {"upgrade", server ? "--server" : "--connection", server ? adminUrl : conn});
    EXPECT_EQ(up.status, 1);
    EXPECT_NE(up.err.find("Planta na versão 2"), std::string::npos) << up.err;
}

TEST_F(Versions, AnUpgradeThatFailsHalfWayLeavesThePlantAtItsOldVersion) {
    administer(plantFile, adminUrl, adminUrl.empty() ? withoutPrinterColumns(plantFile) : "",
               "ALTER TABLE valto_pcp.parametro_balanca DROP COLUMN porta_impressora, DROP COLUMN porta_impressora_couro");
    {
        plant::ScopedSchemaStep step(addColumnStep(true));
        EXPECT_THROW(upgrade(), std::exception);
        EXPECT_EQ(openError(), "Planta na versão 1; esta estação requer a versão 2. Rode valto-plantdb upgrade.");
    }
    // The programs of this build (version 1) open it: it is at version 1 still, and neither the
    // step's first change nor the repair before it stayed.
    EXPECT_EQ(openError(), "");
    EXPECT_EQ(number(conn, "SELECT VERSAO N FROM VALTO.VERSAO_ESQUEMA"), 1);
    if (!testsupport::onPlantServer()) {
        EXPECT_EQ(engine::fileUserVersion(plantFile), 1);
    }
    EXPECT_FALSE(hasPrinterColumns(conn, dir));
    EXPECT_NE(tool(dir, {"sql", "--connection", conn, "SELECT PASSO_TESTE FROM VALTO.CONFIG_VALTO"}).status, 0);
}

}  // namespace

namespace {

// The copy's reader tells whether the file changed under it, so a copy never commits rows of
// a plant that went on without them.
TEST(PlantFileReader, TellsACommitMadeWhileItReadFromNone) {
    if (testsupport::onPlantServer()) GTEST_SKIP() << "reads plant files";
    testsupport::TempDir dir;
    plant::PlantOptions o;
    o.demo = true;
    o.station = "TESTSTATION";
    const std::string file = dir.file("plant.db");
    engine::createPlant(file, o);
    for (const bool write : {false, true}) {
        engine::PlantFileReader reader(file);
        int64_t rows = 0;
        for (const auto& t : reader.tables())
            if (t.name == "VALTO_PEC.DIA") reader.forEachRow(t, [&](const std::vector<db::Value>&) { ++rows; });
        EXPECT_EQ(rows, 35);
        if (write) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, "UPDATE \"VALTO_PEC.DIA\" SET ID_DIA = ID_DIA", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        EXPECT_EQ(reader.finishUnchanged(), !write) << (write ? "a commit went unnoticed" : "nothing was written");
    }
}

}  // namespace

namespace {

// Each day-two command explains itself, and bad use exits 2 with its usage.
TEST(DayTwoCommands, AnswerHelpAndRefuseBadUseWithTheirUsage) {
    testsupport::TempDir dir;
    for (const std::string command : {"backup", "restore", "copy", "upgrade"}) {
        const Result help = tool(dir, {command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_EQ(help.out.rfind("uso: valto-plantdb " + command, 0), 0u) << help.out;
        const Result bad = tool(dir, {command, "--nao-existe"});
        EXPECT_EQ(bad.status, 2) << command;
        EXPECT_NE(bad.err.find("opção desconhecida: --nao-existe"), std::string::npos) << bad.err;
        EXPECT_NE(bad.err.find("uso: valto-plantdb " + command), std::string::npos) << bad.err;
    }
    const Result general = tool(dir, {"--help"});
    for (const char* command : {"backup", "restore", "copy", "upgrade"})
        EXPECT_NE(general.out.find(std::string("valto-plantdb ") + command + " "), std::string::npos) << command;
}

}  // namespace
