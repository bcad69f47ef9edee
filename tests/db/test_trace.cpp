#include <gtest/gtest.h>

#include "db/trace.h"

TEST(StatementTrace, MasksTheRolePasswordAndKeepsOnlyParameterNames) {
    struct Case {
        const char* text;
        const char* masked;
    } cases[] = {
        {"SET ROLE VALTO_USER IDENTIFIED BY \"s3cr=t x\"", "SET ROLE VALTO_USER IDENTIFIED BY ********"},
        {"set role valto_user identified   by abc;", "set role valto_user identified   by ********;"},
        {"CREATE USER u IDENTIFIED BY pw", "CREATE USER u IDENTIFIED BY ********"},
        {"SELECT 'IDENTIFIED' FROM DUAL", "SELECT 'IDENTIFIED' FROM DUAL"},
    };
    for (const auto& c : cases) EXPECT_EQ(db::StatementTrace::mask(c.text), c.masked);

    db::StatementTrace trace;
    trace.record("SELECT :A FROM DUAL", {"A"});
    ASSERT_EQ(trace.entries().size(), 1u);
    EXPECT_EQ(trace.entries()[0].parameterNames, std::vector<std::string>{"A"});
}
