#pragma once
// Oracle statement text -> what the engine runs: SQLite text for ordinary statements,
// or a parsed engine command (role, sequence, user statements) or anonymous block.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace dialect::detail {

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
    std::string probe = {};
    std::string negProbe = {};
    // Oracle's names of the plain columns behind `probe` and `negProbe`, for the types the
    // translator knows without a probe.
    std::string column = {};
    std::string negColumn = {};
    // A bind that decides: the column is a date when a date-time was bound to `bind` (and
    // none to `negBind`, the subtrahend).
    std::string bind = {};
    std::string negBind = {};
    // Made of a computed column of a view whose types the engine did not keep (made by an
    // older engine): a number read from it may be a date, and the engine cannot tell.
    bool unknown = false;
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

// A step of a block as a statement of its own (the server's output).
struct ServerStep {
    std::string sql;
    std::vector<std::string> binds;  // bind names, upper case; bind k is "$k+1" in `sql`
};

struct Translation {
    StatementKind kind = StatementKind::Sql;
    std::string sql;
    // Bind names, upper case, in order of first appearance; bind k is "?k+1" in `sql` ("$k+1"
    // in the server's output).
    std::vector<std::string> binds;
    bool ddl = false;
    bool select = false;
    // One per item of the top-level select list, or empty (e.g. with "*").
    std::vector<ColumnHint> hints;
    std::string probeFrom;  // " FROM ..." of the top-level query block, for the probes
    // Columns of the top-level FROM clause's subqueries, views and WITH queries known to
    // hold dates (upper case); they decide the columns of "*", which have no hints.
    std::set<std::string> fromDates;
    std::set<std::string> fromUnknown;  // likewise, columns whose type cannot be told
    // CREATE VIEW: the view's SQLite name in objectName, its query (Oracle text) and its
    // column list when it has one. DROP VIEW: dropView names the view.
    std::string viewQuery;
    std::vector<std::string> viewColumns;
    std::string dropView;
    std::string objectName;
    std::string secret;
    std::string grantee;
    int64_t start = 1;
    int64_t increment = 1;
    std::vector<BlockStep> steps;
    // The server's output only:
    // Oracle's name of each top-level select-list item, "" for "*" and "x.*" (whose columns
    // are named by the server).
    std::vector<std::string> columnNames;
    // The sequences drawn from (NEXTVAL, CURRVAL), as Oracle names them.
    std::vector<std::string> sequences;
    // SELECT ... FOR UPDATE WAIT n: n; -1 when the statement waits as the session does.
    long lockWaitSeconds = -1;
    // A block's steps, each a statement of its own, run in order.
    std::vector<ServerStep> serverSteps;
};

// What the translator knows of the database's columns, by name (upper case).
struct SchemaTypes {
    // Names that are DATE in every table and view that has them. A stored date carries no
    // mark of its own at run time; where Oracle converts a date to text implicitly (|| and
    // TO_CHAR without a model) such a column is marked.
    std::set<std::string> dates;
    // Names that are numeric in every table and view that has them: their values need no
    // conversion in arithmetic (the declared types are enforced on every write).
    std::set<std::string> numbers;
    // Per view (its SQLite name, e.g. "VALTO_PEC.V"), the columns that hold dates, as
    // judged when the view was made.
    std::map<std::string, std::set<std::string>> viewDates;
    // Per view made before the engine kept views' types, its computed columns (SQLite knows
    // no type for them, and neither does the engine).
    std::map<std::string, std::set<std::string>> viewUnknown;
    // The server's output, translated per kinds of bound values: the binds (upper case)
    // that carry a date-time.
    std::set<std::string> dateBinds;
};

// Translates one Oracle statement. Throws db::Error naming the construct when it is not
// supported ("Unsupported Oracle construct: CONNECT BY"), or with the Oracle-like error
// of a malformed statement.
Translation translateStatement(const std::string& oracleSql, const SchemaTypes* schema = nullptr);

// The same statement for the plant server (PostgreSQL with orafce): the same front end, the
// server's spelling. Definitions (CREATE, DROP, ALTER) are refused: the server's plant is
// made from the plant's definitions when it is set up.
// `schema` names the plant's DATE columns (the server's session reads them from its catalog):
// a difference of two dates is a number of days there too, as in Oracle.
Translation translateForServer(const std::string& oracleSql, const SchemaTypes* schema = nullptr);

// The SQLite function name under which a package routine is registered.
std::string routineSqlName(const std::string& qualifiedName);

// True for the seven plant schemas (upper case name).
bool isPlantSchema(const std::string& upperName);

}  // namespace dialect::detail
