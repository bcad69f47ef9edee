#pragma once
// A plant file's day-two operations: its consistent copy while stations write, its restore
// under a new name with new accounts, its schema upgrade, and a read-only view of its rows for
// moving it to a server. Each works on the file itself (no login): the plant's owner runs them.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/value.h"
#include "plant/plant.h"
#include "plant/plant_rows.h"
#include "plant/schema_version.h"

namespace engine {

// The schema version in the file's header (SQLite's user_version; 0 on files made before
// versions were recorded). Throws std::runtime_error when the file cannot be read.
int fileUserVersion(const std::string& plantFile);

// Writes the header's version (init, on the file it has just made).
void setFileUserVersion(const std::string& plantFile, int version);

// True when the file starts as a SQLite database (a plant file or a plant file's backup).
bool looksLikePlantFile(const std::string& path);

struct FileBackup {
    int64_t bytes = 0;
    int schemaVersion = 0;
    std::map<std::string, int64_t> sequences;  // next number of each sequence in the copy
};

// Writes a consistent copy of the plant file to `target` (a new file, mode 0600) while
// stations may go on writing: the rows as of one moment (VACUUM INTO, one read transaction),
// and the sequences' next numbers read after that moment from the number file and kept inside
// the copy, so the copy's numbers are never behind its keys and the copy is one file. A
// failure leaves no target behind. Throws std::runtime_error in Portuguese.
FileBackup backupPlantFile(const std::string& plantFile, const std::string& target);

// Makes a new plant file `target` (which must not exist, nor its companions) from a backup,
// with its number file, and gives its plant user (`user`, or the only user holding the plant
// role when empty) and the role new random passwords, as init does. Returns the
// credentials (file = target). A failure leaves nothing behind.
plant::PlantCredentials restorePlantFile(const std::string& backup, const std::string& target, const std::string& user = {});

// True when upgradePlantFile would change the file: an older version, no version recorded
// (row or header), or a first-version repair to make.
bool plantFileNeedsUpgrade(const std::string& plantFile);

// Brings the plant file to currentSchemaVersion(): the first version's repairs when it is at
// version 1, then each step above its version, then the version row and the header, all in one
// transaction (a failure leaves the file as it was). Refuses a file newer than this program.
plant::UpgradeReport upgradePlantFile(const std::string& plantFile);

// The rows of a plant file, read-only, in one read transaction (one moment of the file).
class PlantFileReader : public plant::PlantRows {
public:
    // Opens the file read-only and refuses (std::runtime_error, Portuguese) while another
    // process holds the plant's write lock: a station in the middle of a write.
    explicit PlantFileReader(const std::string& plantFile);
    ~PlantFileReader() override;
    PlantFileReader(const PlantFileReader&) = delete;
    PlantFileReader& operator=(const PlantFileReader&) = delete;

    const std::vector<Table>& tables() const override { return tables_; }
    int schemaVersion() const override { return schemaVersion_; }
    void forEachRow(const Table& table, const std::function<void(const std::vector<db::Value>&)>& row) override;
    std::map<std::string, int64_t> sequences() override;
    bool finishUnchanged() override;

private:
    void* db_ = nullptr;
    std::string file_;
    std::vector<Table> tables_;
    int schemaVersion_ = 1;
    int64_t dataVersion_ = 0;
};

}  // namespace engine
