/*
 * Tests the shared session routines: the station name taken from the ClientName environment
 * variable or the host name, digit and hex checks on text, sequence numbers, the key/value rows of
 * VALTO.CLAUSULA_IN, single-field and configuration lookups, the server clock, the session company
 * and the layout use date. Each RoutinesOnPlant test runs the database routines against a fresh
 * testsupport::Plant. A db::StatementTrace attached to the connection records the SQL text the
 * routines send. The GetNextVal lock case runs only on a plant file, where a second sqlite3 handle
 * can hold the sequence file.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>

#include "db/error.h"
#include "db/query.h"
#include "plant_fixture.h"
#include "session/routines.h"

using db::Value;

namespace {

// Builds the name NomeEstacao is expected to fall back to. The host name is cut to 15 characters
// and only ASCII a to z is raised to upper case, so accented letters keep their case.
std::string hostName() {
    char host[256] = {};
    // The buffer starts zeroed and its last byte is never passed to gethostname, so the text stays
    // terminated even when the host name is truncated.
    gethostname(host, sizeof host - 1);
    std::string h = std::string(host).substr(0, 15);
    for (char& c : h)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return h;
}

// Sets ClientName for one scope, or removes it for null, and removes it again on destruction, so
// each case starts from its own value only.
class ClientNameEnv {
public:
    explicit ClientNameEnv(const char* v) {
        if (v) setenv("ClientName", v, 1);
        else unsetenv("ClientName");
    }
    ~ClientNameEnv() { unsetenv("ClientName"); }
};

// Counts the CLAUSULA_IN rows under one key. It shows that refused inserts add nothing and that
// ApagaClausulaIn clears the key.
int clausulaCount(db::Connection& c, int key) {
    db::Query q(c, "SELECT COUNT(*) N FROM VALTO.CLAUSULA_IN WHERE CHAVE = :K");
    q.bindInt("K", key);
    q.open();
    return q.field("N").toInt32();
}

}  // namespace

// Absent, blank, "Console" and "abc" all fall back to the host name. "ab1x" and "estação9" are
// taken as given, with only their ASCII letters upper-cased.
TEST(SharedRoutines, NomeEstacao) {
    struct Case {
        const char* clientName;
        std::string expected;
    } cases[] = {
        {nullptr, hostName()}, {"   ", hostName()}, {"Console", hostName()}, {"abc", hostName()},
        {"ab1x", "AB1X"},      {"estação9", "ESTAçãO9"},
    };
    for (const auto& c : cases) {
        ClientNameEnv env(c.clientName);
        // The case's value, or "(absent)" for null, is streamed so a failure names its case.
        EXPECT_EQ(session::NomeEstacao(), c.expected) << (c.clientName ? c.clientName : "(absent)");
    }
}

// ContemNaoNumerico is true as soon as any character is not a digit. HexParaTexto reads four hex
// digits per character, low byte first, and drops an incomplete trailing group, so "410042" yields
// only "A".
TEST(SharedRoutines, ContemNaoNumericoAndHexParaTexto) {
    EXPECT_FALSE(session::ContemNaoNumerico("0123"));
    EXPECT_TRUE(session::ContemNaoNumerico("12A4"));
    EXPECT_TRUE(session::ContemNaoNumerico("SB"));
    EXPECT_EQ(session::HexParaTexto("41004200"), "AB");
    EXPECT_EQ(session::HexParaTexto("410042"), "A");
    EXPECT_EQ(session::HexParaTexto("e900"), "é");
    EXPECT_EQ(session::HexParaTexto("4100420"), "A") << "a last unpaired digit is ignored";
}

// Each test gets a fresh plant and a trace that is not attached. c() is the plant's one
// connection, which the routines run on.
class RoutinesOnPlant : public ::testing::Test {
protected:
    testsupport::Plant plant;
    db::StatementTrace trace;
    db::Connection& c() { return plant.connection(); }
};

// Blanks around the sequence name are dropped, so the padded and bare names draw from the same
// sequence, one after the other. An unknown sequence raises a db::Error naming it trimmed.
TEST_F(RoutinesOnPlant, GetNextValTrimsAndNamesTheMissingSequence) {
    const double first = session::GetNextVal(c(), "  VALTO_PEC.SQ_REGISTRO_ABATE  ");
    EXPECT_EQ(session::GetNextVal(c(), "VALTO_PEC.SQ_REGISTRO_ABATE"), first + 1);
    try {
        session::GetNextVal(c(), "  VALTO_PEC.SQ_NAO_EXISTE ");
        FAIL() << "expected an error";
    } catch (const db::Error& e) {
        EXPECT_STREQ(e.what(), "Sequence VALTO_PEC.SQ_NAO_EXISTE não existe!");
    }
}

// A sequence that is there but cannot be drawn from now (another station holds the number
// file, the connection is gone) is reported as what happened, never as missing.
TEST_F(RoutinesOnPlant, GetNextValKeepsTheErrorOfASequenceThatExists) {
    // A server's sequences never wait for another session: only a plant file's can be held.
    if (!testsupport::onPlantServer()) {
        // The connection is reopened with no lock wait, so the held file fails the draw at once
        // instead of waiting.
        c().close();
        c().params().lockWait = std::chrono::milliseconds(0);
        c().open();
        sqlite3* other = nullptr;
        // A second handle opens the plant's "-seq" file and takes its write lock with BEGIN
        // IMMEDIATE, so the fixture's connection cannot draw a number.
        ASSERT_EQ(sqlite3_open((plant.credentials().file + "-seq").c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        try {
            session::GetNextVal(c(), "VALTO_PEC.SQ_REGISTRO_ABATE");
            ADD_FAILURE() << "drew a number while the number file was locked";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.code(), "ORA-00054") << e.what();
            EXPECT_EQ(std::string(e.what()).find("não existe"), std::string::npos) << e.what();
        }
        // The lock is released so that the draw after this block succeeds.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    // Runs on both kinds of plant, checking a normal draw before the connection is closed.
    EXPECT_GT(session::GetNextVal(c(), "VALTO_PEC.SQ_REGISTRO_ABATE"), 0);

    // On a closed connection the draw must fail, and its error must still not read as a missing
    // sequence.
    c().close();
    try {
        session::GetNextVal(c(), "VALTO_PEC.SQ_REGISTRO_ABATE");
        ADD_FAILURE() << "drew a number on a closed connection";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()).find("não existe"), std::string::npos) << e.what();
    }
}

// Integers and reals go to NUMERO, text to CARACTER and dates to DATA. Booleans, nulls, a default
// Value and the other integer widths are refused with one message, and nothing is written.
TEST_F(RoutinesOnPlant, InsereClausulaInChoosesTheColumnByKindAndRefusesOthers) {
    session::ApagaClausulaIn(c(), 7);
    session::InsereClausulaIn(c(), 7, Value::int16(3));
    session::InsereClausulaIn(c(), 7, Value::real(4.5));
    session::InsereClausulaIn(c(), 7, Value::text("abc"));
    session::InsereClausulaIn(c(), 7, Value::dateTime(db::DateTime::fromParts(2026, 12, 15)));
    EXPECT_EQ(clausulaCount(c(), 7), 4);
    for (const Value& bad : {Value::boolean(true), Value::null(), Value(), Value::int8(1), Value::int64(1),
                             Value::uint16(1), Value::uint32(1)}) {
        try {
            session::InsereClausulaIn(c(), 7, bad);
            ADD_FAILURE() << "accepted " << bad.debugText();
        } catch (const db::Error& e) {
            EXPECT_STREQ(e.what(), "Tipo de dado inválido!");
        }
    }
    EXPECT_EQ(clausulaCount(c(), 7), 4) << "a refused value writes nothing";
    // Each value went to the column of its kind, the others stay null.
    db::Query q(c(), "SELECT NUMERO, DATA, CARACTER FROM VALTO.CLAUSULA_IN WHERE CHAVE = 7 ORDER BY NUMERO");
    q.open();
    // With NUMERO ascending and nulls last, the rows come as 3, then 4.5, then the text and date
    // rows, whose order between themselves the test does not fix.
    ASSERT_EQ(q.recordCount(), 4);
    EXPECT_EQ(q.field("NUMERO").toDouble(), 3);
    EXPECT_TRUE(q.field("CARACTER").isNull());
    q.next();
    EXPECT_EQ(q.field("NUMERO").toDouble(), 4.5);
    q.next();
    q.next();  // nulls last, as the server sorts them
    EXPECT_TRUE(q.field("NUMERO").isNull());
    // The text row is found by its value, to show that its NUMERO and DATA stay null.
    db::Query t(c(), "SELECT NUMERO, DATA FROM VALTO.CLAUSULA_IN WHERE CHAVE = 7 AND CARACTER = 'abc'");
    t.open();
    ASSERT_FALSE(t.eof());
    EXPECT_TRUE(t.field("NUMERO").isNull());
    EXPECT_TRUE(t.field("DATA").isNull());
    // Deletes the key's rows and checks that none remain.
    session::ApagaClausulaIn(c(), 7);
    EXPECT_EQ(clausulaCount(c(), 7), 0);
}

// With an empty extra condition only the base SELECT is sent. A condition is appended on a second
// line as AND (...). In both cases the key is bound as the positional parameter 1.
TEST_F(RoutinesOnPlant, GetCampoTabelaSendsOneOrTwoLines) {
    c().setTrace(&trace);
    // Key -1 matches no row, so the result is null rather than an error.
    const Value none = session::GetCampoTabela(c(), "VALTO_VEN.LAYOUT_EXP", "SQL", "ID_LAYOUT_EXP", "", Value::real(-1));
    EXPECT_TRUE(none.isNull());
    session::GetCampoTabela(c(), "VALTO_VEN.LAYOUT_EXP", "SQL", "ID_LAYOUT_EXP", "ATIVO = 1", Value::real(-1));
    c().setTrace(nullptr);
    ASSERT_EQ(trace.entries().size(), 2u);
    EXPECT_EQ(trace.entries()[0].text, "SELECT SQL FROM VALTO_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :1");
    EXPECT_EQ(trace.entries()[1].text, "SELECT SQL FROM VALTO_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :1\nAND (ATIVO = 1)");
    EXPECT_EQ(trace.entries()[1].parameterNames, std::vector<std::string>{"1"});
}

// A numeric column comes back as text, so MESES_INICIO of 12 reads as "12".
TEST_F(RoutinesOnPlant, GetCampoTabelaReturnsTheValueAsText) {
    plant.exec("INSERT INTO VALTO_PEC.IDADE (ID_IDADE, CODIGO_IDADE, DESCRICAO, MESES_INICIO, MESES_FIM) "
               "VALUES (901, '9', 'Teste', 12, 24)");
    const Value v = session::GetCampoTabela(c(), "VALTO_PEC.IDADE", "MESES_INICIO", "ID_IDADE", "", Value::real(901));
    EXPECT_EQ(v, Value::text("12"));
}

// With no config row the lookup gives null instead of failing. A single row then gives its
// column's value.
TEST_F(RoutinesOnPlant, GetConfigValtoOnEmptyTableIsNull) {
    plant.exec("DELETE VALTO.CONFIG_VALTO");
    EXPECT_TRUE(session::GetConfigValto(c(), "TIPO_SEQUENCIA_ABATE").isNull());
    plant.exec("INSERT INTO VALTO.CONFIG_VALTO (TIPO_SEQUENCIA_ABATE) VALUES ('E')");
    EXPECT_EQ(session::GetConfigValto(c(), "TIPO_SEQUENCIA_ABATE"), Value::text("E"));
}

TEST_F(RoutinesOnPlant, ServerClockAndCompany) {
    const db::DateTime server = session::GetDataServidor(c());
    // days counts in days, so 1.0/24 allows one hour between the server clock and local time.
    EXPECT_NEAR(server.days, db::DateTime::now().days, 1.0 / 24);
    // The session company starts at 1 and then follows whatever the plant's library sets.
    EXPECT_EQ(session::GetEmpresaSessao(c()), Value::int32(1));
    plant.library().setEmpresa(2);
    EXPECT_EQ(session::GetEmpresaSessao(c()), Value::int32(2));
}

TEST_F(RoutinesOnPlant, SetDataUtilizacaoLayoutRecordsTheUse) {
    plant.exec("INSERT INTO VALTO_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, NOVO_LAYOUT, ATIVO) VALUES (777, 'x', 1, 1)");
    session::SetDataUtilizacaoLayout(c(), 777);
    db::Query q(c(), "SELECT DATA_UTILIZACAO FROM VALTO_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 777");
    q.open();
    ASSERT_TRUE(q.field("DATA_UTILIZACAO").isDateTime());
    // 1.0/1440 of a day allows one minute between the stamp and the server clock.
    EXPECT_NEAR(q.field("DATA_UTILIZACAO").toDateTime().days, session::GetDataServidor(c()).days, 1.0 / 1440);
}
