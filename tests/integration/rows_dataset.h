#pragma once
// Records held in memory, for the writer tests that need no database.
#include <string>
#include <strings.h>
#include <vector>

#include "integration/dataset.h"

namespace testsupport {

class RowsDataSet : public integration::TDataSet {
public:
    struct Column {
        std::string name;
        bool integer = false;  // an integer column of the session's type mapping
    };
    RowsDataSet(std::vector<Column> columns, std::vector<std::vector<db::Value>> rows)
        : columns_(std::move(columns)), rows_(std::move(rows)) {}

    bool eof() const override { return pos_ >= rows_.size(); }
    void first() override { pos_ = 0; }
    void next() override {
        if (pos_ < rows_.size()) ++pos_;
    }
    void last() override { pos_ = rows_.empty() ? 0 : rows_.size() - 1; }
    int fieldIndex(const std::string& name) const override {
        for (size_t i = 0; i < columns_.size(); ++i)
            if (strcasecmp(columns_[i].name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
        return -1;
    }
    db::Value value(int index) const override { return eof() ? db::Value::null() : rows_[pos_].at(index); }
    bool isIntegerColumn(int index) const override { return columns_.at(index).integer; }
    size_t position() const { return pos_; }

private:
    std::vector<Column> columns_;
    std::vector<std::vector<db::Value>> rows_;
    size_t pos_ = 0;
};

}  // namespace testsupport
