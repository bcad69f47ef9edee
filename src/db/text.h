#pragma once
// Small text rules that every tier needs and that must mean the same everywhere: ASCII case
// (names, keywords and device names, never the operator's accented text) and hexadecimal digits.
#include <string>

namespace db {

// ASCII upper case; bytes outside a-z are kept, so UTF-8 text passes through unchanged.
std::string upperAscii(std::string s);
// ASCII lower case; bytes outside A-Z are kept.
std::string lowerAscii(std::string s);
// Whether a and b are equal but for ASCII case.
bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b);

// An unquoted name as Oracle stores it: the whole name upper case, also its Latin letters
// beyond ASCII in UTF-8 ("descrição" -> "DESCRIÇÃO"); other bytes are kept. The dialect, the
// plant's routine names and both backends' catalogues compare names in this form.
std::string upperName(std::string s);

// The value of one hexadecimal digit (either case), or -1 when c is not one. Takes a byte or
// a UTF-16 unit alike.
constexpr int hexValue(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
    return -1;
}

}  // namespace db
