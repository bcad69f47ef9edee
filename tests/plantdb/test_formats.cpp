// Oracle's format models and date rules, as the server applies them.
#include <gtest/gtest.h>

#include "db/datetime.h"
#include "db/error.h"
#include "dialect/oracle_format.h"

using namespace dialect::detail;

namespace {

// Builds a date value from calendar parts through DateTime::fromParts and returns its day count,
// so the time of day becomes part of one double; later day values are formed by adding fractions
// of a day to it.
double day(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return db::DateTime::fromParts(y, m, d, h, mi, s).days; }

// Renders a day count as DD/MM/YYYY HH24:MI:SS, which is the form every parse and date-rule
// expectation below is written in.
std::string text(double days) { return db::DateTime(days).toDateTimeText(); }

}  // namespace

TEST(NumberFormat, OracleModels) {
    struct Case {
        double v;
        const char* mask;
        const char* expected;
    };
    // Masks without FM keep one leading position for the sign: 1234.567 in "9999.99" gives "
    // 1234.57". An overflow fills the width plus one with '#' ("####" for "999", even under FM).
    // Rounding goes half away from zero, so 2.5 gives " 3" and -2.5 gives "-3".
    const Case cases[] = {
        {1234.5, "FM999G990D00", "1,234.50"},
        {5, "FM999G990D00", "5.00"},
        {0.5, "FM999G990D00", "0.50"},
        {-1234567.891, "FM999G999G990D00", "-1,234,567.89"},
        {1234.567, "9999.99", " 1234.57"},
        {-12, "0000", "-0012"},
        {12, "0000", " 0012"},
        {0, "999", "   0"},
        {0.5, "99.99", "   .50"},
        {-0.5, "90.99", " -0.50"},
        {1, "FM999.99", "1."},
        {1.5, "FM999.99", "1.5"},
        {1.5, "FM999.90", "1.50"},
        {1000, "999", "####"},
        {1000, "FM999", "####"},
        {123456, "999,999", " 123,456"},
        {1234, "999,999", "   1,234"},
        {-5, "FM9990", "-5"},
        {5, "S999", "  +5"},
        {-5, "S999", "  -5"},
        {-5, "999MI", "  5-"},
        {5, "999MI", "  5 "},
        {-5, "999PR", "  <5>"},
        {5, "999PR", "   5 "},
        {12.5, "$99.99", " $12.50"},
        {2.5, "9", " 3"},
        {-2.5, "9", "-3"},
        {2.675, "9.99", " 2.68"},
        {0.125, "FM0.00", "0.13"},
        {42, "fm00000", "00042"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatNumber(c.v, c.mask), c.expected) << c.v << " " << c.mask;
    // The third argument supplies the D character and the fourth the G character; here D becomes
    // ',' and G becomes '.', giving "1.234,50".
    EXPECT_EQ(formatNumber(1234.5, "FM999G990D00", ',', '.'), "1.234,50");
    EXPECT_EQ(formatNumber(1234.5, "9,999.99", ',', '.'), " 1,234.50");  // ',' and '.' stay literal
    // The rejected masks are an unknown letter, two decimal points, an empty mask, FM with no
    // digits, a leading group separator, and D mixed with '.'.
    for (const char* bad : {"99X", "9.9.9", "", "FM", ",999", "9D9.9"})
        EXPECT_THROW(formatNumber(1, bad), db::Error) << bad;
}

TEST(NumberFormat, ImplicitTextAndParsing) {
    // Implicit text drops the zero before the point and keeps about 15 significant digits, so 0.1
    // + 0.2 prints ".3" and 1/3 stops after fifteen 3s. Large whole numbers are written out in
    // full with no exponent.
    EXPECT_EQ(numberToText(0.5), ".5");
    EXPECT_EQ(numberToText(-0.5), "-.5");
    EXPECT_EQ(numberToText(10), "10");
    EXPECT_EQ(numberToText(0.1 + 0.2), ".3");
    EXPECT_EQ(numberToText(1.0 / 3), ".333333333333333");
    EXPECT_EQ(numberToText(-9007199254740991.0), "-9007199254740991");
    EXPECT_EQ(numberToText(1e20), "100000000000000000000");
    EXPECT_EQ(numberToText(0), "0");
    EXPECT_DOUBLE_EQ(parseNumber(" 12.5 "), 12.5);
    EXPECT_DOUBLE_EQ(parseNumber("-.5"), -0.5);
    EXPECT_DOUBLE_EQ(parseNumber("1e3"), 1000);
    EXPECT_DOUBLE_EQ(parseNumber("1.234,5", "9G999D9", ',', '.'), 1234.5);
    EXPECT_DOUBLE_EQ(parseNumber("12-", "99MI"), -12);
    // Without a mask a ',' is not a group separator, so "1,5" fails, as do a doubled sign and an
    // exponent with no digits.
    for (const char* bad : {"", "abc", "1,5", "1.2.3", "--1", "1e"}) EXPECT_THROW(parseNumber(bad), db::Error) << bad;
    char dec = 0, grp = 0;
    // The first quoted character becomes the decimal mark and the second the group mark; identical
    // characters or any other parameter name are rejected.
    parseNlsNumeric("NLS_NUMERIC_CHARACTERS=',.'", dec, grp);
    EXPECT_EQ(dec, ',');
    EXPECT_EQ(grp, '.');
    EXPECT_THROW(parseNlsNumeric("NLS_NUMERIC_CHARACTERS='..'", dec, grp), db::Error);
    EXPECT_THROW(parseNlsNumeric("NLS_DATE_FORMAT='DD'", dec, grp), db::Error);
}

TEST(NumberFormat, OracleRounding) {
    // Ties round away from zero in both directions, and 1.005 reaches 1.01 despite its binary
    // value lying just under 1.005. Negative places round to the left of the point: 1234.5678 at
    // -2 gives 1200.
    EXPECT_DOUBLE_EQ(roundNumber(2.5, 0), 3);
    EXPECT_DOUBLE_EQ(roundNumber(-2.5, 0), -3);
    EXPECT_DOUBLE_EQ(roundNumber(1.005, 2), 1.01);
    EXPECT_DOUBLE_EQ(roundNumber(1234.5678, -2), 1200);
    EXPECT_DOUBLE_EQ(roundNumber(999.96, 1), 1000);
    EXPECT_DOUBLE_EQ(truncNumber(15.79, 1), 15.7);
    EXPECT_DOUBLE_EQ(truncNumber(-15.79, 0), -15);
    EXPECT_DOUBLE_EQ(truncNumber(1234, -2), 1200);
}

TEST(DateFormat, OracleModels) {
    const double d = day(2024, 3, 5, 14, 7, 9);  // a Tuesday
    struct Case {
        const char* mask;
        const char* expected;
    };
    // SSSSS counts seconds since midnight: 14*3600 + 7*60 + 9 = 50829. DDD is 31 + 29 + 5 = 065,
    // and D gives 3 because the week starts on Sunday. MONTH and DAY pad to nine letters unless FM
    // is given, and the case of the mask letters sets the case of the output.
    const Case cases[] = {
        {"DD/MM/YYYY HH24:MI:SS", "05/03/2024 14:07:09"},
        {"YYYYMMDD", "20240305"},
        {"DD-MON-YY", "05-MAR-24"},
        {"Mon dd, yyyy", "Mar 05, 2024"},
        {"MONTH", "MARCH    "},
        {"FMMonth", "March"},
        {"DAY", "TUESDAY  "},
        {"fmDay", "Tuesday"},
        {"DY D", "TUE 3"},
        {"HH:MI AM", "02:07 PM"},
        {"HH12 a.m.", "02 p.m."},
        {"FMDD/MM/YYYY", "5/3/2024"},
        {"DDD Q WW W", "065 1 10 1"},
        {"\"Dia\" DD", "Dia 05"},
        {"SSSSS", "50829"},
        {"J", "2460375"},
        {"YYYY-MM-DD\"T\"HH24:MI:SS", "2024-03-05T14:07:09"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatDate(d, c.mask), c.expected) << c.mask;
    EXPECT_EQ(formatDate(day(2024, 1, 1, 0, 0, 0), "HH12:MI AM"), "12:00 AM");
    // Four tenths of a second past 23:59:59 must not carry into the next minute or day.
    EXPECT_EQ(formatDate(day(2024, 3, 5, 23, 59, 59) + 0.4 / 86400, "HH24:MI:SS"), "23:59:59");
    EXPECT_THROW(formatDate(d, "DD/XX"), db::Error);
}

TEST(DateFormat, ParsingWithOracleErrors) {
    const double now = day(2026, 7, 20);
    struct Case {
        const char* text;
        const char* mask;
        const char* expected;
    };
    // Fields missing from the mask default to day 1 and to the year and month of now: "2024" alone
    // gives 01/07/2024. RR puts 98 in 1998 with now in 2026, while YY takes the current century
    // and gives 2098. Separators need not match the mask, and single-digit fields are accepted.
    const Case cases[] = {
        {"05/03/2024 14:07:09", "DD/MM/YYYY HH24:MI:SS", "05/03/2024 14:07:09"},
        {"05/03/2024", "DD/MM/YYYY HH24:MI:SS", "05/03/2024 00:00:00"},
        {"5-3-2024", "DD/MM/YYYY", "05/03/2024 00:00:00"},
        {"20240305", "YYYYMMDD", "05/03/2024 00:00:00"},
        {"05-mar-24", "DD-MON-YY", "05/03/2024 00:00:00"},
        {"05-MAR-98", "DD-MON-RR", "05/03/1998 00:00:00"},
        {"05-MAR-98", "DD-MON-YY", "05/03/2098 00:00:00"},
        {"2024", "YYYY", "01/07/2024 00:00:00"},
        {"02:07 PM", "HH:MI AM", "01/07/2026 14:07:00"},
        {"12:30 AM", "HH:MI AM", "01/07/2026 00:30:00"},
        {"2024-03-05T14:07:09", "YYYY-MM-DD\"T\"HH24:MI:SS", "05/03/2024 14:07:09"},
        {"29/02/2024", "DD/MM/YYYY", "29/02/2024 00:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(parseDate(c.text, c.mask, now)), c.expected) << c.text << " " << c.mask;
    struct Bad {
        const char* text;
        const char* mask;
        const char* code;
    };
    const Bad bad[] = {
        {"31/02/2024", "DD/MM/YYYY", "ORA-01847"}, {"29/02/2023", "DD/MM/YYYY", "ORA-01847"},
        {"10/13/2024", "DD/MM/YYYY", "ORA-01843"}, {"ab/03/2024", "DD/MM/YYYY", "ORA-01858"},
        {"05/03/2024 25:00", "DD/MM/YYYY HH24:MI", "ORA-01850"}, {"05/03/2024 10:60", "DD/MM/YYYY HH24:MI", "ORA-01851"},
        {"05/03/2024x", "DD/MM/YYYY", "ORA-01830"}, {"05-XYZ-2024", "DD-MON-YYYY", "ORA-01843"},
        {"0000", "YYYY", "ORA-01841"},
    };
    // Each bad input must throw db::Error carrying exactly the listed code, so a parse that
    // succeeds counts as a failure.
    for (const Bad& b : bad) {
        try {
            parseDate(b.text, b.mask, now);
            ADD_FAILURE() << "accepted " << b.text;
        } catch (const db::Error& e) {
            EXPECT_EQ(e.code(), b.code) << b.text << ": " << e.what();
        }
    }
}

TEST(DateRules, MonthsAndTruncation) {
    // A day past the target month's end clamps to its last day, and a source on the last day of
    // its month stays on the last day: 28 Feb 2023 plus one month gives 31 March. The time of day
    // is kept.
    EXPECT_EQ(text(addMonths(day(2024, 1, 31, 10), 1)), "29/02/2024 10:00:00");
    EXPECT_EQ(text(addMonths(day(2024, 2, 29), 12)), "28/02/2025 00:00:00");
    EXPECT_EQ(text(addMonths(day(2023, 2, 28), 1)), "31/03/2023 00:00:00");  // last day stays last day
    EXPECT_EQ(text(addMonths(day(2024, 3, 15), -3)), "15/12/2023 00:00:00");
    EXPECT_EQ(text(lastDay(day(2024, 2, 10, 8))), "29/02/2024 08:00:00");
    // When both dates share a day of month or both are month ends, the result is whole and the
    // time of day is ignored. Otherwise the day difference, time included, is divided by 31: 2 Feb
    // against 1 Jan gives 1 + 1/31.
    EXPECT_DOUBLE_EQ(monthsBetween(day(2024, 3, 31), day(2024, 2, 29)), 1);
    EXPECT_DOUBLE_EQ(monthsBetween(day(2024, 3, 15, 23), day(2024, 1, 15, 1)), 2);
    EXPECT_DOUBLE_EQ(monthsBetween(day(1995, 2, 2), day(1995, 1, 1)), 1 + 1.0 / 31);
    EXPECT_DOUBLE_EQ(monthsBetween(day(2024, 3, 1, 12), day(2024, 2, 1)), 1);
    EXPECT_DOUBLE_EQ(monthsBetween(day(2024, 3, 2, 12), day(2024, 3, 1)), 1.5 / 31);
    EXPECT_EQ(text(truncDate(day(2024, 3, 15, 14), "MM")), "01/03/2024 00:00:00");
    EXPECT_EQ(text(truncDate(day(2024, 8, 15, 14), "YYYY")), "01/01/2024 00:00:00");
    EXPECT_EQ(text(truncDate(day(2024, 8, 15, 14), "Q")), "01/07/2024 00:00:00");
    EXPECT_EQ(text(truncDate(day(2024, 3, 6, 14, 35), "HH24")), "06/03/2024 14:00:00");
    // 6 March 2024 is a Wednesday. D truncates back to Sunday the 3rd, and IW truncates back to
    // Monday the 4th.
    EXPECT_EQ(text(truncDate(day(2024, 3, 6, 14, 35), "D")), "03/03/2024 00:00:00");  // Sunday
    EXPECT_EQ(text(truncDate(day(2024, 3, 6, 14, 35), "IW")), "04/03/2024 00:00:00");  // Monday
    // Rounding by month moves up from the 16th, and the 15th at 23:00 still rounds down. A year
    // rounds up from 1 July, and a day rounds up from noon.
    EXPECT_EQ(text(roundDate(day(2024, 3, 16), "MM")), "01/04/2024 00:00:00");
    EXPECT_EQ(text(roundDate(day(2024, 3, 15, 23), "MM")), "01/03/2024 00:00:00");
    EXPECT_EQ(text(roundDate(day(2024, 7, 1), "YYYY")), "01/01/2025 00:00:00");
    EXPECT_EQ(text(roundDate(day(2024, 7, 1, 11, 59, 59), "DD")), "01/07/2024 00:00:00");
    EXPECT_EQ(text(roundDate(day(2024, 7, 1, 12), "DD")), "02/07/2024 00:00:00");
    EXPECT_THROW(truncDate(day(2024, 1, 1), "XX"), db::Error);
}
