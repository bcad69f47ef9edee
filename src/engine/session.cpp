#include "engine/session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/catalog.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "plant/schema.h"
#include "db/declared_type.h"
#include "db/text.h"

namespace engine::detail {

using namespace dialect::detail;

namespace {

// True when s begins with prefix: rfind starting at position 0 can only match there, so the rest
// of s is never scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The rest of s past prefix; callers test startsWith first, since the cut is taken from the
// prefix's length alone.
std::string after(const std::string& s, const char* prefix) { return s.substr(std::char_traits<char>::length(prefix)); }

// SQLite has no global temporary tables: the session gets TEMP copies of the plant's
// definitions (same name, constraints and indexes), which its statements find before the
// file's own table. The stored texts start "CREATE TABLE "/"CREATE INDEX " whatever was typed.
std::vector<std::string> sessionPrivateDefinitions(sqlite3* db) {
    std::vector<std::string> out;
    for (const std::string& table : plant::sessionPrivateTables()) {
        sqlite3_stmt* st = nullptr;
        // ORDER BY type = 'index' sorts tables (false, 0) before indexes (true, 1), so each TEMP
        // table exists before its indexes are made on it.
        if (sqlite3_prepare_v2(db,
                               "SELECT type, sql FROM main.sqlite_master WHERE tbl_name = ?1 AND sql IS NOT NULL"
                               " ORDER BY type = 'index'",
                               -1, &st, nullptr) != SQLITE_OK)
            throw db::Error(std::string("ORA-01157: cannot read the plant's definitions: ") + sqlite3_errmsg(db), "ORA-01157");
        sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            // For example "CREATE TABLE X(a)" becomes "CREATE TEMP TABLE X(a)" and "CREATE INDEX I
            // ON X(a)" becomes "CREATE INDEX temp.I ON X(a)"; a text with any other start, such as
            // a unique index, is left out.
            if (type == "table" && startsWith(sql, "CREATE TABLE "))
                out.push_back("CREATE TEMP TABLE " + after(sql, "CREATE TABLE "));
            else if (type == "index" && startsWith(sql, "CREATE INDEX "))
                out.push_back("CREATE INDEX temp." + after(sql, "CREATE INDEX "));
        }
        sqlite3_finalize(st);
    }
    return out;
}

}  // namespace

Session::~Session() { close(); }

bool Session::isWal() {
    InternalScope in(*this);
    sqlite3_stmt* st = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const char* m = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        wal = m && std::string(m) == "wal";
    }
    sqlite3_finalize(st);
    return wal;
}

void Session::open(const std::string& file, bool createNew, bool admin, int lockWaitMs) {
    admin_ = admin;
    // A negative wait is taken as no wait; the value goes to sqlite3_busy_timeout below and to
    // every sequence draw.
    lockWaitMs_ = lockWaitMs < 0 ? 0 : lockWaitMs;
    file_ = file;
    std::error_code ec;
    if (file.empty())
        throw db::Error("ORA-12154: TNS:could not resolve the connect identifier specified: no database file given (SERVER NAME is empty)",
                        "ORA-12154");
    // Checks run in order: empty name, existence against createNew, then a folder. The error_code
    // overloads keep filesystem failures from throwing, so a path that cannot be examined reads as
    // missing.
    const bool exists = std::filesystem::exists(file, ec);
    if (createNew && exists) throw db::Error("ORA-01119: database file already exists: " + file, "ORA-01119");
    if (!createNew && !exists)
        throw db::Error("ORA-12154: TNS:could not resolve the connect identifier specified: database file not found: " + file,
                        "ORA-12154");
    if (!createNew && std::filesystem::is_directory(file, ec))
        throw db::Error("ORA-01157: cannot open database file " + file + ": it is a folder", "ORA-01157");
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX;
    if (createNew) {
        // The plant file holds the integration password: readable by its owner only. SQLite
        // gives its journal files the mode of the database file.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // O_EXCL makes creation fail if the file appeared after the exists check, so an existing
        // file is never taken over; the new empty file is then opened by SQLite below.
        if (fd < 0)
            throw db::Error("ORA-01157: cannot create database file " + file + ": " + std::strerror(errno), "ORA-01157");
        ::close(fd);
    }
    // flags lack SQLITE_OPEN_CREATE, so SQLite opens only a file already there, which for
    // createNew is the one just made.
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 may leave a handle even on failure; its message is read before close
        // releases it.
        const std::string m = db_ ? sqlite3_errmsg(db_) : "out of memory";
        close();
        throw db::Error("ORA-01157: cannot open database file " + file + ": " + m, "ORA-01157");
    }
    // Every step below can throw; the catch releases the connection and, for a new file, deletes
    // it so that a later createNew does not stop at ORA-01119.
    try {
        sqlite3_busy_timeout(db_, lockWaitMs_);
        sqlite3_extended_result_codes(db_, 1);
        // A "quoted name" that names nothing is an error, as in Oracle, never a text.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        // A committed transaction is synced to the write-ahead log before COMMIT returns
        // (durable across power loss); readers never block the one writer.
        // Switching the mode needs the file to itself: only a new file (or an old one not yet
        // in WAL mode) is switched, so opening a session never waits for a writer.
        if (createNew || !isWal()) execInternal("PRAGMA journal_mode=WAL");
        execInternal("PRAGMA synchronous=FULL");
        execInternal("PRAGMA foreign_keys=ON");
        // A plant database is small next to the station's memory: keep its pages cached.
        execInternal("PRAGMA cache_size=-32768");
        // Oracle's LIKE tells upper from lower case.
        execInternal("PRAGMA case_sensitive_like=ON");
        // The session's private tables are small lists: never a file of their own.
        execInternal("PRAGMA temp_store=MEMORY");
        // A new file gets the catalog; an existing one must already have it or it is refused, and
        // only then are the session's TEMP copies made.
        if (createNew) {
            InternalScope in(*this);
            createCatalog(db_);
        } else if (!hasCatalog(db_)) {
            throw db::Error("ORA-01157: not a plant database file: " + file, "ORA-01157");
        } else {
            for (const std::string& ddl : sessionPrivateDefinitions(db_)) execInternal(ddl);
        }
        // The authorizer is installed last, so none of the setup statements above meet it.
        registerFunctions(db_, this);
        sqlite3_set_authorizer(db_, &Session::authorize, this);
    } catch (...) {
        if (createNew) {
            // The handle is closed and cleared before the file is removed; close then only
            // finalises cached statements and the sequence store.
            sqlite3_close_v2(db_);
            db_ = nullptr;
            std::filesystem::remove(file, ec);
        }
        close();
        throw;
    }
    // The administrative path has no login: it acts as SYS with the role on from the start.
    if (admin) {
        user_ = "SYS";
        roleEnabled_ = true;
    }
}

void Session::login(const std::string& user, const std::string& password) {
    bool ok;
    {
        // checkUser reads the engine's catalog, which authorize hides from logins, hence the
        // scope; it ends before the failure is thrown.
        InternalScope in(*this);
        ok = checkUser(db_, user, password);
    }
    if (!ok) throw db::Error("ORA-01017: invalid username/password; logon denied", "ORA-01017");
    // The stored user is the upper-case form, the one later passed to checkRole and returned by
    // SessionContext::user.
    user_ = db::upperName(user);
}

void Session::setRole(const std::string& role, const std::string& password) {
    const std::string r = db::upperName(role);
    // SET ROLE NONE drops the role's rights for a login but keeps them for the administrative
    // path, where they were on since open.
    if (r == "NONE") {
        roleEnabled_ = admin_;
    } else {
        RoleCheck c;
        {
            InternalScope in(*this);
            // The administrative path checks the role with no user, a login with its own; the
            // switch throws for every outcome but Ok, leaving roleEnabled_ as it was.
            c = checkRole(db_, r, admin_ ? std::string() : user_, password);
        }
        switch (c) {
            case RoleCheck::Ok: roleEnabled_ = true; break;
            case RoleCheck::NoRole:
            case RoleCheck::NotGranted:
                throw db::Error("ORA-01924: role '" + r + "' not granted or does not exist", "ORA-01924");
            case RoleCheck::BadPassword:
                throw db::Error("ORA-01979: missing or invalid password for role '" + r + "'", "ORA-01979");
        }
    }
    // Statements prepared under the other rights must be authorised again.
    for (auto& [text, e] : cache_) {
        // SQLite runs the authorizer while preparing, so idle statements carry the old rights'
        // decisions; finalising them makes acquire prepare, and authorise, afresh. Statements
        // handed out at the moment are untouched.
        for (sqlite3_stmt* st : e.idle) sqlite3_finalize(st);
        e.idle.clear();
    }
}

// Finalises the idle statements and closes the connection (statements still out keep it until they go).
void Session::close() {
    for (auto& [text, e] : cache_) {
        for (sqlite3_stmt* st : e.idle) sqlite3_finalize(st);
        e.idle.clear();
    }
    // The sequence store's own connection is closed before the plant connection.
    sequences_.close();
    if (db_) {
        // Statements still handed out keep the connection alive until they finish.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

const SchemaTypes& Session::schemaTypes() {
    InternalScope in(*this);
    auto single = [this](const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        int v = 0;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return v;
    };
    const int version = single("PRAGMA schema_version");
    if (version == schemaVersion_) return schemaTypes_;
    auto text = [](sqlite3_stmt* st, int c) {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        return std::string(p ? p : "");
    };
    // The types the engine kept for views' columns; SQLite knows none for a computed one.
    std::map<std::pair<std::string, std::string>, std::string> kept;
    std::set<std::string> keptViews;
    sqlite3_stmt* st = nullptr;
    // When this query cannot be prepared, kept stays empty and view columns keep the types SQLite
    // reports.
    if (sqlite3_prepare_v2(db_, "SELECT VIEW_NAME, upper(COLUMN_NAME), upper(DATA_TYPE) FROM \"ENGINE$VIEW_COLUMNS\"", -1, &st,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            kept[{text(st, 0), text(st, 1)}] = text(st, 2);
            keptViews.insert(text(st, 0));
        }
    }
    sqlite3_finalize(st);
    st = nullptr;
    std::set<std::string> dates, numbers, others;
    std::map<std::string, std::set<std::string>> viewDates, viewUnknown;
    const char* sql =
        "SELECT m.name, m.type, upper(c.name), upper(c.type) FROM sqlite_master m, pragma_table_info(m.name) c "
        "WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'ENGINE$%' AND m.name NOT LIKE 'sqlite_%'";
    // Columns of every user table and view are grouped by column name alone, across all objects,
    // with SQLite's declared type or, for a view, the type the engine kept.
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string object = text(st, 0), column = text(st, 2);
            std::string type = text(st, 3);
            if (column.empty()) continue;
            // A view column takes a non-empty kept type; a typeless column goes to viewUnknown
            // only when the engine recorded nothing for that view.
            if (text(st, 1) == "view") {
                auto it = kept.find({object, column});
                if (it != kept.end() && !it->second.empty()) type = it->second;
                if (type == "DATE") viewDates[object].insert(column);
                else if (type.empty() && !keptViews.count(object)) viewUnknown[object].insert(column);
            }
            // Example: WHEN_MADE declared DATE in table A and TEXT in table B lands in dates and
            // in one of the other sets, so below it is in neither result; a name is kept only when
            // all its objects agree.
            if (type == "DATE") dates.insert(column);
            else if (db::isNumericDeclaredType(type)) numbers.insert(column);
            else others.insert(column);
        }
    }
    sqlite3_finalize(st);
    schemaTypes_ = SchemaTypes{};
    for (const std::string& n : dates)
        if (!others.count(n) && !numbers.count(n)) schemaTypes_.dates.insert(n);
    for (const std::string& n : numbers)
        if (!others.count(n) && !dates.count(n)) schemaTypes_.numbers.insert(n);
    schemaTypes_.viewDates = std::move(viewDates);
    schemaTypes_.viewUnknown = std::move(viewUnknown);
    schemaVersion_ = version;
    return schemaTypes_;
}

ViewColumns Session::judgeViewColumns(const Translation& view) {
    // A throwaway entry: translated against the current schema types, prepared by acquire, which
    // throws the query's own error, and finalised rather than released since it belongs to no
    // cache.
    CacheEntry e;
    e.tr = translateStatement(view.viewQuery, &schemaTypes());
    sqlite3_stmt* st = acquire(e);
    describe(e, st);
    sqlite3_finalize(st);
    ViewColumns out;
    for (size_t i = 0; i < e.names.size(); ++i) {
        // An explicit column list of the view names the columns by position; past its end the
        // query's own names are used.
        std::string name = i < view.viewColumns.size() ? view.viewColumns[i] : e.names[i];
        // DATE when describe judged the column a date (code 1), otherwise SQLite's declared type,
        // which is empty for a computed column.
        out.emplace_back(std::move(name), e.dateColumn[i] == 1 ? std::string("DATE") : e.declTypes[i]);
    }
    return out;
}

void Session::changeView(const Translation& view, const std::function<void()>& run) {
    ViewColumns columns;
    // Types are judged before the savepoint, so an invalid query fails with nothing begun; a DROP
    // VIEW has no query and judges nothing.
    if (!view.viewQuery.empty()) columns = judgeViewColumns(view);
    // The savepoint binds the statement and the catalog update together: on any throw both roll
    // back to it and it is released, and a failure of that cleanup is swallowed so the first error
    // is the one rethrown.
    execInternal("SAVEPOINT ORA_VIEW");
    try {
        run();
        // Recording touches the engine's catalog, so it runs internally, while run() itself stays
        // under the authorizer.
        InternalScope in(*this);
        if (!view.viewQuery.empty()) recordViewColumns(db_, view.objectName, columns);
        else forgetViewColumns(db_, view.dropView);
    } catch (...) {
        try {
            execInternal("ROLLBACK TO ORA_VIEW");
            execInternal("RELEASE ORA_VIEW");
        } catch (...) {
        }
        throw;
    }
    execInternal("RELEASE ORA_VIEW");
    // The kept types changed without a change of the schema's version.
    schemaVersion_ = -1;
}

// An idle prepared form of the entry, or a new one; throws the Oracle-like error.
sqlite3_stmt* Session::acquire(CacheEntry& e) {
    if (!e.idle.empty()) {
        // Idle forms are reused last in, first out; release reset them and they still hold the
        // previous bindings.
        sqlite3_stmt* st = e.idle.back();
        e.idle.pop_back();
        return st;
    }
    sqlite3_stmt* st = nullptr;
    // authorize fills deniedObject during the prepare; clearing it first keeps an earlier
    // statement's denial out of this error.
    deniedObject.clear();
    // The whole translated text is prepared; PERSISTENT tells SQLite the statement will be kept
    // and reused. On failure error(rc) reads the message while the connection still holds it.
    const int rc = sqlite3_prepare_v3(db_, e.tr.sql.data(), static_cast<int>(e.tr.sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        throw error(rc);
    }
    return st;
}

// Returns a statement to its entry (a few are kept idle), or finalises it.
void Session::release(CacheEntry& e, sqlite3_stmt* st) {
    // After close the handle is gone, so a returning statement is finalised; sqlite3_close_v2
    // completes once the last one is.
    if (!db_) {
        sqlite3_finalize(st);
        return;
    }
    // Bindings stay: the next user binds or nulls every parameter before running.
    sqlite3_reset(st);
    // At most four idle forms per entry: any statement returned beyond that is finalised.
    if (e.idle.size() < 4) e.idle.push_back(st);
    else sqlite3_finalize(st);
}

void Session::describe(CacheEntry& e, sqlite3_stmt* st) {
    // The description is computed once per entry and kept across reuse of its prepared forms.
    if (e.described) return;
    const int n = sqlite3_column_count(st);
    e.names.resize(static_cast<size_t>(n));
    e.declTypes.resize(static_cast<size_t>(n));
    e.dateColumn.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(st, i);
        const char* decl = sqlite3_column_decltype(st, i);
        e.names[static_cast<size_t>(i)] = name ? name : "";
        e.declTypes[static_cast<size_t>(i)] = decl ? decl : "";
        const std::string& declared = e.declTypes[static_cast<size_t>(i)];
        // Code per column: 1 when declared DATE in any case, 2 for any other declared type, 0 when
        // SQLite reports none (a computed column); the steps below change only 0s.
        e.dateColumn[static_cast<size_t>(i)] = db::upperAscii(declared) == "DATE" ? 1 : declared.empty() ? 0 : 2;
    }
    const auto& hints = e.tr.hints;
    // Hints line up with result columns only when their counts match; otherwise, as for "*",
    // columns are matched by name against what the FROM clause yields.
    if (static_cast<int>(hints.size()) != n) {
        // "*" has no hints: a column with no declared type that a subquery, a view or a
        // WITH query of the FROM clause gives as a date is one.
        for (int i = 0; i < n; ++i)
            if (e.dateColumn[static_cast<size_t>(i)] == 0 && e.tr.fromDates.count(e.names[static_cast<size_t>(i)]))
                e.dateColumn[static_cast<size_t>(i)] = 1;
            else if (e.dateColumn[static_cast<size_t>(i)] == 0 && e.tr.fromUnknown.count(e.names[static_cast<size_t>(i)]))
                e.dateColumn[static_cast<size_t>(i)] = 3;
    } else {
        // Probe the declared types of the columns that decide a computed column's type.
        std::string probe;
        std::vector<std::pair<int, int>> where;  // column -> probe index of probe / negProbe
        int k = 0;
        for (int i = 0; i < n; ++i) {
            const ColumnHint& h = hints[static_cast<size_t>(i)];
            // A hint marking a date or an unknown type applies only to a computed column; a
            // declared type always wins.
            if (h.date && e.dateColumn[static_cast<size_t>(i)] == 0) e.dateColumn[static_cast<size_t>(i)] = 1;
            if (h.unknown && e.dateColumn[static_cast<size_t>(i)] == 0) e.dateColumn[static_cast<size_t>(i)] = 3;
            int p = -1, q = -1;
            // Example: probe "a" with negProbe "b" on column 0 and a date hint on column 1 give
            // probe "a, b", where[0] = (0, 1) and where[1] = (-1, -1).
            if (!h.date && !h.probe.empty() && e.dateColumn[static_cast<size_t>(i)] == 0) {
                probe += (probe.empty() ? "" : ", ") + h.probe;
                p = k++;
                if (!h.negProbe.empty()) probe += ", " + h.negProbe, q = k++;
            }
            where.emplace_back(p, q);
        }
        // The probe query is prepared, never stepped, only for its columns' declared types; a
        // column becomes a date when its probe is DATE and its negProbe, if any, is not. A probe
        // that fails to prepare leaves the codes unchanged.
        if (!probe.empty()) {
            const std::string sql = "SELECT " + probe + e.tr.probeFrom;
            sqlite3_stmt* ps = nullptr;
            InternalScope in(*this);
            if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &ps, nullptr) == SQLITE_OK && ps) {
                auto isDate = [ps](int c) {
                    const char* d = sqlite3_column_decltype(ps, c);
                    return d && db::upperAscii(d) == "DATE";
                };
                for (int i = 0; i < n; ++i) {
                    auto [p, q] = where[static_cast<size_t>(i)];
                    if (p >= 0 && isDate(p) && !(q >= 0 && isDate(q))) e.dateColumn[static_cast<size_t>(i)] = 1;
                }
            }
            sqlite3_finalize(ps);
        }
    }
    e.described = true;
}

// The name of the unique key SQLite reports as "index 'NAME'" or as the list
// "TABLE.COLUMN, TABLE.COLUMN": the index of the table with exactly those columns, or the
// primary key; the list itself when nothing matches.
std::string Session::uniqueKeyName(const std::string& failed) const {
    // Form "index 'NAME'": the text between the quotes, so "index 'UK_LOT'" gives UK_LOT.
    if (startsWith(failed, "index '") && failed.size() > 8) return failed.substr(7, failed.size() - 8);
    std::string table;
    std::vector<std::string> columns;
    // Splits "T.A, T.B" at ", " into table T and columns [A, B], the table taken from the last
    // item; an item without a dot means the text is no such list and it is returned unchanged.
    for (size_t p = 0; p < failed.size();) {
        size_t e = failed.find(", ", p);
        if (e == std::string::npos) e = failed.size();
        const std::string item = failed.substr(p, e - p);
        const size_t dot = item.rfind('.');
        if (dot == std::string::npos) return failed;
        table = item.substr(0, dot);
        columns.push_back(item.substr(dot + 1));
        p = e + 2;
    }
    std::string found;
    sqlite3_stmt* st = nullptr;
    InternalScope in(const_cast<Session&>(*this));
    const char* sql =
        "SELECT l.name, l.origin, (SELECT group_concat(name, ', ') FROM (SELECT name FROM pragma_index_info(l.name) ORDER BY seqno)) "
        "FROM pragma_index_list(?1) l WHERE l.\"unique\"";
    if (db_ && sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        std::string wanted;
        // wanted joins the columns with ", " in the reported order, to equal the group_concat of a
        // unique index's columns in key order; the first equal index ends the loop.
        for (const std::string& c : columns) wanted += (wanted.empty() ? "" : ", ") + c;
        while (found.empty() && sqlite3_step(st) == SQLITE_ROW) {
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const char* origin = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            const char* cols = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            if (!name || !cols || wanted != cols) continue;
            // A primary key's automatic index has no name of the plant's.
            found = origin && std::string(origin) == "pk" ? table + " primary key" : std::string(name);
        }
    }
    sqlite3_finalize(st);
    return found.empty() ? failed : found;
}

// The error of a failed type check named "ORA-nnnnn SCHEMA.TABLE.COLUMN [maximum]".
static db::Error typeError(const std::string& check) {
    // Example: "ORA-12899 S.T.C 20" gives code ORA-12899, maximum 20 and column "S"."T"."C"; the
    // code is the first nine characters and the rest starts after the tenth.
    const std::string code = check.substr(0, 9);
    std::string rest = check.size() > 10 ? check.substr(10) : std::string();
    std::string maximum;
    const size_t blank = rest.find(' ');
    if (blank != std::string::npos) maximum = rest.substr(blank + 1), rest.resize(blank);
    std::string column;
    for (size_t p = 0; p <= rest.size();) {
        size_t dot = rest.find('.', p);
        if (dot == std::string::npos) dot = rest.size();
        column += (column.empty() ? "\"" : ".\"") + rest.substr(p, dot - p) + "\"";
        p = dot + 1;
    }
    if (code == "ORA-12899") return db::Error("ORA-12899: value too large for column " + column + " (maximum: " + maximum + ")", code);
    if (code == "ORA-01438")
        return db::Error("ORA-01438: value larger than specified precision allowed for this column (" + column + ")", code);
    if (code == "ORA-01426") return db::Error("ORA-01426: numeric overflow (" + column + ")", code);
    if (code == "ORA-01861") return db::Error("ORA-01861: literal does not match format string (" + column + ")", code);
    // Every other code is reported as ORA-01722.
    return db::Error("ORA-01722: invalid number (" + column + ")", "ORA-01722");
}

db::Error Session::error(int rc) const {
    const std::string m = db_ ? sqlite3_errmsg(db_) : "database closed";
    // Extended result codes keep the primary code in the low byte, so for example
    // SQLITE_BUSY_SNAPSHOT maps like SQLITE_BUSY.
    const int primary = rc & 0xff;
    // Order matters: a message already starting with an ORA- code passes through with that code
    // before any SQLite text is matched, and the ORA- form of a CHECK failure is tested before the
    // generic one.
    if (startsWith(m, "ORA-") && m.size() >= 9) return db::Error(m, m.substr(0, 9));
    if (primary == SQLITE_AUTH || m == "not authorized")
        return db::Error("ORA-01031: insufficient privileges" + (deniedObject.empty() ? std::string() : ": " + deniedObject),
                         "ORA-01031");
    if (startsWith(m, "no such table: ")) return db::Error("ORA-00942: table or view does not exist: " + after(m, "no such table: "), "ORA-00942");
    if (startsWith(m, "no such column: "))
        return db::Error("ORA-00904: \"" + after(m, "no such column: ") + "\": invalid identifier", "ORA-00904");
    if (startsWith(m, "no such function: "))
        return db::Error("ORA-00904: \"" + after(m, "no such function: ") + "\": invalid identifier", "ORA-00904");
    if (startsWith(m, "UNIQUE constraint failed: "))
        return db::Error("ORA-00001: unique constraint (" + uniqueKeyName(after(m, "UNIQUE constraint failed: ")) + ") violated",
                         "ORA-00001");
    if (startsWith(m, "NOT NULL constraint failed: "))
        return db::Error("ORA-01400: cannot insert NULL into (" + after(m, "NOT NULL constraint failed: ") + ")", "ORA-01400");
    if (startsWith(m, "FOREIGN KEY constraint failed"))
        return db::Error("ORA-02291: integrity constraint violated - parent key not found", "ORA-02291");
    if (startsWith(m, "CHECK constraint failed: ORA-")) return typeError(after(m, "CHECK constraint failed: "));
    if (startsWith(m, "CHECK constraint failed"))
        return db::Error("ORA-02290: check constraint violated (" + m + ")", "ORA-02290");
    if (m.find("already exists") != std::string::npos)
        return db::Error("ORA-00955: name is already used by an existing object (" + m + ")", "ORA-00955");
    // A write that waited lockWaitMs_ for another session's lock and still failed ends here as
    // ORA-00054.
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return db::Error(db::kPlantBusyMessage, "ORA-00054");
    if (m.find("syntax error") != std::string::npos || startsWith(m, "near "))
        return db::Error("ORA-00900: invalid SQL statement (" + m + ")", "ORA-00900");
    if (startsWith(m, "wrong number of arguments"))
        return db::Error("ORA-00909: invalid number of arguments (" + m + ")", "ORA-00909");
    // Anything unmatched keeps SQLite's text under ORA-03001.
    return db::Error("ORA-03001: engine error: " + m, "ORA-03001");
}

void Session::execInternal(const std::string& sql) {
    InternalScope in(*this);
    char* err = nullptr;
    // The text sqlite3_exec allocates is freed unused; error(rc) reads the message from the
    // connection instead.
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK) throw error(rc);
}

void Session::finish(bool commit) {
    // COMMIT or ROLLBACK only when a transaction is open; in autocommit there is nothing to end.
    if (!sqlite3_get_autocommit(db_)) execInternal(commit ? "COMMIT" : "ROLLBACK");
    // The kept writes are taken out first so the member is empty while they run; each then runs on
    // its own after the transaction ended, and its failure is dropped.
    auto pending = std::move(autonomous_);
    autonomous_.clear();
    for (const auto& [sql, params] : pending) {
        try {
            SessionContext(*this).exec(sql, params);
        } catch (const std::exception&) {
            // Nobody is waiting for a write made after its caller's transaction ended.
        }
    }
}

int64_t Session::nextVal(const std::string& sequence) {
    InternalScope in(*this);
    // Names are compared in upper case, so lots and LOTS share one sequence and one CURRVAL.
    const std::string name = db::upperName(sequence);
    // The draw reads the definition through this connection and commits the number in the sequence
    // store; it becomes this session's CURRVAL whatever happens to the caller's transaction.
    const int64_t v = sequences_.draw(db_, file_, name, lockWaitMs_);
    currval_[name] = v;
    return v;
}

void Session::createSequence(const std::string& name, int64_t start, int64_t increment) {
    InternalScope in(*this);
    // engine::detail::createSequence is the catalog function, not this method; the store's numbers
    // for the name are forgotten after it, so numbers drawn under an older definition are not
    // continued.
    engine::detail::createSequence(db_, name, start, increment);
    // Numbers drawn under an older sequence of the name no longer count.
    sequences_.forget(file_, db::upperName(name), lockWaitMs_);
}

void Session::dropSequence(const std::string& name) {
    InternalScope in(*this);
    engine::detail::dropSequence(db_, name);
    sequences_.forget(file_, db::upperName(name), lockWaitMs_);
}

int64_t Session::currVal(const std::string& sequence) const {
    const std::string name = db::upperName(sequence);
    auto it = currval_.find(name);
    // CURRVAL exists only after a NEXTVAL of this session; draws by other sessions never change
    // it.
    if (it == currval_.end())
        throw db::Error("ORA-08002: sequence " + name + ".CURRVAL is not yet defined in this session", "ORA-08002");
    return it->second;
}

// The role carries the rights on the plant schemas: until SET ROLE succeeded a login can
// reach no plant table. Definitions, pragmas and the engine's catalog are for the
// engine and the administrative path only.
int Session::authorize(void* self, int action, const char* a, const char*, const char*, const char*) {
    Session* s = static_cast<Session*>(self);
    // Administrative sessions and the engine's own statements (internalDepth > 0) pass every
    // check.
    if (s->admin_ || s->internalDepth > 0) return SQLITE_OK;
    switch (action) {
        case SQLITE_READ:
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE: {
            const std::string table = a ? a : "";
            // The engine's catalog is closed to logins for any access; SQLite's own tables may be
            // read but never written.
            if (startsWith(table, "ENGINE$") || startsWith(table, "sqlite_")) {
                if (action == SQLITE_READ && startsWith(table, "sqlite_")) return SQLITE_OK;
                s->deniedObject = table;
                return SQLITE_DENY;
            }
            const size_t dot = table.find('.');
            // A name whose part before the first dot is a plant schema needs the role; any other
            // table is allowed.
            if (dot != std::string::npos && isPlantSchema(table.substr(0, dot)) && !s->roleEnabled_) {
                s->deniedObject = table + " (role VALTO_USER not set)";
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        }
        case SQLITE_SELECT:
        case SQLITE_FUNCTION:
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
        case SQLITE_RECURSIVE: return SQLITE_OK;
        default: s->deniedObject = "definitions and administration"; return SQLITE_DENY;
    }
}

void bindValue(sqlite3_stmt* st, int index, const db::Value& v) {
    // Every integer kind, Boolean included, is bound as a 64-bit integer, and the floating kinds
    // as doubles.
    switch (v.kind()) {
        case db::Kind::Unassigned:
        case db::Kind::Null: sqlite3_bind_null(st, index); break;
        case db::Kind::Boolean:
        case db::Kind::Int8:
        case db::Kind::UInt8:
        case db::Kind::Int16:
        case db::Kind::UInt16:
        case db::Kind::Int32:
        case db::Kind::UInt32:
        case db::Kind::Int64: sqlite3_bind_int64(st, index, v.toInt64()); break;
        case db::Kind::Single:
        case db::Kind::Double:
        case db::Kind::Currency: sqlite3_bind_double(st, index, v.toDouble()); break;
        // A date-time is bound as its days value, a double.
        case db::Kind::DateTime: sqlite3_bind_double(st, index, v.toDateTime().days); break;
        case db::Kind::Text: {
            const std::string t = v.toText();
            // Oracle has no empty text: it is null.
            if (t.empty()) sqlite3_bind_null(st, index);
            else sqlite3_bind_text(st, index, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
    }
}

Rows SessionContext::query(const std::string& sql, const Params& params) {
    // prepare takes the Oracle text, so routines go through translation, the cache and the
    // authorizer like user statements; parameters bind by name.
    auto st = s_.prepare(sql);
    for (const auto& [name, value] : params) st->bind(name, value);
    st->execute();
    Rows rows;
    const int n = st->columnCount();
    // Rows are read to the end and copied column by column; an empty result gives an empty Rows.
    while (st->next()) {
        std::vector<db::Value> row;
        row.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) row.push_back(st->column(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

void SessionContext::exec(const std::string& sql, const Params& params) {
    auto st = s_.prepare(sql);
    for (const auto& [name, value] : params) st->bind(name, value);
    st->execute();
    // Stepping to the end runs the statement to completion; any rows it returns are discarded.
    while (st->next()) {
    }
}

void SessionContext::execAutonomous(const std::string& sql, const Params& params) {
    // With no transaction open the write runs now; inside one it is kept and run by finish after
    // COMMIT or ROLLBACK, so a rollback of the caller does not undo it.
    if (sqlite3_get_autocommit(s_.handle())) exec(sql, params);
    else s_.keepAutonomous(sql, params);
}

// Package variables are per session, keyed by upper-case name; an unknown name is created on first
// use as a default db::Value.
db::Value& SessionContext::sessionVar(const std::string& name) { return s_.var(db::upperName(name)); }
std::string SessionContext::user() const { return s_.user(); }
db::DateTime SessionContext::now() const { return serverNow(); }

}  // namespace engine::detail
