#pragma once
// The variant value of the records and of the database layer. Never-assigned, null,
// empty text and zero are four different values; integers keep their width because
// callers (the keyed scratch lists among them) decide by the kind of a value.
#include <cstdint>
#include <string>
#include <variant>

#include "db/datetime.h"

namespace db {

enum class Kind {
    Unassigned,
    Null,
    Boolean,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    Single,
    Double,
    Currency,
    Text,
    DateTime,
};

const char* kindName(Kind k);

class Value {
public:
    Value() = default;  // unassigned
    static Value null();
    static Value boolean(bool b);
    static Value int8(int8_t v);
    static Value uint8(uint8_t v);
    static Value int16(int16_t v);
    static Value uint16(uint16_t v);
    static Value int32(int32_t v);
    static Value uint32(uint32_t v);
    static Value int64(int64_t v);
    static Value single(float v);
    static Value real(double v);
    static Value currency(double v);
    static Value text(std::string utf8);
    static Value dateTime(DateTime d);

    Kind kind() const { return kind_; }
    bool isUnassigned() const { return kind_ == Kind::Unassigned; }
    bool isNull() const { return kind_ == Kind::Null; }
    // Null or unassigned: no value at all.
    bool isEmpty() const { return kind_ == Kind::Null || kind_ == Kind::Unassigned; }
    bool isInteger() const;
    bool isNumber() const;  // integer, floating point or currency
    bool isText() const { return kind_ == Kind::Text; }
    bool isDateTime() const { return kind_ == Kind::DateTime; }

    // Conversions. Numbers convert between each other, texts holding a number
    // (with '.' or ',' as the decimal separator) convert to numbers, date-times
    // convert to their day number. A value that cannot convert throws db::Error
    // with a text naming both kinds; null/unassigned convert to 0 / "" / day 0.
    double toDouble() const;
    int64_t toInt64() const;
    // Values outside the target's range throw db::Error (never wrap).
    int32_t toInt32() const;
    // toInt64() narrowed to a width of `bits` (8, 16, 32; signed, or unsigned when
    // `isUnsigned`); out of range throws db::Error naming the value and the type.
    int64_t toIntOfWidth(int bits, bool isUnsigned = false) const;
    bool toBool() const;
    // Texts as stored; integers in decimal; doubles in the shortest form that reads
    // back the same with '.' as decimal separator; date-times as "dd/mm/yyyy" when
    // at midnight, else "dd/mm/yyyy hh:nn:ss"; null/unassigned as "".
    std::string toText() const;
    DateTime toDateTime() const;

    // Kind and content equal (an Int16 5 and an Int32 5 are not equal).
    friend bool operator==(const Value& a, const Value& b);
    // Compares numbers by value across kinds, texts and date-times as such.
    bool sameAs(const Value& other) const;

    // For diagnostics and test output: kind and content.
    std::string debugText() const;

private:
    Kind kind_ = Kind::Unassigned;
    std::variant<std::monostate, bool, int64_t, double, std::string, DateTime> data_;
};

}  // namespace db
