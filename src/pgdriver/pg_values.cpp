// The texts of values between the program and the server: parameters sent, results read.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/error.h"
#include "pgdriver/pg_driver_parts.h"

namespace pgdriver::detail {

// The text of a number for a numeric parameter: integers in full, doubles in the
// shortest form that reads back as the same double (0.1, not 0.1000000000000000055).
std::string numberText(const db::Value& v) {
    if (v.isInteger() || v.kind() == db::Kind::Boolean) return std::to_string(v.toInt64());
    const double d = v.toDouble();
    if (!std::isfinite(d)) throw db::Error("ORA-01426: numeric overflow", "ORA-01426");
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// Whole seconds: the plant's DATE columns hold no fraction, and the server would round one
// (23:59:59.7 into the next day) where Oracle drops it.
std::string timestampText(db::DateTime t) {
    const db::DateTime::Parts p = t.parts();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
    return buf;
}

// Reads the server's ISO date-time text ("2024-03-05 14:30:00[.123456][+00]" or a date).
db::Value parseTimestamp(const char* s) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, n = 0;
    double sec = 0;
    if (std::sscanf(s, "%d-%d-%d%n", &y, &mo, &d, &n) < 3) return db::Value::text(s);
    const char* rest = s + n;
    if (*rest == ' ' || *rest == 'T') {
        char* end = nullptr;
        h = static_cast<int>(std::strtol(rest + 1, &end, 10));
        if (end && *end == ':') mi = static_cast<int>(std::strtol(end + 1, &end, 10));
        if (end && *end == ':') sec = std::strtod(end + 1, &end);
    }
    return db::Value::dateTime(db::DateTime::fromParts(y, mo, d, h, mi, sec));
}

db::Value parseNumber(const char* s) {
    const size_t len = std::strlen(s);
    if (std::strpbrk(s, ".eE") == nullptr) {
        int64_t v = 0;
        auto r = std::from_chars(s, s + len, v);
        if (r.ec == std::errc() && r.ptr == s + len) return db::Value::int64(v);
    }
    char* end = nullptr;
    const double d = std::strtod(s, &end);
    // Oracle's numbers have neither infinity nor NaN: such a value is an overflow there.
    if (!std::isfinite(d) || end == s) throw db::Error("ORA-01426: numeric overflow", "ORA-01426");
    return db::Value::real(d);
}

// Oracle's name of a result column the statement did not name itself: the server gives
// unquoted names in lower case, Oracle in upper case; a name with capitals was quoted.
std::string oracleColumnName(const std::string& serverName) {
    for (char ch : serverName)
        if (ch >= 'A' && ch <= 'Z') return serverName;
    std::string out = serverName;
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    return out;
}

}  // namespace pgdriver::detail
