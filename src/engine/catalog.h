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

// The catalog's accounts; names are stored as Oracle stores unquoted names. Each throws
// db::Error with Oracle's code: ORA-01920 for a name taken, ORA-00988 for an empty password,
// ORA-01918 / ORA-01919 / ORA-01917 for a user, role or grantee that does not exist.
void createUser(sqlite3* db, const std::string& name, const std::string& password);
void alterUserPassword(sqlite3* db, const std::string& name, const std::string& password);
void createRole(sqlite3* db, const std::string& name, const std::string& password);
void grantRole(sqlite3* db, const std::string& role, const std::string& grantee);
// True when the user exists and the password matches (names without regard to case).
bool checkUser(sqlite3* db, const std::string& name, const std::string& password);

enum class RoleCheck { Ok, NoRole, NotGranted, BadPassword };
// Whether `user` holds `role` and `password` is the role's; never throws for a missing role.
RoleCheck checkRole(sqlite3* db, const std::string& role, const std::string& user, const std::string& password);

// The types of a view's columns as the engine judged them when the view was made ("DATE",
// a declared type, or "" for another computed value), in the order of the view's columns.
// The table holding them is made on first use, so that older plant files take them too.
using ViewColumns = std::vector<std::pair<std::string, std::string>>;  // name, type
// Keeps / forgets the column types of a view; throws db::Error ("engine catalog: ...") when
// the catalog cannot be written.
void recordViewColumns(sqlite3* db, const std::string& view, const ViewColumns& columns);
void forgetViewColumns(sqlite3* db, const std::string& view);

// A sequence's definition in the catalog; throws db::Error ORA-00955 / ORA-02289 for a name
// taken or a sequence that does not exist.
void createSequence(sqlite3* db, const std::string& name, int64_t start, int64_t increment);
void dropSequence(sqlite3* db, const std::string& name);

// PBKDF2-HMAC-SHA256 of the password with the salt; exposed for the tests.
std::string hashPassword(const std::string& password, const std::string& salt, int iterations);

}  // namespace engine::detail
