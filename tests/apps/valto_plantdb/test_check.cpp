// `valto-plantdb check`, run as the plant's IT runs it, on a healthy plant and on plants with
// one fault each: every fault is named with what to do, and the exit status tells them apart.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_ecotrace.h"
#include "pg_server.h"
#include "pgdriver/pg_plant.h"
#include "plant_fixture.h"
#include "private_cups.h"
#include "program_run.h"

namespace {

using testsupport::ProgramRun;

// A demo plant whose station prints to files of its folder (no spooler needed), with its
// connection file.
struct CheckPlant {
    // Points both printer ports of every station row at files in the plant folder, so check finds
    // ports it can write to without a spooler. Then it writes the connection file that check
    // reads.
    CheckPlant() {
        plant.exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA = '" + plant.dir().file("etiquetas.prn") +
                   "', PORTA_IMPRESSORA_COURO = '" + plant.dir().file("couro.prn") + "'");
        std::ofstream(connection) << plant.credentials().connectionText();
    }
    // Runs the program as check --connection FILE, followed by any extra options, given the
    // plant's folder.
    ProgramRun check(std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"check", "--connection", connection});
        return testsupport::runProgram(VALTO_PLANTDB_EXE, plant.dir(), args);
    }
    // Runs SQL on the plant file itself, as a damaged or hand-edited plant would be.
    void onFile(const std::string& sql) {
        // Writes to the SQLite file directly, for changes the tool itself would not make. The
        // error text is copied before sqlite3_free and the database closed before the assertion,
        // because a failing ASSERT returns from the function at once.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(plant.credentials().file.c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        const std::string message = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }

    // Must stay declared before connection: members are built in declaration order, and
    // connection's initializer asks plant for its folder.
    testsupport::Plant plant{true, "TESTSTATION"};
    std::string connection = plant.dir().file("plant.connection");
};

// Each test of this fixture gets a new plant and connection file from CheckPlant's constructor.
class Check : public ::testing::Test, public CheckPlant {};

TEST_F(Check, AHealthyPlantExitsZeroAndSaysSoInTextAndJson) {
    const ProgramRun r = check();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Planta saudável."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("planta na versão 1, a destes programas"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("PROBLEMA"), std::string::npos) << r.out;

    const ProgramRun j = check({"--json"});
    EXPECT_EQ(j.status, 0) << j.out << j.err;
    const auto report = nlohmann::json::parse(j.out);
    EXPECT_EQ(report["healthy"], true);
    // The backend in the report follows the test variant: a server plant or a plant file.
    EXPECT_EQ(report["backend"], testsupport::onPlantServer() ? "server" : "file");
    EXPECT_TRUE(report["findings"].empty()) << j.out;
    // What was looked at is listed: the objects init makes, and the backend's own checks.
    const std::string checks = report["checks"].dump();
    EXPECT_NE(checks.find("tabelas"), std::string::npos) << checks;
    // Among the checks listed, a server plant names the orafce extension and a plant file names
    // SQLite's integrity_check.
    EXPECT_NE(checks.find(testsupport::onPlantServer() ? "orafce" : "integrity_check"), std::string::npos) << checks;
    // No password of the connection file is part of the report.
    for (const std::string& secret : {plant.credentials().password, plant.credentials().rolePassword})
        EXPECT_EQ(j.out.find(secret), std::string::npos);
}

// One fault per plant; each is found, named and given its action, and fails the check.
TEST(CheckFaults, EachFaultIsNamedWithWhatToDo) {
    const bool server = testsupport::onPlantServer();
    // Each case breaks one thing on a fresh plant. Cases marked fileOnly are skipped on a server.
    // A case whose problem text is empty in this variant is also skipped, which is how the
    // server-only faults sit out the file runs.
    struct Case {
        const char* name;
        bool fileOnly;
        std::function<void(CheckPlant&)> fault;
        std::string problem, action;
    };
    const std::vector<Case> cases{
        {"a missing table", false,
         [](CheckPlant& c) { c.plant.administer("DROP TABLE VALTO_PEC.CARCACA_PESAGEM_ECOTRACE",
                                            "DROP TABLE valto_pec.carcaca_pesagem_ecotrace"); },
         "falta a tabela VALTO_PEC.CARCACA_PESAGEM_ECOTRACE", "valto-plantdb restore"},
        {"a missing index", false,
         [](CheckPlant& c) { c.plant.administer("DROP INDEX VALTO_PEC.IX_DIA_NUMERO", "DROP INDEX valto_pec.ix_dia_numero"); },
         "falta o índice VALTO_PEC.IX_DIA_NUMERO", "valto-plantdb restore"},
        {"a plant made before schema versions", false,
         [](CheckPlant& c) { c.plant.administer("DROP TABLE VALTO.VERSAO_ESQUEMA", "DROP TABLE valto.versao_esquema"); },
         "falta a tabela VALTO.VERSAO_ESQUEMA", "o que fazer: valto-plantdb upgrade\n"},
        {"a plant upgraded by newer programs", false,
         [](CheckPlant& c) {
             // Records a version newer than these programs know, so the action must be to install
             // newer packages rather than to upgrade.
             c.plant.administer("UPDATE VALTO.VERSAO_ESQUEMA SET VERSAO = 2", "UPDATE valto.versao_esquema SET versao = 2");
         },
         "Planta na versão 2; esta estação requer a versão 1. Instale nesta máquina a versão nova dos programas.",
         "instale a versão nova dos pacotes"},
        {"a plant without the later printer column", false,
         [server](CheckPlant& c) {
             // The column is renamed rather than dropped. On a file this goes through onFile, with
             // the table name quoted as the plant file stores it, dotted schema included.
             if (server)
                 c.plant.administer("", "ALTER TABLE valto_pcp.parametro_balanca RENAME COLUMN porta_impressora_couro "
                                        "TO porta_antiga");
             else
                 c.onFile("ALTER TABLE \"VALTO_PCP.PARAMETRO_BALANCA\" RENAME COLUMN PORTA_IMPRESSORA_COURO TO PORTA_ANTIGA");
         },
         "falta a coluna PORTA_IMPRESSORA_COURO da tabela VALTO_PCP.PARAMETRO_BALANCA", "o que fazer: valto-plantdb upgrade\n"},
        {"a sequence behind its key", false,
         [](CheckPlant& c) {
             // Key 5000 is inserted by hand, leaving the sequence behind. The expected text has
             // the check report that the sequence would deliver 1 while the key already reaches
             // 5000.
             c.plant.exec("INSERT INTO VALTO_PEC.HISTORICO_ANOMALIA (ID_HISTORICO_ANOMALIA, ID_REGISTRO_ABATE, "
                          "RESULTADO_CLASSIFICACAO, MOTIVO_DESCLASSIFICACAO, PONTO_CONTROLE) VALUES (5000, 1, 'EX', 'X', 'CAL')");
         },
         "a sequência VALTO_PEC.SQ_HISTORICO_ANOMALIA entregaria 1, mas VALTO_PEC.HISTORICO_ANOMALIA.ID_HISTORICO_ANOMALIA "
         "já vai até 5000",
         "avançar a sequência além de 5000"},
        {"a disqualified record without its history", false,
         [](CheckPlant& c) {
             // An accepted animal needs no history; a disqualified one does.
             for (const char* result : {"EX", "NE"})
                 c.plant.exec(std::string("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, "
                                          "CODIGO_EMPRESA, SEQUENCIA_ABATE, RESULTADO_CLASSIFICACAO) VALUES "
                                          "(VALTO_PEC.SQ_REGISTRO_ABATE.NEXTVAL, SYSDATE, 1, 1, '") +
                              result + "')");
         },
         "1 registro classificado NE sem histórico de anomalias (ID_REGISTRO_ABATE 2)", "VALTO_PEC.HISTORICO_ANOMALIA"},
        {"a wrong role password", false,
         [](CheckPlant& c) {
             // Only the connection file changes. The plant keeps its real role password, so the
             // station cannot get in.
             auto creds = c.plant.credentials();
             creds.rolePassword = "NotTheRolePassword1";
             std::ofstream(c.connection) << creds.connectionText();
         },
         "a estação não entra na planta", "ROLE PASSWORD do arquivo de conexão não confere"},
        {"a server plant without one of its extensions", false,
         [server](CheckPlant& c) {
             // Only on a server. On a file the problem text is empty, so the loop skips this case.
             if (server) c.plant.administer("", "DROP EXTENSION dblink CASCADE");
         },
         server ? "falta a extensão dblink no banco da planta" : "", "CREATE EXTENSION dblink"},
        {"a role without one of its rights", false,
         [server](CheckPlant& c) {
             // Taking away a single right, DELETE on VALTO_PEC.DIA, is enough for the role to be
             // reported as lacking the plant's rights on that table.
             if (server) c.plant.administer("", "REVOKE DELETE ON valto_pec.dia FROM valto_user");
         },
         server ? "o papel valto_user não tem os direitos da planta em VALTO_PEC.DIA" : "", "GRANT SELECT, INSERT"},
        {"a plant file others can read", true,
         [](CheckPlant& c) { ::chmod(c.plant.credentials().file.c_str(), 0644); },
         "tem o modo 0644: outros usuários da máquina o leem", "chmod o-rwx"},
        {"a plant file without its number file", true,
         [](CheckPlant& c) {
             // A record is inserted first so the sequence has been used. The connection is then
             // closed so nothing holds the plant file when its -seq companion is removed.
             c.plant.exec("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, "
                          "RESULTADO_CLASSIFICACAO) VALUES (VALTO_PEC.SQ_REGISTRO_ABATE.NEXTVAL, SYSDATE, 1, 'EX')");
             c.plant.connection().close();
             std::filesystem::remove(c.plant.credentials().file + "-seq");
         },
         "falta o arquivo de números", "da mesma cópia do banco"},
        {"a station printing to a folder that does not exist", false,
         [](CheckPlant& c) {
             // Only the identification printer's port moves; the leather port still names a file
             // in the plant folder.
             c.plant.exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA = '/no/such/folder/etiquetas.prn'");
         },
         "a porta da impressora de identificação /no/such/folder/etiquetas.prn", "valto-plantdb station"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.fileOnly && server) continue;  // a server keeps no plant file
        if (k.problem.empty()) continue;       // a server's own part
        // A fresh plant for each case, so one case's fault never shows up in another case's
        // report.
        CheckPlant c;
        k.fault(c);
        const ProgramRun r = c.check();
        // A fault makes the exit status 1, against 0 for a healthy plant and 2 for bad use.
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        const size_t at = r.out.find(k.problem);
        ASSERT_NE(at, std::string::npos) << r.out << r.err;
        // The action is the one printed under this problem.
        const size_t actionAt = r.out.find("o que fazer:", at);
        ASSERT_NE(actionAt, std::string::npos) << r.out;
        // The action line runs from "o que fazer:" up to and including its newline. An expected
        // action ending in a newline, as the upgrade ones do, must therefore be the whole rest of
        // the line.
        const std::string actionLine = r.out.substr(actionAt, r.out.find('\n', actionAt) + 1 - actionAt);
        EXPECT_NE(actionLine.find(k.action), std::string::npos) << actionLine;
        // Lower case, unlike the PROBLEMA label that the healthy test requires to be absent.
        EXPECT_NE(r.out.find("problema"), std::string::npos) << r.out;
    }
}

// The plant user's own settings: made for a user of its own (a server's logins are shared by
// its databases), by the tool's init as at a plant.
TEST(CheckServer, ThePlantUsersLimitsAreFindingsWhenMissing) {
    if (!testsupport::onPlantServer()) GTEST_SKIP() << "a plant file has no server user settings";
    testsupport::TempDir dir;
    // Database and user are named after the process id, so runs sharing the server do not collide.
    const std::string name = "check_" + std::to_string(::getpid());
    const std::string user = "VALTO_C" + std::to_string(::getpid());
    const std::string connection = dir.file("plant.connection");
    auto& pg = testsupport::PgServer::shared();
    // init without --station, the way a plant is first made.
    const ProgramRun init = testsupport::runProgram(
        VALTO_PLANTDB_EXE, dir, {"init", "--user", user, "--connection-file", connection, pg.url(name)});
    ASSERT_EQ(init.status, 0) << init.err;
    // The destructor drops the database and the role when the test leaves this scope, including
    // through a failed ASSERT after this point.
    struct Cleanup {
        std::string name, user;
        ~Cleanup() {
            testsupport::PgServer::shared().admin("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
            testsupport::PgServer::shared().admin("DROP ROLE IF EXISTS \"" + user + "\"");
        }
    } cleanup{name, user};
    const ProgramRun healthy = testsupport::runProgram(VALTO_PLANTDB_EXE, dir, {"check", "--connection", connection});
    // A plant made without --station has no station yet: that is its only finding.
    EXPECT_NE(healthy.out.find("PROBLEMA  estações: nenhuma estação cadastrada"), std::string::npos) << healthy.out;
    EXPECT_EQ(healthy.out.find("PROBLEMA  usuário"), std::string::npos) << healthy.out;

    // Two of the user's settings are spoiled: statement_timeout is removed and
    // log_parameter_max_length is set to 100. idle_in_transaction_session_timeout is left alone
    // and must not be named.
    pg.admin("ALTER ROLE \"" + user + "\" RESET statement_timeout");
    pg.admin("ALTER ROLE \"" + user + "\" SET log_parameter_max_length = 100");
    const ProgramRun r = testsupport::runProgram(VALTO_PLANTDB_EXE, dir, {"check", "--connection", connection});
    EXPECT_EQ(r.status, 1);
    // The expected text spans the finding and the indented action line below it, so the action
    // must be printed right under that finding.
    EXPECT_NE(r.out.find("o usuário " + user + " está sem statement_timeout = 30s\n          o que fazer: como "
                         "superusuário: ALTER ROLE \"" + user + "\" SET statement_timeout = '30s'"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("está sem log_parameter_max_length = 0 (tem 100)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("idle_in_transaction_session_timeout"), std::string::npos) << r.out;
}

TEST_F(Check, MissingPrintQueuesOfThisMachineAreFindings) {
    // The test uses a CUPS server of its own, so the machine's print queues play no part. It is
    // skipped where CUPS is not installed but must pass where it is.
    testsupport::PrivateCups cups;
    if (!cups.installed()) GTEST_SKIP() << cups.reason();
    ASSERT_TRUE(cups.ready()) << cups.reason();
    // Only ETIQUETAS is created. The leather port names ZEBRA_COURO, which matches no queue.
    ASSERT_TRUE(cups.addRawQueue("ETIQUETAS", 9)) << "lpadmin";
    plant.exec("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA = 'ETIQUETAS', "
               "PORTA_IMPRESSORA_COURO = 'ZEBRA_COURO'");
    ::setenv("CUPS_SERVER", cups.socket().c_str(), 1);
    // CUPS_SERVER points CUPS clients at the private server's socket for this one run only. It is
    // removed right after so later tests do not see it.
    const ProgramRun r = check();
    ::unsetenv("CUPS_SERVER");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("impressora de identificação: fila ETIQUETAS existe nesta máquina"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("a fila de impressão ZEBRA_COURO da impressora de couro não existe nesta máquina"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("lpadmin -p ZEBRA_COURO"), std::string::npos) << r.out;
    // The existing queue gives no finding, so the failing status comes from the leather queue
    // alone.
    EXPECT_EQ(r.out.find("fila ETIQUETAS não existe"), std::string::npos) << r.out;
}

TEST_F(Check, OnlineAsksTheServiceForAToken) {
    fakeecotrace::FakeEcoTrace service;
    const std::string port = std::to_string(service.port());
    plant.exec("UPDATE VALTO_MAT.INTEGRACAO_API SET URL = 'http://127.0.0.1:" + port + "'");
    plant.exec("UPDATE VALTO_MAT.INTEGRACAO_RECURSO SET STORED_PROCEDURE = REPLACE(STORED_PROCEDURE, "
               "'127.0.0.1:18080', '127.0.0.1:" + port + "')");
    const std::string email = "integracao@frigorificovalto.com.br";
    // Without --online the service is not asked.
    service.setCredentials("12345678000195", email, plant.credentials().ecotracePassword);
    ProgramRun r = check();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // A plain check makes no request to the service at all.
    EXPECT_TRUE(service.requests().empty());

    r = check({"--online"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("o serviço respondeu com um token"), std::string::npos) << r.out;
    // --online asks for exactly one token.
    EXPECT_EQ(service.requestsTo(fakeecotrace::FakeEcoTrace::kTokenPath).size(), 1u);

    // The service no longer takes the plant's password.
    service.setCredentials("12345678000195", email, "another-password");
    // The service now expects a different password. The check fails, and the plant's password must
    // not appear in its output.
    r = check({"--online"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("o serviço não deu o token"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(plant.credentials().ecotracePassword), std::string::npos) << r.out;
}

TEST(CheckUse, HelpAndBadUse) {
    testsupport::TempDir dir;
    const ProgramRun help = testsupport::runProgram(VALTO_PLANTDB_EXE, dir, {"check", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("valto-plantdb check --connection ARQUIVO [--online] [--json]"), std::string::npos);
    const ProgramRun general = testsupport::runProgram(VALTO_PLANTDB_EXE, dir, {"--help"});
    EXPECT_NE(general.out.find("valto-plantdb check"), std::string::npos);
    // A missing --connection, --connection without a file, and an unknown option are all bad use:
    // exit status 2 and the usage text on stderr.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"check"},
                                                 std::vector<std::string>{"check", "--connection"},
                                                 std::vector<std::string>{"check", "--conexao", "x"}}) {
        const ProgramRun r = testsupport::runProgram(VALTO_PLANTDB_EXE, dir, args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("uso:"), std::string::npos) << r.err;
    }
    // A connection file that is not there is a failure, not bad use.
    const ProgramRun missing =
        testsupport::runProgram(VALTO_PLANTDB_EXE, dir, {"check", "--connection", dir.file("none.connection")});
    // The arguments are well formed, so a connection file that does not exist gives exit status 1,
    // not 2.
    EXPECT_EQ(missing.status, 1) << missing.err;
}

}  // namespace
