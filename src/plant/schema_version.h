#pragma once
// The plant schema's version: what this program was built for, what a plant holds, and the
// steps that bring an older plant up to date (`valto-plantdb upgrade`).
//
// A plant records its version twice. The row of VALTO.VERSAO_ESQUEMA is the authority: it
// travels with the plant's data to any backend (a copy to a server, a dump), the station reads
// it with the same statement on both, and an upgrade writes it in the transaction of its
// changes, so a failed upgrade leaves the old number. A plant file also carries it in SQLite's
// header field user_version, written in the same transaction, so the file's version can be
// read without a login (`sqlite3 FILE 'PRAGMA user_version'`, the health check). Plants made
// before versions existed have neither and count as version 1.
#include <functional>
#include <string>
#include <vector>

#include "db/connection.h"

namespace plant {

// The oldest version a plant can have: plants without a version row.
inline constexpr int kFirstSchemaVersion = 1;

// What a step may do to the plant, in the plant's own dialect: SQLite's on a plant file (the
// tables are named "SCHEMA.TABLE", quoted), the server's on a plant server. Every call runs
// inside the upgrade's one transaction.
class SchemaChange {
public:
    virtual ~SchemaChange() = default;
    virtual bool server() const = 0;
    virtual void exec(const std::string& sql) = 0;
    // True when the table (upper-case "SCHEMA.TABLE") has the column (upper case).
    virtual bool hasColumn(const std::string& table, const std::string& column) = 0;
};

// One step from version `to - 1` to `to`.
struct SchemaStep {
    int to = 0;
    std::string description;  // Portuguese, printed by upgrade
    std::function<void(SchemaChange&)> apply;
};

// The steps this program knows, in order (none shipped yet: the plant is at its first version).
const std::vector<SchemaStep>& schemaSteps();
// The version this program requires: the last step's, or the first version.
int currentSchemaVersion();

// Repairs of the first version that any plant at version 1 may need (objects added to it
// before versions were recorded: the station printer columns). Each is idempotent; upgrade
// runs them on a version-1 plant before the steps. Returns what it did (Portuguese lines).
std::vector<std::string> repairFirstVersion(SchemaChange& change);

// Brings a plant at version `from` to currentSchemaVersion() through `change`, inside the
// caller's transaction: the first version's repairs when `from` is the first version, then
// every later step in order. Returns what it did (Portuguese lines). Throws
// std::runtime_error (schemaVersionMismatch) before changing anything when the plant is
// newer than this program; a failing step's error passes on.
std::vector<std::string> upgradeSchema(SchemaChange& change, int from);

// Steps added for a test's scope (the mechanism is tested with a step that is not shipped).
class ScopedSchemaStep {
public:
    explicit ScopedSchemaStep(SchemaStep step);
    ~ScopedSchemaStep();
    ScopedSchemaStep(const ScopedSchemaStep&) = delete;
    ScopedSchemaStep& operator=(const ScopedSchemaStep&) = delete;
};

// What an upgrade did: the version before and after, and its steps and repairs (Portuguese
// lines), on either backend.
struct UpgradeReport {
    int from = 0;
    int to = 0;
    std::vector<std::string> done;  // Portuguese lines
};

// The plant's version, read through a session (a station's, a tool's or an administrator's,
// on either backend): the row of VALTO.VERSAO_ESQUEMA, or 1 when the table is missing.
int readSchemaVersion(db::Connection& c);

// "" when a plant at `plantVersion` serves a program of `programVersion`; otherwise the
// Portuguese message that refuses it.
std::string schemaVersionMismatch(int plantVersion, int programVersion);

// Throws db::Error (code "VALTO-VERSAO") with schemaVersionMismatch's message when the plant
// of the session is not at currentSchemaVersion(). The library runs it at every connect.
void requireCurrentSchemaVersion(db::Connection& c);

}  // namespace plant
