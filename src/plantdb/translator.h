#pragma once
// Oracle statement text -> what the engine runs: SQLite text for ordinary statements,
// or a parsed engine command (role, sequence, user statements) or anonymous block.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace plantdb::detail {

enum class StatementKind {
    Sql,             // run `sql` on SQLite
    Block,           // BEGIN ... END; run `steps` one after the other
    SetRole,         // objectName = role ("NONE" to disable), secret = password
    CreateSequence,  // objectName, start, increment
    DropSequence,    // objectName
    CreateUser,      // objectName, secret
    AlterUser,       // objectName, secret
    CreateRole,      // objectName, secret (empty: NOT IDENTIFIED)
    Grant,           // objectName = role, grantee
    Commit,
    Rollback,
};

// How to tell whether a computed result column holds a date. A column is a date when
// `date` is set, or when `probe` (a column expression in the engine's SQL) has the
// declared type DATE and `negProbe` (the subtrahend of "a - b") has not.
struct ColumnHint {
    bool date = false;
    std::string probe;
    std::string negProbe;
    // A bind that decides: the column is a date when a date-time was bound to `bind` (and
    // none to `negBind`, the subtrahend).
    std::string bind;
    std::string negBind;
};

struct BlockArg {
    std::string name;        // formal name for "name => value", upper case; empty if positional
    std::string bind;        // the bind name when the argument is exactly one bind
    std::string expression;  // else the argument's Oracle text, evaluated before the call
};

struct BlockStep {
    bool call = false;
    std::string procedure;       // qualified name, upper case
    std::vector<BlockArg> args;
    std::string statement;       // Oracle text of a plain statement
};

struct Translation {
    StatementKind kind = StatementKind::Sql;
    std::string sql;
    // Bind names, upper case, in order of first appearance; bind k is "?k+1" in `sql`.
    std::vector<std::string> binds;
    bool ddl = false;
    bool select = false;
    // One per item of the top-level select list, or empty (e.g. with "*").
    std::vector<ColumnHint> hints;
    std::string probeFrom;  // " FROM ..." of the top-level query block, for the probes
    std::string objectName;
    std::string secret;
    std::string grantee;
    int64_t start = 1;
    int64_t increment = 1;
    std::vector<BlockStep> steps;
};

// Column names (upper case) that are DATE in the database and nothing else anywhere.
// A table's DATE column carries no mark of its own at run time; where Oracle converts a
// date to text implicitly (|| and TO_CHAR without a model) such a column is marked.
using DateColumns = std::set<std::string>;

// Translates one Oracle statement. Throws db::Error naming the construct when it is not
// supported ("Unsupported Oracle construct: CONNECT BY"), or with the Oracle-like error
// of a malformed statement.
Translation translateStatement(const std::string& oracleSql, const DateColumns* dateColumns = nullptr);

// The SQLite function name under which a package routine is registered.
std::string routineSqlName(const std::string& qualifiedName);

// True for the seven plant schemas (upper case name).
bool isPlantSchema(const std::string& upperName);

}  // namespace plantdb::detail
