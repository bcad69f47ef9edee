#pragma once
// Sequence numbers, drawn outside the caller's transaction.
//
// A number once handed out must never come again, whatever happens to the transaction that
// drew it: it may already be on a label or at EcoTrace. SQLite has one transaction per
// connection and one writer per file, so the numbers live in a small database of their own
// beside the plant file ("<plant file>-seq"), written by a connection of their own: each
// draw is committed and synced there before the number is returned. A rollback or a crash
// of the caller leaves a gap, never a repeat, and a draw never waits for the plant's write
// lock (only, for a moment, for another draw).
//
// The plant file keeps the definitions (ENGINE$SEQUENCES: name, increment, start) and a
// high-water mark that follows the draws made inside a write transaction; a draw takes the
// greater of that mark and the number file's, so a plant file moved without its number
// file goes on from its last committed number.
#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace engine::detail {

class SequenceStore {
public:
    ~SequenceStore() { close(); }

    // The number file of a plant file.
    static std::string fileFor(const std::string& plantFile) { return plantFile + "-seq"; }

    // Next number of `name` (upper case). `plant` is the caller's connection to the plant file,
    // for the definition; `waitMs` bounds the wait for another draw. Throws ORA-02289 when the
    // plant file has no such sequence, the busy error when the number file stays locked.
    int64_t draw(sqlite3* plant, const std::string& plantFile, const std::string& name, int waitMs);
    // Forgets the numbers of a sequence dropped or created again (administrative path).
    void forget(const std::string& plantFile, const std::string& name, int waitMs);
    void close();

private:
    void open(const std::string& plantFile, int waitMs);
    void exec(const char* sql);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* read_ = nullptr;
    sqlite3_stmt* write_ = nullptr;
    sqlite3_stmt* definition_ = nullptr;  // on the plant connection
    sqlite3* definitionDb_ = nullptr;
    sqlite3_stmt* mark_ = nullptr;  // on the plant connection
};

}  // namespace engine::detail
