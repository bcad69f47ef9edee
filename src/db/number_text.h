#pragma once
// Numbers as decimal text. The plant's numbers are decimals held in doubles: 180.285 is the
// double nearest to it, a little below, and 0.1 + 0.2 is a little above 0.3. Every place
// that writes a number for a person or another system starts from the shortest decimal
// digits that read back as the same double (the decimal the value stands for), not from
// the double's exact binary expansion.
#include <string>

namespace db {

// value = (negative ? -1 : 1) * 0.digits * 10^exponent; digits holds no leading or trailing
// zeros, and is empty for zero.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The fewest significant digits that read back as v (v finite).
DecimalDigits shortestDigits(double v);

// Rounds to `places` decimals (negative: left of the point), halves away from zero.
void roundDecimal(DecimalDigits& d, int places);

// The digits a number is shown with: integers up to 2^53 exactly, every other number with
// at most 15 significant digits, so that the noise of binary arithmetic (0.1 + 0.2) does
// not reach the text. v finite.
DecimalDigits shownDigits(double v);

// shownDigits in plain notation (no exponent, no digit grouping, a leading "0" before the
// separator): 0.1 + 0.2 is "0.3", -2.5 is "-2.5", 1e20 is "100000000000000000000".
// NaN and infinities are written "NAN", "INF" and "-INF".
std::string plainNumberText(double v, char decimalSeparator = '.');

// A finite number rounded to `places` decimals (>= 0) from its shortest digits, halves away
// from zero, written with exactly that many decimals and '.': 2.675 is "2.68", 7 is "7.00".
std::string fixedDecimalText(double v, int places);

}  // namespace db
