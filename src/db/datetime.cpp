#include "db/datetime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace db {

namespace {
// Days from 1970-01-01 to 1899-12-30.
constexpr int64_t kEpochOffset = 25569;

int64_t daysFromUnixCivil(int64_t y, unsigned m, unsigned d) {
    // Howard Hinnant's days_from_civil.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
}  // namespace

int64_t daysFromCivil(int year, int month, int day) {
    return daysFromUnixCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kEpochOffset;
}

void civilFromDays(int64_t days, int& year, int& month, int& day) {
    int64_t z = days - kEpochOffset + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

bool isValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int max = mdays[month - 1];
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) max = 29;
    return day <= max;
}

DateTime DateTime::fromParts(int year, int month, int day, int hour, int minute, double second) {
    return DateTime(static_cast<double>(daysFromCivil(year, month, day)) +
                    (hour * 3600.0 + minute * 60.0 + second) / 86400.0);
}

DateTime DateTime::now() {
    const auto tp = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(tp);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count() % 1000;
    return fromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec + ms / 1000.0);
}

DateTime::Parts DateTime::parts() const {
    // Round to the millisecond first so 23:59:59.9996 does not print as 24:00:00.
    const double totalMs = std::round(days * 86400000.0);
    int64_t dayNo = static_cast<int64_t>(std::floor(totalMs / 86400000.0));
    int64_t msOfDay = static_cast<int64_t>(totalMs - static_cast<double>(dayNo) * 86400000.0);
    Parts p{};
    civilFromDays(dayNo, p.year, p.month, p.day);
    p.hour = static_cast<int>(msOfDay / 3600000);
    p.minute = static_cast<int>(msOfDay / 60000 % 60);
    p.second = static_cast<int>(msOfDay / 1000 % 60);
    p.millisecond = static_cast<int>(msOfDay % 1000);
    return p;
}

DateTime DateTime::date() const {
    const Parts p = parts();
    return DateTime(static_cast<double>(daysFromCivil(p.year, p.month, p.day)));
}

std::string DateTime::toDateText() const {
    const Parts p = parts();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.day, p.month, p.year);
    return buf;
}

std::string DateTime::toDateTimeText() const {
    const Parts p = parts();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute,
                  p.second);
    return buf;
}

std::string DateTime::toIso() const {
    const Parts p = parts();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

namespace {
std::optional<DateTime> build(int y, int mo, int d, int h, int mi, int s) {
    if (!isValidDate(y, mo, d) || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return std::nullopt;
    return DateTime::fromParts(y, mo, d, h, mi, s);
}
}  // namespace

std::optional<DateTime> DateTime::fromIso(const std::string& text) {
    int y, mo, d, h = 0, mi = 0, s = 0, n = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3 || n != 10) return std::nullopt;
    if (text.size() == 10) return build(y, mo, d, 0, 0, 0);
    if (text.size() != 19 || (text[10] != 'T' && text[10] != ' ')) return std::nullopt;
    int n2 = 0;
    if (std::sscanf(text.c_str() + 11, "%2d:%2d:%2d%n", &h, &mi, &s, &n2) != 3 || n2 != 8) return std::nullopt;
    return build(y, mo, d, h, mi, s);
}

std::optional<DateTime> DateTime::fromDateText(const std::string& text) {
    int d, mo, y, h = 0, mi = 0, s = 0, n = 0;
    if (std::sscanf(text.c_str(), "%2d/%2d/%4d%n", &d, &mo, &y, &n) != 3) return std::nullopt;
    if (static_cast<size_t>(n) == text.size()) return build(y, mo, d, 0, 0, 0);
    int n2 = 0;
    const char* rest = text.c_str() + n;
    int got = std::sscanf(rest, " %2d:%2d%n:%2d%n", &h, &mi, &n2, &s, &n2);
    if (got < 2 || static_cast<size_t>(n + n2) != text.size()) return std::nullopt;
    return build(y, mo, d, h, mi, got == 3 ? s : 0);
}

}  // namespace db
