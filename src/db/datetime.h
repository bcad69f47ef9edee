#pragma once
// Day-based date-time: whole days since 1899-12-30 plus the fraction of the day.
// Every date computation of the system (clock tolerance, date arithmetic in SQL,
// slaughter dates) works on this one representation.
#include <cstdint>
#include <optional>
#include <string>

namespace db {

struct DateTime {
    double days = 0.0;

    DateTime() = default;
    explicit DateTime(double d) : days(d) {}

    // Builds from calendar fields; no range check beyond what the civil calendar needs.
    static DateTime fromParts(int year, int month, int day, int hour = 0, int minute = 0,
                              double second = 0.0);
    // The station's local clock.
    static DateTime now();

    struct Parts {
        int year, month, day, hour, minute, second, millisecond;
    };
    // Splits into calendar fields, rounding to the nearest millisecond.
    Parts parts() const;

    DateTime date() const;  // midnight of the same day

    // "dd/mm/yyyy" (the library's short date format).
    std::string toDateText() const;
    // "dd/mm/yyyy hh:nn:ss".
    std::string toDateTimeText() const;
    // "YYYY-MM-DDTHH:MM:SS".
    std::string toIso() const;
    // Parses "YYYY-MM-DD", "YYYY-MM-DDTHH:MM:SS" or "YYYY-MM-DD HH:MM:SS"; nullopt on anything else.
    static std::optional<DateTime> fromIso(const std::string& text);
    // Parses "dd/mm/yyyy" with an optional " hh:nn[:ss]"; nullopt on an impossible date.
    static std::optional<DateTime> fromDateText(const std::string& text);

    friend bool operator==(DateTime a, DateTime b) { return a.days == b.days; }
    friend auto operator<=>(DateTime a, DateTime b) { return a.days <=> b.days; }
};

// Days from 1899-12-30 to the given civil date (proleptic Gregorian).
int64_t daysFromCivil(int year, int month, int day);
void civilFromDays(int64_t days, int& year, int& month, int& day);
bool isValidDate(int year, int month, int day);

}  // namespace db
