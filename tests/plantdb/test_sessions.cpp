// Sessions of the engine: logins and the role, package state per session, blocks and
// package routines, transactions and durability, the administrative path.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine_fixture.h"
#include "engine/admin.h"
#include "engine/engine.h"
#include "plant/routines.h"

using namespace enginetest;

namespace {

// Test routines: an OUT argument, a named-parameter procedure and a function that reads
// the caller's uncommitted rows through the routine context.
void testRoutines(plant::Registry& r) {
    r.addProcedure("VALTO.PKG_TESTE.DOBRA", 2, 2, [](plant::RoutineContext&, std::vector<db::Value>& a) {
        a[1] = db::Value::real(a[0].toDouble() * 2);
    });
    r.addProcedure("VALTO.PKG_TESTE.REGISTRA", {"chave", "texto", "quando"}, 2,
                   [](plant::RoutineContext& ctx, std::vector<db::Value>& a) {
                       ctx.exec("INSERT INTO VALTO.ANOTACAO (CHAVE, CARACTER, DATA) VALUES (:c, :t, NVL(:d, SYSDATE))",
                                {{"c", a[0]}, {"t", a[1]}, {"d", a[2].isUnassigned() ? db::Value::null() : a[2]}});
                   });
    r.addProcedure("VALTO.PKG_TESTE.FALHA", 0, 0, [](plant::RoutineContext&, std::vector<db::Value>&) {
        throw db::Error("ORA-20001: falha de teste", "ORA-20001");
    });
    r.addFunction("VALTO.PKG_TESTE.CONTA", 1, 1, [](plant::RoutineContext& ctx, const std::vector<db::Value>& a) {
        plant::Rows rows = ctx.query("SELECT COUNT(*) FROM VALTO.ANOTACAO WHERE CHAVE = :c", {{"c", a[0]}});
        return rows.at(0).at(0);
    });
}
const bool kRegistered = plant::addRoutineRegistrar(&testRoutines);

std::string errorOf(const std::function<void()>& f, std::string* code = nullptr) {
    try {
        f();
    } catch (const db::Error& e) {
        if (code) *code = e.code();
        return e.what();
    }
    return "<no error>";
}

std::unique_ptr<db::Driver> connectToFile(const std::string& file, const std::string& user, const std::string& password) {
    auto d = engine::makeDriver();
    db::ConnectParams p;
    p.database = file;
    p.user = user;
    p.password = password;
    d->connect(p);
    return d;
}

// The engine's own sessions: its administrative path, its routine registry, its file.
class SessionTest : public EngineTest {};

// What holds for a plant session on either backend.
class BackendSessionTest : public BackendTest {};

INSTANTIATE_TEST_SUITE_P(Backends, BackendSessionTest, ::testing::Values(Backend::Embedded, Backend::Server), backendName);

// Oracle's words first; a server adds its own after them.
bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

}  // namespace

TEST_P(BackendSessionTest, LoginChecksUserAndPasswordLikeAServer) {
    ASSERT_TRUE(kRegistered);
    // An unquoted Oracle name is the same name in any case.
    EXPECT_NO_THROW(connectAs(upperCase(userName()), password()));
    EXPECT_NO_THROW(connectAs(userName().substr(0, 1) + lowerCase(userName().substr(1)), password()));
    const std::string lowerPassword = lowerCase(password());
    ASSERT_NE(lowerPassword, password());
    for (const auto& [user, pw] : std::vector<std::pair<std::string, std::string>>{
             {userName(), lowerPassword}, {userName(), password() + " "}, {"outro", password()}, {userName(), ""}}) {
        std::string code;
        const std::string m = errorOf([&] { connectAs(user, pw); }, &code);
        EXPECT_EQ(code, "ORA-01017") << user;
        EXPECT_TRUE(startsWith(m, "ORA-01017: invalid username/password; logon denied")) << m;
        EXPECT_EQ(m.find(password()), std::string::npos) << m;
    }
}

// The engine's catalog keeps salted hashes only, out of every session's reach.
TEST_F(SessionTest, TheAccountsCatalogIsOutOfReach) {
    std::string code;
    errorOf([&] { run(*user_, "SELECT * FROM \"ENGINE$USERS\""); }, &code);
    EXPECT_EQ(code, "ORA-01031");
}

TEST_P(BackendSessionTest, PlantTablesNeedTheRole) {
    auto d = userSession(false);
    std::string code;
    const std::string m = errorOf([&] { run(*d, "SELECT COUNT(*) FROM VALTO_PEC.LOTE"); }, &code);
    EXPECT_EQ(code, "ORA-01031") << m;
    // The engine names the table; the server's words name the schema it cannot enter.
    EXPECT_NE(m.find(server() ? "valto_pec" : "VALTO_PEC.LOTE"), std::string::npos) << m;
    // DUAL and the packages need no table.
    EXPECT_EQ(run(*d, "SELECT 1 FROM DUAL").rows.size(), 1u);

    const std::string bad = errorOf([&] { run(*d, "SET ROLE VALTO_USER IDENTIFIED BY \"errada\""); }, &code);
    EXPECT_EQ(code, "ORA-01979");
    EXPECT_TRUE(startsWith(bad, "ORA-01979: missing or invalid password for role 'VALTO_USER'")) << bad;
    const std::string lowerRole = lowerCase(rolePassword());
    ASSERT_NE(lowerRole, rolePassword());
    errorOf([&] { run(*d, "SET ROLE VALTO_USER IDENTIFIED BY \"" + lowerRole + "\""); }, &code);
    EXPECT_EQ(code, "ORA-01979");  // role passwords are case-sensitive
    errorOf([&] { run(*d, "SET ROLE OUTRO_PAPEL IDENTIFIED BY x"); }, &code);
    EXPECT_EQ(code, "ORA-01924");
    EXPECT_EQ(errorOf([&] { run(*d, "SELECT COUNT(*) FROM VALTO_PEC.LOTE"); }, &code).substr(0, 9), "ORA-01031");

    run(*d, setRole());
    EXPECT_EQ(run(*d, "SELECT COUNT(*) FROM VALTO_PEC.LOTE").rows.at(0).at(0), db::Value::int64(3));
    run(*d, "SET ROLE NONE");
    errorOf([&] { run(*d, "SELECT COUNT(*) FROM VALTO_PEC.LOTE"); }, &code);
    EXPECT_EQ(code, "ORA-01031");
}

TEST_F(SessionTest, DefinitionsAndAccountsOnlyOnTheAdministrativePath) {
    for (const char* sql : {"CREATE TABLE VALTO.X (A NUMBER)", "DROP TABLE VALTO_PEC.LOTE", "CREATE USER Y IDENTIFIED BY z1",
                            "CREATE SEQUENCE VALTO.SQ_Y", "GRANT VALTO_USER TO OPERADOR"}) {
        std::string code;
        const std::string m = errorOf([&] { run(*user_, sql); }, &code);
        EXPECT_EQ(code, "ORA-01031") << sql << ": " << m;
    }
    run(*admin_, "CREATE VIEW VALTO_PEC.V_LOTE AS SELECT NUMERO || '/' || CABECAS ROTULO, DATA, ID_LOTE FROM VALTO_PEC.LOTE");
    run(*admin_, "CREATE UNIQUE INDEX VALTO_PEC.UX_LOTE ON VALTO_PEC.LOTE (NUMERO, ID_LOTE)");
    Result v = run(*user_, "SELECT v.ROTULO, v.DATA FROM VALTO_PEC.V_LOTE v WHERE v.ID_LOTE = 2");
    EXPECT_EQ(v.names, (std::vector<std::string>{"ROTULO", "DATA"}));
    EXPECT_EQ(v.types.at(1), "DATE");
    ASSERT_EQ(v.rows.size(), 1u);
    EXPECT_EQ(v.rows[0][0], db::Value::text("0002/3"));
    EXPECT_EQ(v.rows[0][1], db::Value::dateTime(db::DateTime::fromParts(2024, 1, 31)));
    auto noRole = userSession(false);
    std::string code;
    errorOf([&] { run(*noRole, "SELECT * FROM VALTO_PEC.V_LOTE"); }, &code);
    EXPECT_EQ(code, "ORA-01031");

    errorOf([&] { run(*admin_, "CREATE USER operador IDENTIFIED BY outra"); }, &code);
    EXPECT_EQ(code, "ORA-01920");
    run(*admin_, "ALTER USER OPERADOR IDENTIFIED BY \"Nova-Senha\"");
    EXPECT_NO_THROW(connectAs("operador", "Nova-Senha"));
    const std::string m = errorOf([&] { connectAs("operador", kPassword); }, &code);
    EXPECT_EQ(code, "ORA-01017");
    EXPECT_EQ(m.find(kPassword), std::string::npos);
}

TEST_P(BackendSessionTest, CompanyIsKeptPerSession) {
    auto other = userSession();
    run(*user_, "BEGIN VALTO.PKG_VALTO.SET_EMPRESA(:empresa); END;", {{"empresa", db::Value::real(12)}});
    run(*other, "BEGIN VALTO.SET_NLS_PARAMETERS; END;");
    run(*other, " begin \n   VALTO.PKG_VALTO.SET_EMPRESA(3); \n end; ");
    EXPECT_EQ(run(*user_, "select VALTO.PKG_VALTO.Get_Empresa EMPRESA from dual").rows.at(0).at(0), db::Value::int64(12));
    Result r = run(*other, "select VALTO.PKG_VALTO.Get_Empresa EMPRESA, valto.pkg_valto.get_empresa() + 1 from dual");
    EXPECT_EQ(r.names.at(0), "EMPRESA");
    EXPECT_EQ(r.rows.at(0).at(0), db::Value::int64(3));
    EXPECT_EQ(r.rows.at(0).at(1), db::Value::int64(4));
    auto fresh = userSession();
    EXPECT_TRUE(run(*fresh, "SELECT VALTO.PKG_VALTO.GET_EMPRESA FROM DUAL").rows.at(0).at(0).isNull());
    // A statement in the text filters by the company as it stands when it runs.
    run(*admin_, "UPDATE VALTO_PEC.LOTE SET CABECAS = 12 WHERE ID_LOTE = 1");
    const std::string sql = "SELECT COUNT(*) FROM VALTO_PEC.LOTE WHERE CABECAS = VALTO.PKG_VALTO.Get_Empresa";
    EXPECT_EQ(run(*user_, sql).rows.at(0).at(0), db::Value::int64(1));
    run(*user_, "BEGIN VALTO.PKG_VALTO.SET_EMPRESA(:empresa); END;", {{"empresa", db::Value::real(3)}});
    EXPECT_EQ(run(*user_, sql).rows.at(0).at(0), db::Value::int64(1));  // lot 2 has 3 heads
    run(*user_, "BEGIN VALTO.PKG_VALTO.SET_EMPRESA(:empresa); END;", {{"empresa", db::Value::real(99)}});
    EXPECT_EQ(run(*user_, sql).rows.at(0).at(0), db::Value::int64(0));
}

TEST_F(SessionTest, BlocksRunCallsAndStatementsWithOutArguments) {
    auto st = user_->prepare("BEGIN VALTO.PKG_TESTE.DOBRA(:entrada, :saida); END;");
    EXPECT_EQ(st->parameterNames(), (std::vector<std::string>{"ENTRADA", "SAIDA"}));
    st->bind("entrada", db::Value::real(21));
    st->execute();
    EXPECT_EQ(st->parameter("saida"), db::Value::real(42));
    EXPECT_EQ(st->parameter(":SAIDA"), db::Value::real(42));

    run(*user_,
        "BEGIN\n"
        "  INSERT INTO VALTO.ANOTACAO (CHAVE, NUMERO) VALUES (:c, 1);\n"
        "  valto.pkg_teste.registra(texto => 'nomeado', chave => :c);\n"
        "  VALTO.PKG_TESTE.REGISTRA(:c, 'posicional' || '!', TO_DATE('01/01/2024'));\n"
        "  NULL;\n"
        "END;",
        {{"c", db::Value::int32(7)}});
    Result r = run(*user_, "SELECT NUMERO, CARACTER, DATA FROM VALTO.ANOTACAO WHERE CHAVE = 7 ORDER BY NUMERO, CARACTER");
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[1][1], db::Value::text("nomeado"));
    EXPECT_TRUE(r.rows[1][2].isDateTime());
    EXPECT_EQ(r.rows[2][1], db::Value::text("posicional!"));
    EXPECT_EQ(r.rows[2][2], db::Value::dateTime(db::DateTime::fromParts(2024, 1, 1)));

    std::string code;
    errorOf([&] { run(*user_, "BEGIN VALTO.PKG_TESTE.DOBRA(1); END;"); }, &code);
    EXPECT_EQ(code, "ORA-06550");
    errorOf([&] { run(*user_, "BEGIN VALTO.PKG_NAO.EXISTE; END;"); }, &code);
    EXPECT_EQ(code, "ORA-06550");
}

TEST_F(SessionTest, AFailingBlockLeavesNothingOfItself) {
    user_->begin();
    run(*user_, "INSERT INTO VALTO.ANOTACAO (CHAVE, NUMERO) VALUES (5, 0)");
    std::string code;
    errorOf([&] {
        run(*user_,
            "BEGIN INSERT INTO VALTO.ANOTACAO (CHAVE, NUMERO) VALUES (5, 1); "
            "VALTO.PKG_TESTE.FALHA; END;");
    }, &code);
    EXPECT_EQ(code, "ORA-20001");
    errorOf([&] {
        run(*user_,
            "BEGIN INSERT INTO VALTO.ANOTACAO (CHAVE, NUMERO) VALUES (5, 2); "
            "INSERT INTO VALTO_PEC.LOTE (ID_LOTE) VALUES (1); END;");
    }, &code);
    EXPECT_EQ(code, "ORA-00001");
    // The transaction goes on with what came before the blocks; routines see it.
    EXPECT_TRUE(user_->inTransaction());
    EXPECT_EQ(run(*user_, "SELECT VALTO.PKG_TESTE.CONTA(5) FROM DUAL").rows.at(0).at(0), db::Value::int64(1));
    user_->rollback();
    EXPECT_FALSE(user_->inTransaction());
    EXPECT_EQ(run(*user_, "SELECT COUNT(*) FROM VALTO.ANOTACAO").rows.at(0).at(0), db::Value::int64(0));
    // Outside a transaction a block is its own: all of it or nothing.
    errorOf([&] {
        run(*user_, "BEGIN INSERT INTO VALTO.ANOTACAO (CHAVE) VALUES (6); VALTO.PKG_TESTE.FALHA; END;");
    }, &code);
    EXPECT_EQ(code, "ORA-20001");
    EXPECT_FALSE(user_->inTransaction());
    run(*user_, "BEGIN INSERT INTO VALTO.ANOTACAO (CHAVE) VALUES (6); INSERT INTO VALTO.ANOTACAO (CHAVE) VALUES (6); END;");
    EXPECT_FALSE(user_->inTransaction());
    EXPECT_EQ(run(*userSession(), "SELECT COUNT(*) FROM VALTO.ANOTACAO").rows.at(0).at(0), db::Value::int64(2));
}

TEST_P(BackendSessionTest, TransactionsCommitRollbackAndAutocommit) {
    auto other = userSession();
    run(*user_, "INSERT INTO VALTO.ANOTACAO (CHAVE) VALUES (1)");  // autocommitted
    EXPECT_EQ(run(*other, "SELECT COUNT(*) FROM VALTO.ANOTACAO").rows.at(0).at(0), db::Value::int64(1));
    user_->begin();
    EXPECT_THROW(user_->begin(), db::Error);
    run(*user_, "INSERT INTO VALTO.ANOTACAO (CHAVE) VALUES (2)");
    EXPECT_EQ(run(*other, "SELECT COUNT(*) FROM VALTO.ANOTACAO").rows.at(0).at(0), db::Value::int64(1));
    user_->commit();
    EXPECT_EQ(run(*other, "SELECT COUNT(*) FROM VALTO.ANOTACAO").rows.at(0).at(0), db::Value::int64(2));
    user_->begin();
    run(*user_, "DELETE VALTO.ANOTACAO WHERE CHAVE > 0");
    user_->rollback();
    EXPECT_EQ(run(*user_, "SELECT COUNT(*) FROM VALTO.ANOTACAO").rows.at(0).at(0), db::Value::int64(2));
    // Leaving the session drops what it did not commit.
    user_->begin();
    run(*user_, "DELETE VALTO.ANOTACAO WHERE CHAVE > 0");
    user_->disconnect();
    EXPECT_EQ(run(*other, "SELECT COUNT(*) FROM VALTO.ANOTACAO").rows.at(0).at(0), db::Value::int64(2));
}

TEST_P(BackendSessionTest, AKilledProcessLeavesNoPartOfItsTransactionAndKeepsCommits) {
    for (bool commit : {false, true}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                auto d = userSession();
                d->begin();
                run(*d, std::string("INSERT INTO VALTO.ANOTACAO (CHAVE, NUMERO) VALUES (") + (commit ? "2" : "1") + ", 1)");
                run(*d, "UPDATE VALTO_PEC.LOTE SET OBS = 'filho' WHERE ID_LOTE = 1");
                if (commit) d->commit();
            } catch (...) {
                _exit(3);
            }
            raise(SIGKILL);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended with " << status;
        auto d = userSession();
        Result r = run(*d, "SELECT CHAVE FROM VALTO.ANOTACAO");
        Result obs = run(*d, "SELECT OBS FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1");
        if (!commit) {
            EXPECT_TRUE(r.rows.empty());
            EXPECT_EQ(obs.rows.at(0).at(0), db::Value::text("primeiro"));
        } else {
            ASSERT_EQ(r.rows.size(), 1u);
            EXPECT_EQ(r.rows[0][0], db::Value::int64(2));
            EXPECT_EQ(obs.rows.at(0).at(0), db::Value::text("filho"));
        }
    }
}

TEST(EngineFiles, MissingFileIsAnErrorAndNeverCreated) {
    TempDir dir;
    const std::string file = dir.file("nao-existe.db");
    std::string code;
    const std::string m = errorOf([&] { connectToFile(file, "u", "p"); }, &code);
    EXPECT_EQ(code, "ORA-12154");
    EXPECT_NE(m.find(file), std::string::npos) << m;
    EXPECT_FALSE(std::filesystem::exists(file));

    auto admin = engine::makeAdminDriver(true);
    db::ConnectParams p;
    p.database = file;
    admin->connect(p);
    EXPECT_TRUE(std::filesystem::exists(file));
    run(*admin, "create table valto.t (a number(4) primary key, d date default sysdate, v Number( 10 , 2 ), n varchar2(30 char))");
    run(*admin, "INSERT INTO VALTO.T (A) VALUES (1)");
    Result types = run(*admin, "SELECT * FROM VALTO.T");
    EXPECT_EQ(types.names, (std::vector<std::string>{"A", "D", "V", "N"}));
    EXPECT_EQ(types.types, (std::vector<std::string>{"NUMBER(4)", "DATE", "NUMBER(10,2)", "VARCHAR2(30)"}));
    Result r = run(*admin, "SELECT D FROM VALTO.T");
    ASSERT_TRUE(r.rows.at(0).at(0).isDateTime());
    EXPECT_NEAR(r.rows[0][0].toDateTime().days, db::DateTime::now().days, 5.0 / 86400);
    admin->disconnect();
    // Reconnecting the same driver opens the file it made.
    EXPECT_NO_THROW(admin->connect(p));

    auto again = engine::makeAdminDriver(true);
    errorOf([&] { again->connect(p); }, &code);
    EXPECT_EQ(code, "ORA-01119");

    const std::string notPlant = dir.file("outro.db");
    { std::FILE* f = std::fopen(notPlant.c_str(), "w"); std::fclose(f); }
    auto plain = engine::makeAdminDriver(false);
    p.database = notPlant;
    errorOf([&] { plain->connect(p); }, &code);
    EXPECT_EQ(code, "ORA-01157");
}

namespace {

int64_t nextLote(db::Driver& d) { return run(d, "SELECT VALTO_PEC.SQ_LOTE.NEXTVAL FROM DUAL").rows.at(0).at(0).toInt64(); }

}  // namespace

TEST_P(BackendSessionTest, ASequenceNumberIsNeverHandedOutTwice) {
    // Rolled back: the number stays used.
    user_->begin();
    const int64_t first = nextLote(*user_);
    user_->rollback();
    EXPECT_EQ(nextLote(*user_), first + 5);
    // A failing block undoes its insert, not its draw.
    EXPECT_THROW(run(*user_, "BEGIN INSERT INTO VALTO.ANOTACAO (CHAVE) VALUES (VALTO_PEC.SQ_LOTE.NEXTVAL); "
                             "INSERT INTO VALTO_PEC.LOTE (ID_LOTE) VALUES (1); END;"),
                 db::Error);
    EXPECT_TRUE(run(*user_, "SELECT CHAVE FROM VALTO.ANOTACAO").rows.empty());
    EXPECT_EQ(nextLote(*user_), first + 15);

    // A process killed after its draw, inside its transaction: its number is not drawn again.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        try {
            auto d = userSession();
            d->begin();
            const int64_t v = nextLote(*d);
            if (write(fds[1], &v, sizeof v) != sizeof v) _exit(5);
        } catch (...) {
            _exit(3);
        }
        raise(SIGKILL);
        _exit(4);
    }
    close(fds[1]);
    int64_t drawnByChild = 0;
    ASSERT_EQ(read(fds[0], &drawnByChild, sizeof drawnByChild), static_cast<ssize_t>(sizeof drawnByChild));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(drawnByChild, first + 20);
    auto d = userSession();
    EXPECT_EQ(nextLote(*d), first + 25);

    // On a plant file the numbers live beside it; a sequence made again starts from its new start.
    if (server()) return;
    EXPECT_TRUE(std::filesystem::exists(file_ + "-seq"));
    run(*admin_, "DROP SEQUENCE VALTO_PEC.SQ_LOTE");
    run(*admin_, "CREATE SEQUENCE VALTO_PEC.SQ_LOTE START WITH 3");
    EXPECT_EQ(nextLote(*d), 3);
    EXPECT_EQ(nextLote(*user_), 4);
}

TEST_P(BackendSessionTest, ReadersAndTheSessionSetUpNeverWaitForAWriter) {
    auto writer = userSession();
    writer->begin();
    run(*writer, "INSERT INTO VALTO.ANOTACAO (CHAVE) VALUES (1)");

    // No wait at all: anything that needed the write lock would fail at once.
    std::unique_ptr<db::Driver> reader;
    ASSERT_NO_THROW(reader = userSession(false, std::chrono::milliseconds(0)));
    for (const std::string& sql : {setRole(), std::string("BEGIN VALTO.SET_NLS_PARAMETERS; END;"),
                                   std::string("BEGIN VALTO.PKG_VALTO.SET_EMPRESA(:empresa); END;")}) {
        auto st = reader->prepare(sql);
        for (const std::string& n : st->parameterNames()) st->bind(n, db::Value::real(1));
        EXPECT_NO_THROW(st->execute()) << sql;
    }
    EXPECT_EQ(run(*reader, "SELECT COUNT(*) FROM VALTO.ANOTACAO").rows.at(0).at(0), db::Value::int64(0));
    EXPECT_EQ(run(*reader, "SELECT VALTO.PKG_VALTO.GET_EMPRESA FROM DUAL").rows.at(0).at(0), db::Value::int64(1));
    EXPECT_NO_THROW(nextLote(*reader));

    // The rest is the plant file's: one writer at a time. A server's writers wait only for
    // the rows (or the table lock) another one holds.
    if (server()) return;

    // Writes wait for the writer, then say the plant is busy; nothing of them is left.
    for (const std::function<void()>& write : std::vector<std::function<void()>>{
             [&] { run(*reader, "INSERT INTO VALTO.ANOTACAO (CHAVE) VALUES (2)"); },
             [&] { reader->begin(); },
             [&] { run(*reader, "BEGIN VALTO.PKG_TESTE.REGISTRA(:c, :t); END;", {{"c", db::Value::int32(3)}, {"t", db::Value::text("x")}}); },
         }) {
        std::string code;
        EXPECT_EQ(errorOf(write, &code), db::kPlantBusyMessage);
        EXPECT_EQ(code, "ORA-00054");
        EXPECT_FALSE(reader->inTransaction());
    }
    writer->commit();
    EXPECT_NO_THROW(run(*reader, "INSERT INTO VALTO.ANOTACAO (CHAVE) VALUES (2)"));
    EXPECT_EQ(run(*reader, "SELECT COUNT(*) FROM VALTO.ANOTACAO").rows.at(0).at(0), db::Value::int64(2));

    // A writer that waits long enough gets the lock when the other one commits.
    auto patient = userSession(false, std::chrono::seconds(30));
    writer->begin();
    std::thread committer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        writer->commit();
    });
    EXPECT_NO_THROW(patient->begin());
    committer.join();
    patient->rollback();
}

// The scratch list of IN conditions is Oracle's global temporary table: every station fills
// the same keys, so each session must see only its own rows, and filling it must never wait
// for another station's saving transaction.
TEST_P(BackendSessionTest, TheScratchListIsEachSessionsOwnAndNeverWaitsForAWriter) {
    auto count = [](db::Driver& d, int key) {
        return run(d, "SELECT COUNT(*) FROM VALTO.CLAUSULA_IN WHERE CHAVE = :c", {{"c", db::Value::int32(key)}})
            .rows.at(0).at(0).toInt64();
    };
    auto add = [](db::Driver& d, int key, int n) {
        run(d, "INSERT INTO VALTO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (:c, :n)",
            {{"c", db::Value::int32(key)}, {"n", db::Value::int32(n)}});
    };
    auto other = userSession();
    add(*user_, 10, 1);
    add(*user_, 10, 2);
    add(*other, 10, 3);
    EXPECT_EQ(count(*user_, 10), 2);
    EXPECT_EQ(count(*other, 10), 1);
    run(*other, "DELETE VALTO.CLAUSULA_IN WHERE CHAVE = 10");
    EXPECT_EQ(count(*user_, 10), 2);
    EXPECT_EQ(count(*other, 10), 0);

    // Rows outlive the session's commits; a rollback takes back only its own transaction's.
    user_->begin();
    add(*user_, 11, 1);
    user_->commit();
    user_->begin();
    add(*user_, 11, 2);
    user_->rollback();
    EXPECT_EQ(count(*user_, 11), 1);

    // The private copy keeps the definition's checks.
    std::string code;
    errorOf([&] { run(*user_, "INSERT INTO VALTO.CLAUSULA_IN (CHAVE, CARACTER) VALUES (1, :t)",
                      {{"t", db::Value::text(std::string(4001, 'x'))}}); },
            &code);
    EXPECT_EQ(code, "ORA-12899");

    // Another station holds the write lock: the list is emptied, filled and read at once by a
    // session that does not wait at all, while a plant table stays out of its reach.
    other->begin();
    run(*other, "INSERT INTO VALTO.ANOTACAO (CHAVE) VALUES (1)");
    auto quick = userSession(true, std::chrono::milliseconds(0));
    EXPECT_NO_THROW(run(*quick, "DELETE VALTO.CLAUSULA_IN WHERE CHAVE = 10"));
    EXPECT_NO_THROW(add(*quick, 10, 4));
    EXPECT_EQ(count(*quick, 10), 1);
    if (!server()) {
        // A plant file has one writer at a time; a server's other writers do not wait for it.
        errorOf([&] { run(*quick, "INSERT INTO VALTO.ANOTACAO (CHAVE) VALUES (2)"); }, &code);
        EXPECT_EQ(code, "ORA-00054");
    }
    other->commit();

    // Nothing of any session's list reached the plant file.
    if (!server()) EXPECT_EQ(run(*admin_, "SELECT COUNT(*) FROM VALTO.CLAUSULA_IN").rows.at(0).at(0), db::Value::int64(0));
}

// A transaction that must not race another station's (the slaughter record's sequence) locks
// the table in a text a server runs as written; the engine's transaction already holds the
// plant's write lock, so the statement checks the table and waits like a write, and changes nothing.
TEST_P(BackendSessionTest, LockTableWaitsLikeAWriteAndChangesNothing) {
    const char* lock = "LOCK TABLE VALTO_PEC.LOTE IN EXCLUSIVE MODE";
    user_->begin();
    Result r = run(*user_, lock);
    EXPECT_EQ(r.affected, 0);
    run(*user_, "UPDATE VALTO_PEC.LOTE SET CABECAS = 21 WHERE ID_LOTE = 1");
    user_->commit();
    EXPECT_EQ(run(*user_, "SELECT COUNT(*) FROM VALTO_PEC.LOTE").rows.at(0).at(0), db::Value::int64(3));

    // Another station's transaction holds the plant: the lock waits, then says the plant is busy.
    auto other = userSession();
    other->begin();
    run(*other, lock);
    auto quick = userSession(true, std::chrono::milliseconds(0));
    std::string code;
    EXPECT_TRUE(startsWith(errorOf([&] { run(*quick, lock); }, &code), db::kPlantBusyMessage));
    EXPECT_EQ(code, "ORA-00054");
    other->rollback();
    EXPECT_NO_THROW(run(*quick, lock));

    // Oracle's modes, and no more than the program needs, on either backend.
    for (const auto& [sql, expected] : std::vector<std::pair<std::string, std::string>>{
             {"LOCK TABLE VALTO_PEC.NADA IN SHARE MODE", "ORA-00942"},
             {"LOCK TABLE VALTO_PEC.LOTE IN PRIVATE MODE", "ORA-01737"},
             {"LOCK TABLE VALTO_PEC.LOTE IN SHARE ROW MODE", "ORA-01737"},
             {"LOCK TABLE VALTO_PEC.LOTE EXCLUSIVE MODE", "ORA-00900"},
             {"LOCK TABLE VALTO_PEC.LOTE IN EXCLUSIVE MODE NOWAIT", "ORA-03001"},
             {"LOCK TABLE VALTO_PEC.LOTE, VALTO.ANOTACAO IN EXCLUSIVE MODE", "ORA-03001"},
         }) {
        errorOf([&] { run(*user_, sql); }, &code);
        EXPECT_EQ(code, expected) << sql;
    }
    // Without the role the table is out of reach, as for any write.
    auto noRole = userSession(false);
    errorOf([&] { run(*noRole, lock); }, &code);
    EXPECT_EQ(code, "ORA-01031");
}
