// The engine's Oracle dialect: statements with the results the plant's Oracle server gives.
// The tables of results run on both backends: the embedded engine and the plant server
// (PostgreSQL with orafce, the run's private server), through the same Oracle texts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <tuple>

#include "engine_fixture.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "dialect/translator.h"

using namespace enginetest;

namespace {

// A compact, kind-revealing rendering: texts as is, numbers in %.15g, dates with "D:".
std::string show(const db::Value& v) {
    // Nulls are tested first, so a null of any kind renders as "<null>". Dates get the "D:"
    // prefix, so a date never equals its own text form in a comparison.
    if (v.isEmpty()) return "<null>";
    if (v.isDateTime()) return "D:" + v.toDateTime().toDateTimeText();
    if (v.isText()) return v.toText();
    char buf[64];
    // %.15g keeps at most 15 significant digits and drops a trailing ".0". A whole number shows as
    // 20, and binary noise such as 0.30000000000000004 shows as 0.3.
    std::snprintf(buf, sizeof buf, "%.15g", v.toDouble());
    return buf;
}

// Why rows hold on the embedded engine only.
constexpr const char* kTextArithmetic =
    "the server's VARCHAR2 takes no + - * without TO_NUMBER (its operators are ambiguous there); the "
    "program does no arithmetic on text columns";
// Each reason string serves as a Case's embeddedOnly, or as the fourth member of an arithmetic
// case. A non-null reason makes that row run on the embedded engine only.
constexpr const char* kNumberText =
    "the server writes a number below one with its leading zero (0.5, Oracle .5) where a number becomes text "
    "without a format model";
// Shared by the rows that join a date to text without TO_CHAR and expect the plant's DD/MM/YYYY
// HH24:MI:SS form.
constexpr const char* kDateText =
    "the server writes a date joined to a text without TO_CHAR in its ISO form; TO_CHAR gives the plant's format";
// The server reports one code for every impossible date, so tests pick the expected code by
// backend instead of skipping the case.
constexpr const char* kDateErrors = "the server reports every impossible date as one error (ORA-01861)";

// One statement and the show() rendering of the first column of its single row. A statement giving
// any other number of rows renders as "<N rows>".
struct Case {
    const char* sql;
    const char* expected;
    // Why the row holds on the embedded engine only; null when it holds on both backends.
    const char* embeddedOnly = nullptr;
};

// Runs statements through the plant user's session user_, so role grants and name resolution are
// the user's, not the administrator's.
class DialectTest : public EngineTest {
protected:
    // What the statement becomes on this test's backend, for failure messages.
    std::string translated(const std::string& sql) const {
        try {
            // Picks the translator of the backend in use. A translation error is returned as text,
            // so a failure message can always print what the statement became.
            return server() ? dialect::detail::translateForServer(sql).sql : engine::translate(sql);
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    // Any row count but one, or a row without columns, becomes "<N rows>". A two-row result reads
    // "<2 rows>", which a case can expect on purpose.
    std::string one(const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& binds = {}) {
        Result r = run(*user_, sql, binds);
        if (r.rows.size() != 1 || r.rows[0].empty()) return "<" + std::to_string(r.rows.size()) + " rows>";
        return show(r.rows[0][0]);
    }
    // Each row is checked on its own. An exception becomes a failure naming the statement and its
    // translation, and the remaining rows still run.
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            // Rows with a reason run only on the embedded engine and are skipped on the server.
            if (server() && c.embeddedOnly) continue;
            try {
                EXPECT_EQ(one(c.sql), c.expected) << c.sql << "\n  as " << translated(c.sql);
            } catch (const std::exception& e) {
                ADD_FAILURE() << c.sql << " failed: " << e.what() << "\n  as " << translated(c.sql);
            }
        }
    }
    // Runs the statement and expects a db::Error with this code; any other exception type escapes
    // the test. The default empty textPart matches every message, because find("") returns 0.
    void fails(const std::string& sql, const std::string& code, const std::string& textPart = {}) {
        try {
            run(*user_, sql);
            ADD_FAILURE() << "no error for " << sql;
        } catch (const db::Error& e) {
            EXPECT_EQ(e.code(), code) << sql << ": " << e.what();
            // The message must contain textPart, as with a table's name or the column named in a
            // length error.
            EXPECT_NE(std::string(e.what()).find(textPart), std::string::npos) << sql << ": " << e.what();
        }
    }
};

// The tables that state Oracle's results, run on each backend.
class BackendDialectTest : public DialectTest, public ::testing::WithParamInterface<Backend> {
protected:
    // The embedded plant is made first by the base SetUp; only then does useServer move file_,
    // admin_ and user_ to the server plant.
    void SetUp() override {
        DialectTest::SetUp();
        if (GetParam() == Backend::Server) useServer();
    }
};

// Every test of this suite runs on both backends and is named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, BackendDialectTest, ::testing::Values(Backend::Embedded, Backend::Server),
                         backendName);

}  // namespace

// Quotes, comments, bind-like text and quoted names must reach the engine untouched. The last
// row's NUMERO holds a quote, which also checks that stored quotes come back as one character.
TEST_P(BackendDialectTest, QuotesCommentsAndNamesAreNeverRewritten) {
    check({
        {"SELECT 'it''s -- not a comment' FROM DUAL", "it's -- not a comment"},
        {"SELECT '/* keep */ sysdate || user' FROM DUAL", "/* keep */ sysdate || user"},
        {"SELECT 1 /* a 'quote' and -- dashes */ + 1 FROM DUAL -- the end", "2"},
        {"SELECT ':nao_e_bind' FROM DUAL", ":nao_e_bind"},
        {"SELECT 'VALTO_PEC.LOTE.NEXTVAL' FROM DUAL", "VALTO_PEC.LOTE.NEXTVAL"},
        {"SELECT \"USER\" FROM (SELECT 7 \"USER\" FROM DUAL)", "7"},
        {"SELECT x.\"Data\" FROM (SELECT 'd' \"Data\" FROM DUAL) x", "d"},
        {"/*PRG #8445*/ SELECT NUMERO FROM VALTO_PEC.LOTE WHERE ID_LOTE = 3", "A'B"},
    });
    // The ':x' and '--' are inside literals and "A" is a quoted name, so the statement has no
    // parameter at all.
    EXPECT_TRUE(user_->prepare("SELECT ':x', '--', \"A\" FROM (SELECT 1 A FROM DUAL)")->parameterNames().empty());
}

// In Oracle semantics '' is NULL. Concatenation treats NULL as empty text, but a concatenation of
// only nulls stays NULL.
TEST_P(BackendDialectTest, EmptyTextIsNullAndConcatenationSkipsNulls) {
    // +, - and || share one precedence and go left to right, while * binds tighter. So 1 + 2 ||
    // 'x' is (1 + 2) || 'x', giving "3x", and 10 - 2 * 3 gives 4.
    check({
        {"SELECT '' FROM DUAL", "<null>"},
        {"SELECT NVL('', 'vazio') FROM DUAL", "vazio"},
        {"SELECT 'a' || NULL || 'b' FROM DUAL", "ab"},
        {"SELECT NULL || '' FROM DUAL", "<null>"},
        {"SELECT NUMERO || '-' || OBS FROM VALTO_PEC.LOTE WHERE ID_LOTE = 2", "0002-"},
        {"SELECT CONCAT('x', NULL) FROM DUAL", "x"},
        {"SELECT LENGTH('') FROM DUAL", "<null>"},
        {"SELECT SUBSTR('abc', 2, 0) FROM DUAL", "<null>"},
        {"SELECT COUNT(*) FROM VALTO_PEC.LOTE WHERE OBS IS NULL", "2"},
        // Oracle: + - || have one precedence, left to right.
        {"SELECT 1 + 2 || 'x' FROM DUAL", "3x"},
        {"SELECT 10 - 2 * 3 || '' FROM DUAL", "4"},
        {"SELECT 'n' || 2 * 3 FROM DUAL", "n6"},
        {"SELECT 'v' || 0.5 FROM DUAL", "v.5", kNumberText},
        {"SELECT 'd' || -1 FROM DUAL", "d-1"},
    });
    // A bound empty text is NULL too, so NVL replaces it.
    EXPECT_EQ(one("SELECT NVL(:t, 'vazio') FROM DUAL", {{"t", db::Value::text("")}}), "vazio");
    // An empty text stored through a bind is kept as NULL, so exactly one CARACTER IS NULL row
    // follows.
    run(*user_, "INSERT INTO VALTO.CLAUSULA_IN (CHAVE, CARACTER) VALUES (1, :c)", {{"c", db::Value::text("")}});
    EXPECT_EQ(one("SELECT COUNT(*) FROM VALTO.CLAUSULA_IN WHERE CARACTER IS NULL"), "1");
}

// For INSTR on 'CORPORATE FLOOR', 'OR' starts at 2, 5 and 14. Searching forward from position 3,
// the second match is 14. A start of -3 searches backward from position 13, passing 5 and then 2,
// so the second match is 2.
TEST_P(BackendDialectTest, TextFunctions) {
    check({
        {"SELECT DECODE(2, 1, 'um', 2, 'dois', 'outro') FROM DUAL", "dois"},
        {"SELECT DECODE(NULL, NULL, 'nulo', 'outro') FROM DUAL", "nulo"},
        {"SELECT DECODE(5, 1, 'um') FROM DUAL", "<null>"},
        {"SELECT DECODE(CABECAS, 20, 'vinte', 'outro') FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1", "vinte"},
        {"SELECT NVL2(NULL, 'a', 'b') || NVL2(1, 'a', 'b') FROM DUAL", "ba"},
        {"SELECT LPAD('7', 4, '0') FROM DUAL", "0007"},
        {"SELECT LPAD(7, 3) FROM DUAL", "  7"},
        {"SELECT LPAD('12345', 3) FROM DUAL", "123"},
        {"SELECT LPAD('x', 0) FROM DUAL", "<null>"},
        {"SELECT RPAD('ab', 5, '*') FROM DUAL", "ab***"},
        {"SELECT RPAD('ção', 5, '.') FROM DUAL", "ção.."},
        {"SELECT TRIM('  a b  ') FROM DUAL", "a b"},
        {"SELECT TRIM('   ') FROM DUAL", "<null>"},
        {"SELECT LTRIM('xxaxx', 'x') || '|' || RTRIM('xxaxx', 'x') FROM DUAL", "axx|xxa"},
        {"SELECT TRIM(LEADING '0' FROM '0012') FROM DUAL", "12"},
        {"SELECT TRIM(BOTH 'x' FROM 'xaxx') FROM DUAL", "a"},
        {"SELECT SUBSTR('ABCDEF', 0, 2) FROM DUAL", "AB"},
        {"SELECT SUBSTR('ABCDEF', -3) FROM DUAL", "DEF"},
        {"SELECT SUBSTR('ABCDEF', -3, 2) FROM DUAL", "DE"},
        {"SELECT SUBSTR('ABC', 5) FROM DUAL", "<null>"},
        {"SELECT SUBSTR('ABC', -5) FROM DUAL", "<null>"},
        {"SELECT SUBSTR('Açúcar', 2, 3) FROM DUAL", "çúc"},
        {"SELECT SUBSTR(12345, 2, 2) FROM DUAL", "23"},
        {"SELECT INSTR('CORPORATE FLOOR', 'OR', 3, 2) FROM DUAL", "14"},
        {"SELECT INSTR('CORPORATE FLOOR', 'OR', -3, 2) FROM DUAL", "2"},
        {"SELECT INSTR('abc', 'z') FROM DUAL", "0"},
        {"SELECT UPPER('ação') || LOWER(' ÁGUA') FROM DUAL", "AÇÃO água"},
        {"SELECT INITCAP('the SOAP-opera') FROM DUAL", "The Soap-Opera"},
        {"SELECT LENGTH('coração') FROM DUAL", "7"},
        {"SELECT REPLACE('a-b-c', '-') FROM DUAL", "abc"},
        {"SELECT REPLACE('a-b', '-', '+') FROM DUAL", "a+b"},
        {"SELECT CASE WHEN PESO > 100 THEN 'G' WHEN PESO > 0 THEN 'M' ELSE 'P' END FROM VALTO_PEC.LOTE WHERE ID_LOTE = 2", "M"},
        {"SELECT CHR(65) || ASCII('a') FROM DUAL", "A97"},
    });
}

// ROUND takes halves away from zero: 2.5 gives 3 and -2.5 gives -3. MOD keeps the dividend's sign
// (-11 gives -3) and returns the dividend when the divisor is 0.
TEST_P(BackendDialectTest, NumberFunctionsAndConversions) {
    // 2.675 as a binary double lies just below 2.675, yet ROUND gives 2.68. Likewise
    // 9007199254740993 is not a double, yet the result is exact, so decimal arithmetic is in use.
    check({
        {"SELECT TRUNC(15.79, 1) FROM DUAL", "15.7"},
        {"SELECT TRUNC(-15.79) FROM DUAL", "-15"},
        {"SELECT ROUND(2.5) || ' ' || ROUND(-2.5) FROM DUAL", "3 -3"},
        {"SELECT ROUND(2.675, 2) FROM DUAL", "2.68"},
        {"SELECT ROUND(1234.5678, -2) FROM DUAL", "1200"},
        {"SELECT MOD(11, 4) || ' ' || MOD(-11, 4) || ' ' || MOD(11, 0) FROM DUAL", "3 -3 11"},
        {"SELECT ABS(-3) + CEIL(1.2) + FLOOR(-1.2) FROM DUAL", "3"},
        {"SELECT GREATEST(1, 3, 2) FROM DUAL", "3"},
        {"SELECT LEAST('b', 'a', 'c') FROM DUAL", "a"},
        {"SELECT GREATEST(1, NULL) FROM DUAL", "<null>"},
        {"SELECT TO_NUMBER('1.5') * 2 FROM DUAL", "3"},
        {"SELECT TO_NUMBER('1.234,5', '9G999D9', 'NLS_NUMERIC_CHARACTERS='',.''') FROM DUAL", "1234.5"},
        {"SELECT TO_CHAR(1234.5, 'FM999G990D00', 'NLS_NUMERIC_CHARACTERS='',.''') FROM DUAL", "1.234,50"},
        {"SELECT TO_CHAR(PESO, 'FM999G990D00', 'NLS_NUMERIC_CHARACTERS='',.''') FROM VALTO_PEC.LOTE WHERE ID_LOTE = 2", "0,50"},
        {"SELECT RPAD(TRIM(TO_CHAR(\"PESO\", '999990.000', 'NLS_NUMERIC_CHARACTERS='',.''')), 10) || '|' FROM VALTO_PEC.LOTE WHERE ID_LOTE = 3", "-12.750   |"},
        {"SELECT TO_CHAR(1234.567, '9999.99') FROM DUAL", " 1234.57"},
        {"SELECT TO_CHAR(0.5) || ' ' || TO_CHAR(-0.5) || ' ' || TO_CHAR(10) FROM DUAL", ".5 -.5 10", kNumberText},
        // Decimal arithmetic turned into text shows no binary noise.
        {"SELECT TO_CHAR(1.1 * 3) || '|' || (2.2 + 0.1) || '|' || TO_CHAR(10 / 4) FROM DUAL", "3.3|2.3|2.5"},
        {"SELECT TO_CHAR(0.1 + 0.2) || ' ' || (0.7 - 0.4) FROM DUAL", ".3 .3", kNumberText},
        {"SELECT TO_CHAR(9007199254740993 - 1) FROM DUAL", "9007199254740992"},
    });
    // A text that is not a number fails the conversion with ORA-01722 on both backends.
    fails("SELECT TO_NUMBER('12a') FROM DUAL", "ORA-01722");
    // The server ignores what a number format model does not know.
    if (!server()) fails("SELECT TO_CHAR(1, '99X9') FROM DUAL", "ORA-01481");
}

// Positions, counts, places and months far beyond any text or date: each means "past the
// end" or is refused, never a wrapped-around number.
TEST_P(BackendDialectTest, HugeNumericArgumentsStayInRange) {
    // Each huge position or count means past the end or nothing. SUBSTR's length of 1e30 runs to
    // the end, giving "BC". 95000 months are 7916 years and 8 months, taking 15/01/2024 to
    // 15/09/9940.
    check({
        {"SELECT SUBSTR('ABC', 2, 1e30) FROM DUAL", "BC"},
        {"SELECT SUBSTR('ABC', 1e30) FROM DUAL", "<null>"},
        {"SELECT SUBSTR('ABC', -1e30, 2) FROM DUAL", "<null>"},
        {"SELECT INSTR('ABCB', 'B', -1e30) FROM DUAL", "0"},
        {"SELECT INSTR('ABCB', 'B', 1, 1e30) FROM DUAL", "0"},
        {"SELECT LPAD('x', -1e30) FROM DUAL", "<null>"},
        {"SELECT ROUND(1.25, 1e30) FROM DUAL", "1.25"},
        {"SELECT TRUNC(15.79, -1e30) FROM DUAL", "0"},
        {"SELECT ADD_MONTHS(TO_DATE('15/01/2024'), 95000) FROM DUAL", "D:15/09/9940 00:00:00"},
    });
    // The server says a date out of its range with ORA-01861 (see kDateErrors).
    const std::string outOfRange = server() ? "ORA-01861" : "ORA-01841";
    // 1e30 and the largest int64 both lie beyond the last date, so each must be refused rather
    // than wrapped.
    fails("SELECT ADD_MONTHS(TO_DATE('15/01/2024'), 1e30) FROM DUAL", outOfRange);
    fails("SELECT ADD_MONTHS(TO_DATE('15/01/2024'), 9223372036854775807) FROM DUAL", outOfRange);
}

// MONTHS_BETWEEN gives whole months when both days are the same or both are month ends: 31/03
// against 29/02 gives 1. Otherwise the remainder is days over 31: 02/02 against 01/01 gives 1 +
// 1/31 = 1.0322580645.
TEST_P(BackendDialectTest, DatesArithmeticAndFunctions) {
    // The worked differences use lot 1 at 15/03/2024 08:30 and lot 2 at 31/01/2024. From 14/03 to
    // lot 1 is 1 + 8.5/24 = 1.3541666. From 31/01 to 15/03 is 44 days plus the same fraction,
    // 44.3541666.
    check({
        {"SELECT TO_DATE('05/03/2024 14:07:09', 'DD/MM/YYYY HH24:MI:SS') FROM DUAL", "D:05/03/2024 14:07:09"},
        {"SELECT TO_DATE('05/03/2024') FROM DUAL", "D:05/03/2024 00:00:00"},
        {"SELECT TO_DATE('2024-03-05', 'YYYY-MM-DD') + 1 FROM DUAL", "D:06/03/2024 00:00:00"},
        {"SELECT DATE '2024-03-05' - 0.5 FROM DUAL", "D:04/03/2024 12:00:00"},
        {"SELECT TO_DATE('10/03/2024') - TO_DATE('01/03/2024 12:00:00') FROM DUAL", "8.5"},
        {"SELECT ADD_MONTHS(TO_DATE('31/01/2024'), 1) FROM DUAL", "D:29/02/2024 00:00:00"},
        {"SELECT ADD_MONTHS(TO_DATE('29/02/2024 10:00:00'), 12) FROM DUAL", "D:28/02/2025 10:00:00"},
        {"SELECT ADD_MONTHS(TO_DATE('30/04/2024'), 1) FROM DUAL", "D:31/05/2024 00:00:00"},
        {"SELECT ADD_MONTHS(TO_DATE('15/01/2024'), -2) FROM DUAL", "D:15/11/2023 00:00:00"},
        {"SELECT LAST_DAY(TO_DATE('10/02/2023 08:00:00')) FROM DUAL", "D:28/02/2023 08:00:00"},
        {"SELECT MONTHS_BETWEEN(TO_DATE('31/03/2024'), TO_DATE('29/02/2024')) FROM DUAL", "1"},
        {"SELECT MONTHS_BETWEEN(TO_DATE('15/03/2024 10:00:00'), TO_DATE('15/01/2024')) FROM DUAL", "2"},
        {"SELECT MONTHS_BETWEEN(TO_DATE('02/02/1995'), TO_DATE('01/01/1995')) FROM DUAL", "1.03225806451613"},
        {"SELECT MONTHS_BETWEEN(TO_DATE('01/01/1995'), TO_DATE('02/02/1995')) FROM DUAL", "-1.03225806451613"},
        {"SELECT TRUNC(TO_DATE('15/03/2024 14:00:00')) FROM DUAL", "D:15/03/2024 00:00:00"},
        {"SELECT TRUNC(TO_DATE('15/03/2024 14:00:00'), 'MM') FROM DUAL", "D:01/03/2024 00:00:00"},
        {"SELECT TRUNC(DATA, 'YYYY') FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1", "D:01/01/2024 00:00:00"},
        {"SELECT ROUND(TO_DATE('15/03/2024 14:00:00')) FROM DUAL", "D:16/03/2024 00:00:00"},
        {"SELECT EXTRACT(YEAR FROM DATA) FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1", "2024"},
        {"SELECT TO_CHAR(DATA, 'DD/MM/YYYY') FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1", "15/03/2024"},
        {"SELECT 'Abate ' || l.DATA || ' ' || TO_CHAR(DATA) FROM VALTO_PEC.LOTE l WHERE ID_LOTE = 1",
         "Abate 15/03/2024 08:30:00 15/03/2024 08:30:00", kDateText},
        {"SELECT TO_CHAR(TO_DATE('05/03/2024')) || ' ' || TRUNC(SYSDATE - SYSDATE) FROM DUAL", "05/03/2024 00:00:00 0"},
        {"SELECT COUNT(*) FROM VALTO_PEC.LOTE WHERE DATA >= TO_DATE('01/02/2024') AND DATA < TO_DATE('01/02/2024') + 30", "1"},
        // A date minus a date is a number of days with its fraction, whatever made the dates
        // (the server's TRUNC, ROUND, ADD_MONTHS and LAST_DAY give its timestamp, as its DATE
        // columns are); a date plus or minus a number stays a date.
        {"SELECT TRUNC(SYSDATE) - TRUNC(SYSDATE - 3) FROM DUAL", "3"},
        {"SELECT TRUNC(SYSDATE) - TRUNC(SYSDATE - 3) + 1 FROM DUAL", "4"},
        {"SELECT SYSDATE - (SYSDATE - 1.5) FROM DUAL", "1.5"},
        {"SELECT ADD_MONTHS(TO_DATE('31/01/2024'), 1) - TO_DATE('31/01/2024') FROM DUAL", "29"},
        {"SELECT LAST_DAY(TO_DATE('10/02/2024')) - TRUNC(TO_DATE('01/02/2024 18:00:00'), 'MM') FROM DUAL", "28"},
        {"SELECT ROUND(TO_DATE('15/03/2024 14:00:00')) - TO_DATE('15/03/2024 14:00:00') FROM DUAL", "0.416666666666667"},
        {"SELECT TRUNC(DATA) - TRUNC(DATA - 3) FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1", "3"},
        {"SELECT DATA - TO_DATE('14/03/2024') FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1", "1.35416666666667"},
        {"SELECT TO_DATE('10/03/2024') - l.DATA FROM VALTO_PEC.LOTE l WHERE ID_LOTE = 2", "39"},
        {"SELECT (DATA + 1) - DATA FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1", "1"},
        {"SELECT MAX(DATA) - MIN(DATA) FROM VALTO_PEC.LOTE", "44.3541666666667"},
        {"SELECT TRUNC(DATA) + 0.5 FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1", "D:15/03/2024 12:00:00"},
        {"SELECT ROUND((SYSDATE - TRUNC(SYSDATE)) * 0) FROM DUAL", "0"},
        {"SELECT COUNT(*) FROM VALTO_PEC.LOTE WHERE TRUNC(SYSDATE) - TRUNC(DATA) > 30", "3"},
    });
    // Each impossible date has its own code on the embedded engine and one shared code on the
    // server (see kDateErrors).
    fails("SELECT TO_DATE('31/02/2024', 'DD/MM/YYYY') FROM DUAL", server() ? "ORA-01861" : "ORA-01847");
    fails("SELECT TO_DATE('13/13/2024', 'DD/MM/YYYY') FROM DUAL", server() ? "ORA-01861" : "ORA-01843");
    fails("SELECT TO_DATE('ab/03/2024', 'DD/MM/YYYY') FROM DUAL", server() ? "ORA-01861" : "ORA-01858");
    // The server's TO_DATE ignores what follows the format model.
    if (!server()) fails("SELECT TO_DATE('05/03/2024 10:00:00 x', 'DD/MM/YYYY HH24:MI:SS') FROM DUAL", "ORA-01830");
    // A bound date is compared as a date: 29/02/2024 keeps the two lots dated on or after it.
    EXPECT_EQ(one("SELECT COUNT(*) FROM VALTO_PEC.LOTE WHERE DATA >= :d",
                  {{"d", db::Value::dateTime(db::DateTime::fromParts(2024, 2, 29))}}),
              "2");
}

// Columns, date arithmetic, aggregates, NVL, CASE and subqueries over DATA must come back as
// dates, not as day numbers.
TEST_P(BackendDialectTest, DateColumnsAndComputedDatesReadAsDates) {
    check({
        {"SELECT DATA FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1", "D:15/03/2024 08:30:00"},
        {"SELECT DATA FROM VALTO_PEC.LOTE WHERE ID_LOTE = 2", "D:31/01/2024 00:00:00"},
        {"SELECT DATA + 1 FROM VALTO_PEC.LOTE WHERE ID_LOTE = 2", "D:01/02/2024 00:00:00"},
        {"SELECT l.DATA - 1 / 24 AS ANTES FROM VALTO_PEC.LOTE l WHERE ID_LOTE = 1", "D:15/03/2024 07:30:00"},
        {"SELECT DATA - DATA FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1", "0"},
        {"SELECT MAX(DATA) FROM VALTO_PEC.LOTE", "D:15/03/2024 08:30:00"},
        {"SELECT NVL(DATA, SYSDATE) FROM VALTO_PEC.LOTE WHERE ID_LOTE = 2", "D:31/01/2024 00:00:00"},
        {"SELECT TRUNC(DATA) FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1", "D:15/03/2024 00:00:00"},
        {"SELECT ADD_MONTHS(DATA, 1) FROM VALTO_PEC.LOTE WHERE ID_LOTE = 2", "D:29/02/2024 00:00:00"},
        {"SELECT CASE WHEN 1 = 1 THEN DATA END FROM VALTO_PEC.LOTE WHERE ID_LOTE = 2", "D:31/01/2024 00:00:00"},
        {"SELECT D FROM (SELECT TO_DATE('01/01/2024') D FROM DUAL)", "D:01/01/2024 00:00:00"},
        {"SELECT D FROM (SELECT TO_DATE('01/01/2024') D FROM DUAL UNION ALL SELECT TO_DATE('02/01/2024') FROM DUAL) ORDER BY D DESC", "<2 rows>"},
    });
    // A date column read through a subquery with ORDER BY must also keep its type.
    Result r = run(*user_, "SELECT D FROM (SELECT DATA D FROM VALTO_PEC.LOTE) ORDER BY D");
    ASSERT_EQ(r.rows.size(), 3u);
    // Only the first row's kind is asserted; its rendering is printed on failure.
    EXPECT_TRUE(r.rows[0][0].isDateTime()) << r.rows[0][0].debugText();
}

// From d (29/02 13:00) to lot 1 (15/03 08:30) is 15 days less 4.5 hours: 15 - 0.1875 = 14.8125.
// TRUNC(d) - 1.5 days gives 27/02 12:00.
TEST_P(BackendDialectTest, DatesKeepTheirTypeThroughBindsSubqueriesAndUnions) {
    const db::Value d = db::Value::dateTime(db::DateTime::fromParts(2024, 2, 29, 13, 0, 0));
    const db::Value e = db::Value::dateTime(db::DateTime::fromParts(2024, 2, 28, 13, 0, 0));
    const db::Value g = db::Value::dateTime(db::DateTime::fromParts(2024, 2, 28, 6, 0, 0));
    const db::Value h = db::Value::dateTime(db::DateTime::fromParts(2024, 2, 29, 18, 0, 0));
    // Each case is a statement, its binds and the expected rendering of its first column; an empty
    // bind list runs the text as is.
    const std::vector<std::tuple<std::string, std::vector<std::pair<std::string, db::Value>>, std::string>> cases = {
        {"SELECT :D C FROM DUAL", {{"D", d}}, "D:29/02/2024 13:00:00"},
        {"SELECT :D + 1 C FROM DUAL", {{"D", d}}, "D:01/03/2024 13:00:00"},
        {"SELECT :D - :E FROM DUAL", {{"D", d}, {"E", e}}, "1"},
        // Both operands' types show only when they run (a fraction a binary number holds, as the
        // plant engine's days are binary fractions).
        {"SELECT TRUNC(:H) - :G FROM DUAL", {{"H", h}, {"G", g}}, "0.75"},
        {"SELECT :H - TRUNC(:H) FROM DUAL", {{"H", h}}, "0.75"},
        {"SELECT DATA - :D FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1", {{"D", d}}, "14.8125"},
        {"SELECT TRUNC(:D) - :N C FROM DUAL", {{"D", d}, {"N", db::Value::real(1.5)}}, "D:27/02/2024 12:00:00"},
        {"SELECT TRUNC(SYSDATE) - TRUNC(:D) - (TRUNC(SYSDATE) - TO_DATE('29/02/2024')) FROM DUAL", {{"D", d}}, "0"},
        {"SELECT :N C FROM DUAL", {{"N", db::Value::real(45351.5)}}, "45351.5"},
        {"SELECT NVL(:D, SYSDATE) C FROM DUAL", {{"D", d}}, "D:29/02/2024 13:00:00"},
        {"SELECT (SELECT MAX(DATA) FROM VALTO_PEC.LOTE) M FROM DUAL", {}, "D:15/03/2024 08:30:00"},
        {"SELECT (SELECT MAX(l.DATA) FROM VALTO_PEC.LOTE l WHERE l.ID_LOTE < 3) + 1 FROM DUAL", {}, "D:16/03/2024 08:30:00"},
        {"SELECT x.M FROM (SELECT MAX(DATA) M FROM VALTO_PEC.LOTE) x", {}, "D:15/03/2024 08:30:00"},
        {"SELECT MIN(DATA) FROM VALTO_PEC.LOTE UNION SELECT MAX(DATA) + 1 FROM VALTO_PEC.LOTE ORDER BY 1 DESC", {},
         "D:16/03/2024 08:30:00"},
        {"SELECT MAX(X) FROM (SELECT TRUNC(DATA) X FROM VALTO_PEC.LOTE UNION SELECT MAX(DATA) + 1 FROM VALTO_PEC.LOTE)", {},
         "D:16/03/2024 08:30:00"},
    };
    // Only the first row counts: the union cases order descending, so their first row is the
    // latest date.
    for (const auto& [sql, binds, expected] : cases) {
        Result r = run(*user_, sql, binds);
        ASSERT_FALSE(r.rows.empty()) << sql;
        EXPECT_EQ(show(r.rows[0][0]), expected) << sql << "\n  as " << translated(sql);
    }
}

// A view's computed columns have no declared type for SQLite: the engine keeps the types it
// judged when the view was made, so that a view (over a view, with a union) gives dates back.
// Embedded engine only, as the tests below that make tables or views with Oracle definitions:
// the server types every column itself, and its plant is made from the plant's definitions.
TEST_F(DialectTest, ViewColumnsKeepTheTypesTheyWereMadeWith) {
    // Views whose columns are computed: an aggregate, a view over a view with N + 1, a UNION ALL
    // of dates, and a CASE that starts with a bare NULL. The administrator creates them so the
    // user session reads them through its role.
    for (const char* sql : {
             "CREATE VIEW VALTO_PEC.V_ULTIMO AS SELECT MAX(DATA) D, COUNT(*) N FROM VALTO_PEC.LOTE",
             "CREATE VIEW VALTO_PEC.V_ULTIMO2 AS SELECT D, N + 1 M FROM VALTO_PEC.V_ULTIMO",
             "CREATE VIEW VALTO_PEC.V_DATAS AS SELECT TRUNC(DATA) DIA, ID_LOTE FROM VALTO_PEC.LOTE "
             "UNION ALL SELECT DATA + 1, ID_LOTE FROM VALTO_PEC.LOTE",
             "CREATE VIEW VALTO_PEC.V_NULO AS SELECT CASE WHEN ID_LOTE = 0 THEN NULL ELSE DATA END DT, ID_LOTE "
             "FROM VALTO_PEC.LOTE",
         })
        run(*admin_, sql);
    // V_ULTIMO2's M is N + 1 over a count of three lots, so it renders 4.
    check({
        {"SELECT D FROM VALTO_PEC.V_ULTIMO", "D:15/03/2024 08:30:00"},
        {"SELECT v.D FROM VALTO_PEC.V_ULTIMO v", "D:15/03/2024 08:30:00"},
        {"SELECT * FROM VALTO_PEC.V_ULTIMO", "D:15/03/2024 08:30:00"},
        {"SELECT D + 1 FROM VALTO_PEC.V_ULTIMO", "D:16/03/2024 08:30:00"},
        {"SELECT N FROM VALTO_PEC.V_ULTIMO", "3"},
        {"SELECT TRUNC(D) - TO_DATE('14/03/2024') FROM VALTO_PEC.V_ULTIMO", "1"},
        {"SELECT TO_CHAR(D) FROM VALTO_PEC.V_ULTIMO", "15/03/2024 08:30:00"},
        {"SELECT 'em ' || D FROM VALTO_PEC.V_ULTIMO", "em 15/03/2024 08:30:00"},
        {"SELECT (SELECT MAX(D) FROM VALTO_PEC.V_ULTIMO) FROM DUAL", "D:15/03/2024 08:30:00"},
        {"SELECT X FROM (SELECT D X FROM VALTO_PEC.V_ULTIMO)", "D:15/03/2024 08:30:00"},
        {"SELECT D FROM VALTO_PEC.V_ULTIMO2", "D:15/03/2024 08:30:00"},
        {"SELECT M FROM VALTO_PEC.V_ULTIMO2", "4"},
        {"SELECT MAX(DIA) FROM VALTO_PEC.V_DATAS", "D:16/03/2024 08:30:00"},
        {"SELECT DIA FROM VALTO_PEC.V_DATAS WHERE ID_LOTE = 2 AND DIA > TO_DATE('31/01/2024')", "D:01/02/2024 00:00:00"},
        {"SELECT DT FROM VALTO_PEC.V_NULO WHERE ID_LOTE = 2", "D:31/01/2024 00:00:00"},
        // Oracle types a CASE, DECODE or NVL by its first result that is not a bare NULL.
        {"SELECT CASE WHEN ID_LOTE = 0 THEN NULL ELSE DATA END FROM VALTO_PEC.LOTE WHERE ID_LOTE = 2", "D:31/01/2024 00:00:00"},
        {"SELECT DECODE(ID_LOTE, 1, NULL, DATA) FROM VALTO_PEC.LOTE WHERE ID_LOTE = 2", "D:31/01/2024 00:00:00"},
        {"SELECT NVL(NULL, DATA) FROM VALTO_PEC.LOTE WHERE ID_LOTE = 2", "D:31/01/2024 00:00:00"},
        {"WITH U AS (SELECT MAX(DATA) M FROM VALTO_PEC.LOTE) SELECT M FROM U", "D:15/03/2024 08:30:00"},
    });
    // Made again with another type: the new type counts, in every session.
    run(*admin_, "DROP VIEW VALTO_PEC.V_ULTIMO2");
    // The view is made again with the types swapped: D is now the count and M the date.
    run(*admin_, "CREATE VIEW VALTO_PEC.V_ULTIMO2 AS SELECT N D, D M FROM VALTO_PEC.V_ULTIMO");
    // A new session must see the new types; the other views keep theirs.
    auto fresh = userSession();
    EXPECT_EQ(show(run(*fresh, "SELECT D FROM VALTO_PEC.V_ULTIMO2").rows.at(0).at(0)), "3");
    EXPECT_EQ(show(run(*fresh, "SELECT M FROM VALTO_PEC.V_ULTIMO2").rows.at(0).at(0)), "D:15/03/2024 08:30:00");
    EXPECT_EQ(show(run(*fresh, "SELECT D FROM VALTO_PEC.V_ULTIMO").rows.at(0).at(0)), "D:15/03/2024 08:30:00");
}

// A view made before the engine kept views' types (an older plant file): its computed
// columns might hold dates, and a number read from them is refused, never guessed.
TEST_F(DialectTest, ViewColumnsOfUnknownTypeAreRefusedNotGuessed) {
    // Created normally first, so the view exists with its types recorded.
    run(*admin_, "CREATE VIEW VALTO_PEC.V_ANTIGA AS SELECT MAX(DATA) D, COUNT(*) N, MAX(NUMERO) T FROM VALTO_PEC.LOTE");
    sqlite3* raw = nullptr;
    // Opens the plant file directly through SQLite, which only the embedded backend has. Removing
    // the view's rows from ENGINE$VIEW_COLUMNS leaves a view whose column types are unknown.
    ASSERT_EQ(sqlite3_open(file_.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "DELETE FROM \"ENGINE$VIEW_COLUMNS\" WHERE VIEW_NAME = 'VALTO_PEC.V_ANTIGA'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    auto old = userSession();
    // D and N are both computed, so every read of them must fail, whether by name, through *, or
    // inside an aggregate.
    for (const char* sql : {"SELECT D FROM VALTO_PEC.V_ANTIGA", "SELECT * FROM VALTO_PEC.V_ANTIGA",
                            "SELECT MAX(v.D) FROM VALTO_PEC.V_ANTIGA v", "SELECT N FROM VALTO_PEC.V_ANTIGA"}) {
        try {
            run(*old, sql);
            ADD_FAILURE() << "read a column of unknown type: " << sql;
        } catch (const db::Error& e) {
            // The refusal's message tells the user to make the view again, which is how the types
            // become known.
            EXPECT_EQ(e.code(), "ORA-00932") << sql << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("make the view again"), std::string::npos) << e.what();
        }
    }
    // A text, or a value the engine marked as a date, is no guess.
    EXPECT_EQ(show(run(*old, "SELECT T FROM VALTO_PEC.V_ANTIGA").rows.at(0).at(0)), "A'B");
    // Made again, the view's types are known.
    run(*admin_, "DROP VIEW VALTO_PEC.V_ANTIGA");
    // Recreating the view records its column types again.
    run(*admin_, "CREATE VIEW VALTO_PEC.V_ANTIGA AS SELECT MAX(DATA) D, COUNT(*) N, MAX(NUMERO) T FROM VALTO_PEC.LOTE");
    auto again = userSession();
    EXPECT_EQ(show(run(*again, "SELECT D FROM VALTO_PEC.V_ANTIGA").rows.at(0).at(0)), "D:15/03/2024 08:30:00");
    EXPECT_EQ(show(run(*again, "SELECT N FROM VALTO_PEC.V_ANTIGA").rows.at(0).at(0)), "3");
}

// Embedded engine only: the settable clock is the engine's; the server's SYSDATE is its own
// clock (ServerStatementTest reads it through the session's routine).
TEST_F(DialectTest, SysdateFollowsTheServerClock) {
    // SYSDATE has whole seconds. At 59.4 s the clock shows 23:59:59, and one day later is
    // 20250701.
    db::ManualClock server(db::DateTime::fromParts(2025, 6, 30, 23, 59, 59.4));
    engine::setServerClock(&server);
    EXPECT_EQ(one("SELECT SYSDATE \"Data\" FROM DUAL"), "D:30/06/2025 23:59:59");
    EXPECT_EQ(one("SELECT TO_CHAR(SYSDATE + 1, 'YYYYMMDD') FROM DUAL"), "20250701");
    server.advance(std::chrono::milliseconds(200));  // 59.6 s rounds up to the next minute
    EXPECT_EQ(one("SELECT SYSDATE \"Data\" FROM DUAL"), "D:01/07/2025 00:00:00");
    // Without the test's clock the engine falls back to real time, checked within five seconds.
    engine::setServerClock(nullptr);
    const double now = db::DateTime::now().days;
    Result r = run(*user_, "SELECT SYSDATE FROM DUAL");
    ASSERT_TRUE(r.rows[0][0].isDateTime());
    EXPECT_NEAR(r.rows[0][0].toDateTime().days, now, 5.0 / 86400);
    // Without a server clock of its own, the engine reads the process clock.
    db::ManualClock process(db::DateTime::fromParts(2030, 1, 2, 3, 4, 5));
    // ScopedClock installs the process clock for the rest of the test, and the engine's SYSDATE
    // follows it.
    db::ScopedClock installed(process);
    EXPECT_EQ(one("SELECT SYSDATE \"Data\" FROM DUAL"), "D:02/01/2030 03:04:05");
}

// A quoted alias keeps its case, and other names are upper-cased. An expression's name is its text
// upper-cased without blanks. Computed columns declare no type, so their types are empty.
TEST_P(BackendDialectTest, ColumnNamesAndDeclaredTypes) {
    Result r = run(*user_,
                   "SELECT SYSDATE \"Data\", numero, peso AS kg, l.DATA, COUNT(*), nvl(obs, 'x'), CABECAS cab "
                   "FROM VALTO_PEC.LOTE l WHERE ID_LOTE = 1 GROUP BY numero, peso, l.DATA, obs, cabecas");
    EXPECT_EQ(r.names, (std::vector<std::string>{"Data", "NUMERO", "KG", "DATA", "COUNT(*)", "NVL(OBS,'X')", "CAB"}));
    EXPECT_EQ(r.types, (std::vector<std::string>{"", "VARCHAR2(20)", "NUMBER(10,2)", "DATE", "", "", "NUMBER(4)"}));
    Result star = run(*user_, "SELECT * FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1");
    EXPECT_EQ(star.names, (std::vector<std::string>{"ID_LOTE", "NUMERO", "DATA", "PESO", "CABECAS", "OBS"}));
    ASSERT_EQ(star.rows.size(), 1u);
    // The raw driver gives NUMBER(4) as int64 and NUMBER(10,2) as a real.
    EXPECT_EQ(star.rows[0][4], db::Value::int64(20));
    EXPECT_EQ(star.rows[0][3], db::Value::real(1234.5));
    // A column qualified with schema and table is still named by its bare column name.
    Result q = run(*user_, "SELECT VALTO_PEC.LOTE.NUMERO FROM VALTO_PEC.LOTE WHERE VALTO_PEC.LOTE.ID_LOTE = 2");
    EXPECT_EQ(q.names, std::vector<std::string>{"NUMERO"});
    EXPECT_EQ(q.rows.at(0).at(0), db::Value::text("0002"));
}

// Unquoted names with accents are upper-cased whole, É and Ç included, so código and CÓDIGO are
// one column. A quoted "situação" stays lower case.
TEST_F(DialectTest, UnquotedNamesWithAccentsAreUpperCasedWhole) {
    run(*admin_, "CREATE TABLE VALTO_PEC.ESPÉCIE (código NUMBER(4), descrição VARCHAR2(30), \"situação\" VARCHAR2(1))");
    run(*user_, "INSERT INTO valto_pec.espécie (CÓDIGO, Descrição, \"situação\") VALUES (1, 'Bovina', 'A')");
    Result r = run(*user_, "SELECT descrição, DESCRIÇÃO d2, Código + 1, \"situação\" FROM VALTO_PEC.ESPÉCIE WHERE código = 1");
    EXPECT_EQ(r.names, (std::vector<std::string>{"DESCRIÇÃO", "D2", "CÓDIGO+1", "situação"}));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0], db::Value::text("Bovina"));
    EXPECT_EQ(r.rows[0][1], db::Value::text("Bovina"));
    // A quoted name keeps its case: "SITUAÇÃO" is another column, not a text.
    fails("SELECT \"SITUAÇÃO\" FROM VALTO_PEC.ESPÉCIE", "ORA-00904");
}

// ROWNUM = 2 gives nothing because a first row never gets number 2. A ROWNUM bound to a parameter
// limits the rows the same way.
TEST_P(BackendDialectTest, RownumWindowsAndOtherQueryForms) {
    EXPECT_EQ(run(*user_, "SELECT NUMERO FROM VALTO_PEC.LOTE WHERE ROWNUM <= 2").rows.size(), 2u);
    EXPECT_EQ(run(*user_, "SELECT NUMERO FROM VALTO_PEC.LOTE WHERE ID_LOTE > 1 AND ROWNUM = 1").rows.size(), 1u);
    EXPECT_EQ(run(*user_, "SELECT NUMERO FROM VALTO_PEC.LOTE WHERE ROWNUM = 2").rows.size(), 0u);
    EXPECT_EQ(run(*user_, "SELECT NUMERO FROM VALTO_PEC.LOTE WHERE ROWNUM < :n", {{"n", db::Value::int32(3)}}).rows.size(), 2u);
    // The lot with negative PESO forms its own SIGN partition, so ROW_NUMBER reaches 2 in the
    // other one. NULL sorts last ascending and first descending, so each ROWNUM = 1 picks
    // "primeiro" or NULL.
    check({
        {"SELECT * FROM (SELECT NUMERO FROM VALTO_PEC.LOTE ORDER BY NUMERO DESC) WHERE ROWNUM = 1", "A'B"},
        {"SELECT SUM(S) FROM (SELECT SUM(CABECAS) OVER (ORDER BY ID_LOTE) S FROM VALTO_PEC.LOTE)", "66"},
        {"SELECT MAX(R) FROM (SELECT ROW_NUMBER() OVER (PARTITION BY SIGN(PESO) ORDER BY ID_LOTE) R FROM VALTO_PEC.LOTE)", "2"},
        {"SELECT COUNT(*) FROM VALTO_PEC.LOTE a JOIN VALTO_PEC.LOTE b ON b.ID_LOTE = a.ID_LOTE + 1", "2"},
        {"SELECT COUNT(*) FROM VALTO_PEC.LOTE WHERE NUMERO IN (SELECT NUMERO FROM VALTO_PEC.LOTE MINUS SELECT '0001' FROM DUAL)", "2"},
        {"SELECT COUNT(*) FROM VALTO_PEC.LOTE WHERE PESO BETWEEN 0 AND 2000 AND NUMERO <> '0001'", "1"},
        {"SELECT COUNT(*) FROM VALTO_PEC.LOTE WHERE OBS LIKE 'PRIM%'", "0"},
        {"SELECT COUNT(*) FROM VALTO_PEC.LOTE WHERE UPPER(OBS) LIKE 'PRIM%'", "1"},
        {"SELECT 7 / 2 FROM DUAL", "3.5"},
        {"SELECT * FROM (SELECT OBS FROM VALTO_PEC.LOTE ORDER BY OBS) WHERE ROWNUM = 1", "primeiro"},
        {"SELECT * FROM (SELECT OBS FROM VALTO_PEC.LOTE ORDER BY OBS DESC) WHERE ROWNUM = 1", "<null>"},
        {"SELECT MAX(R) FROM (SELECT ROW_NUMBER() OVER (ORDER BY OBS) R, OBS FROM VALTO_PEC.LOTE) WHERE OBS IS NOT NULL", "1"},
    });
    // USER is the login in upper case, as Oracle keeps an unquoted name.
    EXPECT_EQ(one("SELECT USER FROM DUAL"), upperCase(userName()));
}

// a + 1 = b(+) keeps every row of a. Lot 1 pairs with lot 2 ("0002"), lot 2 with lot 3 ("A'B"),
// and lot 3 has no match, so its b column is NULL.
TEST_P(BackendDialectTest, OracleOuterJoinsBecomeLeftJoins) {
    Result r = run(*user_,
                   "SELECT a.ID_LOTE, b.NUMERO FROM VALTO_PEC.LOTE a, VALTO_PEC.LOTE b "
                   "WHERE a.ID_LOTE + 1 = b.ID_LOTE(+) ORDER BY a.ID_LOTE");
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0][1], db::Value::text("0002"));
    EXPECT_EQ(r.rows[1][1], db::Value::text("A'B"));
    EXPECT_TRUE(r.rows[2][1].isNull());
    // A condition on the optional table alone belongs to the join, as in Oracle.
    check({
        {"SELECT COUNT(*) || '/' || COUNT(b.NUMERO) FROM VALTO_PEC.LOTE a, VALTO_PEC.LOTE b "
         "WHERE a.ID_LOTE = b.ID_LOTE(+) AND b.CABECAS(+) > 5",
         "3/1"},
        {"SELECT COUNT(*) FROM VALTO_PEC.LOTE a, VALTO_PEC.LOTE b WHERE a.ID_LOTE = b.ID_LOTE AND b.CABECAS > 5", "1"},
        {"SELECT MAX(x.N) FROM (SELECT a.NUMERO N FROM VALTO_PEC.LOTE a, VALTO_PEC.LOTE b WHERE b.ID_LOTE(+) = a.ID_LOTE) x", "A'B"},
    });
    // Two chained outer joins: b exists for a = 1 and a = 2, but c = b + 1 exists only for b = 2,
    // so one c value is counted.
    EXPECT_EQ(one("SELECT COUNT(c.NUMERO) FROM VALTO_PEC.LOTE a, VALTO_PEC.LOTE b, VALTO_PEC.LOTE c "
                  "WHERE b.ID_LOTE(+) = a.ID_LOTE + 1 AND c.ID_LOTE(+) = b.ID_LOTE + 1 AND a.ID_LOTE > :min",
                  {{"min", db::Value::int32(0)}}),
              "1");
}

// The sequence gives 10, then 15; CURRVAL repeats the session's last value. NEXTVAL once per row
// of three lots gives 20, 25 and 30.
TEST_P(BackendDialectTest, SequencesGiveNewNumbersPerCallAndSession) {
    EXPECT_EQ(one("SELECT VALTO_PEC.SQ_LOTE.NEXTVAL SEQUENCIAL FROM DUAL"), "10");
    EXPECT_EQ(one("SELECT valto_pec.sq_lote.nextval FROM DUAL"), "15");
    EXPECT_EQ(one("SELECT VALTO_PEC.SQ_LOTE.CURRVAL FROM DUAL"), "15");
    Result r = run(*user_, "SELECT VALTO_PEC.SQ_LOTE.NEXTVAL N FROM VALTO_PEC.LOTE");
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(show(r.rows[0][0]) + show(r.rows[1][0]) + show(r.rows[2][0]), "202530");
    auto other = userSession();
    // The inner catch checks the code and rethrows, so EXPECT_THROW still sees the error. A new
    // session has no CURRVAL until its own NEXTVAL.
    EXPECT_THROW(
        {
            try {
                run(*other, "SELECT VALTO_PEC.SQ_LOTE.CURRVAL FROM DUAL");
            } catch (const db::Error& e) {
                EXPECT_EQ(e.code(), "ORA-08002");
                throw;
            }
        },
        db::Error);
    // The sequence is shared across sessions: the other session's first NEXTVAL continues from 30
    // to 35.
    EXPECT_EQ(show(run(*other, "SELECT VALTO_PEC.SQ_LOTE.NEXTVAL FROM DUAL").rows[0][0]), "35");
    fails("SELECT VALTO_PEC.SQ_NAO_EXISTE.NEXTVAL FROM DUAL", "ORA-02289", "VALTO_PEC.SQ_NAO_EXISTE");
}

// Bind names match regardless of case: "chave" binds :CHAVE and "Dados" binds :DADOS. Numeric
// names like :1 are names too, not positions.
TEST_P(BackendDialectTest, DmlFormsBindsAndErrors) {
    Result ins = run(*user_, "INSERT INTO VALTO.CLAUSULA_IN ( CHAVE , NUMERO )\nVALUES ( :CHAVE , :DADOS )",
                     {{"chave", db::Value::int32(10)}, {"Dados", db::Value::real(2.5)}});
    EXPECT_EQ(ins.affected, 1);
    run(*user_, "INSERT INTO VALTO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (:1, :2)", {{"1", db::Value::int32(10)}, {"2", db::Value::int32(3)}});
    // DELETE without FROM is accepted and removes both key-10 rows.
    Result del = run(*user_, "DELETE VALTO.CLAUSULA_IN WHERE CHAVE = :Chave", {{"CHAVE", db::Value::int32(10)}});
    EXPECT_EQ(del.affected, 2);
    // The UPDATE sets OBS on lots 2 and 3, so lot 3's OBS becomes its NUMERO with "!".
    Result upd = run(*user_, "UPDATE VALTO_PEC.LOTE SET OBS = NUMERO || '!' WHERE ID_LOTE <> :id", {{"id", db::Value::real(1)}});
    EXPECT_EQ(upd.affected, 2);
    EXPECT_EQ(one("SELECT OBS FROM VALTO_PEC.LOTE WHERE ID_LOTE = 3"), "A'B!");
    EXPECT_EQ(run(*user_, "UPDATE VALTO_PEC.LOTE l SET l.OBS = NULL WHERE l.ID_LOTE = 3").affected, 1);
    EXPECT_EQ(run(*user_, "DELETE FROM VALTO_PEC.LOTE l WHERE l.OBS IS NULL AND l.ID_LOTE = 3").affected, 1);

    // A repeated :a is listed once, in first-appearance order, and binding a name the text lacks
    // throws.
    auto st = user_->prepare("SELECT :a, :B, :a || :1 FROM DUAL");
    EXPECT_EQ(st->parameterNames(), (std::vector<std::string>{"A", "B", "1"}));
    EXPECT_THROW(st->bind("c", db::Value::int32(1)), db::Error);

    // The missing table's message includes the code and the schema-qualified name.
    fails("SELECT * FROM VALTO_PEC.NAO_EXISTE", "ORA-00942", "ORA-00942: table or view does not exist: VALTO_PEC.NAO_EXISTE");
    fails("INSERT INTO VALTO_PEC.LOTE (ID_LOTE) VALUES (1)", "ORA-00001", "unique constraint");
    fails("SELECT NAO_EXISTE FROM VALTO_PEC.LOTE", "ORA-00904");
    fails("SELECT VALTO.PKG_NAO.EXISTE FROM DUAL", "ORA-00904");
}

TEST_P(BackendDialectTest, InUseStatementsAreNotShared) {
    const std::string sql = "SELECT ID_LOTE FROM VALTO_PEC.LOTE ORDER BY ID_LOTE";
    // While a's cursor is open, preparing the same text must give b a statement of its own. The
    // two then step independently, and each reaches ID 2.
    auto a = user_->prepare(sql);
    a->execute();
    ASSERT_TRUE(a->next());
    auto b = user_->prepare(sql);
    b->execute();
    ASSERT_TRUE(b->next());
    ASSERT_TRUE(b->next());
    ASSERT_TRUE(a->next());
    EXPECT_EQ(a->column(0), db::Value::int64(2));
    EXPECT_EQ(b->column(0), db::Value::int64(2));
    // Releasing both lets the driver reuse prepared statements for later texts.
    a.reset();
    b.reset();
    // Prepared again from the cache, with new bindings.
    auto c = user_->prepare("SELECT NUMERO FROM VALTO_PEC.LOTE WHERE ID_LOTE = :id");
    // reset() after each run lets the same statement take a new bind and execute again.
    for (int id : {1, 2, 3}) {
        c->bind("id", db::Value::int32(id));
        c->execute();
        ASSERT_TRUE(c->next());
        EXPECT_FALSE(c->column(0).isNull());
        c->reset();
    }
}

// The translator's front end refuses these for both outputs; checked once, on the engine's.
TEST_F(DialectTest, UnsupportedConstructsFailNamingThem) {
    // Each pair is a statement the translator must refuse and a part of the message that names the
    // construct. These include outer joins combined with OR, JOIN, unqualified columns or (+) on
    // every side, and ROWNUM mixed with ORDER BY or aggregates.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SELECT LEVEL FROM DUAL CONNECT BY LEVEL < 3", "CONNECT BY"},
        {"SELECT 1 FROM VALTO_PEC.LOTE START WITH ID_LOTE = 1", "START WITH"},
        {"MERGE INTO VALTO_PEC.LOTE l USING DUAL ON (1 = 1) WHEN MATCHED THEN UPDATE SET OBS = 'x'", "MERGE"},
        {"SELECT * FROM VALTO_PEC.LOTE PIVOT (SUM(PESO) FOR NUMERO IN ('0001'))", "PIVOT"},
        {"SELECT * FROM VALTO_PEC.LOTE MODEL DIMENSION BY (ID_LOTE) MEASURES (PESO) RULES ()", "MODEL"},
        {"DECLARE x NUMBER; BEGIN NULL; END;", "DECLARE"},
        {"BEGIN IF 1 = 1 THEN NULL; END IF; END;", "IF"},
        {"BEGIN :x := 1; END;", ":="},
        {"SELECT a.NUMERO FROM VALTO_PEC.LOTE a, VALTO_PEC.LOTE b WHERE a.ID_LOTE = b.ID_LOTE(+) OR a.ID_LOTE = 1", "outer join (+) with OR"},
        {"SELECT a.NUMERO FROM VALTO_PEC.LOTE a, VALTO_PEC.LOTE b WHERE ID_LOTE = b.ID_LOTE(+)", "outer join (+) with an unqualified"},
        {"SELECT a.NUMERO FROM VALTO_PEC.LOTE a, VALTO_PEC.LOTE b WHERE a.ID_LOTE(+) = b.ID_LOTE(+)", "more than one table"},
        {"SELECT a.NUMERO FROM VALTO_PEC.LOTE a WHERE a.ID_LOTE(+) = 1", "outer join (+) on every table"},
        {"SELECT a.NUMERO FROM VALTO_PEC.LOTE a, VALTO_PEC.LOTE b, VALTO_PEC.LOTE c WHERE a.ID_LOTE = b.ID_LOTE(+) AND b.ID_LOTE = c.ID_LOTE(+) AND c.PESO(+) = a.PESO(+)", "more than one table"},
        {"SELECT a.NUMERO FROM VALTO_PEC.LOTE a JOIN VALTO_PEC.LOTE b ON a.ID_LOTE = b.ID_LOTE WHERE a.ID_LOTE = b.PESO(+)", "mixed with JOIN"},
        {"SELECT NUMERO FROM VALTO_PEC.LOTE WHERE ROWNUM <= 2 ORDER BY NUMERO", "ROWNUM together with ORDER"},
        {"SELECT COUNT(*) FROM VALTO_PEC.LOTE WHERE ROWNUM <= 2", "aggregate"},
        {"SELECT ROWNUM, NUMERO FROM VALTO_PEC.LOTE", "ROWNUM"},
        {"SELECT NUMERO INTO :n FROM VALTO_PEC.LOTE", "SELECT INTO"},
        {"CREATE OR REPLACE VIEW VALTO_PEC.V AS SELECT 1 X FROM DUAL", "CREATE OR REPLACE"},
        {"GRANT SELECT ON VALTO_PEC.LOTE TO OPERADOR", "GRANT of object"},
        {"TRUNCATE TABLE VALTO_PEC.LOTE", "TRUNCATE"},
    };
    // The message must start with the fixed prefix (rfind at 0) and contain the construct's name.
    for (const auto& [sql, what] : cases) {
        try {
            engine::translate(sql);
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const db::Error& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind("Unsupported Oracle construct: ", 0), 0u) << sql << ": " << m;
            EXPECT_NE(m.find(what), std::string::npos) << sql << ": " << m;
        }
    }
}

// Rows with CHAVE 1 to 4 hold '12', ' 3.5 ', 'abc' and NULL in a text column; the arithmetic cases
// below read them.
TEST_P(BackendDialectTest, ArithmeticRefusesWhatOracleRefuses) {
    for (const char* sql : {"INSERT INTO VALTO.CLAUSULA_IN (CHAVE, CARACTER) VALUES (1, '12')",
                            "INSERT INTO VALTO.CLAUSULA_IN (CHAVE, CARACTER) VALUES (2, ' 3.5 ')",
                            "INSERT INTO VALTO.CLAUSULA_IN (CHAVE, CARACTER) VALUES (3, 'abc')",
                            "INSERT INTO VALTO.CLAUSULA_IN (CHAVE, CARACTER) VALUES (4, NULL)"})
        run(*user_, sql);
    // A numeric text converts implicitly: ' 3.5 ' * 2 gives 7 with its blanks ignored. Lot 2 has
    // CABECAS 3 and PESO 0.5, so CABECAS / PESO gives 6.
    check({
        {"SELECT '2' + 1 FROM DUAL", "3"},
        {"SELECT -'1.5' * 2 FROM DUAL", "-3"},
        {"SELECT 7 / 2 FROM DUAL", "3.5"},
        {"SELECT NVL(1 / NULL, 4) FROM DUAL", "4"},
        {"SELECT CABECAS / PESO FROM VALTO_PEC.LOTE WHERE ID_LOTE = 2", "6"},
        {"SELECT TO_CHAR(DATA + 1, 'DD/MM/YYYY') FROM VALTO_PEC.LOTE WHERE ID_LOTE = 2", "01/02/2024"},
        // A text column holding a number converts implicitly, blanks around it included.
        {"SELECT NUMERO + 1 FROM VALTO_PEC.LOTE WHERE ID_LOTE = 2", "3", kTextArithmetic},
        {"SELECT CARACTER * 2 FROM VALTO.CLAUSULA_IN WHERE CHAVE = 2", "7", kTextArithmetic},
        {"SELECT -c.CARACTER FROM VALTO.CLAUSULA_IN c WHERE CHAVE = 1", "-12", kTextArithmetic},
        {"SELECT 24 / CARACTER FROM VALTO.CLAUSULA_IN WHERE CHAVE = 1", "2", kTextArithmetic},
        {"SELECT NVL(CARACTER + 1, 0) FROM VALTO.CLAUSULA_IN WHERE CHAVE = 4", "0", kTextArithmetic},
    });
    // Each case has a statement, its expected error code, an optional bind for :d, and the
    // embedded-only reason. An unassigned Value means no bind.
    const std::vector<std::tuple<std::string, std::string, db::Value, const char*>> cases = {
        {"SELECT NUMERO - 1 FROM VALTO_PEC.LOTE WHERE ID_LOTE = 3", "ORA-01722", db::Value(), kTextArithmetic},
        {"SELECT CARACTER + 1 FROM VALTO.CLAUSULA_IN WHERE CHAVE = 3", "ORA-01722", db::Value(), kTextArithmetic},
        {"SELECT 10 / c.CARACTER FROM VALTO.CLAUSULA_IN c WHERE CHAVE = 3", "ORA-01722", db::Value(), kTextArithmetic},
        {"SELECT COUNT(*) FROM VALTO.CLAUSULA_IN WHERE CARACTER * 1 > 0", "ORA-01722", db::Value(), kTextArithmetic},
        {"SELECT 1 + OBS FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1", "ORA-01722", db::Value(), kTextArithmetic},
        {"SELECT 1 / 0 FROM DUAL", "ORA-01476", db::Value(), nullptr},
        {"SELECT 5 / (2 - 2) FROM DUAL", "ORA-01476", db::Value(), nullptr},
        {"SELECT CABECAS / 0 FROM VALTO_PEC.LOTE", "ORA-01476", db::Value(), nullptr},
        {"SELECT 10 / :d FROM DUAL", "ORA-01476", db::Value::int32(0), nullptr},
        {"SELECT 'abc' + 1 FROM DUAL", "ORA-01722", db::Value(), nullptr},
        {"SELECT 1 - :d FROM DUAL", "ORA-01722", db::Value::text("abc"), nullptr},
        {"SELECT 2 * 'x' FROM DUAL", "ORA-01722", db::Value(), nullptr},
        {"SELECT 1e308 * 10 FROM DUAL", "ORA-01426", db::Value(), nullptr},
    };
    // A statement that does not fail leaves got empty, so the comparison reports the missing
    // error.
    for (const auto& [sql, code, bind, embeddedOnly] : cases) {
        if (server() && embeddedOnly) continue;
        std::string got;
        try {
            // Binds only when the case has a value, always under the name "d".
            run(*user_, sql, bind.isUnassigned() ? std::vector<std::pair<std::string, db::Value>>{} : std::vector<std::pair<std::string, db::Value>>{{"d", bind}});
        } catch (const db::Error& e) {
            got = e.code();
        }
        EXPECT_EQ(got, code) << sql;
    }
}

// Embedded engine only: the engine's own checks of declared types; the server has its types.
TEST_F(DialectTest, DeclaredTypesAreEnforcedOnEveryWrite) {
    // Each write is refused with a code naming the column. PESO is NUMBER(10,2), so 100000000,
    // with nine integer digits, is refused while 99999999.99 is kept. CABECAS is NUMBER(4): 10000
    // and -9999.5 are refused.
    const std::vector<std::tuple<std::string, std::string, std::string>> refused = {
        {"INSERT INTO VALTO_PEC.LOTE (ID_LOTE, NUMERO) VALUES (10, RPAD('x', 21, 'x'))", "ORA-12899",
         "ORA-12899: value too large for column \"VALTO_PEC\".\"LOTE\".\"NUMERO\" (maximum: 20)"},
        {"UPDATE VALTO_PEC.LOTE SET OBS = RPAD('x', 201, 'x') WHERE ID_LOTE = 1", "ORA-12899", "(maximum: 200)"},
        {"INSERT INTO VALTO_PEC.LOTE (ID_LOTE, CABECAS) VALUES (10, 'not-a-number')", "ORA-01722", "\"CABECAS\""},
        {"UPDATE VALTO_PEC.LOTE SET PESO = '1,5' WHERE ID_LOTE = 1", "ORA-01722", "\"PESO\""},
        {"INSERT INTO VALTO_PEC.LOTE (ID_LOTE, CABECAS) VALUES (10, 10000)", "ORA-01438", "\"CABECAS\""},
        {"INSERT INTO VALTO_PEC.LOTE (ID_LOTE, CABECAS) VALUES (10, -9999.5)", "ORA-01438", "\"CABECAS\""},
        {"INSERT INTO VALTO_PEC.LOTE (ID_LOTE, PESO) VALUES (10, 100000000)", "ORA-01438", "\"PESO\""},
        {"INSERT INTO VALTO_PEC.LOTE (ID_LOTE, DATA) VALUES (10, 'amanhã')", "ORA-01861", "\"DATA\""},
        {"INSERT INTO VALTO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 1e308 * 10)", "ORA-01426", "\"NUMERO\""},
        {"INSERT INTO VALTO.CLAUSULA_IN (CHAVE) VALUES (12345678901)", "ORA-01438", "\"CHAVE\""},
    };
    // All refusals run before the checks that follow, which confirm no row was added or changed.
    for (const auto& [sql, code, text] : refused) fails(sql, code, text);
    EXPECT_EQ(one("SELECT COUNT(*) FROM VALTO_PEC.LOTE"), "3");
    EXPECT_EQ(one("SELECT OBS FROM VALTO_PEC.LOTE WHERE ID_LOTE = 1"), "primeiro");

    // What fits is kept: length counts characters, numeric texts become numbers.
    run(*user_, "INSERT INTO VALTO_PEC.LOTE (ID_LOTE, NUMERO, CABECAS, PESO) VALUES (10, :n, :c, 99999999.99)",
        {{"n", db::Value::text("Ação é ótima à noção")}, {"c", db::Value::text("-9999")}});
    Result r = run(*user_, "SELECT NUMERO, CABECAS, PESO FROM VALTO_PEC.LOTE WHERE ID_LOTE = 10");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0], db::Value::text("Ação é ótima à noção"));
    EXPECT_EQ(r.rows[0][1], db::Value::int64(-9999));
    // show() prints PESO with 15 significant digits, so 99999999.99 must have been kept whole.
    EXPECT_EQ(show(r.rows[0][2]), "99999999.99");
}

// The front end's guards, shared by both outputs; the fuzz target runs both outputs too.
TEST_F(DialectTest, HostileStatementsFailWithAnErrorNeverACrash) {
    // repeat builds a string of n copies of s.
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // Nesting thousands deep must give ORA-03001 from translation and from execution, never
    // exhaust the stack.
    const std::string deep = "SELECT " + repeat("(", 8000) + "1" + repeat(")", 8000) + " FROM DUAL";
    const std::string nvl = "SELECT " + repeat("NVL(", 5000) + "1" + repeat(", 2)", 5000) + " FROM DUAL";
    const std::string cases = "SELECT " + repeat("CASE WHEN 1 = 1 THEN ", 5000) + "1" + repeat(" END", 5000) + " FROM DUAL";
    // Names cut off after a dot, in UPDATE and DELETE, must give a syntax error rather than
    // reading past the text.
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {deep, "ORA-03001"}, {nvl, "ORA-03001"}, {cases, "ORA-03001"},
        {"UPDATE X.", "ORA-00900"}, {"DELETE X.", "ORA-00900"}, {"DELETE FROM A.B.", "ORA-00900"},
        {"UPDATE VALTO_PEC.LOTE. SET OBS = 1", "ORA-00900"}, {"DELETE FROM VALTO_PEC.LOTE.;", "ORA-00900"},
    };
    for (const auto& [sql, code] : hostile) {
        // Only the first 40 characters are traced, since the nested statements are tens of
        // thousands long.
        SCOPED_TRACE(sql.substr(0, 40));
        std::string got;
        try {
            engine::translate(sql);
        } catch (const db::Error& e) {
            got = e.code();
        }
        EXPECT_EQ(got, code);
        // Execution through the user's session must fail with the same code as translation alone.
        fails(sql, code);
    }
    // Real statements nest far less: a few dozen levels still run.
    EXPECT_EQ(one("SELECT " + repeat("NVL(", 30) + "1" + repeat(", 2)", 30) + " + " + repeat("(", 40) + "1" + repeat(")", 40) +
                  " FROM DUAL"),
              "2");
}

// The engine's text; the server's texts are checked in tests/pgdriver/test_server_statements.cpp.
TEST_F(DialectTest, TranslationKeepsLiteralsAndMapsSchemas) {
    // A literal column gets its own text, quoted and upper-cased, as alias. schema.table becomes
    // one quoted name, and :v becomes ?1.
    EXPECT_EQ(engine::translate("select 'a || b', n.x from valto_pec.lote n where n.y = :v"),
              "SELECT 'a || b' AS \"'A || B'\", N.X FROM \"VALTO_PEC.LOTE\" N WHERE N.Y = ?1");
    EXPECT_EQ(engine::translate("DELETE VALTO.CLAUSULA_IN WHERE CHAVE = :Chave"),
              "DELETE FROM \"VALTO.CLAUSULA_IN\" WHERE CHAVE = ?1");
    // The role password never appears in translated text; it is masked with asterisks.
    EXPECT_EQ(engine::translate("SET ROLE VALTO_USER IDENTIFIED BY \"segredo\""), "SET ROLE VALTO_USER IDENTIFIED BY ********");
}
