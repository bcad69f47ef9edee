#pragma once
// The embedded plant engine: stands in for the plant's Oracle server. One SQLite
// database file holds the seven schemas; the program's Oracle statements are translated
// on tokens and run unchanged.
//
// What the engine accepts, and how it behaves where SQLite and Oracle differ:
// - Names: SCHEMA.TABLE of the seven plant schemas is the SQLite table "SCHEMA.TABLE";
//   unquoted names are upper case, "quoted" names keep their case. DUAL, SYSDATE, USER,
//   schema.sequence.NEXTVAL / CURRVAL, package functions with or without parentheses.
// - Statements: SELECT / INSERT / UPDATE / DELETE (also "DELETE table WHERE" and table
//   aliases), anonymous blocks "BEGIN call; statement; ... END;" (procedure calls with
//   positional or "name => value" arguments, OUT arguments written back to their bind,
//   see DriverStatement::parameter), SET ROLE, COMMIT / ROLLBACK. On the administrative
//   path (admin.h) also CREATE TABLE / INDEX / VIEW, DROP, CREATE / DROP SEQUENCE,
//   CREATE / ALTER USER, CREATE ROLE, GRANT role TO user.
// - Oracle rules: an empty text is null (literals, binds, function results); || skips
//   nulls and has Oracle's precedence (same as + and -); "/" divides exactly; LIKE is
//   case-sensitive; ORDER BY puts nulls last ascending and first descending; ROWNUM in
//   "WHERE ROWNUM <= n / < n / = n" of a block without ORDER BY, GROUP BY, DISTINCT,
//   aggregates or set operators. Outer joins "a.x = b.y(+)" in a block whose FROM is a
//   comma list become LEFT JOIN ... ON (each (+) condition on one table, qualified
//   columns, no OR at the top of the WHERE); other (+) forms are refused.
// - Dates are REAL day numbers (days since 1899-12-30 plus the fraction); db::DateTime
//   binds as that number. A result column is read as a date when its declared type is
//   DATE, when the engine's date functions produced it (SYSDATE, TO_DATE, ADD_MONTHS,
//   LAST_DAY, TRUNC/ROUND of a date, NVL/GREATEST/DECODE... of such a value), or when the
//   translator can tell it from the select list (date +/- number, MIN/MAX/NVL/TRUNC of a
//   DATE column, CASE of a date, a subquery column of a date expression).
// - The session's NLS settings are fixed: NLS_DATE_FORMAT 'DD/MM/YYYY HH24:MI:SS',
//   NLS_NUMERIC_CHARACTERS '.,', NLS_DATE_LANGUAGE AMERICAN.
// - Anything else Oracle has (CONNECT BY, MERGE, PIVOT, MODEL, other (+) forms,
//   PL/SQL beyond the block form, SELECT INTO, ...) fails with db::Error
//   "Unsupported Oracle construct: <what>"; never with a wrong result.
// - Errors speak Oracle: "ORA-00942: table or view does not exist: VALTO_PEC.X",
//   "ORA-00001: unique constraint violated (...)", ORA-01017 for a refused login, ORA-01979
//   for a wrong role password, ORA-01031 for a plant table before SET ROLE succeeded (the
//   role VALTO_USER carries the rights); db::Error::code() holds the ORA code. No password
//   ever appears in an error text, and statements carrying one are not cached.
// - Transactions: begin() takes the write lock at once (BEGIN IMMEDIATE); outside begin()
//   every statement and every block commits on its own. Readers never wait for a writer:
//   opening a session, SET ROLE, the set-up blocks (calls of routines that only keep
//   session state), SELECT and NEXTVAL take no write lock. A write that finds another
//   session's write lock waits db::ConnectParams::lockWait, then fails with
//   db::kPlantBusyMessage (code ORA-00054) and leaves nothing half-written.
// - Sequences: a number drawn is never drawn again, whatever happens to the transaction
//   that drew it (rolled back, or the process killed); see sequences.h. The file is in write-ahead-log
//   mode with full sync: a committed transaction survives a crash or a power loss, a
//   process killed inside a transaction leaves nothing of it.
#include <memory>
#include <string>

#include "db/driver.h"

namespace engine {

// A driver for db::Connection. connect() opens params.database (a database file that must
// exist; a missing file is an error naming it) and checks params.user/params.password
// against the engine's users, as a server would.
std::unique_ptr<db::Driver> makeDriver();

// Translates one Oracle statement to the engine's SQL, for diagnostics and tests. Throws
// db::Error naming the construct when it is not supported. Blocks and engine commands
// come back as a readable summary (passwords masked).
std::string translate(const std::string& oracleSql);

}  // namespace engine
