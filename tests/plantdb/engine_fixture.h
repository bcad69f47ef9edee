#pragma once
// A temporary engine database made through the administrative path, with a user, the
// role and a few plain tables of the tests' own.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <cctype>
#include <chrono>

#include "db/driver.h"
#include "db/error.h"
#include "db/value.h"

namespace db {
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.debugText(); }
}  // namespace db

namespace testsupport {
class PgPlant;
}

namespace enginetest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Runs one statement on a driver with named binds and returns all rows (raw values).
struct Result {
    std::vector<std::string> names;
    std::vector<std::string> types;
    std::vector<std::vector<db::Value>> rows;
    int64_t affected = 0;
};
Result run(db::Driver& d, const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& binds = {});

inline const char* kUser = "operador";
inline const char* kPassword = "Senha-Op1";
inline const char* kRolePassword = "Papel#42";

inline std::string upperCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
inline std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

enum class Backend { Embedded, Server };

// A plant with a user, the role and the tests' own tables (VALTO_PEC.LOTE with three lots,
// VALTO.ANOTACAO, the sequence VALTO_PEC.SQ_LOTE, the session's VALTO.CLAUSULA_IN): an
// engine file made through the administrative path, or with useServer() a plant of the
// run's PostgreSQL server with the same tables.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Moves this test to a plant of the run's server: file_ becomes its URL, admin_ its
    // superuser (the server's own dialect), user_ a session of its plant user with the role.
    void useServer();
    bool server() const { return server_ != nullptr; }

    // The plant user's login and the role password on this test's backend.
    const std::string& userName() const { return userName_; }
    const std::string& password() const { return password_; }
    const std::string& rolePassword() const { return rolePassword_; }
    std::string setRole() const { return "SET ROLE VALTO_USER IDENTIFIED BY \"" + rolePassword_ + "\""; }

    // A session of `user`, without the role, waiting `wait` for another station's lock.
    std::unique_ptr<db::Driver> connectAs(const std::string& user, const std::string& password,
                                          std::chrono::milliseconds wait = db::ConnectParams{}.lockWait) const;
    // A session of the plant user, logged in and with the role set.
    std::unique_ptr<db::Driver> userSession(bool withRole = true,
                                            std::chrono::milliseconds wait = db::ConnectParams{}.lockWait) const;

    TempDir dir_;
    std::string file_;  // the plant file, or the server plant's URL
    std::unique_ptr<db::Driver> admin_;
    std::unique_ptr<db::Driver> user_;

private:
    std::shared_ptr<testsupport::PgPlant> server_;
    std::string userName_ = kUser, password_ = kPassword, rolePassword_ = kRolePassword;
};

// The tests that hold on both backends.
class BackendTest : public EngineTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (GetParam() == Backend::Server) useServer();
    }
};

// "EmbeddedEngine" or "PlantServer", the name of a test's backend.
std::string backendName(const ::testing::TestParamInfo<Backend>& info);

}  // namespace enginetest
