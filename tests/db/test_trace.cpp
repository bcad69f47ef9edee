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
        // Comments and line breaks between the words do not hide the password.
        {"SET ROLE R IDENTIFIED/**/BY pw", "SET ROLE R IDENTIFIED/**/BY ********"},
        {"SET ROLE R IDENTIFIED -- c\nBY pw", "SET ROLE R IDENTIFIED -- c\nBY ********"},
        {"SET ROLE R IDENTIFIED\n/* x */ BY\n\"p w\"", "SET ROLE R IDENTIFIED\n/* x */ BY\n********"},
        {"SET ROLE R IDENTIFIED BY/**/pw", "SET ROLE R IDENTIFIED BY/**/********"},
        {"SET ROLE R IDENTIFIED BY p'w\"x", "SET ROLE R IDENTIFIED BY ********"},
        {"SET ROLE R IDENTIFIED BY", "SET ROLE R IDENTIFIED BY"},
        {"SELECT 1 FROM DUAL -- IDENTIFIED BY x", "SELECT 1 FROM DUAL -- IDENTIFIED BY x"},
    };
    for (const auto& c : cases) EXPECT_EQ(db::StatementTrace::mask(c.text), c.masked);

    db::StatementTrace trace;
    trace.record("SELECT :A FROM DUAL", {"A"});
    ASSERT_EQ(trace.entries().size(), 1u);
    EXPECT_EQ(trace.entries()[0].parameterNames, std::vector<std::string>{"A"});
}
