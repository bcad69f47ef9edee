#pragma once
// Oracle's conversions between numbers, dates and texts: TO_CHAR and TO_NUMBER format
// models, TO_CHAR / TO_DATE date format models, and Oracle's own rounding. Dates are
// day-based (days since 1899-12-30 plus the day fraction). The engine's session settings
// are fixed: NLS_NUMERIC_CHARACTERS '.,', NLS_DATE_LANGUAGE AMERICAN, and the date format
// kDefaultDateFormat for conversions without a format model.
#include <cstdint>
#include <string>

namespace dialect::detail {

inline constexpr const char* kDefaultDateFormat = "DD/MM/YYYY HH24:MI:SS";

// Number to text the way Oracle converts implicitly (TO_CHAR(n) without a model): the
// digits of db::shownDigits (at most 15 significant ones unless an integer up to 2^53), no
// leading zero before the point (0.5 -> ".5", 0.1 + 0.2 -> ".3").
std::string numberToText(double v);

// TO_CHAR(v, mask) for numbers. `dec`/`grp` are the D and G characters.
// Throws db::Error ORA-01481 on an invalid format model.
std::string formatNumber(double v, const std::string& mask, char dec = '.', char grp = ',');

// Reads "NLS_NUMERIC_CHARACTERS='dg'" (blanks and case free). Throws ORA-12702 when invalid.
void parseNlsNumeric(const std::string& nls, char& dec, char& grp);

// TO_NUMBER(text[, mask]). Throws ORA-01722 invalid number.
double parseNumber(const std::string& text, const std::string& mask = {}, char dec = '.', char grp = ',');

// TO_CHAR(date, mask). Throws ORA-01821 on an unknown format element.
std::string formatDate(double days, const std::string& mask = kDefaultDateFormat);

// TO_DATE(text, mask); `now` supplies the current year and month that Oracle takes for
// missing fields. Throws db::Error with Oracle's codes (ORA-01843 not a valid month, ...).
double parseDate(const std::string& text, const std::string& mask, double now);

// Oracle ROUND / TRUNC of a number to `places` decimals (negative: left of the point),
// computed on the shortest decimal digits so that ROUND(2.675, 2) is 2.68 as in Oracle.
double roundNumber(double v, int places);
double truncNumber(double v, int places);

// ROUND / TRUNC of a date by a format ("DD", "MM", "YYYY", "HH24", "MI", "Q", "D", ...).
// Throws ORA-01899 (bad precision specifier) on an unknown format.
double truncDate(double days, const std::string& fmt);
double roundDate(double days, const std::string& fmt);

// Calendar helpers on day-based dates.
double addMonths(double days, int64_t months);
double lastDay(double days);
double monthsBetween(double d1, double d2);

}  // namespace dialect::detail
