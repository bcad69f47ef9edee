// Numbers as decimal text: the one rule every writer of numbers follows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/number_text.h"

TEST(NumberText, PlainTextShowsFifteenSignificantDigitsUnlessAnExactInteger) {
    struct Case {
        double in;
        const char* out;
    } cases[] = {
        {0.1 + 0.2, "0.3"},
        {1.1 * 3, "3.3"},
        {-0.1 - 0.2, "-0.3"},
        {0.5, "0.5"},
        {0, "0"},
        {-0.0, "0"},
        {2.675, "2.675"},
        {123456.789, "123456.789"},
        {0.000123, "0.000123"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {99999.99999999999, "100000"},  // rounding carries into a new digit
        {1234567890.1234567, "1234567890.12346"},
        {9007199254740992.0, "9007199254740992"},  // 2^53 stays exact
        {-9007199254740991.0, "-9007199254740991"},
        {1234567890123456.0, "1234567890123456"},
        {18014398509481988.0, "18014398509482000"},  // above 2^53: 15 digits
        {1e20, "100000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(db::plainNumberText(c.in), c.out) << c.in;
    EXPECT_EQ(db::plainNumberText(1e300), "1" + std::string(300, '0'));
    EXPECT_EQ(db::plainNumberText(-1234.5, ','), "-1234,5");
    EXPECT_EQ(db::plainNumberText(std::nan("")), "NAN");
    EXPECT_EQ(db::plainNumberText(-std::numeric_limits<double>::infinity()), "-INF");
}

TEST(NumberText, FixedDecimalsRoundTheShortestDigitsHalfAwayFromZero) {
    struct Case {
        double in;
        int places;
        const char* out;
    } cases[] = {
        {2.675, 2, "2.68"},   {-2.675, 2, "-2.68"}, {180.285, 2, "180.29"}, {0.145, 2, "0.15"},
        {9.995, 2, "10.00"},  {0.004, 2, "0.00"},   {-0.004, 2, "0.00"},    {7, 2, "7.00"},
        {0.05, 1, "0.1"},     {1234.5, 0, "1235"},  {0.5, 0, "1"},          {0, 3, "0.000"},
        {1e-300, 2, "0.00"},  {12345678901234567890.0, 2, "12345678901234567000.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(db::fixedDecimalText(c.in, c.places), c.out) << c.in << " " << c.places;
}
