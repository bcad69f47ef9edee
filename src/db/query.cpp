#include "db/query.h"

#include <cctype>
#include <cstdlib>

#include "db/error.h"
#include "db/text.h"

namespace db {

namespace {

// Reads "NUMBER(p)" / "NUMBER(p,s)"; false for anything else.
bool numberPrecision(const std::string& declared, int& precision, int& scale, bool& hasPrecision) {
    const std::string t = db::upperAscii(declared);
    if (t.rfind("NUMBER", 0) != 0) return false;
    hasPrecision = false;
    precision = 38;
    scale = 0;
    size_t open = t.find('(');
    if (open == std::string::npos) return t.find_first_not_of(' ', 6) == std::string::npos;
    char* end = nullptr;
    precision = static_cast<int>(std::strtol(t.c_str() + open + 1, &end, 10));
    hasPrecision = true;
    while (*end == ' ') ++end;
    if (*end == ',') scale = static_cast<int>(std::strtol(end + 1, &end, 10));
    return true;
}

}  // namespace

Value mapValue(const std::string& declaredType, const Value& raw) {
    if (raw.isEmpty()) return Value::null();
    int p = 0, s = 0;
    bool hasPrecision = false;
    if (numberPrecision(declaredType, p, s, hasPrecision) && raw.isNumber()) {
        if (s >= 1 && s <= 38) return Value::real(raw.toDouble());
        if (hasPrecision && s == 0) {
            if (p <= 2) return Value::int8(static_cast<int8_t>(raw.toIntOfWidth(8)));
            if (p <= 4) return Value::int16(static_cast<int16_t>(raw.toIntOfWidth(16)));
            if (p <= 8) return Value::int32(static_cast<int32_t>(raw.toIntOfWidth(32)));
        }
        return Value::real(raw.toDouble());
    }
    if (db::upperAscii(declaredType) == "DATE" && raw.isNumber()) return Value::dateTime(DateTime(raw.toDouble()));
    // No rule matches: the driver's default, where every number is a floating-point value.
    if (raw.isInteger()) return Value::real(raw.toDouble());
    return raw;
}

Query::Query(Connection& connection, std::string sql) : connection_(connection), sql_(std::move(sql)) {}

Query::~Query() {
    try {
        close();
    } catch (...) {
    }
}

void Query::setSql(std::string sql) {
    close();
    stmt_.reset();
    bindings_.clear();
    sql_ = std::move(sql);
}

Query& Query::bind(const std::string& name, const Value& v) {
    const std::string key = db::upperAscii(name.size() && name[0] == ':' ? name.substr(1) : name);
    for (auto& b : bindings_)
        if (b.first == key) {
            b.second = v;
            return *this;
        }
    bindings_.emplace_back(key, v);
    return *this;
}

Query& Query::bindDouble(const std::string& name, const Value& v) {
    return bind(name, v.isEmpty() ? Value::null() : Value::real(v.toDouble()));
}
Query& Query::bindInt(const std::string& name, const Value& v) {
    return bind(name, v.isEmpty() ? Value::null() : Value::int32(v.toInt32()));
}
Query& Query::bindText(const std::string& name, const Value& v) {
    return bind(name, v.isEmpty() ? Value::null() : Value::text(v.toText()));
}
Query& Query::bindDate(const std::string& name, const Value& v) {
    return bind(name, v.isEmpty() ? Value::null() : Value::dateTime(v.toDateTime()));
}
Query& Query::bindNull(const std::string& name) { return bind(name, Value::null()); }

void Query::prepare() {
    if (!stmt_) stmt_ = connection_.driver().prepare(sql_);
}

const std::vector<std::string>& Query::parameterNames() {
    prepare();
    return stmt_->parameterNames();
}

namespace {

// A statement that only reads: sent again after a broken connection, it cannot do twice what
// it did once.
bool readsOnly(const std::string& sql) {
    const size_t p = sql.find_first_not_of(" \t\r\n(");
    if (p == std::string::npos || sql.size() - p < 6) return false;
    return db::upperAscii(sql.substr(p, 6)) == "SELECT" && db::upperAscii(sql).find("NEXTVAL") == std::string::npos;
}

}  // namespace

void Query::run() {
    close();
    connection_.ensureUsable();
    const bool again = !connection_.inTransaction() && readsOnly(sql_);
    try {
        runOnce();
    } catch (const Error&) {
        if (!again || !connection_.lost()) throw;
        connection_.ensureUsable();
        runOnce();
    }
    open_ = true;
}

void Query::runOnce() {
    prepare();
    if (auto* trace = connection_.trace()) trace->record(sql_, stmt_->parameterNames());
    // Every parameter of the text must be bound: an unbound one would silently read null.
    for (const auto& name : stmt_->parameterNames()) {
        const Value* v = nullptr;
        for (const auto& b : bindings_)
            if (b.first == name) v = &b.second;
        if (!v) throw Error("Parameter '" + name + "' not found");
        stmt_->bind(name, *v);
    }
    stmt_->execute();
}

void Query::open() {
    run();
    try {
        const int n = stmt_->columnCount();
        names_.resize(n);
        declared_.resize(n);
        for (int i = 0; i < n; ++i) {
            names_[i] = stmt_->columnName(i);
            declared_[i] = stmt_->declaredType(i);
        }
        while (stmt_->next()) {
            std::vector<Value> row(n);
            for (int i = 0; i < n; ++i) row[i] = mapValue(declared_[i], stmt_->column(i));
            rows_.push_back(std::move(row));
        }
        rowsAffected_ = stmt_->rowsAffected();
        stmt_->reset();
    } catch (...) {
        close();
        throw;
    }
    pos_ = 0;
}

void Query::exec() {
    run();
    try {
        while (stmt_->next()) {
        }
        rowsAffected_ = stmt_->rowsAffected();
    } catch (...) {
        close();
        throw;
    }
    close();
}

void Query::close() {
    if (stmt_ && open_) stmt_->reset();
    open_ = false;
    rows_.clear();
    names_.clear();
    declared_.clear();
    pos_ = 0;
}

void Query::next() {
    if (pos_ < rows_.size()) ++pos_;
}

int Query::fieldCount() const { return static_cast<int>(names_.size()); }

std::string Query::fieldName(int index) const { return names_.at(static_cast<size_t>(index)); }

int Query::fieldIndex(const std::string& name) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (db::equalsIgnoringAsciiCase(names_[i], name)) return static_cast<int>(i);
    return -1;
}

Value Query::field(const std::string& name) const {
    const int i = fieldIndex(name);
    if (i < 0) throw Error("Campo '" + name + "' não encontrado");
    return field(i);
}

Value Query::field(int index) const {
    if (index < 0 || index >= fieldCount()) throw Error("Campo " + std::to_string(index) + " não encontrado");
    if (pos_ >= rows_.size()) return Value::null();
    return rows_[pos_][static_cast<size_t>(index)];
}

}  // namespace db
