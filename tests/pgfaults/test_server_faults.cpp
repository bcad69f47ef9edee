// The station's one session against a plant server that goes away: restarted, its session
// ended, its backend stopped, a commit whose answer never comes, a station frozen inside its
// transaction. Each test has a private server of its own (the run's shared server serves
// other tests meanwhile), its limits set small so every wait here is short.
#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <memory>
#include <thread>

#include "db/error.h"
#include "db/lost_commit.h"
#include "db/query.h"
#include "fault_server.h"
#include "pg_server.h"
#include "pgdriver/errors.h"
#include "pgdriver/pg_plant.h"
#include "session/global_library.h"
#include "session/routines.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

class ServerFaults : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<testsupport::PgServer>(testsupport::PgServer::start(getpid()), true);
        plant::PlantOptions options;
        options.user = "VALTO_FALHAS";
        options.password = "Senha-falhas-1";
        options.rolePassword = "Papel-falhas-1";
        creds = pgdriver::createServerPlant(server->url("planta"), options);
        // A table of the test's own, with the plant role's rights, for records to lose.
        admin("CREATE TABLE valto.teste_falha (id numeric PRIMARY KEY)");
        admin("GRANT SELECT, INSERT, DELETE ON valto.teste_falha TO valto_user");
    }

    // Runs `sql` on the plant's database as the server's superuser; the first value of the first row.
    std::string admin(const std::string& sql) { return server->value("planta", sql); }
    void pgctl(const std::string& args) { pgfaults::pgctl(*server, args); }

    // A station's data module on the plant: connected with the connection text, session set up.
    std::unique_ptr<session::TGlobal_Library> station() {
        auto lib = std::make_unique<session::TGlobal_Library>();
        lib->connect(creds.connectionText());
        return lib;
    }

    // The backend process of a station's session.
    static int backendPid(db::Connection& c) {
        db::Query q(c, "SELECT pg_backend_pid() AS pid FROM DUAL");
        q.open();
        return q.field("PID").toInt32();
    }

    static std::string codeOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const db::Error& e) {
            return e.code();
        }
        return "no error";
    }

    static void insert(db::Connection& c, double id) {
        db::Query q(c, "INSERT INTO VALTO.TESTE_FALHA (ID) VALUES (:ID)");
        q.bindDouble("ID", id);
        q.exec();
    }

    int rows(double id) { return std::atoi(admin("SELECT count(*) FROM valto.teste_falha WHERE id = " + std::to_string(id)).c_str()); }

    std::unique_ptr<testsupport::PgServer> server;
    plant::PlantCredentials creds;
};

// A restart between two transactions of one station: the second one stores on a new session
// with the whole set-up (the role's rights, the company SetEmpresa chose), and the
// transaction the restart cut fails and leaves nothing.
TEST_F(ServerFaults, RestartBetweenTwoTransactions) {
    auto lib = station();
    db::Connection& c = lib->DBXConnection();
    lib->setEmpresa(7);
    c.begin();
    insert(c, 1);
    c.commit();

    c.begin();
    insert(c, 2);
    pgctl("restart -m fast");
    EXPECT_EQ(codeOf([&] { insert(c, 3); }), "ORA-03113");
    EXPECT_EQ(codeOf([&] { insert(c, 3); }), "ORA-03114") << "a lost transaction runs nothing outside it";
    EXPECT_TRUE(c.inTransaction());
    c.rollback();

    const auto back = Clock::now();
    c.begin();
    insert(c, 4);
    c.commit();
    EXPECT_LT(secondsSince(back), 5.0);
    db::Query company(c, "select VALTO.PKG_VALTO.Get_Empresa EMPRESA from dual");
    company.open();
    EXPECT_EQ(company.field("EMPRESA").toInt32(), 7);
    EXPECT_EQ(rows(1), 1);
    EXPECT_EQ(rows(2), 0);
    EXPECT_EQ(rows(3), 0);
    EXPECT_EQ(rows(4), 1);

    // Idle through a restart: the first begin after it, or a read, goes through at once.
    pgctl("restart -m fast");
    c.begin();
    insert(c, 5);
    c.commit();
    pgctl("restart -m fast");
    db::Query read(c, "SELECT COUNT(*) N FROM VALTO.TESTE_FALHA");
    read.open();
    EXPECT_EQ(read.field("N").toInt32(), 3);
}

// A session ended by the server's administrator, and a server that is away: each failure reads
// as the lost connection (never "a transaction is already in progress"), and the next action
// after the server is back works.
TEST_F(ServerFaults, TerminatedSessionAndServerAway) {
    auto lib = station();
    db::Connection& c = lib->DBXConnection();
    admin("SELECT pg_terminate_backend(" + std::to_string(backendPid(c)) + ")");
    EXPECT_EQ(codeOf([&] { insert(c, 1); }), "ORA-03113");
    insert(c, 1);  // the next action connects again
    EXPECT_EQ(rows(1), 1);

    pgctl("stop -m fast");
    EXPECT_EQ(codeOf([&] { c.begin(); }), "ORA-03114");
    EXPECT_EQ(codeOf([&] { c.begin(); }), "ORA-03114");
    EXPECT_FALSE(c.inTransaction());
    pgctl("start");
    c.begin();
    insert(c, 2);
    c.commit();
    EXPECT_EQ(rows(2), 1);
}

// A backend that stops answering (SIGSTOP): the station's statement fails within its limit
// instead of freezing, and after the backend goes on (SIGCONT) the next action works.
TEST_F(ServerFaults, StoppedBackendFailsWithinTheLimitThenRecovers) {
    admin("ALTER ROLE \"VALTO_FALHAS\" SET statement_timeout = '1s'");
    auto lib = station();
    db::Connection& c = lib->DBXConnection();
    const int pid = backendPid(c);
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    const auto start = Clock::now();
    const std::string code = codeOf([&] { insert(c, 1); });
    const double took = secondsSince(start);
    kill(pid, SIGCONT);
    EXPECT_EQ(code, "ORA-03113");
    EXPECT_LT(took, 5.0);
    EXPECT_GE(took, 1.0);
    insert(c, 2);
    EXPECT_EQ(rows(2), 1);
}

// A commit whose answer never comes (the server waits for a synchronous standby that does not
// exist): the station gives up on it, connects again, finds the record by its key and says it
// is stored. One record, never two.
TEST_F(ServerFaults, LostCommitAnswerIsLookedUpNotAssumed) {
    auto lib = station();
    db::Connection& c = lib->DBXConnection();
    c.close();
    c.params().answerWait = std::chrono::milliseconds(1500);
    c.open();
    // Every commit from here on waits for a standby that is not there. The server takes the
    // new settings a moment after the reload; once a new session shows them, the station's
    // session takes them before its next statement.
    ASSERT_NO_FATAL_FAILURE(pgfaults::commitsWaitForAStandby(*server, "planta", true));

    c.begin();
    insert(c, 42);
    bool waited = false;
    const auto outcome = db::commitChecked(
        c,
        [](db::Connection& s) {
            db::Query q(s, "SELECT COUNT(*) N FROM VALTO.TESTE_FALHA WHERE ID = 42");
            q.open();
            return q.field("N").toInt32() > 0;
        },
        [&] {
            // The station gave up on the answer; the server comes back to normal service.
            waited = true;
            admin("ALTER SYSTEM RESET synchronous_standby_names");
            admin("SELECT pg_reload_conf()");
        },
        std::chrono::seconds(10));
    EXPECT_EQ(outcome, db::CommitOutcome::FoundAfterLoss);
    EXPECT_TRUE(waited);
    EXPECT_EQ(rows(42), 1);

    // A commit that answers is taken as it is, never looked up.
    c.begin();
    insert(c, 43);
    EXPECT_EQ(db::commitChecked(c, [](db::Connection&) -> bool { throw std::logic_error("looked up"); }),
              db::CommitOutcome::Committed);
    EXPECT_EQ(rows(43), 1);
}

// A station frozen inside its confirmation's transaction holds the confirmation's lock until
// the server's idle limit ends its session; then a second station confirms.
TEST_F(ServerFaults, FrozenStationsLockIsReleasedAfterTheIdleLimit) {
    admin("ALTER ROLE \"VALTO_FALHAS\" SET idle_in_transaction_session_timeout = '1s'");
    auto frozen = station();
    auto other = station();
    db::Connection& a = frozen->DBXConnection();
    db::Connection& b = other->DBXConnection();
    a.begin();
    db::Query(a, "LOCK TABLE VALTO_PEC.REGISTRO_ABATE IN EXCLUSIVE MODE").exec();
    insert(a, 1);
    // The frozen station does nothing more.
    const auto start = Clock::now();
    b.begin();
    db::Query(b, "LOCK TABLE VALTO_PEC.REGISTRO_ABATE IN EXCLUSIVE MODE").exec();
    insert(b, 2);
    b.commit();
    EXPECT_LT(secondsSince(start), 6.0);
    EXPECT_EQ(rows(1), 0);
    EXPECT_EQ(rows(2), 1);
    // The frozen one, back, finds its transaction gone, and goes on after rolling back.
    EXPECT_EQ(codeOf([&] { insert(a, 3); }), "ORA-03113");
    a.rollback();
    insert(a, 3);
    EXPECT_EQ(rows(3), 1);
}

// The session's scratch list (the genders of the age class on the screen are read from it) is
// written again into the new session after a lost connection, as the program left it.
TEST_F(ServerFaults, ScratchListIsRebuiltOnReconnect) {
    auto lib = station();
    db::Connection& c = lib->DBXConnection();
    session::InsereClausulaIn(c, 10, db::Value::real(3));
    session::InsereClausulaIn(c, 10, db::Value::real(5));
    session::InsereClausulaIn(c, 11, db::Value::text("x"));
    session::ApagaClausulaIn(c, 11);
    session::InsereClausulaIn(c, 12, db::Value::text("y"));
    auto list = [&c] {
        db::Query q(c, "SELECT CHAVE, NVL(TO_CHAR(NUMERO), CARACTER) V FROM VALTO.CLAUSULA_IN ORDER BY CHAVE, 2");
        q.open();
        std::string out;
        for (; !q.eof(); q.next()) out += q.field("CHAVE").toText() + ":" + q.field("V").toText() + " ";
        return out;
    };
    ASSERT_EQ(list(), "10:3 10:5 12:y ");
    admin("SELECT pg_terminate_backend(" + std::to_string(backendPid(c)) + ")");
    // The statement that finds the connection lost may fail; the next action is on a new session.
    try {
        list();
    } catch (const db::Error& e) {
        EXPECT_EQ(e.code(), "ORA-03113") << e.what();
    }
    EXPECT_EQ(list(), "10:3 10:5 12:y ");
    pgctl("restart -m fast");
    EXPECT_EQ(list(), "10:3 10:5 12:y ") << "a read after a restart goes through at once";
    session::ApagaClausulaIn(c, 12);
    EXPECT_EQ(list(), "10:3 10:5 ");
    // A new session of the program starts with an empty list.
    c.close();
    lib->connect(creds.connectionText());
    EXPECT_EQ(list(), "");
}

// A streaming replica of the test's server, on a socket folder of its own; stopped and removed
// when it goes.
struct Replica {
    std::string folder;
    ~Replica() {
        if (folder.empty()) return;
        std::system(("runuser -u postgres -- /usr/lib/postgresql/15/bin/pg_ctl -D " + folder +
                     "/data -m immediate -w -t 30 stop >/dev/null 2>&1").c_str());
        std::filesystem::remove_all(folder);
    }
};

// A failover: the station names both servers and asks for the writable one; the primary
// stops, the replica is promoted, and the station's next transaction stores on it.
TEST_F(ServerFaults, FailoverToAPromotedReplica) {
    const std::string bin = "/usr/lib/postgresql/15/bin";
    if (access((bin + "/pg_basebackup").c_str(), X_OK) != 0) GTEST_SKIP() << "pg_basebackup is not installed";
    const std::string primary = server->info().folder;
    {
        std::ofstream hba(primary + "/data/pg_hba.conf", std::ios::app);
        hba << "local replication postgres trust\n";
    }
    admin("SELECT pg_reload_conf()");
    Replica replica;
    char tmpl[] = "/tmp/valto-replica-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    replica.folder = tmpl;
    ASSERT_EQ(std::system(("chown postgres " + replica.folder).c_str()), 0);
    const std::string asPostgres = "runuser -u postgres -- ";
    ASSERT_EQ(std::system((asPostgres + bin + "/pg_basebackup -D " + replica.folder + "/data -R -X stream -c fast -h " + primary +
                           " -U postgres >/dev/null 2>&1")
                              .c_str()),
              0);
    {
        std::ofstream conf(replica.folder + "/data/postgresql.auto.conf", std::ios::app);
        conf << "unix_socket_directories = '" << replica.folder << "'\n";
    }
    ASSERT_EQ(std::system((asPostgres + bin + "/pg_ctl -D " + replica.folder + "/data -l " + replica.folder +
                           "/server.log -w -t 30 start >/dev/null 2>&1")
                              .c_str()),
              0);

    plant::PlantCredentials both = creds;
    both.file = "postgresql:///planta?host=" + pgdriver::urlEncoded(primary) + "," + pgdriver::urlEncoded(replica.folder) +
                "&port=5432,5432&target_session_attrs=read-write";
    session::TGlobal_Library lib;
    lib.connect(both.connectionText());
    db::Connection& c = lib.DBXConnection();
    c.begin();
    insert(c, 1);
    c.commit();
    // The replica has replayed the first record before its primary goes.
    const std::string onReplica = "psql -X -A -t -h " + replica.folder + " -U postgres -d planta -c ";
    for (int i = 0; i < 100 && std::system((onReplica + "'SELECT 1 FROM valto.teste_falha WHERE id = 1' | grep -q 1").c_str()) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    pgctl("stop -m fast");
    ASSERT_EQ(std::system((asPostgres + bin + "/pg_ctl -D " + replica.folder + "/data -w -t 30 promote >/dev/null 2>&1").c_str()), 0);
    const auto promoted = Clock::now();
    c.begin();
    insert(c, 2);
    c.commit();
    EXPECT_LT(secondsSince(promoted), 10.0);
    EXPECT_EQ(std::system((onReplica + "'SELECT count(*) FROM valto.teste_falha' | grep -qx 2").c_str()), 0)
        << "both records on the promoted server";
}

// What a station reads when it cannot connect: a malformed URL names the part at fault
// without the password; too many sessions is the session limit, not "no listener".
TEST_F(ServerFaults, ConnectFailuresSayWhatIsWrong) {
    const std::string secret = "Segr3d0-falha";
    const std::string socket = server->info().folder;
    const struct {
        const char* name;
        std::string url;
        const char* code;
        const char* names;
    } cases[] = {
        {"port not a number", "postgresql://u:" + secret + "@localhost:abc/planta", "ORA-12154", "port"},
        {"unknown option", "postgresql://u:" + secret + "@/planta?hots=/tmp", "ORA-12154", "hots"},
        {"bad percent encoding", "postgresql://u:" + secret + "%zz@/planta", "ORA-12154", "percent"},
        {"timeout not a number", "postgresql:///planta?host=" + socket + "&connect_timeout=dez&password=" + secret, "ORA-12154",
         "connect_timeout"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        session::TGlobal_Library lib;
        try {
            lib.connect("SERVER NAME=" + k.url + "\r\nUSER NAME=u\r\n");
            ADD_FAILURE() << "connected";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.code(), k.code) << e.what();
            EXPECT_NE(std::string(e.what()).find(k.names), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("Segr3d0"), std::string::npos) << e.what();
        }
    }

    admin("ALTER ROLE \"VALTO_FALHAS\" CONNECTION LIMIT 1");
    auto first = station();
    session::TGlobal_Library second;
    try {
        second.connect(creds.connectionText());
        ADD_FAILURE() << "a second session beyond the limit connected";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.code(), "ORA-00020") << e.what();
        EXPECT_NE(std::string(e.what()).find("maximum number of sessions exceeded"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find(creds.password), std::string::npos) << e.what();
    }
}

}  // namespace
