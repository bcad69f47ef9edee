/*
 * Keeps the engine's accounts, role grants, sequences and view column types in ENGINE$ tables of
 * the SQLite file, each function taking the open handle and running its SQL through the Stmt
 * wrapper, which finalizes on every exit path. A password is stored as a random 16-byte salt, a
 * PBKDF2-HMAC-SHA256 hash and the iteration count used; checkUser and checkRole recompute the hash
 * with the stored count and compare in constant time. Names pass through db::upperName before they
 * are stored or looked up, so lookups ignore case. createCatalog must run on a new file before the
 * account and sequence functions; the view-columns table is made when it is first written.
 */
#include "engine/catalog.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "db/error.h"
#include "db/text.h"

namespace engine::detail {

namespace {

// Stored with each hash, so that a later release can raise it without breaking old files.
constexpr int kIterations = 60000;
// Length of every fresh salt, and also of the all-zero salt that checkUser hashes for an unknown
// name.
constexpr int kSaltBytes = 16;

// Lets Stmt finalize its statement when it goes out of scope, so each throw between prepare and
// the end of a function still releases it.
struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Prepares engine-internal SQL; throws db::Error on failure.
Stmt prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    // The length -1 makes SQLite read the SQL up to its terminating NUL.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw db::Error(std::string("engine catalog: ") + sqlite3_errmsg(db));
    return Stmt(st);
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as the hashPassword result
// bound in createUser may be destroyed before the statement is stepped.
void bindText(sqlite3_stmt* st, int i, const std::string& s) { sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }
void bindBlob(sqlite3_stmt* st, int i, const std::string& s) { sqlite3_bind_blob(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }

// Runs a statement without rows; a unique-key failure becomes `duplicate`.
void run(sqlite3* db, sqlite3_stmt* st, const db::Error& duplicate) {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return;
    // Masking with 0xff reduces extended codes such as a primary-key or unique failure to
    // SQLITE_CONSTRAINT, so all of them raise the caller's `duplicate` error.
    if ((rc & 0xff) == SQLITE_CONSTRAINT) throw duplicate;
    throw db::Error(std::string("engine catalog: ") + sqlite3_errmsg(db));
}

// A fresh random salt from OpenSSL; throws when no randomness is available.
std::string randomSalt() {
    std::string salt(kSaltBytes, '\0');
    // RAND_bytes overwrites the 16 placeholder bytes and returns 1 only on success.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw db::Error("engine catalog: no random salt available");
    return salt;
}

// The bytes of a BLOB column.
std::string blob(sqlite3_stmt* st, int col) {
    const void* p = sqlite3_column_blob(st, col);
    // The length comes from sqlite3_column_bytes rather than a terminator, so salts and hashes
    // containing zero bytes are read whole.
    return std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st, col)));
}

// True when a user or a role has the (upper-case) name.
bool nameTaken(sqlite3* db, const std::string& name) {
    // Users and roles share one namespace: ?1 is bound once and used in both halves, and any first
    // row means the name is taken in either table.
    Stmt st = prepare(db, "SELECT 1 FROM \"ENGINE$USERS\" WHERE NAME = ?1 UNION ALL SELECT 1 FROM \"ENGINE$ROLES\" WHERE NAME = ?1");
    bindText(st.get(), 1, name);
    return sqlite3_step(st.get()) == SQLITE_ROW;
}

// Compares the password with the salt/hash/iterations columns starting at saltCol, in constant time.
bool verify(sqlite3_stmt* st, int saltCol, const std::string& password) {
    // The salt, hash and iteration count must be adjacent columns in that order, as the SELECTs in
    // checkUser and checkRole list them.
    const std::string salt = blob(st, saltCol);
    const std::string hash = blob(st, saltCol + 1);
    const int iterations = sqlite3_column_int(st, saltCol + 2);
    const std::string computed = hashPassword(password, salt, iterations);
    // The size check comes first because CRYPTO_memcmp compares a fixed length; comparing in
    // constant time keeps the time from revealing how many leading bytes matched.
    return computed.size() == hash.size() && CRYPTO_memcmp(computed.data(), hash.data(), hash.size()) == 0;
}

}  // namespace

std::string hashPassword(const std::string& password, const std::string& salt, int iterations) {
    // 32 bytes is the SHA-256 output size; the iteration count comes from the caller so that a
    // hash stored with an older count can still be verified.
    std::string out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                          EVP_sha256(), 32, reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw db::Error("engine catalog: password hashing failed");
    return out;
}

void createCatalog(sqlite3* db) {
    // Roles allow a NULL salt, hash and count so that a role can be NOT IDENTIFIED; sqlite3_exec
    // runs all four statements in order.
    const char* ddl =
        "CREATE TABLE \"ENGINE$USERS\" (NAME TEXT PRIMARY KEY, SALT BLOB NOT NULL, HASH BLOB NOT NULL, ITERATIONS INTEGER NOT NULL);"
        "CREATE TABLE \"ENGINE$ROLES\" (NAME TEXT PRIMARY KEY, SALT BLOB, HASH BLOB, ITERATIONS INTEGER);"
        "CREATE TABLE \"ENGINE$ROLE_GRANTS\" (ROLE TEXT NOT NULL, GRANTEE TEXT NOT NULL, PRIMARY KEY (ROLE, GRANTEE));"
        "CREATE TABLE \"ENGINE$SEQUENCES\" (NAME TEXT PRIMARY KEY, NEXT_VALUE INTEGER NOT NULL, INCREMENT INTEGER NOT NULL);";
    char* err = nullptr;
    if (sqlite3_exec(db, ddl, nullptr, nullptr, &err) != SQLITE_OK) {
        // sqlite3_exec may leave err null, hence the "?" fallback; the message is freed with
        // sqlite3_free before throwing.
        std::string m = err ? err : "?";
        sqlite3_free(err);
        throw db::Error("engine catalog: " + m);
    }
}

bool hasCatalog(sqlite3* db) {
    // ENGINE$USERS alone serves as the marker that the catalog exists.
    Stmt st = prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'ENGINE$USERS'");
    return sqlite3_step(st.get()) == SQLITE_ROW;
}

void createUser(sqlite3* db, const std::string& rawName, const std::string& password) {
    const std::string name = db::upperName(rawName);
    const db::Error dup("ORA-01920: user name '" + name + "' conflicts with another user or role name", "ORA-01920");
    // The name is checked before the password, so a taken name is reported even when the password
    // is also empty.
    if (nameTaken(db, name)) throw dup;
    if (password.empty()) throw db::Error("ORA-00988: missing or invalid password(s)", "ORA-00988");
    Stmt st = prepare(db, "INSERT INTO \"ENGINE$USERS\" (NAME, SALT, HASH, ITERATIONS) VALUES (?1, ?2, ?3, ?4)");
    // Each user gets a new salt, so two users with the same password store different hashes.
    const std::string salt = randomSalt();
    bindText(st.get(), 1, name);
    bindBlob(st.get(), 2, salt);
    bindBlob(st.get(), 3, hashPassword(password, salt, kIterations));
    sqlite3_bind_int(st.get(), 4, kIterations);
    run(db, st.get(), dup);
}

void alterUserPassword(sqlite3* db, const std::string& rawName, const std::string& password) {
    const std::string name = db::upperName(rawName);
    if (password.empty()) throw db::Error("ORA-00988: missing or invalid password(s)", "ORA-00988");
    Stmt st = prepare(db, "UPDATE \"ENGINE$USERS\" SET SALT = ?2, HASH = ?3, ITERATIONS = ?4 WHERE NAME = ?1");
    const std::string salt = randomSalt();
    bindText(st.get(), 1, name);
    bindBlob(st.get(), 2, salt);
    bindBlob(st.get(), 3, hashPassword(password, salt, kIterations));
    sqlite3_bind_int(st.get(), 4, kIterations);
    run(db, st.get(), db::Error("ORA-01918: user '" + name + "' does not exist", "ORA-01918"));
    // An UPDATE that matches no row still ends with SQLITE_DONE, so a missing user is detected
    // only through sqlite3_changes being zero.
    if (sqlite3_changes(db) == 0) throw db::Error("ORA-01918: user '" + name + "' does not exist", "ORA-01918");
}

void createRole(sqlite3* db, const std::string& rawName, const std::string& password) {
    const std::string name = db::upperName(rawName);
    const db::Error dup("ORA-01921: role name '" + name + "' conflicts with another user or role name", "ORA-01921");
    if (nameTaken(db, name)) throw dup;
    Stmt st = prepare(db, "INSERT INTO \"ENGINE$ROLES\" (NAME, SALT, HASH, ITERATIONS) VALUES (?1, ?2, ?3, ?4)");
    bindText(st.get(), 1, name);
    // With an empty password, parameters 2 to 4 stay unbound and are stored as NULL, which
    // checkRole reads as a role needing no password.
    if (!password.empty()) {
        const std::string salt = randomSalt();
        bindBlob(st.get(), 2, salt);
        bindBlob(st.get(), 3, hashPassword(password, salt, kIterations));
        sqlite3_bind_int(st.get(), 4, kIterations);
    }
    run(db, st.get(), dup);
}

void grantRole(sqlite3* db, const std::string& rawRole, const std::string& rawGrantee) {
    const std::string role = db::upperName(rawRole), grantee = db::upperName(rawGrantee);
    {
        Stmt st = prepare(db, "SELECT 1 FROM \"ENGINE$ROLES\" WHERE NAME = ?1");
        bindText(st.get(), 1, role);
        if (sqlite3_step(st.get()) != SQLITE_ROW) throw db::Error("ORA-01919: role '" + role + "' does not exist", "ORA-01919");
    }
    // The grantee may be either a user or a role, since nameTaken searches both tables.
    if (!nameTaken(db, grantee)) throw db::Error("ORA-01917: user or role '" + grantee + "' does not exist", "ORA-01917");
    // OR IGNORE turns a repeated grant of the same role to the same grantee into a no-op instead
    // of a key failure.
    Stmt st = prepare(db, "INSERT OR IGNORE INTO \"ENGINE$ROLE_GRANTS\" (ROLE, GRANTEE) VALUES (?1, ?2)");
    bindText(st.get(), 1, role);
    bindText(st.get(), 2, grantee);
    run(db, st.get(), db::Error("engine catalog: grant failed"));
}

bool checkUser(sqlite3* db, const std::string& name, const std::string& password) {
    Stmt st = prepare(db, "SELECT SALT, HASH, ITERATIONS FROM \"ENGINE$USERS\" WHERE NAME = ?1");
    bindText(st.get(), 1, db::upperName(name));
    if (sqlite3_step(st.get()) != SQLITE_ROW) {
        // Spend the same time as for a known user, so that names cannot be probed by timing.
        hashPassword(password, std::string(kSaltBytes, '\0'), kIterations);
        return false;
    }
    return verify(st.get(), 0, password);
}

// Checks run in order: the role exists, it is granted to the user (skipped when `user` is empty),
// then the password.
RoleCheck checkRole(sqlite3* db, const std::string& rawRole, const std::string& user, const std::string& password) {
    const std::string role = db::upperName(rawRole);
    Stmt st = prepare(db, "SELECT SALT, HASH, ITERATIONS FROM \"ENGINE$ROLES\" WHERE NAME = ?1");
    bindText(st.get(), 1, role);
    if (sqlite3_step(st.get()) != SQLITE_ROW) return RoleCheck::NoRole;
    if (!user.empty()) {
        Stmt g = prepare(db, "SELECT 1 FROM \"ENGINE$ROLE_GRANTS\" WHERE ROLE = ?1 AND GRANTEE = ?2");
        bindText(g.get(), 1, role);
        bindText(g.get(), 2, db::upperName(user));
        if (sqlite3_step(g.get()) != SQLITE_ROW) return RoleCheck::NotGranted;
    }
    if (sqlite3_column_type(st.get(), 0) == SQLITE_NULL) return RoleCheck::Ok;  // NOT IDENTIFIED
    return verify(st.get(), 0, password) ? RoleCheck::Ok : RoleCheck::BadPassword;
}

// Example: columns {("ID","NUMBER"), ("DIA","DATE")} for view V become rows (V,0,ID,NUMBER) and
// (V,1,DIA,DATE); the old rows of V are deleted first, so recording again replaces rather than
// adds.
void recordViewColumns(sqlite3* db, const std::string& view, const ViewColumns& columns) {
    char* err = nullptr;
    if (sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS \"ENGINE$VIEW_COLUMNS\" (VIEW_NAME TEXT NOT NULL, POSITION INTEGER NOT NULL, "
                     "COLUMN_NAME TEXT NOT NULL, DATA_TYPE TEXT NOT NULL, PRIMARY KEY (VIEW_NAME, POSITION))",
                     nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "?";
        sqlite3_free(err);
        throw db::Error("engine catalog: " + m);
    }
    forgetViewColumns(db, view);
    Stmt st = prepare(db, "INSERT INTO \"ENGINE$VIEW_COLUMNS\" (VIEW_NAME, POSITION, COLUMN_NAME, DATA_TYPE) VALUES (?1, ?2, ?3, ?4)");
    for (size_t i = 0; i < columns.size(); ++i) {
        bindText(st.get(), 1, view);
        sqlite3_bind_int64(st.get(), 2, static_cast<sqlite3_int64>(i));
        bindText(st.get(), 3, columns[i].first);
        bindText(st.get(), 4, columns[i].second);
        run(db, st.get(), db::Error("engine catalog: duplicate column of view " + view));
        // The reset lets the same prepared statement be stepped again for the next column with
        // fresh bindings.
        sqlite3_reset(st.get());
    }
}

void forgetViewColumns(sqlite3* db, const std::string& view) {
    sqlite3_stmt* raw = nullptr;
    // A plant file made before views' types were kept has no such table: nothing to forget.
    if (sqlite3_prepare_v2(db, "DELETE FROM \"ENGINE$VIEW_COLUMNS\" WHERE VIEW_NAME = ?1", -1, &raw, nullptr) != SQLITE_OK) {
        // raw may be null here, and finalizing a null statement does nothing.
        sqlite3_finalize(raw);
        return;
    }
    Stmt st(raw);
    bindText(st.get(), 1, view);
    run(db, st.get(), db::Error("engine catalog: cannot forget view " + view));
}

void createSequence(sqlite3* db, const std::string& name, int64_t start, int64_t increment) {
    Stmt st = prepare(db, "INSERT INTO \"ENGINE$SEQUENCES\" (NAME, NEXT_VALUE, INCREMENT) VALUES (?1, ?2, ?3)");
    bindText(st.get(), 1, db::upperName(name));
    sqlite3_bind_int64(st.get(), 2, start);
    sqlite3_bind_int64(st.get(), 3, increment);
    // An existing sequence name fails the primary key, which run turns into ORA-00955.
    run(db, st.get(), db::Error("ORA-00955: name is already used by an existing object: " + db::upperName(name), "ORA-00955"));
}

void dropSequence(sqlite3* db, const std::string& name) {
    Stmt st = prepare(db, "DELETE FROM \"ENGINE$SEQUENCES\" WHERE NAME = ?1");
    bindText(st.get(), 1, db::upperName(name));
    run(db, st.get(), db::Error("engine catalog: drop failed"));
    // Deleting a name that matches no row succeeds, so a missing sequence shows only as zero
    // changed rows.
    if (sqlite3_changes(db) == 0) throw db::Error("ORA-02289: sequence does not exist: " + db::upperName(name), "ORA-02289");
}

}  // namespace engine::detail
