// The role statement as the driver reads it before anything reaches the server.
#include <gtest/gtest.h>

#include "db/error.h"
#include "pgdriver/pg_session.h"

namespace {

// parseSetRole returns no value for text that is not a SET ROLE statement. This holds even when
// the words sit inside a literal, after SET search_path, or in UPDATE ... SET role. Keyword case
// and surrounding blanks are ignored, and the role name comes back in upper case. The password
// comes from inside the double quotes with its case, blank and apostrophe kept. NONE sets its own
// flag with no password.
TEST(PgRoleStatement, IsReadWithoutItsPasswordEverShowing) {
    const struct {
        const char* sql;
        bool isRole;
        const char* role;
        bool identified, none;
        const char* password;
    } cases[] = {
        {"SET ROLE VALTO_USER IDENTIFIED BY \"Se cr'et\"", true, "VALTO_USER", true, false, "Se cr'et"},
        {"  set role valto_user identified by \"x\" ", true, "VALTO_USER", true, false, "x"},
        {"SET ROLE VALTO_USER", true, "VALTO_USER", false, false, ""},
        {"SET ROLE NONE", true, "NONE", false, true, ""},
        {"SELECT 'SET ROLE x IDENTIFIED BY y' FROM dual", false, "", false, false, ""},
        {"SET search_path = oracle", false, "", false, false, ""},
        {"UPDATE t SET role = 1", false, "", false, false, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sql);
        const auto r = pgdriver::parseSetRole(k.sql);
        ASSERT_EQ(r.has_value(), k.isRole);
        // When no role was read there are no fields to compare, so the loop moves on to the next
        // case.
        if (!r) continue;
        EXPECT_EQ(r->role, k.role);
        EXPECT_EQ(r->identified, k.identified);
        EXPECT_EQ(r->none, k.none);
        EXPECT_EQ(r->password, k.password);
    }

    // What the server path does not take is refused, the password kept out of the message.
    for (const char* sql : {"SET ROLE A, B IDENTIFIED BY \"Segredo1\"", "SET ROLE ALL", "SET ROLE \"a b\" IDENTIFIED BY \"Segredo1\"",
                            "SET ROLE A IDENTIFIED BY \"Segredo1", "SET ROLE A IDENTIFIED BY \"Segredo1\" EXTRA"}) {
        SCOPED_TRACE(sql);
        try {
            // Refused forms are a role list, ALL, a quoted role name, an unterminated password and
            // trailing text. Each must throw db::Error with code ORA-00900, and none may echo the
            // password.
            pgdriver::parseSetRole(sql);
            ADD_FAILURE() << "accepted";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.code(), "ORA-00900") << e.what();
            EXPECT_EQ(std::string(e.what()).find("Segredo1"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
