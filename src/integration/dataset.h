#pragma once
// The dataset the payload writers walk: a query result with a cursor. Operations are given
// a db::Query that is open; tests and tools may hand over other record sources.
#include <string>

#include "db/query.h"
#include "db/value.h"

namespace integration {

class TDataSet {
public:
    virtual ~TDataSet() = default;
    virtual bool eof() const = 0;
    virtual void first() = 0;
    virtual void next() = 0;
    virtual void last() = 0;
    // -1 when the dataset has no such column; letter case is ignored.
    virtual int fieldIndex(const std::string& name) const = 0;
    // The current record's value; null when there is no current record.
    virtual db::Value value(int index) const = 0;
    // Whether the column is one of the integer columns of the session's type mapping
    // (NUMBER up to 8 digits), which decides how an amount is written even when null.
    virtual bool isIntegerColumn(int index) const = 0;

    db::Value value(const std::string& name) const {
        const int i = fieldIndex(name);
        return i < 0 ? db::Value::null() : value(i);
    }
};

// An open db::Query seen as a dataset; the query's own cursor moves.
class TQueryDataSet : public TDataSet {
public:
    explicit TQueryDataSet(db::Query& query) : q_(query) {}
    bool eof() const override { return q_.eof(); }
    void first() override { q_.first(); }
    void next() override { q_.next(); }
    void last() override;
    int fieldIndex(const std::string& name) const override { return q_.fieldIndex(name); }
    db::Value value(int index) const override { return q_.field(index); }
    bool isIntegerColumn(int index) const override;

private:
    db::Query& q_;
};

}  // namespace integration
