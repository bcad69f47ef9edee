#pragma once
// The interface between the access layer and a database backend. The embedded plant
// engine implements it today; an Oracle client can implement it later and every
// statement text of the program stays as it is.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/value.h"

namespace db {

struct ConnectParams {
    std::string database;  // the server name: for the embedded engine, the database file
    std::string user;
    std::string password;
    // Further named parameters ("DEFAULT COMPANY", "ROLE PASSWORD", ...). Names upper case.
    std::map<std::string, std::string> extra;
    // How long a write waits for another session's write lock before it fails with the
    // backend's "busy" error (the plant engine: db::kPlantBusyMessage, ORA-00054).
    // Reads never wait. Taken at connect.
    std::chrono::milliseconds lockWait{10000};
    // How long a statement's answer may take before the connection is given up as lost (a
    // server that hangs, a stopped backend, a commit that never returns). Zero: the backend
    // derives it from its own statement limit. Taken at connect.
    std::chrono::milliseconds answerWait{0};
    // How long a commit whose answer was lost is looked for (the server away, the lost
    // session still running) before its outcome is given up as unknown (db::commitChecked).
    std::chrono::milliseconds commitCheck{20000};
};

// One prepared statement. Values come back in the backend's raw form: Null, Int64,
// Double, Text or DateTime; the access layer applies the type mapping.
class DriverStatement {
public:
    virtual ~DriverStatement() = default;
    // Parameter names as written in the text without the colon, upper case, in order of
    // first appearance, each once.
    virtual const std::vector<std::string>& parameterNames() const = 0;
    // Binds by name (case-insensitive). A name the statement does not have throws db::Error.
    virtual void bind(const std::string& name, const Value& value) = 0;
    // Runs the statement. For a statement with a result, positions before the first row.
    virtual void execute() = 0;
    // Moves to the next row; false when there is none.
    virtual bool next() = 0;
    virtual int columnCount() const = 0;
    virtual std::string columnName(int index) const = 0;
    // The column's declared type ("NUMBER(4)", "NUMBER(10,2)", "VARCHAR2(30)", "DATE"),
    // or an empty text for a computed column.
    virtual std::string declaredType(int index) const = 0;
    virtual Value column(int index) const = 0;
    virtual int64_t rowsAffected() const = 0;
    // Ends the current execution; the statement may be executed again with new bindings.
    virtual void reset() = 0;
    // The parameter's value after execute(): what was bound, or what an OUT argument of a
    // procedure call wrote back. Unassigned when the backend does not report it.
    virtual Value parameter(const std::string& name) const {
        (void)name;
        return Value();
    }
};

class Driver {
public:
    virtual ~Driver() = default;
    virtual void connect(const ConnectParams& params) = 0;
    virtual void disconnect() = 0;
    virtual bool connected() const = 0;
    virtual std::unique_ptr<DriverStatement> prepare(const std::string& sql) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    // A server's connection can break (restart, failover, a session ended by its
    // administrator, no answer within the wait): the backend then reports it here until the
    // next connect, and every call in between fails with ORA-03114. An embedded backend has
    // nothing to lose.
    virtual bool lost() const { return false; }
    // Connects again after a loss with the same parameters, keeping this object (statements
    // prepared before it find their texts again).
    virtual void reconnect(const ConnectParams& params) { connect(params); }
    // False when the server may still be running the lost session's last work (its backend
    // did not end when asked; asked again at each call): what that work did cannot be known yet.
    virtual bool previousSessionEnded() { return true; }
};

}  // namespace db
