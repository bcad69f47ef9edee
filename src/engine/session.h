#pragma once
// One engine session: a SQLite connection with the engine's functions, authorizer,
// statement cache and per-session state (user, role, package variables).
#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/driver.h"
#include "db/error.h"
#include "engine/catalog.h"
#include "plant/routines.h"
#include "engine/sequences.h"
#include "dialect/translator.h"

namespace engine::detail {

// The engine runs the dialect's translations and the plant's routines.
using dialect::detail::SchemaTypes;
using dialect::detail::StatementKind;
using dialect::detail::Translation;
using plant::Params;
using plant::Registry;
using plant::RoutineContext;
using plant::Rows;

// Subtype marking a computed REAL as a date (functions of the engine set it).
inline constexpr unsigned kDateSubtype = 'D';

class Session;

// A translated statement and its idle prepared forms; kept per text for the session.
struct CacheEntry {
    Translation tr;
    std::vector<sqlite3_stmt*> idle;
    bool described = false;
    std::vector<std::string> names;
    std::vector<std::string> declTypes;
    // 1 date, 2 a stored column (never marked), 0 computed, 3 a column of a view whose type
    // the engine cannot tell (a number read from it is refused, see Session::describe)
    std::vector<char> dateColumn;
};

class Session : public std::enable_shared_from_this<Session> {
public:
    ~Session();

    // Opens `file`. createNew: the file must not exist and is created with the catalog.
    // admin: no login, full rights.
    // lockWaitMs: how long a write waits for another session's write lock.
    void open(const std::string& file, bool createNew, bool admin, int lockWaitMs = 10000);
    // Checks a login against the catalog; throws ORA-01017 when it fails.
    void login(const std::string& user, const std::string& password);
    void close();

    sqlite3* handle() const { return db_; }
    bool admin() const { return admin_; }
    const std::string& user() const { return user_; }
    bool roleEnabled() const { return roleEnabled_; }
    void setRole(const std::string& role, const std::string& password);

    sqlite3_stmt* acquire(CacheEntry& e);
    void release(CacheEntry& e, sqlite3_stmt* st);
    // Fills the entry's column description from a prepared statement (once).
    void describe(CacheEntry& e, sqlite3_stmt* st);

    std::unique_ptr<db::DriverStatement> prepare(const std::string& oracleSql);

    // The db::Error for the connection's last SQLite failure, in Oracle's words.
    db::Error error(int rc) const;
    // Runs engine-internal SQL (catalog, transaction control) bypassing the authorizer.
    void execInternal(const std::string& sql);
    // Ends the transaction in progress (COMMIT or ROLLBACK) and then writes the autonomous
    // writes kept while it ran.
    void finish(bool commit);
    void keepAutonomous(std::string sql, Params params) { autonomous_.emplace_back(std::move(sql), std::move(params)); }

    db::Value& var(const std::string& name) { return vars_[name]; }
    int64_t nextVal(const std::string& sequence);
    // Sequence definitions (administrative path).
    void createSequence(const std::string& name, int64_t start, int64_t increment);
    void dropSequence(const std::string& name);
    int64_t currVal(const std::string& sequence) const;

    int internalDepth = 0;  // > 0 while the engine runs its own statements
    int blockDepth = 0;     // nesting of anonymous blocks (savepoint names)
    std::string deniedObject;

private:
    bool isWal();
    std::string uniqueKeyName(const std::string& failed) const;
    static int authorize(void* self, int action, const char* a, const char* b, const char* dbName, const char* via);

    sqlite3* db_ = nullptr;
    bool admin_ = false;
    bool roleEnabled_ = false;
    std::string user_;
    std::string file_;
    std::unordered_map<std::string, CacheEntry> cache_;
    CacheEntry* last_ = nullptr;  // the entry prepared last, and its text
    std::string lastText_;
    std::map<std::string, db::Value> vars_;
    std::map<std::string, int64_t> currval_;
    std::vector<std::pair<std::string, Params>> autonomous_;
    int lockWaitMs_ = 10000;
    SequenceStore sequences_;
    SchemaTypes schemaTypes_;
    int schemaVersion_ = -1;

public:
    // What the translator knows of the database's columns as it stands now (refreshed when
    // the schema changed).
    const SchemaTypes& schemaTypes();
    // CREATE VIEW: the types of the view's columns, judged from its query before the view
    // is made (the query must be valid: its error is the statement's).
    ViewColumns judgeViewColumns(const Translation& view);
    // Runs CREATE VIEW / DROP VIEW together with what the engine keeps of the view's
    // column types: both or neither. run executes the statement itself.
    void changeView(const Translation& view, const std::function<void()>& run);
};

// Holds the internal flag for a scope.
class InternalScope {
public:
    explicit InternalScope(Session& s) : s_(s) { ++s_.internalDepth; }
    ~InternalScope() { --s_.internalDepth; }
    InternalScope(const InternalScope&) = delete;
    InternalScope& operator=(const InternalScope&) = delete;

private:
    Session& s_;
};

// Binds a db::Value to a SQLite parameter with Oracle's rules (empty text is null,
// date-times as day numbers).
void bindValue(sqlite3_stmt* st, int index, const db::Value& v);

// Registers the Oracle functions and the package functions on the connection.
void registerFunctions(sqlite3* db, Session* session);

// The RoutineContext of a session.
class SessionContext : public RoutineContext {
public:
    explicit SessionContext(Session& s) : s_(s) {}
    Rows query(const std::string& sql, const Params& params) override;
    void exec(const std::string& sql, const Params& params) override;
    void execAutonomous(const std::string& sql, const Params& params) override;
    db::Value& sessionVar(const std::string& name) override;
    std::string user() const override;
    db::DateTime now() const override;

private:
    Session& s_;
};

// The engine's db::Driver: the user path (admin false: login and role checks) or the
// administrative path; createNew makes the database file at connect (see admin.h).
std::unique_ptr<db::Driver> makeEngineDriver(bool admin, bool createNew);

}  // namespace engine::detail
