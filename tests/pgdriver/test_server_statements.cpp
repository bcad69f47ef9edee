// The program's Oracle statement texts on the plant server: translated by the translator's
// server output, run by the driver against the run's private PostgreSQL. The tables and the
// package functions here are the tests' own, written in the server's dialect.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>

#include "controlpoint/queries.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/query.h"
#include "pg_plant.h"
#include "pg_server.h"
#include "pgdriver/pg_driver.h"
#include "dialect/translator.h"
#include "session/backend.h"
#include "session/routines.h"

namespace {

using db::Value;
using dialect::detail::translateForServer;

// The rewrites the server needs, as text: what the server is sent for each Oracle form.
TEST(ServerTranslation, OracleFormsBecomeTheServersOwn) {
    const struct {
        const char* oracle;
        const char* server;
    } cases[] = {
        {"SELECT NVL(OBS, 'x') O FROM VALTO_PEC.LOTE", "SELECT COALESCE(\"obs\", 'x') AS \"o\" FROM \"valto_pec\".\"lote\""},
        {"SELECT DECODE(S, 'M', 1, NULL, 2, 0) FROM DUAL",
         "SELECT CASE WHEN \"s\" IS NOT DISTINCT FROM 'M' THEN 1 WHEN \"s\" IS NOT DISTINCT FROM NULL THEN 2 ELSE 0 END AS "
         "\"decode(s,'m',1,null,2,0)\""},
        {"SELECT SYSDATE \"Data\" FROM DUAL", "SELECT CAST(LOCALTIMESTAMP(0) AS oracle.date) AS \"Data\""},
        {"SELECT VALTO_PEC.SQ_LOTE.NEXTVAL N FROM DUAL", "SELECT nextval('\"valto_pec\".\"sq_lote\"') AS \"n\""},
        {"SELECT x.CURRVAL FROM DUAL", "SELECT currval('\"x\"') AS \"x.currval\""},
        {"DELETE VALTO.CLAUSULA_IN WHERE CHAVE = :Chave", "DELETE FROM pg_temp.\"clausula_in\" WHERE \"chave\" = $1"},
        {"SELECT VALTO.CLAUSULA_IN.NUMERO FROM VALTO.CLAUSULA_IN", "SELECT pg_temp.\"clausula_in\".\"numero\" FROM pg_temp.\"clausula_in\""},
        {"SELECT SUM(A) OVER (ORDER BY B ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) FROM T",
         "SELECT SUM(\"a\") OVER (ORDER BY \"b\" NULLS LAST ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS "
         "\"sum(a)over(orderbybrowsbetweenunboundedprecedingandcurrentrow)\" FROM \"t\""},
        {"SELECT TRIM(USER) FROM DUAL",
         "SELECT NULLIF(TRIM(CAST(UPPER(CAST(SESSION_USER AS TEXT)) AS TEXT)), '') AS \"trim(user)\""},
        {"SELECT A || :b || 'c' FROM T", "SELECT NULLIF(CONCAT(\"a\", $1, 'c'), '') AS \"a||:b||'c'\" FROM \"t\""},
        // Oracle: + - and || have one precedence, left to right.
        {"SELECT 1 + 2 || 'x' FROM DUAL", "SELECT NULLIF(CONCAT((1 + 2), 'x'), '') AS \"1+2||'x'\""},
        {"SELECT 'a' || 1 + 2 FROM DUAL", "SELECT (NULLIF(CONCAT('a', 1), '') + 2) AS \"'a'||1+2\""},
        {"UPDATE T SET A = '' WHERE B = 7 / 2", "UPDATE \"t\" SET \"a\" = NULL WHERE \"b\" = 7 * 1.0 / 2"},
        {"SELECT \"Data\", d.\"X\" FROM T d", "SELECT \"Data\", \"d\".\"x\" FROM \"t\" \"d\""},
        {"SELECT * FROM (SELECT A FROM T) WHERE ROWNUM = 1",
         "SELECT * FROM (SELECT \"a\" FROM \"t\") AS \"subquery$1\" LIMIT CASE WHEN 1 = 1 THEN 1 ELSE 0 END"},
        {"SELECT a.X FROM T a, U b WHERE a.K = b.K(+)", "SELECT \"a\".\"x\" FROM \"t\" \"a\" LEFT JOIN \"u\" \"b\" ON \"a\".\"k\" = \"b\".\"k\""},
        {"SELECT A FROM T WHERE K = :k FOR UPDATE WAIT 3", "SELECT \"a\" FROM \"t\" WHERE \"k\" = $1 FOR UPDATE"},
        {"SELECT A FROM T a FOR UPDATE OF a.A NOWAIT", "SELECT \"a\" FROM \"t\" \"a\" FOR UPDATE OF \"a\" NOWAIT"},
        {"SELECT SUBSTR(VALTO_PEC.PKG_LOTE_ABATE.CURRAIS(L.ID), 1, 40) C FROM DUAL",
         "SELECT NULLIF(SUBSTR(CAST(valto_pec.pkg_lote_abate__currais(\"l\".\"id\") AS TEXT), CAST(TRUNC(CASE WHEN (1) > 2147483647 "
         "THEN 2147483647 WHEN (1) < -2147483647 THEN -2147483647 ELSE (1) END) AS INTEGER), CAST(TRUNC(CASE WHEN (40) > 2147483647 "
         "THEN 2147483647 WHEN (40) < -2147483647 THEN -2147483647 ELSE (40) END) AS INTEGER)), '') AS \"c\""},
        {"select VALTO.PKG_VALTO.Get_Empresa EMPRESA from dual", "SELECT valto.pkg_valto__get_empresa() AS \"empresa\""},
        {"LOCK TABLE VALTO_PEC.REGISTRO_ABATE IN EXCLUSIVE MODE", "LOCK TABLE \"valto_pec\".\"registro_abate\" IN EXCLUSIVE MODE"},
    };
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(translateForServer(c.oracle).sql, c.server) << c.oracle;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.oracle << ": " << e.what();
        }
    }
    EXPECT_EQ(translateForServer("SELECT A FROM T FOR UPDATE WAIT 3").lockWaitSeconds, 3);
    EXPECT_EQ(translateForServer("SELECT A FROM T FOR UPDATE").lockWaitSeconds, -1);
    // Column names of the result as Oracle gives them; "*" is named by the server.
    EXPECT_EQ(translateForServer("SELECT a, b AS \"Bb\", NVL(c, 0), t.* FROM t").columnNames,
              (std::vector<std::string>{"A", "Bb", "NVL(C,0)", ""}));

    // A block: each call a statement of its own, named arguments by the server's names.
    const dialect::detail::Translation block = translateForServer(
        "BEGIN VALTO.PKG_VALTO.SET_EMPRESA(:empresa); "
        "valto_ven.pkg_layout_exp.setar_data_utilizacao(P_ID_LAYOUT_EXP => :id); END;");
    ASSERT_EQ(block.serverSteps.size(), 2u);
    EXPECT_EQ(block.serverSteps[0].sql, "SELECT valto.pkg_valto__set_empresa($1)");
    EXPECT_EQ(block.serverSteps[0].binds, std::vector<std::string>{"EMPRESA"});
    EXPECT_EQ(block.serverSteps[1].sql, "SELECT valto_ven.pkg_layout_exp__setar_data_utilizacao(p_id_layout_exp => $1)");
    EXPECT_EQ(block.serverSteps[1].binds, std::vector<std::string>{"ID"});
    EXPECT_EQ(block.binds, (std::vector<std::string>{"EMPRESA", "ID"}));

    // Definitions belong to the plant's set-up, not to the program's statements.
    for (const char* ddl : {"CREATE TABLE VALTO.X (A NUMBER)", "DROP VIEW VALTO.V", "ALTER TABLE VALTO.X ADD (B NUMBER)"}) {
        try {
            translateForServer(ddl);
            ADD_FAILURE() << "accepted: " << ddl;
        } catch (const db::Error& e) {
            EXPECT_EQ(e.code(), "ORA-03001") << ddl;
        }
    }
}

// The program's statement texts, as written in its sources: runs of adjacent string literals
// that start a statement and are not joined to values at run time ("SELECT " + name + ...).
struct SourceStatement {
    std::string where;
    std::string text;
};

std::vector<SourceStatement> statementsIn(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string src = ss.str();
    std::vector<SourceStatement> out;
    std::string group;
    int groupLine = 0, line = 1;
    char before = 0;  // the significant character before the run
    bool inGroup = false;
    // The first significant character at or after `from`.
    auto nextSignificant = [&](size_t from) {
        while (from < src.size() && std::isspace(static_cast<unsigned char>(src[from]))) ++from;
        return from < src.size() ? src[from] : '\0';
    };
    auto flush = [&](char after, size_t at) {
        if (!inGroup) return;
        inGroup = false;
        size_t p = 0;
        while (p < group.size()) {
            if (std::isspace(static_cast<unsigned char>(group[p]))) ++p;
            else if (group.compare(p, 2, "/*") == 0 && group.find("*/", p) != std::string::npos) p = group.find("*/", p) + 2;
            else break;
        }
        std::string word;
        while (p < group.size() && std::isalpha(static_cast<unsigned char>(group[p])))
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(group[p++])));
        const bool statement = (word == "SELECT" || word == "INSERT" || word == "UPDATE" || word == "DELETE" ||
                                word == "BEGIN" || word == "WITH" || word == "LOCK") &&
                               (p == group.size() || std::isspace(static_cast<unsigned char>(group[p])));
        // std::string("...") + column: the call's closing parenthesis is followed by the join.
        const bool joined = after == '+' || (after == ')' && nextSignificant(at + 1) == '+');
        const bool whole = before != '+' && !joined && (after == ')' || after == ';' || after == ',' || after == '}');
        if (statement && whole) out.push_back({file.filename().string() + ":" + std::to_string(groupLine), group});
    };
    for (size_t i = 0; i < src.size();) {
        const char c = src[i];
        if (c == '\n') ++line;
        if (src.compare(i, 2, "//") == 0) {
            i = src.find('\n', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (src.compare(i, 2, "/*") == 0) {
            const size_t e = src.find("*/", i + 2);
            line += static_cast<int>(std::count(src.begin() + static_cast<long>(i), src.begin() + static_cast<long>(e), '\n'));
            i = e + 2;
            continue;
        }
        if (c == '\'') {
            for (++i; i < src.size() && src[i] != '\''; ++i)
                if (src[i] == '\\') ++i;
            flush('\'', i);
            before = '\'';
            ++i;
            continue;
        }
        if (c == 'R' && src.compare(i, 2, "R\"") == 0 && !(i > 0 && (std::isalnum(static_cast<unsigned char>(src[i - 1])) || src[i - 1] == '_'))) {
            const size_t open = src.find('(', i);
            const std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
            const size_t e = src.find(close, open);
            if (!inGroup) group.clear(), groupLine = line, inGroup = true;
            group += src.substr(open + 1, e - open - 1);
            line += static_cast<int>(std::count(src.begin() + static_cast<long>(i), src.begin() + static_cast<long>(e), '\n'));
            i = e + close.size();
            continue;
        }
        if (c == '"') {
            if (!inGroup) group.clear(), groupLine = line, inGroup = true;
            for (++i; i < src.size() && src[i] != '"'; ++i) {
                if (src[i] != '\\') {
                    group += src[i];
                    continue;
                }
                const char e = src[++i];
                group += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        flush(c, i);
        before = c;
        ++i;
    }
    return out;
}

// The statements written in the sources of `dirs` (folders of src/).
std::vector<SourceStatement> sourceStatements(std::initializer_list<const char*> dirs) {
    const std::filesystem::path src = VALTO_SOURCE_DIR;
    std::vector<std::filesystem::path> files;
    for (const char* dir : dirs)
        for (const auto& e : std::filesystem::recursive_directory_iterator(src / dir))
            if (e.path().extension() == ".cpp" || e.path().extension() == ".h") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<SourceStatement> all;
    for (const auto& f : files) {
        const auto found = statementsIn(f);
        all.insert(all.end(), found.begin(), found.end());
    }
    return all;
}

// The control point's statements come from its catalogue, where several are put together
// from shared pieces at compile time; the other subsystems' from their sources.
std::vector<SourceStatement> programStatements() {
    std::vector<SourceStatement> all = sourceStatements({"labels", "labels_ui", "integration", "session", "peripherals", "peripherals_ui", "host", "ui"});
    for (const controlpoint::sql::Statement& s : controlpoint::sql::statements()) all.push_back({s.name, s.text});
    return all;
}

// A statement of the control point written outside its catalogue would escape the checks that
// walk the catalogue: every statement text in the control point's sources is one of it.
TEST(ProgramStatements, TheControlPointWritesItsStatementsOnlyInItsCatalogue) {
    std::set<std::string> catalogo, nomes;
    for (const controlpoint::sql::Statement& s : controlpoint::sql::statements()) {
        EXPECT_TRUE(nomes.insert(s.name).second) << "listed twice: " << s.name;
        catalogo.insert(s.text);
    }
    EXPECT_EQ(catalogo.size(), nomes.size()) << "two names for one text";
    const std::vector<SourceStatement> found = sourceStatements({"controlpoint", "controlpoint_ui"});
    EXPECT_FALSE(found.empty()) << "the scan reads the catalogue's plain texts too";
    for (const SourceStatement& s : found) EXPECT_TRUE(catalogo.count(s.text)) << s.where << ": " << s.text;
}

TEST(ProgramStatements, EveryTextOfTheProgramTranslatesForTheServer) {
    const std::vector<SourceStatement> all = programStatements();
    RecordProperty("statements", static_cast<int>(all.size()));
    // The scan finds the statements of the forms, the labels, the integration and the session.
    EXPECT_GE(all.size(), 60u);
    for (const SourceStatement& s : all) {
        // The role statement carries the role's password: it never reaches the server.
        if (s.text.rfind("SET ROLE", 0) == 0) continue;
        try {
            const auto tr = translateForServer(s.text);
            EXPECT_FALSE(tr.sql.empty() && tr.serverSteps.empty()) << s.where << ": " << s.text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << s.where << ": " << e.what() << "\n" << s.text;
        }
    }
}

// A fresh database with the tables and package functions the statements below use.
class ServerStatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        db::Connection admin{pgdriver::makeDriver(pgdriver::Texts::Server)};
        admin.params().database = database.url();
        admin.open();
        for (const char* sql : {
                 "CREATE SCHEMA valto",
                 "CREATE SCHEMA valto_pec",
                 "CREATE SCHEMA valto_ven",
                 // The scratch list is each session's own, made when the session opens.
                 "CREATE FUNCTION valto.abrir_sessao() RETURNS void LANGUAGE sql AS $$ CREATE TEMPORARY TABLE IF NOT EXISTS "
                 "clausula_in (chave numeric(9), numero numeric, data oracle.date, caracter varchar2(100)) $$",
                 "CREATE TABLE valto.config_valto (utiliza_ecotrace numeric(1), nome_empresa varchar2(60))",
                 "INSERT INTO valto.config_valto VALUES (1, 'Frigorífico')",
                 "CREATE TABLE valto_pec.raca (id_raca numeric(10) PRIMARY KEY, codigo_raca varchar2(10), ativo numeric(1))",
                 "INSERT INTO valto_pec.raca VALUES (1, 'NE', 1), (2, 'AN', 0)",
                 "CREATE TABLE valto_ven.layout_exp (id_layout_exp numeric(10) PRIMARY KEY, data_utilizacao oracle.date)",
                 "INSERT INTO valto_ven.layout_exp VALUES (5, NULL)",
                 "CREATE SEQUENCE valto_pec.sq_lote START WITH 10 INCREMENT BY 5",
                 // The company of the session, as the plant's package keeps it.
                 "CREATE FUNCTION valto.pkg_valto__set_empresa(p_empresa numeric) RETURNS void LANGUAGE sql AS "
                 "$$ SELECT set_config('valto.empresa', p_empresa::text, false) $$",
                 "CREATE FUNCTION valto.pkg_valto__get_empresa() RETURNS numeric LANGUAGE sql AS "
                 "$$ SELECT NULLIF(current_setting('valto.empresa', true), '')::numeric $$",
                 "CREATE FUNCTION valto_ven.pkg_layout_exp__setar_data_utilizacao(p_id_layout_exp numeric) RETURNS void "
                 "LANGUAGE plpgsql AS $$ BEGIN UPDATE valto_ven.layout_exp SET data_utilizacao = LOCALTIMESTAMP(0) "
                 "WHERE id_layout_exp = p_id_layout_exp; "
                 "IF NOT FOUND THEN RAISE EXCEPTION 'ORA-20001: layout % recusado', p_id_layout_exp; END IF; END $$",
             })
            db::Query(admin, sql).exec();
        c.params().database = database.url();
        c.open();
    }

    int64_t count(const std::string& oracleSql) {
        db::Query q(c, oracleSql);
        q.open();
        return q.field(0).toInt64();
    }

    testsupport::PgDatabase database;
    db::Connection c{pgdriver::makeDriver(pgdriver::Texts::Oracle)};
};

// The session's own routines, as the forms call them, on the server.
TEST_F(ServerStatementTest, TheSessionRoutinesRunOnTheServer) {
    const db::DateTime now = db::DateTime::now();
    EXPECT_NEAR(session::GetDataServidor(c).days, now.days, 5.0 / 86400);

    EXPECT_EQ(session::GetNextVal(c, "VALTO_PEC.SQ_LOTE"), 10);
    EXPECT_EQ(session::GetNextVal(c, " valto_pec.sq_lote "), 15);
    try {
        session::GetNextVal(c, "VALTO_PEC.SQ_NAO_EXISTE");
        ADD_FAILURE() << "no error for a missing sequence";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.code(), "ORA-02289");
        EXPECT_STREQ(e.what(), "Sequence VALTO_PEC.SQ_NAO_EXISTE não existe!");
    }

    EXPECT_TRUE(session::GetEmpresaSessao(c).isNull());
    db::Query setCompany(c, "BEGIN VALTO.PKG_VALTO.SET_EMPRESA(:empresa); END;");
    setCompany.bind("empresa", Value::int32(7));
    setCompany.exec();
    EXPECT_EQ(session::GetEmpresaSessao(c), Value::int32(7));

    EXPECT_EQ(session::GetConfigValto(c, "NOME_EMPRESA"), Value::text("Frigorífico"));
    EXPECT_EQ(session::GetCampoTabela(c, "VALTO_PEC.RACA", "CODIGO_RACA", "ID_RACA", "ATIVO = 1", Value::int32(1)),
              Value::text("NE"));
    EXPECT_TRUE(session::GetCampoTabela(c, "VALTO_PEC.RACA", "CODIGO_RACA", "ID_RACA", "ATIVO = 1", Value::int32(2)).isNull());

    // The scratch list: one value of each kind, read back with its kind, then emptied.
    const db::DateTime day = db::DateTime::fromParts(2024, 3, 15, 8, 30, 0);
    session::InsereClausulaIn(c, 10, Value::int32(3));
    session::InsereClausulaIn(c, 10, Value::real(2.5));
    session::InsereClausulaIn(c, 10, Value::dateTime(day));
    session::InsereClausulaIn(c, 10, Value::text("ação"));
    session::InsereClausulaIn(c, 11, Value::text(""));
    db::Query list(c, "SELECT NUMERO, DATA, CARACTER FROM VALTO.CLAUSULA_IN WHERE CHAVE = :CHAVE ORDER BY NUMERO, DATA, CARACTER");
    list.bind("CHAVE", Value::int32(10));
    list.open();
    ASSERT_EQ(list.recordCount(), 4);
    EXPECT_EQ(list.field("NUMERO").toDouble(), 2.5);
    list.next();
    EXPECT_EQ(list.field("NUMERO").toDouble(), 3);
    list.next();
    EXPECT_EQ(list.field("DATA").toDateTime().days, day.days);
    list.next();
    EXPECT_EQ(list.field("CARACTER"), Value::text("ação"));
    // Oracle stores an empty text as null.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VALTO.CLAUSULA_IN WHERE CHAVE = 11 AND CARACTER IS NULL"), 1);
    session::ApagaClausulaIn(c, 10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VALTO.CLAUSULA_IN WHERE CHAVE = 10"), 0);

    session::SetDataUtilizacaoLayout(c, 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VALTO_VEN.LAYOUT_EXP WHERE DATA_UTILIZACAO > SYSDATE - 1"), 1);
}

// A block is one statement: when a step fails, nothing of the block stays, and inside a
// transaction the work before the block does.
TEST_F(ServerStatementTest, ABlockStandsOrFallsAsOneStatement) {
    const char* block =
        "BEGIN INSERT INTO VALTO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (:chave, 1); "
        "VALTO_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO(P_ID_LAYOUT_EXP => :id); END;";
    auto fail = [&] {
        db::Query q(c, block);
        q.bind("chave", Value::int32(1));
        q.bind("id", Value::int32(99));
        try {
            q.exec();
            ADD_FAILURE() << "the block did not fail";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.code(), "ORA-20001");
            EXPECT_NE(std::string(e.what()).find("recusado"), std::string::npos) << e.what();
        }
    };
    // A routine the plant does not have is refused before anything reaches the server.
    try {
        db::Query(c, "BEGIN VALTO.PKG_NAO.EXISTE(1); END;").exec();
        ADD_FAILURE() << "an unknown routine was called";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.code(), "ORA-06550") << e.what();
    }
    fail();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VALTO.CLAUSULA_IN"), 0);

    c.begin();
    db::Query before(c, "INSERT INTO VALTO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (2, 2)");
    before.exec();
    fail();
    c.commit();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VALTO.CLAUSULA_IN"), 1);
    EXPECT_EQ(count("SELECT SUM(CHAVE) FROM VALTO.CLAUSULA_IN"), 2);
}

// SELECT ... FOR UPDATE WAIT n: another session's lock on the row is waited for n seconds,
// then the statement fails as the plant's busy error; the session's own wait is kept.
TEST_F(ServerStatementTest, ForUpdateWaitGivesUpWithThePlantBusyError) {
    db::Connection holder{pgdriver::makeDriver(pgdriver::Texts::Oracle)};
    holder.params().database = database.url();
    holder.open();
    holder.begin();
    db::Query lock(holder, "SELECT ID_RACA FROM VALTO_PEC.RACA WHERE ID_RACA = :id FOR UPDATE");
    lock.bind("id", Value::int32(1));
    lock.open();
    ASSERT_EQ(lock.recordCount(), 1);

    auto wait = [&](const std::string& sql) {
        db::Query q(c, sql);
        q.bind("id", Value::int32(1));
        try {
            q.open();
            ADD_FAILURE() << "no error for " << sql;
        } catch (const db::Error& e) {
            EXPECT_EQ(e.code(), "ORA-00054") << e.what();
        }
    };
    const std::string before = [&] {
        db::Query q(c, "SELECT CURRENT_SETTING('lock_timeout') T FROM DUAL");
        q.open();
        return q.field("T").toText();
    }();
    wait("SELECT CODIGO_RACA FROM VALTO_PEC.RACA WHERE ID_RACA = :id FOR UPDATE WAIT 1");
    wait("SELECT CODIGO_RACA FROM VALTO_PEC.RACA r WHERE r.ID_RACA = :id FOR UPDATE OF r.CODIGO_RACA NOWAIT");
    c.begin();
    wait("SELECT CODIGO_RACA FROM VALTO_PEC.RACA WHERE ID_RACA = :id FOR UPDATE WAIT 1");
    c.rollback();
    db::Query after(c, "SELECT CURRENT_SETTING('lock_timeout') T FROM DUAL");
    after.open();
    EXPECT_EQ(after.field("T").toText(), before);
    // Another row is free.
    db::Query other(c, "SELECT CODIGO_RACA FROM VALTO_PEC.RACA WHERE ID_RACA = 2 FOR UPDATE WAIT 1");
    other.open();
    EXPECT_EQ(other.field("CODIGO_RACA"), Value::text("AN"));
    holder.rollback();
}

// The confirmation's table lock is the server's own: a second station waits for it (here
// shorter than the station's wait) and gets the plant's busy error, while readers read on.
TEST_F(ServerStatementTest, TheConfirmationsTableLockHoldsOtherWritersUntilTheEnd) {
    const char* lockText = "LOCK TABLE VALTO_PEC.RACA IN EXCLUSIVE MODE";
    db::Connection other{pgdriver::makeDriver(pgdriver::Texts::Oracle)};
    other.params().database = database.url();
    other.params().lockWait = std::chrono::milliseconds(300);
    other.open();
    c.begin();
    db::Query(c, lockText).exec();
    other.begin();
    try {
        db::Query(other, lockText).exec();
        ADD_FAILURE() << "the second lock was granted";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.code(), "ORA-00054") << e.what();
    }
    db::Query read(other, "SELECT COUNT(*) N FROM VALTO_PEC.RACA");
    read.open();
    EXPECT_EQ(read.field("N").toInt64(), 2);
    other.rollback();
    c.commit();
    other.begin();
    db::Query(other, lockText).exec();
    db::Query write(other, "UPDATE VALTO_PEC.RACA SET ATIVO = 1 WHERE ID_RACA = 2");
    write.exec();
    EXPECT_EQ(write.rowsAffected(), 1);
    other.commit();
}

// The texts keep Oracle's names for the result's columns.
TEST_F(ServerStatementTest, ResultColumnsCarryOraclesNames) {
    db::Query q(c, "SELECT r.*, CODIGO_RACA cod, \"ATIVO\" + 1, USER FROM VALTO_PEC.RACA r WHERE ID_RACA = 1");
    q.open();
    ASSERT_EQ(q.fieldCount(), 6);
    std::vector<std::string> names;
    for (int i = 0; i < q.fieldCount(); ++i) names.push_back(q.fieldName(i));
    EXPECT_EQ(names, (std::vector<std::string>{"ID_RACA", "CODIGO_RACA", "ATIVO", "COD", "ATIVO+1", "USER"}));
    EXPECT_EQ(q.field("USER"), Value::text("POSTGRES"));
    EXPECT_EQ(q.field("COD"), Value::text("NE"));
}

}  // namespace

namespace {

// The program's queries on the server's plant (schema and routines made as `valto-plantdb init`
// makes them), through the station's own backend with the role taken: every query runs, with
// its parameters null, on the empty plant.
TEST(ProgramStatementsOnThePlant, EveryQueryOfTheProgramRunsOnTheServersPlant) {
    testsupport::PgPlant plant;
    const auto creds = plant.credentials();
    db::Connection c{session::makeBackendDriver()};
    c.params().database = creds.file;
    c.params().user = creds.user;
    c.params().password = creds.password;
    c.open();
    db::Query(c, "SET ROLE VALTO_USER IDENTIFIED BY \"" + creds.rolePassword + "\"").exec();
    db::Query(c, "BEGIN VALTO.PKG_VALTO.SET_EMPRESA(:empresa); END;").bind("empresa", Value::int32(creds.defaultCompany)).exec();
    int ran = 0;
    for (const SourceStatement& s : programStatements()) {
        std::string word;
        for (char ch : s.text.substr(s.text.find_first_not_of(" \n")))
            if (std::isalpha(static_cast<unsigned char>(ch))) word += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            else break;
        if (word != "SELECT" && word != "WITH") continue;
        try {
            db::Query q(c, s.text);
            for (const std::string& n : dialect::detail::translateForServer(s.text).binds) q.bindNull(n);
            q.open();
            ++ran;
        } catch (const std::exception& e) {
            ADD_FAILURE() << s.where << ": " << e.what() << "\n" << s.text << "\n  as "
                          << dialect::detail::translateForServer(s.text).sql;
        }
    }
    RecordProperty("queries", ran);
    EXPECT_GE(ran, 40);
}

}  // namespace

namespace {

// The partial DIA lookup compares SUBSTR of the number with the reader's digits: on the server
// it must be able to use the plant's index on that SUBSTR, or every read scans the DIA table.
TEST(ProgramStatementsOnThePlant, ThePartialDiaLookupCanUseItsIndex) {
    testsupport::PgPlant plant;
    const std::string sql =
        translateForServer("SELECT D.NUMERO_DIA FROM VALTO_PEC.DIA D WHERE SUBSTR(D.NUMERO_DIA, 10, 6) = :SISBOV").sql;
    db::Connection admin{pgdriver::makeDriver(pgdriver::Texts::Server)};
    admin.params().database = plant.adminUrl();
    admin.open();
    db::Query(admin, "SET enable_seqscan = off").exec();
    db::Query(admin, "PREPARE lookup(text) AS " + sql).exec();
    db::Query plan(admin, "EXPLAIN (COSTS OFF) EXECUTE lookup('123456')");
    plan.open();
    std::string text;
    for (; !plan.eof(); plan.next()) text += plan.field(0).toText() + "\n";
    EXPECT_NE(text.find("ix_dia_sisbov"), std::string::npos) << sql << "\n" << text;
}

}  // namespace
