// The rewrite of ":NAME" parameters to the server's "$n": only real parameters change.
#include <gtest/gtest.h>

#include "db/error.h"
#include "pgdriver/binds.h"

namespace {

// A case's name labels its test instance, so each name must be unique and use only letters, digits
// and underscores.
struct BindCase {
    const char* name;
    const char* sql;
    const char* expected;
    // The distinct parameter names, upper-cased, in order of first appearance: entry i is the name
    // numbered $(i+1). For example, ":a + :B ... :A" gives {"A", "B"}, and both :a and :A become
    // $1.
    std::vector<std::string> names;
};

// Makes gtest print a failing case by its name rather than as the struct's raw bytes.
void PrintTo(const BindCase& c, std::ostream* os) { *os << c.name; }

class PgNumberParameters : public ::testing::TestWithParam<BindCase> {};

TEST_P(PgNumberParameters, RewritesOnlyRealParameters) {
    const BindCase& c = GetParam();
    const pgdriver::NumberedText t = pgdriver::numberParameters(c.sql);
    EXPECT_EQ(t.sql, c.expected);
    EXPECT_EQ(t.names, c.names);
}

// The lambda turns each BindCase::name into the test's suffix, such as
// Cases/PgNumberParameters.RewritesOnlyRealParameters/None.
INSTANTIATE_TEST_SUITE_P(
    Cases, PgNumberParameters,
    ::testing::Values(
        BindCase{"None", "SELECT 1 FROM DUAL", "SELECT 1 FROM DUAL", {}},
        BindCase{"RepeatedNameOneNumber", "SELECT :a + :B FROM t WHERE x = :A",
                 "SELECT $1 + $2 FROM t WHERE x = $1", {"A", "B"}},
        BindCase{"NamesWithDigitsDollarHash", "VALUES (:ID_1, :x$y, :p#2)", "VALUES ($1, $2, $3)", {"ID_1", "X$Y", "P#2"}},
        BindCase{"NumberedOracleBinds", "WHERE a = :1 AND b = :2 OR c = :1", "WHERE a = $1 AND b = $2 OR c = $1", {"1", "2"}},
        BindCase{"InsideLiteral", "SELECT ':A', 'it''s :B', :C FROM DUAL", "SELECT ':A', 'it''s :B', $1 FROM DUAL", {"C"}},
        BindCase{"InsideQuotedName", "SELECT \"x:A\" FROM t WHERE y = :Y", "SELECT \"x:A\" FROM t WHERE y = $1", {"Y"}},
        BindCase{"InsideComments", "SELECT :A -- :B\n, /* :C */ :D", "SELECT $1 -- :B\n, /* :C */ $2", {"A", "D"}},
        BindCase{"CastsAndAssignments", "SELECT :A::numeric, x := 1", "SELECT $1::numeric, x := 1", {"A"}},
        BindCase{"DollarQuotedBody", "DO $f$ BEGIN PERFORM ':A'; END $f$; SELECT :B", "DO $f$ BEGIN PERFORM ':A'; END $f$; SELECT $1",
                 {"B"}},
        BindCase{"EscapeStringLiteral", "SELECT E'a\\':X', :Y", "SELECT E'a\\':X', $1", {"Y"}},
        BindCase{"TimeLiteralColon", "SELECT TO_DATE('10:30', 'HH24:MI') FROM DUAL", "SELECT TO_DATE('10:30', 'HH24:MI') FROM DUAL",
                 {}},
        BindCase{"LoneColonAndDollar", "SELECT a : b, $ x", "SELECT a : b, $ x", {}},
        BindCase{"Utf8Text", "SELECT 'ação :A' || :DESCRIÇÃO", "SELECT 'ação :A' || $1", {"DESCRIÇÃO"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each unclosed piece must throw a db::Error with the listed code. An unclosed dollar-quoted body
// takes the same code as an unclosed string literal.
TEST(PgNumberParametersErrors, UnterminatedPiecesAreRefused) {
    const struct {
        const char* sql;
        const char* code;
    } cases[] = {
        {"SELECT 'abc FROM DUAL WHERE x = :A", "ORA-01756"},
        {"SELECT \"abc FROM t", "ORA-01740"},
        {"SELECT 1 /* :A", "ORA-01742"},
        {"SELECT $q$ :A", "ORA-01756"},
    };
    // When a call returns without throwing, the failure is recorded and the next case still runs.
    // An exception of any type other than db::Error escapes the loop and ends the test.
    for (const auto& c : cases) {
        try {
            pgdriver::numberParameters(c.sql);
            ADD_FAILURE() << "accepted: " << c.sql;
        } catch (const db::Error& e) {
            EXPECT_EQ(e.code(), c.code) << c.sql;
        }
    }
}

}  // namespace
