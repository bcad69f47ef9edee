#pragma once
// The rows of a plant as of one moment, read without a login, for moving a plant from one
// backend to another: the embedded engine reads a plant file (engine::PlantFileReader), the
// server driver writes them into a server plant (pgdriver::copyPlantFileToServer).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/value.h"

namespace plant {

class PlantRows {
public:
    struct Column {
        std::string name;      // upper case
        std::string declType;  // as declared ("NUMBER(10)", "VARCHAR2(30)", "DATE", ...)
    };
    struct Table {
        std::string name;  // "SCHEMA.TABLE", upper case
        std::vector<Column> columns;
    };

    virtual ~PlantRows() = default;
    // The plant's tables that hold shared rows (the session-private ones and the engine's
    // catalog left out), in name order.
    virtual const std::vector<Table>& tables() const = 0;
    // The plant's schema version as its rows record it.
    virtual int schemaVersion() const = 0;
    // Calls `row` for each row of the table, its values as the session reads them (dates as
    // date-times, numbers as numbers, texts as texts, null as null). Throws std::runtime_error
    // (Portuguese) when the rows cannot be read.
    virtual void forEachRow(const Table& table, const std::function<void(const std::vector<db::Value>&)>& row) = 0;
    // Each sequence's next number, read after this reader's moment (never behind the keys it
    // sees).
    virtual std::map<std::string, int64_t> sequences() = 0;
    // Ends the reading; false when the plant was written since it began (what was read is no
    // longer the plant).
    virtual bool finishUnchanged() = 0;
};

}  // namespace plant
