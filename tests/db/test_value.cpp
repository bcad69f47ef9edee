#include <gtest/gtest.h>

#include <cmath>

#include "db/error.h"
#include "db/query.h"
#include "db/value.h"

using db::DateTime;
using db::Kind;
using db::Value;

TEST(Value, NullEmptyZeroAndUnassignedAreDistinct) {
    const Value values[] = {Value(), Value::null(), Value::text(""), Value::int32(0), Value::real(0.0)};
    for (size_t i = 0; i < std::size(values); ++i)
        for (size_t j = 0; j < std::size(values); ++j)
            EXPECT_EQ(values[i] == values[j], i == j) << values[i].debugText() << " vs " << values[j].debugText();
    EXPECT_TRUE(Value().isUnassigned());
    EXPECT_TRUE(Value::null().isNull());
    EXPECT_FALSE(Value::text("").isEmpty());
}

TEST(Value, IntegersKeepTheirWidth) {
    EXPECT_EQ(Value::int16(5).kind(), Kind::Int16);
    EXPECT_FALSE(Value::int16(5) == Value::int32(5));
    EXPECT_TRUE(Value::int16(5).sameAs(Value::real(5.0)));
}

TEST(Value, Conversions) {
    struct Case {
        Value v;
        std::string text;
        double number;
    } cases[] = {
        {Value::int32(42), "42", 42},
        {Value::real(12.5), "12.5", 12.5},
        {Value::real(4512.0), "4512", 4512},
        {Value::real(0.1), "0.1", 0.1},
        {Value::text("12,75"), "12,75", 12.75},
        {Value::text(" 3.5 "), " 3.5 ", 3.5},
        {Value::null(), "", 0},
        {Value::dateTime(DateTime::fromParts(2026, 12, 15)), "15/12/2026", 46371},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.toText(), c.text) << c.v.debugText();
        EXPECT_DOUBLE_EQ(c.v.toDouble(), c.number) << c.v.debugText();
    }
    EXPECT_THROW(Value::text("12A").toDouble(), db::Error);
    EXPECT_EQ(Value::dateTime(DateTime::fromParts(2026, 1, 2, 13, 4, 5)).toText(), "02/01/2026 13:04:05");
}

TEST(DateTime, DayNumbersMatchTheDayBasedCalendar) {
    EXPECT_DOUBLE_EQ(DateTime::fromParts(1899, 12, 30).days, 0);
    EXPECT_DOUBLE_EQ(DateTime::fromParts(1900, 1, 1).days, 2);
    EXPECT_DOUBLE_EQ(DateTime::fromParts(2000, 2, 29, 12).days, 36585.5);
    const auto p = DateTime(36585.75).parts();
    EXPECT_EQ(p.year, 2000);
    EXPECT_EQ(p.month, 2);
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.hour, 18);
    // A fraction a hair below midnight rounds to the next day, never to 24:00:00.
    EXPECT_EQ(DateTime(36585.0 - 1e-9).toIso(), "2000-02-29T00:00:00");
}

TEST(DateTime, ParsingRefusesImpossibleDates) {
    EXPECT_TRUE(DateTime::fromDateText("29/02/2024").has_value());
    EXPECT_FALSE(DateTime::fromDateText("29/02/2026").has_value());
    EXPECT_FALSE(DateTime::fromDateText("31/04/2026").has_value());
    EXPECT_FALSE(DateTime::fromDateText("15/12/2026x").has_value());
    EXPECT_EQ(DateTime::fromDateText("15/12/2026 08:30")->toIso(), "2026-12-15T08:30:00");
    EXPECT_EQ(DateTime::fromIso("2026-12-15T08:30:05")->toDateTimeText(), "15/12/2026 08:30:05");
    EXPECT_FALSE(DateTime::fromIso("2026-13-01").has_value());
}

TEST(TypeMapping, FollowsTheDeclaredColumnType) {
    struct Case {
        const char* declared;
        Value raw;
        Kind kind;
    } cases[] = {
        {"NUMBER(10,2)", Value::int64(12), Kind::Double},
        {"NUMBER(2)", Value::int64(7), Kind::Int8},
        {"NUMBER(4)", Value::int64(2026), Kind::Int16},
        {"NUMBER(4,0)", Value::int64(2026), Kind::Int16},
        {"NUMBER(8)", Value::int64(12345678), Kind::Int32},
        {"NUMBER(9)", Value::int64(123456789), Kind::Double},
        {"NUMBER", Value::int64(1), Kind::Double},
        {"DATE", Value::real(46371.5), Kind::DateTime},
        {"VARCHAR2(10)", Value::text("x"), Kind::Text},
        {"", Value::int64(3), Kind::Double},
        {"NUMBER(4)", Value::null(), Kind::Null},
    };
    for (const auto& c : cases) EXPECT_EQ(db::mapValue(c.declared, c.raw).kind(), c.kind) << c.declared;
    EXPECT_DOUBLE_EQ(db::mapValue("DATE", Value::real(46371.5)).toDateTime().days, 46371.5);
}

TEST(TypeMapping, ValuesThatDoNotFitFailInsteadOfWrapping) {
    struct Case {
        const char* declared;
        Value raw;
        bool fits;
    } cases[] = {
        {"NUMBER(1)", Value::int64(300), false},      {"NUMBER(1)", Value::int64(-129), false},
        {"NUMBER(2)", Value::int64(127), true},       {"NUMBER(4)", Value::int64(40000), false},
        {"NUMBER(4)", Value::real(-32768), true},     {"NUMBER(8)", Value::real(3e9), false},
        {"NUMBER(8)", Value::int64(2147483647), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.declared) + " " + c.raw.debugText());
        if (c.fits) {
            EXPECT_EQ(db::mapValue(c.declared, c.raw).toInt64(), c.raw.toInt64());
        } else {
            EXPECT_THROW(db::mapValue(c.declared, c.raw), db::Error);
        }
    }
    for (const Value& v : {Value::real(1e19), Value::real(-1e300), Value::real(std::nan("")), Value::text("1e30")}) {
        SCOPED_TRACE(v.debugText());
        EXPECT_THROW(v.toInt64(), db::Error);
    }
    EXPECT_THROW(Value::int64(int64_t(1) << 31).toInt32(), db::Error);
    EXPECT_EQ(Value::int64(-(int64_t(1) << 31)).toInt32(), INT32_MIN);
    try {
        Value::real(300).toIntOfWidth(8);
        ADD_FAILURE() << "300 became an 8-bit integer";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("Could not convert variant of type"), std::string::npos) << e.what();
    }
}
