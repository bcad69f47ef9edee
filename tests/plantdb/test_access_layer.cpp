// The engine under the access layer and the library's session set-up, as the library
// uses it: DBSyncXE's parameter text, the set-up statements, the shared routines.
#include <gtest/gtest.h>

#include "db/query.h"
#include "engine_fixture.h"
#include "engine/clock.h"
#include "session/global_library.h"
#include "session/routines.h"

using namespace enginetest;

namespace {

// Builds the library's connection parameters from this test's backend, so the same test connects
// to the embedded plant file or to the server plant's URL. It uses the plant user's login,
// whichever backend is in use.
class AccessLayerTest : public BackendTest {
protected:
    // Each entry ends with CRLF, the last one included. The company defaults to "12", which the
    // session routine reads back. A wrong rolePassword is how WrongRolePasswordFailsTheConnect
    // makes the connect fail.
    std::string text(const std::string& rolePassword, const std::string& company = "12") {
        return "SERVER NAME=" + file_ + "\r\nUSER NAME=" + userName() + "\r\nPASSWORD=" + password() +
               "\r\nDEFAULT COMPANY=" + company + "\r\nROLE PASSWORD=" + rolePassword + "\r\n";
    }
};

// Each test below runs twice, once per Backend value; backendName gives each instance its readable
// suffix.
INSTANTIATE_TEST_SUITE_P(Backends, AccessLayerTest, ::testing::Values(Backend::Embedded, Backend::Server), backendName);

}  // namespace

TEST_P(AccessLayerTest, SessionSetUpAndSharedRoutines) {
    // The server's plant has the table already.
    if (!server())
        run(*admin_, "CREATE TABLE VALTO.CONFIG_VALTO (BUSCAR_SEQ_RASTREABILIDADE NUMBER(1), TIPO_SEQUENCIA_ABATE VARCHAR2(1))");
    // GetConfigValto reads this row later. The INSERT runs on both backends; only the embedded
    // plant needed the CREATE first.
    run(*admin_, "INSERT INTO VALTO.CONFIG_VALTO (BUSCAR_SEQ_RASTREABILIDADE, TIPO_SEQUENCIA_ABATE) VALUES (1, 'L')");
    session::TGlobal_Library lib;
    lib.connect(text(rolePassword()));
    db::Connection& c = lib.DBXConnection();
    // First the company from the parameter text (12), then the one setEmpresa sets (7).
    // GetEmpresaSessao therefore reads the session's current company, not the one given at connect
    // time.
    EXPECT_EQ(session::GetEmpresaSessao(c), db::Value::int32(12));
    lib.setEmpresa(7);
    EXPECT_EQ(session::GetEmpresaSessao(c), db::Value::int32(7));

    // The engine's clock is the tests' to set; a server's is its own.
    if (!server()) {
        // The clock is a local of this block, so setServerClock(nullptr) clears it again before
        // the block ends and the clock is gone.
        const db::ManualClock server(db::DateTime::fromParts(2024, 5, 6, 7, 8, 9));
        engine::setServerClock(&server);
        EXPECT_EQ(session::GetDataServidor(c), db::DateTime::fromParts(2024, 5, 6, 7, 8, 9));
        engine::setServerClock(nullptr);
    }
    // With no test clock installed, the server date must lie within one minute (60/86400 of a day)
    // of the process clock, on both backends.
    EXPECT_NEAR(session::GetDataServidor(c).days, db::DateTime::now().days, 60.0 / 86400);

    // Blanks around the sequence name are trimmed. This plant's sequence gives 10 and then 15, the
    // same numbers SequencesGiveNewNumbersPerCallAndSession sees.
    EXPECT_EQ(session::GetNextVal(c, "  VALTO_PEC.SQ_LOTE "), 10.0);
    EXPECT_EQ(session::GetNextVal(c, "VALTO_PEC.SQ_LOTE"), 15.0);
    // An unknown sequence throws the routine's own message, which names the trimmed sequence.
    try {
        session::GetNextVal(c, " VALTO_PEC.SQ_NADA ");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Sequence VALTO_PEC.SQ_NADA não existe!");
    }
    EXPECT_EQ(session::GetConfigValto(c, "TIPO_SEQUENCIA_ABATE"), db::Value::text("L"));
    // PESO of the row with ID_LOTE 1 and CABECAS > 0 comes back as the text "1234.5", although the
    // same column reads as a real through a query.
    EXPECT_EQ(session::GetCampoTabela(c, "VALTO_PEC.LOTE", "PESO", "ID_LOTE", "CABECAS > 0", db::Value::real(1)),
              db::Value::text("1234.5"));

    // Each kind of value should land in its own column: a number in NUMERO, a date in DATA, a text
    // in CARACTER.
    session::InsereClausulaIn(c, 10, db::Value::int32(4));
    session::InsereClausulaIn(c, 10, db::Value::dateTime(db::DateTime::fromParts(2024, 1, 2)));
    session::InsereClausulaIn(c, 10, db::Value::text("x"));
    db::Query q(c, "SELECT COUNT(NUMERO), COUNT(DATA), COUNT(CARACTER) FROM VALTO.CLAUSULA_IN WHERE CHAVE = :c");
    q.bindInt("c", 10);
    q.open();
    // The counts are weighted as hundreds, tens and units, so only one row per column gives 111. A
    // number stored as text would give 102 instead.
    EXPECT_EQ(q.field(0).toInt64() * 100 + q.field(1).toInt64() * 10 + q.field(2).toInt64(), 111);
    session::ApagaClausulaIn(c, 10);
    // Reopening reruns the count with the same bind, after ApagaClausulaIn removed key 10's rows.
    q.open();
    EXPECT_EQ(q.field(0).toInt64() + q.field(2).toInt64(), 0);

    // The session's type mapping reaches the engine's declared types.
    db::Query lot(c, "SELECT ID_LOTE, PESO, CABECAS, DATA FROM VALTO_PEC.LOTE WHERE ID_LOTE = :id");
    // An ID bound as a double still matches the integer key.
    lot.bindDouble("id", 1);
    lot.open();
    EXPECT_EQ(lot.field("PESO"), db::Value::real(1234.5));
    // The session maps NUMBER(4) to a 16-bit integer. The raw driver gives the same column as
    // int64 in ColumnNamesAndDeclaredTypes.
    EXPECT_EQ(lot.field("CABECAS"), db::Value::int16(20));
    EXPECT_EQ(lot.field("DATA"), db::Value::dateTime(db::DateTime::fromParts(2024, 3, 15, 8, 30)));
}

TEST_P(AccessLayerTest, WrongRolePasswordFailsTheConnect) {
    session::TGlobal_Library lib;
    try {
        lib.connect(text("errada"));
        ADD_FAILURE() << "connected";
    } catch (const db::Error& e) {
        // The error carries the role error's code, and its message must not repeat the wrong
        // password.
        EXPECT_EQ(e.code(), "ORA-01979");
        EXPECT_EQ(std::string(e.what()).find("errada"), std::string::npos);
    }
    // A failed connect leaves the library's connection closed.
    EXPECT_FALSE(lib.DBXConnection().isOpen());
}

TEST_P(AccessLayerTest, QueryReportsTheParameterNamesOfItsText) {
    session::TGlobal_Library lib;
    lib.connect(text(rolePassword()));
    db::Connection& c = lib.DBXConnection();
    struct Case {
        const char* sql;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"SELECT 1 FROM DUAL", {}},
        // Upper case, first appearance order, each once; literals, quoted names and comments hold none.
        {"SELECT :b, :a, :B FROM DUAL WHERE ':x' = :Cód -- :y\n", {"B", "A", "CÓD"}},
        {"SELECT ID_LOTE FROM VALTO_PEC.LOTE WHERE ID_LOTE = :id /* :z */ OR :id2 = 1",
         {"ID", "ID2"}},
    };
    // Each text is only named, never executed, so the query must stay closed afterwards.
    for (const Case& k : cases) {
        db::Query q(c, k.sql);
        EXPECT_EQ(q.parameterNames(), k.names) << k.sql;
        EXPECT_FALSE(q.isOpen()) << k.sql;
    }
    // Naming the parameters prepares the text: a construct the dialect refuses fails here.
    db::Query bad(c, "SELECT LEVEL FROM DUAL CONNECT BY LEVEL < :n");
    // Parameter names come from preparing the text. An unsupported CONNECT BY therefore fails on
    // this call, not later at open.
    EXPECT_THROW(bad.parameterNames(), db::Error);
}
