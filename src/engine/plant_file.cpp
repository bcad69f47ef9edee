#include "engine/plant_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "db/datetime.h"
#include "db/error.h"
#include "engine/catalog.h"
#include "plant/schema.h"
#include "plant/schema_version.h"
#include "engine/sequences.h"
#include "engine/session.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

// Uses sqlite3_close_v2, so a Db may be released while statements on it are still alive; the
// connection is really closed once they are finalized.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// The handle is wrapped before rc is checked because SQLite can return a handle even on failure,
// and it must still be closed. NOMUTEX is added to every open, and `what` names the file in the
// Portuguese message.
Db openDb(const std::string& file, int flags, const std::string& what) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error("Não foi possível abrir " + what + " " + file + ": " +
                                 (raw ? sqlite3_errmsg(raw) : "sem memória"));
    // A statement waits up to ten seconds on a lock held by another connection before it reports
    // busy. Extended codes make each rc carry its detailed cause.
    sqlite3_busy_timeout(raw, 10000);
    sqlite3_extended_result_codes(raw, 1);
    return db;
}

// Runs one or more statements with no row callback. It prefers SQLite's own message, frees it, and
// throws with the plant prefix.
void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw std::runtime_error("Banco da planta: " + m);
    }
}

// Compiles only the first statement of sql. Finalizing st on failure does no harm when st is null.
Stmt prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        throw std::runtime_error(std::string("Banco da planta: ") + sqlite3_errmsg(db));
    }
    return Stmt(st);
}

// Double-quotes an identifier and doubles any quote inside it, so A"B becomes "A""B". This lets
// table names with dots or quotes go into SQL text.
std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Uses an exact, case-sensitive match on the name in sqlite_master; a single row is enough for
// true.
bool hasTable(sqlite3* db, const std::string& name) {
    Stmt st = prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    sqlite3_bind_text(st.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(st.get()) == SQLITE_ROW;
}

// The version the plant's tables record (version table, else the first version).
int tableVersion(sqlite3* db) {
    if (!hasTable(db, "VALTO.VERSAO_ESQUEMA")) return plant::kFirstSchemaVersion;
    Stmt st = prepare(db, "SELECT MAX(VERSAO) FROM \"VALTO.VERSAO_ESQUEMA\"");
    // An empty version table still gives one row, holding NULL from MAX, and that also means the
    // first version.
    if (sqlite3_step(st.get()) != SQLITE_ROW || sqlite3_column_type(st.get(), 0) == SQLITE_NULL)
        return plant::kFirstSchemaVersion;
    return sqlite3_column_int(st.get(), 0);
}

// Each sequence's next number: the greater of the plant file's mark and the number file's.
std::map<std::string, int64_t> sequenceValues(sqlite3* plant, const std::string& plantFile) {
    // out starts from the plant file's marks. increments keeps each sequence's direction for the
    // merge with the number file below.
    std::map<std::string, int64_t> out;
    std::map<std::string, int64_t> increments;
    {
        Stmt st = prepare(plant, "SELECT NAME, NEXT_VALUE, INCREMENT FROM \"ENGINE$SEQUENCES\"");
        while (sqlite3_step(st.get()) == SQLITE_ROW) {
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
            out[name] = sqlite3_column_int64(st.get(), 1);
            increments[name] = sqlite3_column_int64(st.get(), 2);
        }
    }
    const std::string numbers = detail::SequenceStore::fileFor(plantFile);
    std::error_code ec;
    // With no number file, no number was drawn outside the plant file, so the plant's marks stand
    // as they are.
    if (!fs::exists(numbers, ec)) return out;
    Db seq = openDb(numbers, SQLITE_OPEN_READONLY, "o arquivo de sequências");
    sqlite3_stmt* raw = nullptr;
    // A number file no session has written yet has no table: nothing drawn.
    if (sqlite3_prepare_v2(seq.get(), "SELECT NAME, NEXT_VALUE FROM SEQUENCES", -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return out;
    }
    Stmt st(raw);
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
        const int64_t next = sqlite3_column_int64(st.get(), 1);
        auto it = out.find(name);
        if (it == out.end()) continue;  // a sequence dropped since
        // A descending sequence keeps the lower value: with increment -1, plant mark 50 and number
        // file 40, the result is 40. An ascending one with 50 and 60 gives 60.
        it->second = increments[name] < 0 ? std::min(it->second, next) : std::max(it->second, next);
    }
    return out;
}

// Creates an empty file readable by its owner only; refuses an existing one.
void createPrivateFile(const std::string& path) {
    // O_EXCL makes creation fail when anything already exists at path, so an existing file is
    // never reused. The fchmod that follows sets 0600 whatever the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("Não foi possível criar " + path + ": " + std::strerror(errno));
    ::fchmod(fd, 0600);
    ::close(fd);
}

// Removes the file and each companion this code may leave, the -seq files and their journals
// included. Errors are ignored through ec.
void removeWithCompanions(const std::string& file) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-seq", "-seq-wal", "-seq-shm"}) fs::remove(file + suffix, ec);
}

// Refuses a target when the file or its -wal, -shm or -seq companion exists, so a restore never
// meets an earlier plant's log or numbers.
void refuseExisting(const std::string& target) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-seq"})
        if (fs::exists(target + suffix, ec))
            throw std::runtime_error("O arquivo " + target + suffix + " já existe: escolha um caminho novo");
}

// A SQLite file counts as a plant only when both engine tables exist; any other file is rejected
// before it is copied or read.
void requirePlantFile(sqlite3* db, const std::string& file) {
    if (!hasTable(db, "ENGINE$USERS") || !hasTable(db, "ENGINE$SEQUENCES"))
        throw std::runtime_error(file + " não é um banco de planta");
}

// The file as SQLite's change inside one transaction of the administrative session.
class FileChange : public plant::SchemaChange {
public:
    explicit FileChange(detail::Session& s) : s_(s) {}
    bool server() const override { return false; }
    // Statements go through the same session whose BEGIN IMMEDIATE the upgrade issued, so they
    // become part of that transaction.
    void exec(const std::string& sql) override { s_.execInternal(sql); }
    bool hasColumn(const std::string& table, const std::string& column) override {
        // Only the stored column name is upper-cased, so callers must pass column already in upper
        // case for a match.
        Stmt st = prepare(s_.handle(), "SELECT 1 FROM pragma_table_info(?1) WHERE upper(name) = ?2");
        sqlite3_bind_text(st.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st.get(), 2, column.c_str(), -1, SQLITE_TRANSIENT);
        return sqlite3_step(st.get()) == SQLITE_ROW;
    }

private:
    detail::Session& s_;
};

// Finds the version table's CREATE statement among the schema statements by the table's name; the
// first statement that mentions it wins.
const std::string& versionTableDdl() {
    for (const auto& s : plant::schemaStatements())
        if (s.find("VALTO.VERSAO_ESQUEMA") != std::string::npos) return s;
    throw std::logic_error("the schema has no version table");
}

}  // namespace

int fileUserVersion(const std::string& plantFile) {
    Db db = openDb(plantFile, SQLITE_OPEN_READONLY, "o banco da planta");
    Stmt st = prepare(db.get(), "PRAGMA user_version");
    return sqlite3_step(st.get()) == SQLITE_ROW ? sqlite3_column_int(st.get(), 0) : 0;
}

bool looksLikePlantFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof head);
    // The 15-character SQLite header string plus its terminating zero makes 16 bytes. A shorter or
    // unreadable file gives false, and only the header is judged, not the tables.
    return in.gcount() == 16 && std::memcmp(head, "SQLite format 3", 16) == 0;
}

namespace {

// Replaces every version row with a single one and sets the header to the same number, keeping the
// two equal as plantFileNeedsUpgrade requires. It runs inside the caller's transaction.
void writeSchemaVersionToFile(detail::Session& s, int version) {
    s.execInternal("DELETE FROM \"VALTO.VERSAO_ESQUEMA\"");
    s.execInternal("INSERT INTO \"VALTO.VERSAO_ESQUEMA\" (VERSAO) VALUES (" + std::to_string(version) + ")");
    s.execInternal("PRAGMA user_version = " + std::to_string(version));
}

}  // namespace

// Writes only the header, on a connection of its own, outside any transaction of the caller.
void setFileUserVersion(const std::string& plantFile, int version) {
    Db db = openDb(plantFile, SQLITE_OPEN_READWRITE, "o banco da planta");
    exec(db.get(), "PRAGMA user_version = " + std::to_string(version));
}

FileBackup backupPlantFile(const std::string& plantFile, const std::string& target) {
    std::error_code ec;
    if (!fs::exists(plantFile, ec)) throw std::runtime_error("O banco da planta " + plantFile + " não existe");
    // Checked here for an early error and again just before the rename, since the target can
    // appear in between.
    if (fs::exists(target, ec)) throw std::runtime_error("O arquivo " + target + " já existe: escolha um nome novo");
    // Work goes into target.parcial so that target only ever appears complete. A leftover .parcial
    // and its companions are removed first.
    const std::string part = target + ".parcial";
    removeWithCompanions(part);
    FileBackup out;
    try {
        createPrivateFile(part);
        {
            Db src = openDb(plantFile, SQLITE_OPEN_READONLY, "o banco da planta");
            // Rejects a source that is not a plant before any page is copied.
            requirePlantFile(src.get(), plantFile);
            // SQLite's online backup in one step: one read transaction, so the pages of one
            // moment, stations writing on meanwhile (the plant is in write-ahead-log mode:
            // readers never wait for them). Pages, not statements: the plant's indexes on the
            // engine's functions need no functions to be copied.
            Db dst = openDb(part, SQLITE_OPEN_READWRITE, "a cópia");
            sqlite3_backup* b = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
            if (!b) throw std::runtime_error(std::string("Não foi possível copiar a planta: ") + sqlite3_errmsg(dst.get()));
            // -1 copies every page in one call, and so in one read transaction. finish runs before
            // the check so the backup object is freed on every path, and any result but
            // SQLITE_DONE fails.
            const int rc = sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
            if (rc != SQLITE_DONE)
                throw std::runtime_error(std::string("Não foi possível copiar a planta: ") + sqlite3_errstr(rc));
        }
        Db copy = openDb(part, SQLITE_OPEN_READWRITE, "a cópia");
        // Read after the copy's moment: every key in the copy was drawn before it, so these
        // are never behind the copy's keys.
        Db src = openDb(plantFile, SQLITE_OPEN_READONLY, "o banco da planta");
        // Merges the source plant's marks with its number file and keeps, for each sequence, the
        // value further along its direction.
        out.sequences = sequenceValues(src.get(), plantFile);
        // Released before the copy is written, so the source's read snapshot ends as soon as the
        // numbers are known.
        src.reset();
        exec(copy.get(), "BEGIN IMMEDIATE");
        {
            Stmt up = prepare(copy.get(), "UPDATE \"ENGINE$SEQUENCES\" SET NEXT_VALUE = ?2 WHERE NAME = ?1");
            // A name missing from the copy's table updates no row. reset keeps the compiled
            // statement, and the new binds replace the old ones.
            for (const auto& [name, next] : out.sequences) {
                sqlite3_bind_text(up.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(up.get(), 2, next);
                if (sqlite3_step(up.get()) != SQLITE_DONE)
                    throw std::runtime_error(std::string("Não foi possível gravar a cópia: ") + sqlite3_errmsg(copy.get()));
                sqlite3_reset(up.get());
            }
        }
        exec(copy.get(), "COMMIT");
        // One self-contained file: no write-ahead log beside it.
        exec(copy.get(), "PRAGMA journal_mode=DELETE");
        // Read from the copy itself, so the report matches what was copied.
        out.schemaVersion = tableVersion(copy.get());
        Stmt check = prepare(copy.get(), "PRAGMA quick_check");
        // quick_check answers with the single row "ok" when it finds nothing wrong. Any other
        // first row, or no row, fails the backup, and the catch then deletes the partial file.
        if (sqlite3_step(check.get()) != SQLITE_ROW ||
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0))) != "ok")
            throw std::runtime_error("A cópia não passou na verificação de integridade");
        check.reset();
        // The statement and the connection are closed before fsync, so all of SQLite's writes are
        // done when the file is synced.
        copy.reset();
        const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            if (fd >= 0) ::close(fd);
            throw std::runtime_error("Não foi possível gravar " + part);
        }
        ::close(fd);
        if (fs::exists(target, ec)) throw std::runtime_error("O arquivo " + target + " já existe: escolha um nome novo");
        // part lies in the target's directory, so the finished file appears under its name in one
        // step.
        fs::rename(part, target);
        // The size is measured after the rename, on the final file.
        out.bytes = static_cast<int64_t>(fs::file_size(target));
    } catch (...) {
        // Any failure, including a target that appears just before the rename, deletes the partial
        // file and its companions and rethrows the same exception.
        removeWithCompanions(part);
        throw;
    }
    return out;
}

plant::PlantCredentials restorePlantFile(const std::string& backup, const std::string& target, const std::string& userName) {
    std::error_code ec;
    if (!fs::exists(backup, ec)) throw std::runtime_error("A cópia " + backup + " não existe");
    // Only the header is checked here; requirePlantFile checks the tables once the file is open.
    if (!looksLikePlantFile(backup)) throw std::runtime_error(backup + " não é uma cópia de um banco de planta");
    refuseExisting(target);
    plant::PlantCredentials creds;
    creds.file = target;
    creds.password = plant::randomPassword();
    // Two separate random passwords: one for the plant user and one for the VALTO_USER role.
    creds.rolePassword = plant::randomPassword();
    try {
        createPrivateFile(target);
        {
            Db src = openDb(backup, SQLITE_OPEN_READONLY, "a cópia");
            requirePlantFile(src.get(), backup);
            const int version = tableVersion(src.get());
            // A copy from a newer schema is refused before its pages are copied; an older one is
            // copied as it is.
            if (version > plant::currentSchemaVersion())
                throw std::runtime_error(plant::schemaVersionMismatch(version, plant::currentSchemaVersion()));
            Db dst = openDb(target, SQLITE_OPEN_READWRITE, "o banco novo");
            sqlite3_backup* b = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
            if (!b) throw std::runtime_error(std::string("Não foi possível restaurar: ") + sqlite3_errmsg(dst.get()));
            const int rc = sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
            if (rc != SQLITE_DONE) throw std::runtime_error(std::string("Não foi possível restaurar: ") + sqlite3_errmsg(dst.get()));
        }
        auto session = std::make_shared<detail::Session>();
        session->open(target, false, true);
        sqlite3* db = session->handle();
        // One write transaction covers the user check, the password and role changes, and the read
        // of the numbers.
        session->execInternal("BEGIN IMMEDIATE");
        // The plant user: the one named, or the only one holding the plant's role.
        std::vector<std::string> users;
        {
            // Plant users are the grantees of VALTO_USER, sorted so the list is stable.
            Stmt st = prepare(db, "SELECT GRANTEE FROM \"ENGINE$ROLE_GRANTS\" WHERE ROLE = 'VALTO_USER' ORDER BY GRANTEE");
            while (sqlite3_step(st.get()) == SQLITE_ROW)
                users.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
        }
        std::string user = userName;
        // The requested name is upper-cased before it is matched, so op1 matches the grantee OP1.
        for (char& c : user) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (user.empty()) {
            // With no name given, exactly one grantee is required; zero or two both fail, and the
            // message gives the count.
            if (users.size() != 1)
                throw std::runtime_error("A cópia tem " + std::to_string(users.size()) +
                                         " usuários da planta: escolha um com --user");
            user = users.front();
        } else if (std::find(users.begin(), users.end(), user) == users.end()) {
            throw std::runtime_error("A cópia não tem o usuário da planta " + user);
        }
        creds.user = user;
        {
            detail::InternalScope in(*session);
            detail::alterUserPassword(db, user, creds.password);
            // The existing VALTO_USER role row is deleted before createRole makes it again with
            // rolePassword.
            Stmt st = prepare(db, "DELETE FROM \"ENGINE$ROLES\" WHERE NAME = 'VALTO_USER'");
            sqlite3_step(st.get());
            detail::createRole(db, "VALTO_USER", creds.rolePassword);
        }
        // The number file starts where the copy's numbers are.
        std::map<std::string, int64_t> numbers;
        {
            // The restored file's own marks become the starting point of its new number file.
            Stmt st = prepare(db, "SELECT NAME, NEXT_VALUE FROM \"ENGINE$SEQUENCES\"");
            while (sqlite3_step(st.get()) == SQLITE_ROW)
                numbers[reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0))] = sqlite3_column_int64(st.get(), 1);
        }
        // Committed and closed before the number file is written. If writing the numbers then
        // fails, the catch still deletes the target and its companions.
        session->execInternal("COMMIT");
        session->close();
        const std::string seqFile = detail::SequenceStore::fileFor(target);
        // Created exclusively and 0600, with the same journal mode, sync setting and table that
        // SequenceStore::open uses.
        createPrivateFile(seqFile);
        Db seq = openDb(seqFile, SQLITE_OPEN_READWRITE, "o arquivo de sequências");
        exec(seq.get(), "PRAGMA journal_mode=WAL");
        exec(seq.get(), "PRAGMA synchronous=FULL");
        exec(seq.get(), "BEGIN IMMEDIATE");
        exec(seq.get(), "CREATE TABLE IF NOT EXISTS SEQUENCES (NAME TEXT PRIMARY KEY, NEXT_VALUE INTEGER NOT NULL)");
        {
            Stmt ins = prepare(seq.get(), "INSERT OR REPLACE INTO SEQUENCES (NAME, NEXT_VALUE) VALUES (?1, ?2)");
            for (const auto& [name, next] : numbers) {
                sqlite3_bind_text(ins.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(ins.get(), 2, next);
                if (sqlite3_step(ins.get()) != SQLITE_DONE)
                    throw std::runtime_error(std::string("Não foi possível gravar as sequências: ") + sqlite3_errmsg(seq.get()));
                sqlite3_reset(ins.get());
            }
        }
        exec(seq.get(), "COMMIT");
    } catch (const db::Error& e) {
        // After the files are removed, a db::Error becomes a std::runtime_error carrying the same
        // message, so callers see one exception type.
        removeWithCompanions(target);
        throw std::runtime_error(e.what());
    } catch (...) {
        removeWithCompanions(target);
        throw;
    }
    return creds;
}

bool plantFileNeedsUpgrade(const std::string& plantFile) {
    Db db = openDb(plantFile, SQLITE_OPEN_READONLY, "o banco da planta");
    requirePlantFile(db.get(), plantFile);
    const int version = tableVersion(db.get());
    // An older version needs the upgrade, and so does a missing version table, for which
    // tableVersion reports the first version.
    if (version < plant::currentSchemaVersion() || !hasTable(db.get(), "VALTO.VERSAO_ESQUEMA")) return true;
    {
        Stmt st = prepare(db.get(), "PRAGMA user_version");
        // A header that differs from the table's version also needs the upgrade: table version 3
        // with header 0 gives true.
        if (sqlite3_step(st.get()) != SQLITE_ROW || sqlite3_column_int(st.get(), 0) != version) return true;
    }
    // Any version above the first is current. At the first version, the columns PORTA_IMPRESSORA
    // and PORTA_IMPRESSORA_COURO of VALTO_PCP.PARAMETRO_BALANCA decide the answer.
    if (version > plant::kFirstSchemaVersion) return false;
    for (const char* column : {"PORTA_IMPRESSORA", "PORTA_IMPRESSORA_COURO"}) {
        Stmt st = prepare(db.get(), "SELECT 1 FROM pragma_table_info('VALTO_PCP.PARAMETRO_BALANCA') WHERE upper(name) = ?1");
        sqlite3_bind_text(st.get(), 1, column, -1, SQLITE_STATIC);
        // A missing column means the first version's repair is still to be done.
        if (sqlite3_step(st.get()) != SQLITE_ROW) return true;
    }
    return false;
}

plant::UpgradeReport upgradePlantFile(const std::string& plantFile) {
    std::error_code ec;
    if (!fs::exists(plantFile, ec)) throw std::runtime_error("O banco da planta " + plantFile + " não existe");
    plant::UpgradeReport report;
    auto session = std::make_shared<detail::Session>();
    try {
        session->open(plantFile, false, true);
        // The schema steps, any creation of the version table, and the version write all share
        // this immediate transaction.
        session->execInternal("BEGIN IMMEDIATE");
        try {
            report.from = tableVersion(session->handle());
            report.to = plant::currentSchemaVersion();
            FileChange change(*session);
            // upgradeSchema gets the starting version and goes through FileChange, so each of its
            // statements runs on this session.
            report.done = plant::upgradeSchema(change, report.from);
            // A file without the version table gets it from the schema's own CREATE statement,
            // executed on the session.
            if (!hasTable(session->handle(), "VALTO.VERSAO_ESQUEMA")) session->prepare(versionTableDdl())->execute();
            writeSchemaVersionToFile(*session, report.to);
            session->execInternal("COMMIT");
        } catch (...) {
            try {
                // Any error from the rollback is swallowed, so the rethrown exception is the
                // original failure.
                session->execInternal("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
        session->close();
    } catch (const db::Error& e) {
        // A db::Error becomes a std::runtime_error with the same message.
        throw std::runtime_error(e.what());
    }
    return report;
}

// ---------------------------------------------------------------- reader

namespace {

// db_ is stored as void*; this turns it back into the connection.
sqlite3* handleOf(void* p) { return static_cast<sqlite3*>(p); }

// True when another process holds the write lock of the plant file in write-ahead-log mode
// (a byte of its shared-memory index; SQLite's unix locking): a station inside a write.
bool writerActive(const std::string& plantFile) {
    const int fd = ::open((plantFile + "-shm").c_str(), O_RDONLY | O_CLOEXEC);
    // A missing -shm file is taken to mean no writer.
    if (fd < 0) return false;
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = 120;  // the write lock (UNIX_SHM_BASE + WAL_WRITE_LOCK)
    lk.l_len = 1;
    // F_GETLK only asks and takes no lock. It reports a conflicting lock held by another process,
    // and leaves l_type at F_UNLCK when there is none.
    const bool held = ::fcntl(fd, F_GETLK, &lk) == 0 && lk.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// data_version changes on this connection when another connection commits to the file. It gives 0
// when no row comes back.
int64_t dataVersion(sqlite3* db) {
    Stmt st = prepare(db, "PRAGMA data_version");
    return sqlite3_step(st.get()) == SQLITE_ROW ? sqlite3_column_int64(st.get(), 0) : 0;
}

}  // namespace

PlantFileReader::PlantFileReader(const std::string& plantFile) : file_(plantFile) {
    std::error_code ec;
    if (!fs::exists(plantFile, ec)) throw std::runtime_error("O banco da planta " + plantFile + " não existe");
    if (writerActive(plantFile))
        throw std::runtime_error("Outra sessão está gravando no banco da planta " + plantFile +
                                 ": pare as estações e rode de novo");
    Db db = openDb(plantFile, SQLITE_OPEN_READONLY, "o banco da planta");
    requirePlantFile(db.get(), plantFile);
    // Every read from here until finishUnchanged's COMMIT sees one snapshot, the constructor's
    // table and column lists included.
    exec(db.get(), "BEGIN");
    {
        // The read transaction starts at its first read.
        Stmt names = prepare(db.get(),
                             "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'VALTO%.%' ORDER BY name");
        // LIKE matches ASCII letters case-insensitively, so any name that starts with valto in any
        // case and contains a dot qualifies. Session-private tables are skipped.
        while (sqlite3_step(names.get()) == SQLITE_ROW) {
            Table t;
            t.name = reinterpret_cast<const char*>(sqlite3_column_text(names.get(), 0));
            if (plant::isSessionPrivateTable(t.name)) continue;
            tables_.push_back(std::move(t));
        }
    }
    // Taken inside the transaction as the baseline that finishUnchanged compares against.
    dataVersion_ = dataVersion(db.get());
    for (Table& t : tables_) {
        // ORDER BY cid keeps the declared column order, which forEachRow's select list and value
        // positions follow.
        Stmt cols = prepare(db.get(), "SELECT name, type FROM pragma_table_info(?1) ORDER BY cid");
        sqlite3_bind_text(cols.get(), 1, t.name.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(cols.get()) == SQLITE_ROW) {
            Column c;
            c.name = reinterpret_cast<const char*>(sqlite3_column_text(cols.get(), 0));
            // Names are upper-cased; SQLite still matches them when forEachRow quotes them, since
            // identifiers compare case-insensitively.
            for (char& ch : c.name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            const unsigned char* type = sqlite3_column_text(cols.get(), 1);
            // A column with no declared type gets an empty declType.
            c.declType = type ? reinterpret_cast<const char*>(type) : "";
            t.columns.push_back(std::move(c));
        }
    }
    schemaVersion_ = tableVersion(db.get());
    // The connection moves to db_ only after every step succeeded; on a throw, the Db closes it
    // along with its open transaction.
    db_ = db.release();
}

PlantFileReader::~PlantFileReader() {
    // Closing with the read transaction still open ends that transaction.
    if (db_) sqlite3_close_v2(handleOf(db_));
}

void PlantFileReader::forEachRow(const Table& table, const std::function<void(const std::vector<db::Value>&)>& row) {
    std::string sql = "SELECT ";
    // Builds the select, for example SELECT "A", "B" FROM "VALTO.T".
    for (size_t i = 0; i < table.columns.size(); ++i) sql += (i ? ", " : "") + quoted(table.columns[i].name);
    sql += " FROM " + quoted(table.name);
    Stmt st = prepare(handleOf(db_), sql);
    std::vector<bool> isDate;
    // Only a declared type of exactly DATE turns numbers into DateTime; text in a DATE column
    // stays text.
    for (const auto& c : table.columns) isDate.push_back(c.declType == "DATE");
    // values is reused for every row, so the callback must copy anything it keeps.
    std::vector<db::Value> values(table.columns.size());
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        for (size_t i = 0; i < values.size(); ++i) {
            const int col = static_cast<int>(i);
            switch (sqlite3_column_type(st.get(), col)) {
                case SQLITE_NULL: values[i] = db::Value::null(); break;
                case SQLITE_INTEGER:
                    values[i] = isDate[i] ? db::Value::dateTime(db::DateTime(static_cast<double>(sqlite3_column_int64(st.get(), col))))
                                          : db::Value::int64(sqlite3_column_int64(st.get(), col));
                    break;
                case SQLITE_FLOAT:
                    values[i] = isDate[i] ? db::Value::dateTime(db::DateTime(sqlite3_column_double(st.get(), col)))
                                          : db::Value::real(sqlite3_column_double(st.get(), col));
                    break;
                // Text and blobs are both taken as text with their byte length, so embedded zero
                // bytes are kept.
                default: {
                    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), col));
                    values[i] = db::Value::text(std::string(p, static_cast<size_t>(sqlite3_column_bytes(st.get(), col))));
                }
            }
        }
        row(values);
    }
    // Rows already passed to the callback stay delivered when a later step fails.
    if (rc != SQLITE_DONE)
        throw std::runtime_error("Não foi possível ler " + table.name + ": " + sqlite3_errmsg(handleOf(db_)));
}

std::map<std::string, int64_t> PlantFileReader::sequences() {
    // Plant marks come through the reader's snapshot, but the number file is opened fresh, so its
    // values are as of this call.
    return sequenceValues(handleOf(db_), file_);
}

bool PlantFileReader::finishUnchanged() {
    sqlite3* db = handleOf(db_);
    exec(db, "COMMIT");
    // Equal values mean no other connection committed since the baseline, so every row read still
    // matches the file.
    return dataVersion(db) == dataVersion_;
}

}  // namespace engine
