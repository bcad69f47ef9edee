// The libpq driver against the run's private PostgreSQL server, through the access layer.
// Statement texts here are the server's own dialect: the program's Oracle texts reach the
// server through the translator's PostgreSQL output, tested with it.
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/connection.h"
#include "db/error.h"
#include "db/query.h"
#include "pg_server.h"
#include "pgdriver/pg_driver.h"
#include "session/backend.h"
#include "session/global_library.h"

namespace {

using db::Kind;
using db::Value;

// A fresh database and a connection to it through the driver.
class PgDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        c.params().database = database.url();
        c.open();
    }

    void exec(const std::string& sql) { db::Query(c, sql).exec(); }

    // The single value of a one-row query.
    Value single(const std::string& sql) {
        db::Query q(c, sql);
        q.open();
        EXPECT_EQ(q.recordCount(), 1) << sql;
        return q.field(0);
    }

    int64_t count(const std::string& table) { return single("SELECT count(*) FROM " + table).toInt64(); }

    // Runs `sql` expecting a db::Error; returns it.
    static db::Error failure(db::Query& q, bool open = false) {
        try {
            open ? q.open() : q.exec();
        } catch (const db::Error& e) {
            return e;
        }
        ADD_FAILURE() << "no error from: " << q.sql();
        return db::Error("");
    }

    testsupport::PgDatabase database;
    db::Connection c{pgdriver::makeDriver(pgdriver::Texts::Server)};
};

// Oracle's column types as the plant's DDL makes them on the server, and what the access
// layer's type mapping gives for them.
TEST_F(PgDriverTest, ColumnTypesMapAsTheSessionExpects) {
    exec("CREATE TABLE t (n2 numeric(2), n4 numeric(4), n8 numeric(8), n10 numeric(10), d2 numeric(10,2), "
         "n numeric, v varchar(30), v2 varchar2(12), dt oracle.date, ts timestamp, c char(3), tx text)");
    exec("INSERT INTO t VALUES (12, 1234, 12345678, 1234567890, 1234.56, 7, 'texto', 'ação', "
         "'2024-03-05 14:30:15', '2024-03-05 00:00:00', 'ab', 'long')");
    db::Query q(c, "SELECT n2, n4, n8, n10, d2, n, v, v2, dt, ts, c, tx, n4 + 1 AS calc, dt + 1 AS calc_date FROM t");
    q.open();
    const struct {
        const char* column;
        const char* declared;
        Kind kind;
        Value value;
    } expected[] = {
        {"n2", "NUMBER(2)", Kind::Int8, Value::int8(12)},
        {"n4", "NUMBER(4)", Kind::Int16, Value::int16(1234)},
        {"n8", "NUMBER(8)", Kind::Int32, Value::int32(12345678)},
        {"n10", "NUMBER(10)", Kind::Double, Value::real(1234567890)},
        {"d2", "NUMBER(10,2)", Kind::Double, Value::real(1234.56)},
        {"n", "NUMBER", Kind::Double, Value::real(7)},
        {"v", "VARCHAR2(30)", Kind::Text, Value::text("texto")},
        {"v2", "VARCHAR2(12)", Kind::Text, Value::text("ação")},
        {"dt", "DATE", Kind::DateTime, Value::dateTime(db::DateTime::fromParts(2024, 3, 5, 14, 30, 15))},
        {"ts", "DATE", Kind::DateTime, Value::dateTime(db::DateTime::fromParts(2024, 3, 5))},
        {"c", "CHAR(3)", Kind::Text, Value::text("ab ")},
        {"tx", "CLOB", Kind::Text, Value::text("long")},
        // Computed columns have no declared type, as on the embedded plant.
        {"calc", "", Kind::Double, Value::real(1235)},
        {"calc_date", "", Kind::DateTime, Value::dateTime(db::DateTime::fromParts(2024, 3, 6, 14, 30, 15))},
    };
    ASSERT_EQ(q.fieldCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < q.fieldCount(); ++i) {
        const auto& e = expected[i];
        SCOPED_TRACE(e.column);
        EXPECT_EQ(q.fieldName(i), e.column);
        EXPECT_EQ(q.declaredType(i), e.declared);
        EXPECT_EQ(q.field(i).kind(), e.kind);
        EXPECT_TRUE(q.field(i).sameAs(e.value)) << q.field(i).debugText();
    }
}

// Every kind of bind reaches the server typed as the program meant it and reads back equal.
TEST_F(PgDriverTest, BindsRoundTripWithTheirTypes) {
    exec("CREATE TABLE t (id numeric(10) PRIMARY KEY, peso numeric(10,3), nome varchar(40), quando oracle.date)");
    const db::DateTime when = db::DateTime::fromParts(2023, 12, 31, 23, 59, 58);
    db::Query ins(c, "INSERT INTO t (id, peso, nome, quando) VALUES (:ID, :PESO, :NOME, :QUANDO)");
    ins.bindInt("ID", 1).bindDouble("PESO", 0.1).bindText("NOME", "Boi \"Mimoso\" d'Água").bindDate("QUANDO", when);
    ins.exec();
    EXPECT_EQ(ins.rowsAffected(), 1);
    ins.bindInt("ID", 2).bindDouble("PESO", 1e-3).bindText("NOME", "; DROP TABLE t; --").bindNull("QUANDO");
    ins.exec();

    db::Query q(c, "SELECT id, peso, nome, quando FROM t WHERE id = :ID");
    q.bindDouble("ID", 1);
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.field("PESO"), Value::real(0.1));
    EXPECT_EQ(q.field("NOME"), Value::text("Boi \"Mimoso\" d'Água"));
    EXPECT_EQ(q.field("QUANDO"), Value::dateTime(when));
    q.bindInt("ID", 2);
    q.open();
    EXPECT_EQ(q.field("NOME"), Value::text("; DROP TABLE t; --"));
    EXPECT_TRUE(q.field("QUANDO").isNull());
    EXPECT_EQ(q.field("PESO"), Value::real(0.001));

    // A DATE holds whole seconds: a fraction is dropped, never rounded into the next day.
    ins.bindInt("ID", 3).bindDouble("PESO", 1).bindText("NOME", "x").bindDate("QUANDO", db::DateTime::fromParts(2023, 12, 31, 23, 59, 59.7));
    ins.exec();
    q.bindInt("ID", 3);
    q.open();
    EXPECT_EQ(q.field("QUANDO"), Value::dateTime(db::DateTime::fromParts(2023, 12, 31, 23, 59, 59)));

    // Numbers are numeric on the server (a double would make it scan a numeric key), dates
    // timestamps; a text takes the type its place asks for, as an Oracle text bind does.
    db::Query types(c, "SELECT pg_typeof(:N)::text AS n, pg_typeof(:D)::text AS d, pg_typeof(:I)::text AS i");
    types.bindDouble("N", 2.5).bindDate("D", when).bindInt("I", 7);
    types.open();
    EXPECT_EQ(types.field("N").toText(), "numeric");
    EXPECT_EQ(types.field("D").toText(), "timestamp without time zone");
    EXPECT_EQ(types.field("I").toText(), "numeric");
    db::Query byText(c, "SELECT nome FROM t WHERE id = :ID");
    byText.bindText("ID", "2");
    byText.open();
    EXPECT_EQ(byText.recordCount(), 1);
}

TEST_F(PgDriverTest, RepeatedNameIsOneParameter) {
    db::Query q(c, "SELECT :A + :B + :a AS soma");
    q.bindInt("A", 10).bindInt("B", 1);
    q.open();
    EXPECT_EQ(q.field("SOMA").toInt64(), 21);
}

// A text named both in a select list and against a VARCHAR2 column (the anomaly history's
// "insert unless present") is one parameter of one type, inside a transaction too; a text in
// a place that gives it no type is a text.
TEST_F(PgDriverTest, ATextThePlaceDoesNotTypeOrTypesTwiceIsAText) {
    exec("CREATE TABLE h (m varchar(40))");
    c.begin();
    for (int i = 0; i < 2; ++i) {
        db::Query q(c, "INSERT INTO h (m) SELECT :M WHERE NOT EXISTS (SELECT 1 FROM h WHERE m = :M)");
        q.bindText("M", "SB");
        q.exec();
        EXPECT_EQ(q.rowsAffected(), i == 0 ? 1 : 0);
    }
    c.commit();
    EXPECT_EQ(single("SELECT COUNT(*) FROM h").toInt64(), 1);
    // A text in a place that types nothing (CONCAT takes any type) is a text too.
    db::Query u(c, "UPDATE h SET m = CONCAT(:URL, '/Ecotrace')");
    u.bindText("URL", "http://127.0.0.1:9");
    u.exec();
    EXPECT_EQ(single("SELECT m FROM h").toText(), "http://127.0.0.1:9/Ecotrace");
}

// A null has no kind: where its place does not type it (TO_CHAR of a date or of a number, an
// argument of CONCAT) it still binds and gives Oracle's results; a text prepared for a null
// there serves a date-time and a text bound there later, and one prepared for those serves
// later nulls.
TEST_F(PgDriverTest, ANullBindsWhereverItStandsAndTheTextStillServesOtherKinds) {
    const db::Value day = db::Value::dateTime(db::DateTime::fromParts(2026, 12, 15, 8, 30));
    const struct {
        db::Value d, t;
        const char* shown;
    } rows[] = {
        {db::Value::null(), db::Value::null(), "<null>|/x"},
        {day, db::Value::text("a"), "15/12/2026|a/x"},
        {db::Value::null(), db::Value::text("b"), "<null>|b/x"},
        {day, db::Value::null(), "15/12/2026|/x"},
        {db::Value::null(), db::Value::null(), "<null>|/x"},
    };
    for (const auto& row : rows) {
        db::Query q(c, "SELECT to_char(:D, 'DD/MM/YYYY') AS d, CONCAT(:T, '/x') AS t");
        q.bind("D", row.d).bind("T", row.t);
        try {
            q.open();
            const db::Value d = q.field("D");
            EXPECT_EQ((d.isNull() ? std::string("<null>") : d.toText()) + "|" + q.field("T").toText(), row.shown);
        } catch (const db::Error& e) {
            ADD_FAILURE() << row.shown << ": " << e.what();
        }
    }
    // A null fits a parameter of any type: the nulls of the later rows took no statement of their own.
    EXPECT_EQ(single("SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE '%CONCAT($2, ''/x'')%'").toInt64(), 2);
}

// Oracle has no empty text: bound empty it is null, and the server's '' reads back null.
TEST_F(PgDriverTest, EmptyTextIsNull) {
    exec("CREATE TABLE t (id numeric(4), nome varchar(10))");
    db::Query ins(c, "INSERT INTO t VALUES (:ID, :NOME)");
    ins.bindInt("ID", 1).bindText("NOME", "");
    ins.exec();
    exec("INSERT INTO t VALUES (2, '')");
    EXPECT_EQ(single("SELECT count(*) FROM t WHERE nome IS NULL").toInt64(), 1);
    db::Query q(c, "SELECT id, nome FROM t ORDER BY id");
    q.open();
    EXPECT_TRUE(q.field("NOME").isNull());
    q.next();
    EXPECT_TRUE(q.field("NOME").isNull());
}

// A number in a place that wants an integer (lpad's length) still binds: the server types
// the parameter from its place when numeric does not fit there.
TEST_F(PgDriverTest, NumberWhereAnIntegerIsExpected) {
    db::Query q(c, "SELECT lpad('7', :LEN, '0') AS v");
    q.bindInt("LEN", 4);
    q.open();
    EXPECT_EQ(q.field("V").toText(), "0007");
    c.begin();
    db::Query again(c, "SELECT lpad('8', :LEN, '0') AS v");
    again.bindInt("LEN", 3);
    again.open();
    EXPECT_EQ(again.field("V").toText(), "008");
    c.commit();
}

// A failed statement inside a transaction undoes that statement only, as in Oracle.
TEST_F(PgDriverTest, FailedStatementKeepsTheTransaction) {
    exec("CREATE TABLE t (id numeric(4) CONSTRAINT t_pk PRIMARY KEY, v varchar(3))");
    db::Transaction tx(c);
    exec("INSERT INTO t VALUES (1, 'a')");
    db::Query dup(c, "INSERT INTO t VALUES (1, 'b')");
    EXPECT_EQ(failure(dup).code(), "ORA-00001");
    db::Query bad(c, "SELECT 1 FROM no_such_table");
    EXPECT_EQ(failure(bad, true).code(), "ORA-00942");
    exec("INSERT INTO t VALUES (2, 'c')");
    EXPECT_TRUE(c.inTransaction());
    tx.commit();
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(count("t"), 2);
}

TEST_F(PgDriverTest, TransactionsCommitAndRollBack) {
    exec("CREATE TABLE t (id numeric(4))");
    {
        db::Transaction tx(c);
        exec("INSERT INTO t VALUES (1)");
        EXPECT_THROW(c.begin(), db::Error);
        // Left without commit: rolled back.
    }
    EXPECT_EQ(count("t"), 0);
    db::Connection other(pgdriver::makeDriver(pgdriver::Texts::Server));
    other.params().database = database.url();
    other.open();
    c.begin();
    exec("INSERT INTO t VALUES (2)");
    {
        db::Query q(other, "SELECT count(*) FROM t");
        q.open();
        EXPECT_EQ(q.field(0).toInt64(), 0) << "uncommitted work seen by another session";
    }
    c.commit();
    db::Query q(other, "SELECT count(*) FROM t");
    q.open();
    EXPECT_EQ(q.field(0).toInt64(), 1);
    // Outside a transaction every statement commits on its own.
    exec("INSERT INTO t VALUES (3)");
    q.open();
    EXPECT_EQ(q.field(0).toInt64(), 2);
}

// Server failures reach the program with Oracle's codes, the server's text kept after.
TEST_F(PgDriverTest, ServerErrorsCarryOracleCodes) {
    exec("CREATE SCHEMA valto_pec");
    exec("CREATE TABLE valto_pec.t (id numeric(4) CONSTRAINT t_pk PRIMARY KEY, nome varchar(5), nome2 varchar2(5), "
         "peso numeric(4,2), pai numeric(4) REFERENCES valto_pec.t(id), obrig numeric(1) NOT NULL DEFAULT 0, "
         "CONSTRAINT uk_t_nome UNIQUE (nome))");
    exec("INSERT INTO valto_pec.t (id, nome) VALUES (1, 'a')");
    const struct {
        const char* name;
        const char* sql;
        const char* code;
        const char* text;  // a piece of the message
    } cases[] = {
        {"unique key named", "INSERT INTO valto_pec.t (id, nome) VALUES (2, 'a')", "ORA-00001", "unique constraint (VALTO_PEC.UK_T_NOME) violated"},
        {"primary key named", "INSERT INTO valto_pec.t (id) VALUES (1)", "ORA-00001", "(VALTO_PEC.T_PK)"},
        {"too long", "INSERT INTO valto_pec.t (id, nome) VALUES (3, 'abcdef')", "ORA-12899", "(maximum: 5)"},
        {"too long varchar2", "INSERT INTO valto_pec.t (id, nome2) VALUES (3, 'abcdef')", "ORA-12899", "value too large"},
        {"precision", "INSERT INTO valto_pec.t (id, peso) VALUES (3, 123.4)", "ORA-01438", "precision"},
        {"division by zero", "SELECT 1 / (id - 1) FROM valto_pec.t", "ORA-01476", "divisor is equal to zero"},
        {"invalid number", "SELECT 'abc'::numeric", "ORA-01722", "invalid number"},
        {"not null", "INSERT INTO valto_pec.t (id, obrig) VALUES (4, NULL)", "ORA-01400", "\"VALTO_PEC\".\"T\".\"OBRIG\""},
        {"parent key", "INSERT INTO valto_pec.t (id, pai) VALUES (5, 99)", "ORA-02291", "parent key not found"},
        {"no table", "SELECT * FROM valto_pec.nada", "ORA-00942", "table or view does not exist"},
        {"no column", "SELECT nada FROM valto_pec.t", "ORA-00904", "ORA-00904: \"NADA\": invalid identifier"},
        {"no qualified column", "SELECT t.nada FROM valto_pec.t", "ORA-00904", "ORA-00904: \"T.NADA\": invalid identifier"},
        {"syntax", "SELEC 1", "ORA-00900", "invalid SQL statement"},
        {"subquery rows", "SELECT (SELECT id FROM valto_pec.t UNION ALL SELECT 2)", "ORA-01427", "more than one row"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        db::Query q(c, k.sql);
        const db::Error e = failure(q, std::string(k.sql).rfind("SELECT", 0) == 0);
        EXPECT_EQ(e.code(), k.code);
        const std::string what = e.what();
        EXPECT_EQ(what.rfind(std::string(k.code) + ": ", 0), 0u) << what;
        EXPECT_NE(what.find(k.text), std::string::npos) << what;
        // The server's own words follow, with its SQLSTATE.
        EXPECT_NE(what.find(" ["), std::string::npos) << what;
    }
}

// A row another station holds locked: the write waits the connection's lock wait, then
// fails with the plant-busy error; the waiting station's transaction goes on.
TEST_F(PgDriverTest, LockHeldElsewhereFailsAsPlantBusy) {
    exec("CREATE TABLE t (id numeric(4) PRIMARY KEY, v numeric(4))");
    exec("INSERT INTO t VALUES (1, 0), (2, 0)");
    db::Connection holder(pgdriver::makeDriver(pgdriver::Texts::Server));
    holder.params().database = database.url();
    holder.open();
    holder.begin();
    db::Query(holder, "UPDATE t SET v = 1 WHERE id = 1").exec();

    db::Connection waiter(pgdriver::makeDriver(pgdriver::Texts::Server));
    waiter.params().database = database.url();
    waiter.params().lockWait = std::chrono::milliseconds(200);
    waiter.open();
    waiter.begin();
    db::Query(waiter, "UPDATE t SET v = 2 WHERE id = 2").exec();
    db::Query blocked(waiter, "UPDATE t SET v = 2 WHERE id = 1");
    const db::Error e = failure(blocked);
    EXPECT_EQ(e.code(), "ORA-00054");
    EXPECT_EQ(std::string(e.what()).rfind(db::kPlantBusyMessage, 0), 0u) << e.what();
    waiter.commit();
    holder.rollback();
    EXPECT_EQ(single("SELECT v FROM t WHERE id = 2").toInt64(), 2);
    EXPECT_EQ(single("SELECT v FROM t WHERE id = 1").toInt64(), 0);
}

// A statement text is prepared once per connection, however often it runs.
TEST_F(PgDriverTest, StatementsArePreparedOncePerText) {
    for (int i = 0; i < 3; ++i) {
        db::Query q(c, "SELECT :X + 1 AS v");
        q.bindInt("X", i);
        q.open();
        EXPECT_EQ(q.field("V").toInt64(), i + 1);
    }
    EXPECT_EQ(single("SELECT count(*) FROM pg_prepared_statements WHERE statement = 'SELECT $1 + 1 AS v'").toInt64(), 1);
}

// A statement object kept across a reconnect prepares its text again on the new session.
TEST_F(PgDriverTest, StatementOutlivesAReconnect) {
    db::Query q(c, "SELECT :X + 1 AS v");
    q.bindInt("X", 1);
    q.open();
    c.close();
    c.open();
    q.bindInt("X", 2);
    q.open();
    EXPECT_EQ(q.field("V").toInt64(), 3);
}

// A session ended by the server: inside a transaction the loss is reported (ORA-03113, then
// ORA-03114 until the transaction is rolled back); outside one a read goes through on a new
// session.
TEST_F(PgDriverTest, LostConnectionIsReported) {
    auto terminate = [this] {
        const int pid = static_cast<int>(single("SELECT pg_backend_pid()").toInt64());
        testsupport::PgServer::shared().admin("SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
        return pid;
    };
    c.begin();
    terminate();
    db::Query q(c, "SELECT 1");
    EXPECT_EQ(failure(q, true).code(), "ORA-03113");
    EXPECT_EQ(failure(q, true).code(), "ORA-03114");
    c.rollback();
    const int before = terminate();
    EXPECT_NE(single("SELECT pg_backend_pid()").toInt64(), before);
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A password never shows: not in connect errors (whatever part of the URL libpq complains
// about), not in the refusal of a statement carrying one, not in the server's log.
TEST(PgDriverSecrets, PasswordNeverShown) {
    testsupport::PgDatabase database;
    auto& server = testsupport::PgServer::shared();
    server.admin("DROP ROLE IF EXISTS estacao");
    server.admin("CREATE ROLE estacao LOGIN PASSWORD 'Certa-123'");
    const std::string secret = "Segr3d0-xyz";
    const std::string host = server.url(database.name()).substr(std::string("postgresql:///").size() + database.name().size());
    const struct {
        const char* name;
        std::string url;
        std::string password;  // the connection text's PASSWORD
        const char* code;
    } cases[] = {
        {"wrong password in URL", "postgresql://estacao:" + secret + "@/" + database.name() + host.substr(0, host.find("&user")), "",
         "ORA-01017"},
        {"wrong password in text", database.url().substr(0, database.url().find("&user")) + "&user=estacao", secret, "ORA-01017"},
        {"bad encoding in password", "postgresql://estacao:" + secret + "%zz@/" + database.name() + "?host=/nowhere", "", "ORA-12154"},
        {"password query parameter, no server", "postgresql:///db?host=/nowhere&password=" + secret, "", "ORA-12541"},
        {"missing database", "postgresql://estacao:" + secret + "@/nada" + host.substr(0, host.find("&user")), "", "ORA-01017"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        db::Connection c(pgdriver::makeDriver(pgdriver::Texts::Server));
        c.params().database = k.url;
        c.params().password = k.password;
        try {
            c.open();
            ADD_FAILURE() << "connected";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.code(), k.code) << e.what();
            EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("Segr3d0"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(c.isOpen());
    }
    EXPECT_EQ(pgdriver::redactUrl("postgresql://u:" + secret + "@h/db?password=" + secret + "&x=1"),
              "postgresql://u:********@h/db?password=********&x=1");

    db::Connection c(pgdriver::makeDriver(pgdriver::Texts::Server));
    c.params().database = database.url();
    c.open();
    db::Query role(c, "SET ROLE valto_user IDENTIFIED BY \"" + secret + "\"");
    try {
        role.exec();
        ADD_FAILURE() << "role statement accepted";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos) << e.what();
    }
    db::Query ok(c, "SELECT 1");
    ok.open();
    const std::string log = readFile(std::filesystem::path(server.info().folder) / "server.log");
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find(secret), std::string::npos);
}

// The data module picks its backend from the SERVER NAME: a postgresql:// URL is the
// server, anything else the embedded plant file.
TEST(PgBackendChoice, ServerNameChoosesTheBackend) {
    testsupport::PgDatabase database;
    db::Connection server(session::makeBackendDriver());
    server.params().database = database.url();
    server.open();
    db::Query q(server, "SELECT version() AS v");
    q.open();
    EXPECT_EQ(q.field("V").toText().rfind("PostgreSQL 15", 0), 0u) << q.field("V").toText();

    db::Connection file(session::makeBackendDriver());
    file.params().database = (std::filesystem::temp_directory_path() / "no-such-plant.db").string();
    try {
        file.open();
        ADD_FAILURE() << "opened a missing plant file";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("database file not found"), std::string::npos) << e.what();
    }
}

// A server database that holds no plant has none of the session's set-up (the role's check,
// the language settings, the company): the library's connect fails cleanly, closed, and
// without the role password in the error.
TEST(PgBackendChoice, ADatabaseWithoutAPlantFailsTheConnectCleanly) {
    testsupport::PgDatabase database;
    session::TGlobal_Library lib;
    const std::string text = "SERVER NAME=" + database.url() + "\nUSER NAME=\nPASSWORD=\nROLE PASSWORD=Papel-Secreto-9\n";
    try {
        lib.connect(text);
        ADD_FAILURE() << "session set up on a database without a plant";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()).find("Papel-Secreto-9"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(lib.DBXConnection().isOpen());
}

}  // namespace
