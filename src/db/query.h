#pragma once
// The short-lived statement object: created for one operation, parameters bound by name
// with explicit types, rows read by column name. Everything it holds is released when it
// goes out of scope, on every path.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/value.h"

namespace db {

class Query {
public:
    Query(Connection& connection, std::string sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const std::string& sql() const { return sql_; }
    void setSql(std::string sql);  // closes and forgets bindings

    // Typed binders. The value is converted to the named type here (a text bound with
    // bindDouble must hold a number), null/unassigned values bind as null.
    Query& bindDouble(const std::string& name, const Value& v);
    Query& bindInt(const std::string& name, const Value& v);
    Query& bindText(const std::string& name, const Value& v);
    Query& bindDate(const std::string& name, const Value& v);
    Query& bindNull(const std::string& name);
    // Binds with the value's own kind.
    Query& bind(const std::string& name, const Value& v);

    Query& bindDouble(const std::string& name, double v) { return bindDouble(name, Value::real(v)); }
    Query& bindInt(const std::string& name, int64_t v) { return bindInt(name, Value::int64(v)); }
    Query& bindText(const std::string& name, const std::string& v) { return bindText(name, Value::text(v)); }
    Query& bindDate(const std::string& name, DateTime v) { return bindDate(name, Value::dateTime(v)); }

    // The values bound so far, by name (upper case, no colon), each in the kind its binder
    // gave it; the label engine hands a prepared statement's parameters on to a layout's SQL.
    const std::vector<std::pair<std::string, Value>>& boundValues() const { return bindings_; }

    // The statement's parameter names as the backend scanned them from the text: without the
    // colon, upper case, in order of first appearance, each once. Prepares the statement on the
    // connection when it is not prepared yet (nothing runs). Throws db::Error when the backend
    // refuses the text (an unsupported construct, a connection that is not usable).
    const std::vector<std::string>& parameterNames();

    // Runs a statement that returns rows, reads them all (the results of this program are
    // small) and positions on the first row (eof() when none).
    void open();
    // Runs a statement without rows (DML, DDL, blocks).
    void exec();
    void close();
    bool isOpen() const { return open_; }

    bool eof() const { return pos_ >= rows_.size(); }
    bool isEmpty() const { return rows_.empty(); }
    void next();
    void first() { pos_ = 0; }
    int recordCount() const { return static_cast<int>(rows_.size()); }
    int recNo() const { return static_cast<int>(pos_); }  // 0-based

    int fieldCount() const;
    std::string fieldName(int index) const;
    int fieldIndex(const std::string& name) const;  // -1 when absent; case-insensitive
    // The column's declared type as the backend reports it ("NUMBER(4)", "" for an
    // expression), so callers can tell an integer column from a decimal one even when null.
    std::string declaredType(int index) const { return declared_.at(static_cast<size_t>(index)); }
    bool hasField(const std::string& name) const { return fieldIndex(name) >= 0; }
    // The current row's value, mapped by the column's declared type. An unknown column
    // name throws db::Error("Campo '<name>' não encontrado").
    Value field(const std::string& name) const;
    Value field(int index) const;

    int64_t rowsAffected() const { return rowsAffected_; }

private:
    void prepare();
    void run();
    void runOnce();

    Connection& connection_;
    std::string sql_;
    std::unique_ptr<DriverStatement> stmt_;
    std::vector<std::pair<std::string, Value>> bindings_;
    std::vector<std::string> declared_;
    std::vector<std::string> names_;
    bool open_ = false;
    int64_t rowsAffected_ = 0;
    std::vector<std::vector<Value>> rows_;  // mapped values
    size_t pos_ = 0;
};

// The type mapping of the session: from a declared column type to the value kind.
// NUMBER with scale 1..38 -> Double; NUMBER(0..2) -> Int8; NUMBER(3..4) -> Int16;
// NUMBER(5..8) -> Int32; DATE -> DateTime; anything else keeps the raw value, with
// every number as Double (the driver's default for Oracle numbers).
Value mapValue(const std::string& declaredType, const Value& raw);

}  // namespace db
