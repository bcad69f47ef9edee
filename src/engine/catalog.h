#pragma once
// The engine's own catalog inside the database file: users and roles with salted password
// hashes, role grants and sequences. Its tables are named ENGINE$... and are reachable only
// by the engine itself (the authorizer refuses them to statements).
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine::detail {

// Creates the catalog tables in a new database.
void createCatalog(sqlite3* db);
// True when the database holds the catalog.
bool hasCatalog(sqlite3* db);

void createUser(sqlite3* db, const std::string& name, const std::string& password);
void alterUserPassword(sqlite3* db, const std::string& name, const std::string& password);
void createRole(sqlite3* db, const std::string& name, const std::string& password);
void grantRole(sqlite3* db, const std::string& role, const std::string& grantee);
// True when the user exists and the password matches (names without regard to case).
bool checkUser(sqlite3* db, const std::string& name, const std::string& password);

enum class RoleCheck { Ok, NoRole, NotGranted, BadPassword };
RoleCheck checkRole(sqlite3* db, const std::string& role, const std::string& user, const std::string& password);

// The types of a view's columns as the engine judged them when the view was made ("DATE",
// a declared type, or "" for another computed value), in the order of the view's columns.
// The table holding them is made on first use, so that older plant files take them too.
using ViewColumns = std::vector<std::pair<std::string, std::string>>;  // name, type
void recordViewColumns(sqlite3* db, const std::string& view, const ViewColumns& columns);
void forgetViewColumns(sqlite3* db, const std::string& view);

void createSequence(sqlite3* db, const std::string& name, int64_t start, int64_t increment);
void dropSequence(sqlite3* db, const std::string& name);

// PBKDF2-HMAC-SHA256 of the password with the salt; exposed for the tests.
std::string hashPassword(const std::string& password, const std::string& salt, int iterations);

}  // namespace engine::detail
