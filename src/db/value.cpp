#include "db/value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "db/error.h"

namespace db {

const char* kindName(Kind k) {
    switch (k) {
        case Kind::Unassigned: return "unassigned";
        case Kind::Null: return "null";
        case Kind::Boolean: return "boolean";
        case Kind::Int8: return "int8";
        case Kind::UInt8: return "uint8";
        case Kind::Int16: return "int16";
        case Kind::UInt16: return "uint16";
        case Kind::Int32: return "int32";
        case Kind::UInt32: return "uint32";
        case Kind::Int64: return "int64";
        case Kind::Single: return "single";
        case Kind::Double: return "double";
        case Kind::Currency: return "currency";
        case Kind::Text: return "text";
        case Kind::DateTime: return "datetime";
    }
    return "?";
}

namespace {
// Parses a number written with '.' or ',' as decimal separator, blanks around allowed.
bool parseNumber(const std::string& s, double& out) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return false;
    size_t e = s.find_last_not_of(" \t\r\n");
    std::string t = s.substr(b, e - b + 1);
    for (char& c : t)
        if (c == ',') c = '.';
    if (t.find_first_not_of("+-0123456789.eE") != std::string::npos) return false;
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    return end && *end == '\0';
}
}  // namespace

#define VALUE_FACTORY(NAME, TYPE, KIND, STORE) \
    Value Value::NAME(TYPE v) {                 \
        Value out;                              \
        out.kind_ = Kind::KIND;                 \
        out.data_ = STORE;                      \
        return out;                             \
    }

Value Value::null() {
    Value out;
    out.kind_ = Kind::Null;
    return out;
}
VALUE_FACTORY(boolean, bool, Boolean, v)
VALUE_FACTORY(int8, int8_t, Int8, static_cast<int64_t>(v))
VALUE_FACTORY(uint8, uint8_t, UInt8, static_cast<int64_t>(v))
VALUE_FACTORY(int16, int16_t, Int16, static_cast<int64_t>(v))
VALUE_FACTORY(uint16, uint16_t, UInt16, static_cast<int64_t>(v))
VALUE_FACTORY(int32, int32_t, Int32, static_cast<int64_t>(v))
VALUE_FACTORY(uint32, uint32_t, UInt32, static_cast<int64_t>(v))
VALUE_FACTORY(int64, int64_t, Int64, v)
VALUE_FACTORY(single, float, Single, static_cast<double>(v))
VALUE_FACTORY(real, double, Double, v)
VALUE_FACTORY(currency, double, Currency, v)
VALUE_FACTORY(text, std::string, Text, std::move(v))
VALUE_FACTORY(dateTime, DateTime, DateTime, v)
#undef VALUE_FACTORY

bool Value::isInteger() const {
    switch (kind_) {
        case Kind::Int8:
        case Kind::UInt8:
        case Kind::Int16:
        case Kind::UInt16:
        case Kind::Int32:
        case Kind::UInt32:
        case Kind::Int64: return true;
        default: return false;
    }
}

bool Value::isNumber() const {
    return isInteger() || kind_ == Kind::Single || kind_ == Kind::Double || kind_ == Kind::Currency;
}

double Value::toDouble() const {
    if (isInteger()) return static_cast<double>(std::get<int64_t>(data_));
    switch (kind_) {
        case Kind::Unassigned:
        case Kind::Null: return 0.0;
        case Kind::Boolean: return std::get<bool>(data_) ? 1.0 : 0.0;
        case Kind::Single:
        case Kind::Double:
        case Kind::Currency: return std::get<double>(data_);
        case Kind::DateTime: return std::get<DateTime>(data_).days;
        case Kind::Text: {
            double d = 0;
            if (!parseNumber(std::get<std::string>(data_), d))
                throw Error("Could not convert variant of type (text) \"" + std::get<std::string>(data_) +
                            "\" into type (double)");
            return d;
        }
        default: return 0.0;
    }
}

int64_t Value::toInt64() const {
    if (isInteger()) return std::get<int64_t>(data_);
    if (kind_ == Kind::Text) {
        const std::string& s = std::get<std::string>(data_);
        int64_t v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec == std::errc() && p == s.data() + s.size()) return v;
    }
    // Banker's rounding, as the platform's variant conversion does.
    const double d = std::nearbyint(toDouble());
    // 2^63 is the first double outside the range; NaN fails both comparisons.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        throw Error("Could not convert variant of type (" + std::string(kindName(kind_)) + ") \"" + toText() +
                    "\" into type (Int64)");
    return static_cast<int64_t>(d);
}

int64_t Value::toIntOfWidth(int bits, bool isUnsigned) const {
    const int64_t v = toInt64();
    const int64_t lo = isUnsigned ? 0 : -(int64_t(1) << (bits - 1));
    const int64_t hi = isUnsigned ? (int64_t(1) << bits) - 1 : (int64_t(1) << (bits - 1)) - 1;
    if (v < lo || v > hi)
        throw Error("Could not convert variant of type (" + std::string(kindName(kind_)) + ") \"" + toText() +
                    "\" into type (" + (isUnsigned ? "UInt" : "Int") + std::to_string(bits) + "): out of range");
    return v;
}

int32_t Value::toInt32() const { return static_cast<int32_t>(toIntOfWidth(32)); }

bool Value::toBool() const {
    if (kind_ == Kind::Boolean) return std::get<bool>(data_);
    if (kind_ == Kind::Text) {
        const std::string& s = std::get<std::string>(data_);
        if (s == "True" || s == "true" || s == "TRUE") return true;
        if (s == "False" || s == "false" || s == "FALSE") return false;
    }
    return toDouble() != 0.0;
}

std::string Value::toText() const {
    if (isInteger()) return std::to_string(std::get<int64_t>(data_));
    switch (kind_) {
        case Kind::Unassigned:
        case Kind::Null: return {};
        case Kind::Boolean: return std::get<bool>(data_) ? "True" : "False";
        case Kind::Text: return std::get<std::string>(data_);
        case Kind::DateTime: {
            const DateTime d = std::get<DateTime>(data_);
            const auto p = d.parts();
            return (p.hour || p.minute || p.second) ? d.toDateTimeText() : d.toDateText();
        }
        default: {
            const double d = std::get<double>(data_);
            if (std::isnan(d)) return "NAN";
            if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
            char buf[400];
            auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
            if (ec != std::errc()) return std::to_string(d);
            return std::string(buf, p);
        }
    }
}

DateTime Value::toDateTime() const {
    if (kind_ == Kind::DateTime) return std::get<DateTime>(data_);
    if (kind_ == Kind::Text) {
        const std::string& s = std::get<std::string>(data_);
        if (auto d = DateTime::fromDateText(s)) return *d;
        if (auto d = DateTime::fromIso(s)) return *d;
        throw Error("Could not convert variant of type (text) \"" + s + "\" into type (date)");
    }
    return DateTime(toDouble());
}

bool operator==(const Value& a, const Value& b) { return a.kind_ == b.kind_ && a.data_ == b.data_; }

bool Value::sameAs(const Value& o) const {
    if (isEmpty() || o.isEmpty()) return kind_ == o.kind_;
    if (isNumber() && o.isNumber()) return toDouble() == o.toDouble();
    if (isText() && o.isText()) return toText() == o.toText();
    if (isDateTime() && o.isDateTime()) return toDateTime() == o.toDateTime();
    if (kind_ == Kind::Boolean && o.kind_ == Kind::Boolean) return toBool() == o.toBool();
    return false;
}

std::string Value::debugText() const {
    if (isEmpty()) return kindName(kind_);
    return std::string(kindName(kind_)) + ":" + toText();
}

}  // namespace db
