#pragma once
// A temporary engine database made through the administrative path, with a user, the
// role and a few plain tables of the tests' own.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/driver.h"
#include "db/error.h"
#include "db/value.h"

namespace db {
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.debugText(); }
}  // namespace db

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

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    // A user session, logged in and with the role set.
    std::unique_ptr<db::Driver> userSession(bool setRole = true);

    TempDir dir_;
    std::string file_;
    std::unique_ptr<db::Driver> admin_;
    std::unique_ptr<db::Driver> user_;
};

}  // namespace enginetest
