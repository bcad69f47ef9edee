/*
 * Hands out sequence numbers from a small SQLite number file kept beside the plant file, so
 * drawing a number does not need the plant's write lock. open creates that file 0600 when it is
 * missing, sets WAL mode and full sync, and prepares persistent statements; a later call only
 * refreshes the busy timeout. draw reads the plant's mark and increment, takes the further of that
 * mark and the number file's value, and stores value plus increment in one immediate transaction.
 * It updates the plant's own mark only when the plant connection already holds a write
 * transaction. close finalizes everything, so open can start again.
 */
#include "engine/sequences.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "db/error.h"
#include "engine/engine.h"

namespace engine::detail {

namespace {

// Nulls the pointer, so close can run more than once.
void finalize(sqlite3_stmt*& st) {
    sqlite3_finalize(st);
    st = nullptr;
}

// The file readable by its owner only, created empty when missing (SQLite gives its
// journal files the mode of the database file).
void createPrivate(const std::string& file) {
    // No O_EXCL, so an existing file is kept as it is; a failure here shows up later when SQLite
    // opens the file.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

db::Error failure(sqlite3* db, int rc, const std::string& what) {
    // The low byte is the primary code, so extended busy and locked codes also map to the busy
    // message.
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return db::Error(db::kPlantBusyMessage, "ORA-00054");
    return db::Error("ORA-03001: engine error: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"), "ORA-03001");
}

sqlite3_stmt* prepareOn(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        throw failure(db, rc, "sequence numbers");
    }
    return st;
}

// Runs a statement to its end; the value of the first column of its first row, when asked.
int stepOnce(sqlite3_stmt* st, int64_t* first = nullptr, int64_t* second = nullptr) {
    // Drains any further rows so the statement runs to its end, then resets it. It returns ROW
    // when a row came, DONE when none did, or else the error code. second receives column 1.
    int rc = sqlite3_step(st);
    const bool row = rc == SQLITE_ROW;
    if (row) {
        if (first) *first = sqlite3_column_int64(st, 0);
        if (second) *second = sqlite3_column_int64(st, 1);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return rc;
    return row ? SQLITE_ROW : SQLITE_DONE;
}

}  // namespace

void SequenceStore::open(const std::string& plantFile, int waitMs) {
    // Already open: only the wait time changes.
    if (db_) {
        sqlite3_busy_timeout(db_, waitMs);
        return;
    }
    const std::string file = fileFor(plantFile);
    createPrivate(file);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The error is built before the close, because its message reads the handle.
        const db::Error e = failure(db, rc, "cannot open " + file);
        sqlite3_close_v2(db);
        throw e;
    }
    db_ = db;
    sqlite3_busy_timeout(db_, waitMs);
    try {
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("CREATE TABLE IF NOT EXISTS SEQUENCES (NAME TEXT PRIMARY KEY, NEXT_VALUE INTEGER NOT NULL)");
        read_ = prepareOn(db_, "SELECT NEXT_VALUE FROM SEQUENCES WHERE NAME = ?1");
        write_ = prepareOn(db_, "INSERT OR REPLACE INTO SEQUENCES (NAME, NEXT_VALUE) VALUES (?1, ?2)");
    } catch (...) {
        close();
        throw;
    }
}

void SequenceStore::exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw failure(db_, rc, "sequence numbers");
}

void SequenceStore::close() {
    finalize(read_);
    finalize(write_);
    finalize(definition_);
    finalize(mark_);
    definitionDb_ = nullptr;
    if (db_) sqlite3_close_v2(db_), db_ = nullptr;
}

int64_t SequenceStore::draw(sqlite3* plant, const std::string& plantFile, const std::string& name, int waitMs) {
    open(plantFile, waitMs);
    // A statement belongs to one connection, so both are prepared again whenever a different plant
    // connection is passed.
    if (definitionDb_ != plant) {
        finalize(definition_);
        finalize(mark_);
        definition_ = prepareOn(plant, "SELECT NEXT_VALUE, INCREMENT FROM \"ENGINE$SEQUENCES\" WHERE NAME = ?1");
        mark_ = prepareOn(plant,
                          "UPDATE \"ENGINE$SEQUENCES\" SET NEXT_VALUE = CASE WHEN INCREMENT < 0 THEN min(NEXT_VALUE, ?2) "
                          "ELSE max(NEXT_VALUE, ?2) END WHERE NAME = ?1");
        definitionDb_ = plant;
    }
    // The immediate transaction serializes draws on the number file, so two stations cannot
    // interleave the read and the write below.
    exec("BEGIN IMMEDIATE");
    int64_t value = 0, increment = 1;
    try {
        sqlite3_bind_text(definition_, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        int rc = stepOnce(definition_, &value, &increment);
        if (rc == SQLITE_DONE) throw db::Error("ORA-02289: sequence does not exist: " + name, "ORA-02289");
        if (rc != SQLITE_ROW) throw failure(plant, rc, "sequence " + name);
        sqlite3_bind_text(read_, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        int64_t drawnBefore = 0;
        rc = stepOnce(read_, &drawnBefore);
        // With increment 1, plant mark 10 and number file 15, draw returns 15 and stores 16. With
        // increment -1, 10 and 5, it returns 5 and stores 4.
        if (rc == SQLITE_ROW) value = increment < 0 ? std::min(value, drawnBefore) : std::max(value, drawnBefore);
        else if (rc != SQLITE_DONE) throw failure(db_, rc, "sequence " + name);
        sqlite3_bind_text(write_, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(write_, 2, value + increment);
        rc = stepOnce(write_);
        if (rc != SQLITE_DONE) throw failure(db_, rc, "sequence " + name);
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Inside a write transaction the plant file's own mark follows for free (the lock is
    // held); elsewhere it would have to wait for other stations' writes, and the number file
    // is the authority anyway.
    if (sqlite3_txn_state(plant, "main") == SQLITE_TXN_WRITE) {
        sqlite3_bind_text(mark_, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(mark_, 2, value + increment);
        stepOnce(mark_);
    }
    return value;
}

void SequenceStore::forget(const std::string& plantFile, const std::string& name, int waitMs) {
    std::error_code ec;
    // With no open connection and no number file there is nothing to forget, and no file gets
    // created just for that.
    if (!db_ && !std::filesystem::exists(fileFor(plantFile), ec)) return;
    open(plantFile, waitMs);
    // Prepared for each call and finalized right after the step.
    sqlite3_stmt* st = prepareOn(db_, "DELETE FROM SEQUENCES WHERE NAME = ?1");
    sqlite3_bind_text(st, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    const int rc = stepOnce(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw failure(db_, rc, "sequence " + name);
}

}  // namespace engine::detail
