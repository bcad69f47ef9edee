/*
 * Tests how TGlobal_Library::connect opens a session from a text of KEY=VALUE lines. It checks the
 * statements connect runs and their order, the default company, and the message of each refusal.
 * Each refusal must leave the connection closed and keep passwords out of its message. A missing
 * database file must be named in the error and not created. Each test builds its own
 * TGlobal_Library over the plant's database and traces its connection where the SQL text matters.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "db/error.h"
#include "db/query.h"
#include "plant_fixture.h"
#include "session/global_library.h"
#include "session/routines.h"

namespace {

// Builds a connection text with CRLF line ends. The DEFAULT COMPANY line is left out when company
// is empty, while the ROLE PASSWORD line is always written.
std::string text(const plant::PlantCredentials& c, const std::string& company, const std::string& password,
                 const std::string& rolePassword) {
    std::string t = "SERVER NAME=" + c.file + "\r\nUSER NAME=" + c.user + "\r\nPASSWORD=" + password + "\r\n";
    if (!company.empty()) t += "DEFAULT COMPANY=" + company + "\r\n";
    t += "ROLE PASSWORD=" + rolePassword + "\r\n";
    return t;
}

}  // namespace

class SessionSetUp : public ::testing::Test {
protected:
    testsupport::Plant plant;  // creates the database; each test opens its own data module
    const plant::PlantCredentials& creds() { return plant.credentials(); }
};

// connect runs exactly four statements: the role is set with its password shown as asterisks, the
// schema version is read, NLS parameters are set, and the company is set through the named
// parameter EMPRESA. After them the session company is 12.
TEST_F(SessionSetUp, RunsRoleLanguageAndCompanyInOrderWithTheRolePasswordMasked) {
    session::TGlobal_Library lib;
    db::StatementTrace trace;
    lib.DBXConnection().setTrace(&trace);
    lib.connect(text(creds(), "12", creds().password, creds().rolePassword));
    ASSERT_EQ(trace.entries().size(), 4u);
    EXPECT_EQ(trace.entries()[0].text, "SET ROLE VALTO_USER IDENTIFIED BY ********");
    // The plant's schema version, read with the role's rights before anything else runs.
    EXPECT_EQ(trace.entries()[1].text, "SELECT MAX(VERSAO) VERSAO FROM VALTO.VERSAO_ESQUEMA");
    EXPECT_EQ(trace.entries()[2].text, "BEGIN VALTO.SET_NLS_PARAMETERS; END;");
    EXPECT_EQ(trace.entries()[3].text, "BEGIN VALTO.PKG_VALTO.SET_EMPRESA(:empresa); END;");
    EXPECT_EQ(trace.entries()[3].parameterNames, std::vector<std::string>{"EMPRESA"});
    EXPECT_EQ(session::GetEmpresaSessao(lib.DBXConnection()), db::Value::int32(12));
    // No traced text may hold the role password anywhere.
    for (const auto& e : trace.entries()) EXPECT_EQ(e.text.find(creds().rolePassword), std::string::npos);
}

// A missing company line and a non-numeric company both leave the session company at 0.
TEST_F(SessionSetUp, CompanyDefaultsToZero) {
    for (const char* company : {"", "abc"}) {
        session::TGlobal_Library lib;
        lib.connect(text(creds(), company, creds().password, creds().rolePassword));
        EXPECT_EQ(session::GetEmpresaSessao(lib.DBXConnection()), db::Value::int32(0)) << company;
    }
}

// A wrong password or an unknown user reports ORA-01017. A wrong role password, one with a double
// quote included, reports ORA-01979. The unknown-user text uses bare LF line ends and has no role
// password line.
TEST_F(SessionSetUp, RefusalsAreClearAndKeepSecretsAndLeaveTheConnectionClosed) {
    struct Case {
        const char* name;
        std::string text;
        std::string expectInMessage;
        std::string secret;
    } cases[] = {
        {"wrong password", text(creds(), "1", "wrong-pw-123", creds().rolePassword), "ORA-01017", "wrong-pw-123"},
        {"wrong role password", text(creds(), "1", creds().password, "wrong-role-456"), "ORA-01979", "wrong-role-456"},
        {"role password with a quote", text(creds(), "1", creds().password, "x\" OR \"1"), "ORA-01979", "x\" OR"},
        {"unknown user", "SERVER NAME=" + creds().file + "\nUSER NAME=NOBODY\nPASSWORD=p\n", "ORA-01017", ""},
    };
    for (const auto& c : cases) {
        session::TGlobal_Library lib;
        try {
            lib.connect(c.text);
            ADD_FAILURE() << c.name << ": connected";
        } catch (const db::Error& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.expectInMessage), std::string::npos) << c.name << ": " << msg;
            // The unknown-user case has no secret to look for, so only its code is checked.
            if (!c.secret.empty()) {
                EXPECT_EQ(msg.find(c.secret), std::string::npos) << c.name << ": " << msg;
            }
        }
        // After a refusal the connection must not be left open.
        EXPECT_FALSE(lib.DBXConnection().isOpen()) << c.name;
    }
}

TEST_F(SessionSetUp, AMissingDatabaseFileIsNamedAndNotCreated) {
    const std::string missing = plant.dir().file("nao-existe.db");
    session::TGlobal_Library lib;
    try {
        lib.connect("SERVER NAME=" + missing + "\nUSER NAME=VALTO\nPASSWORD=x\n");
        FAIL() << "connected to a missing file";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    // The failed connect must not leave a new database file at the missing path.
    EXPECT_FALSE(std::filesystem::exists(missing));
}
