/*
 * Formats and parses numbers and dates under Oracle-style format models, and does Oracle's
 * rounding, truncation and month arithmetic on dates held as a double count of days. Numbers go
 * through decimal digit strings (db::DecimalDigits), so rounding and printing follow the decimal
 * digits rather than the binary value. Date functions split a day count into calendar fields with
 * civil(), work on those fields, and rebuild a day count with makeDate or db::daysFromCivil.
 * Format models are matched case-insensitively. Every refusal throws db::Error carrying the
 * matching ORA code.
 */
#include "dialect/oracle_format.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "db/datetime.h"
#include "db/error.h"
#include "db/number_text.h"
#include "dialect/tokenizer.h"
#include "db/text.h"

namespace dialect::detail {

namespace {

// A decimal as its digits (db::DecimalDigits): rounded with db::roundDecimal, the rule the
// plant's other number texts use.
using Dec = db::DecimalDigits;

// The double nearest to the decimal.
double fromDec(const Dec& x) {
    // The value is 0.d1d2... × 10^exponent, so digits "125" with exponent 1 become "0.125e1",
    // which is 1.25; strtod then gives the nearest double.
    if (x.digits.empty()) return 0.0;
    const std::string s = std::string(x.negative ? "-" : "") + "0." + x.digits + "e" + std::to_string(x.exponent);
    return std::strtod(s.c_str(), nullptr);
}

// Drops trailing zero digits; an empty digit string is zero.
void normalise(Dec& x) {
    while (!x.digits.empty() && x.digits.back() == '0') x.digits.pop_back();
    // Resetting to a default Dec also drops the sign, so a value truncated or rounded away to
    // nothing is a plain zero.
    if (x.digits.empty()) x = Dec{};
}

// Truncates toward zero to `places` decimals.
void truncDec(Dec& x, int places) {
    // keep is the number of leading digits that survive: the exponent counts the digits before the
    // point. For 12.345 (digits "12345", exponent 2) with places 1, keep is 3 and "123" gives
    // 12.3. With places -1, keep is 1 and the result is 10. A value like 0.04 (digits "4",
    // exponent -1) with places 1 gives keep 0 and so becomes zero.
    const long keep = static_cast<long>(x.exponent) + places;
    if (keep <= 0) {
        x = Dec{};
        return;
    }
    if (keep < static_cast<long>(x.digits.size())) x.digits.resize(static_cast<size_t>(keep));
    normalise(x);
}

// The digits before the point ("" for a value below 1).
std::string intDigits(const Dec& x) {
    // When the exponent is larger than the digit count, zeros fill the integer part: digits "12"
    // with exponent 4 give "1200".
    if (x.exponent <= 0) return {};
    std::string s = x.digits.substr(0, std::min<size_t>(x.digits.size(), static_cast<size_t>(x.exponent)));
    s.append(static_cast<size_t>(x.exponent) - s.size(), '0');
    return s;
}

// The k-th digit after the point.
char fracDigit(const Dec& x, int k) {
    // Positions outside the stored digits read as '0'. For 0.005 (digits "5", exponent -2), k = 2
    // gives idx 0, which is '5', while k = 0 and k = 1 give '0'.
    const long idx = static_cast<long>(x.exponent) + k;
    return idx >= 0 && idx < static_cast<long>(x.digits.size()) ? x.digits[static_cast<size_t>(idx)] : '0';
}

[[noreturn]] void badNumberFormat() { throw db::Error("ORA-01481: invalid number format model", "ORA-01481"); }
[[noreturn]] void invalidNumber() { throw db::Error("ORA-01722: invalid number", "ORA-01722"); }

// The text without leading and trailing blanks.
std::string trimBlanks(const std::string& s) {
    // Only spaces are stripped; tabs and other blanks stay part of the text.
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// Days of month m (1..12) of year y, Gregorian.
int daysInMonth(int y, int m) {
    static const int md[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Leap year: divisible by 4 and not by 100, or divisible by 400.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return md[m - 1];
}

// Calendar fields of a day count, plus the whole day number and the seconds into the day, so
// callers can do day arithmetic without converting back.
struct Civil {
    int y, mo, d, h, mi, s;
    int64_t dayNo;
    int secOfDay;
};

// Oracle dates carry whole seconds.
Civil civil(double days) {
    // Rounding to whole seconds happens before the split, so a fraction a hair below a full day
    // moves to the next day's midnight instead of a time just before midnight.
    const long long total = std::llround(days * 86400.0);
    long long dayNo = total / 86400;
    long long sec = total % 86400;
    // C++ division truncates toward zero, so a negative total leaves a negative remainder. Adding
    // a day's seconds and stepping dayNo back fixes this: total -1 gives dayNo -1 and sec 86399.
    if (sec < 0) sec += 86400, --dayNo;
    Civil c{};
    db::civilFromDays(dayNo, c.y, c.mo, c.d);
    c.dayNo = dayNo;
    c.secOfDay = static_cast<int>(sec);
    c.h = c.secOfDay / 3600;
    c.mi = c.secOfDay / 60 % 60;
    c.s = c.secOfDay % 60;
    return c;
}

// A day-based date from a valid calendar date and the seconds of the day.
double makeDate(int y, int mo, int d, int secOfDay = 0) {
    // The fields are not checked here; callers pass calendar dates that are already valid.
    return static_cast<double>(db::daysFromCivil(y, mo, d)) + secOfDay / 86400.0;
}

const char* const kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                               "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char* const kDays[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};

// 0 = Sunday.
int weekday(int64_t dayNo) {
    // 1899-12-30 was a Saturday.
    return static_cast<int>(((dayNo + 6) % 7 + 7) % 7);
}

// Applies the letter case of the format element to a name: "MON" -> JAN, "Mon" -> Jan, "mon" -> jan.
std::string caseLike(const std::string& name, const std::string& elem) {
    // The first letter follows the element's first letter. The rest are upper case only when both
    // of the element's first two letters are upper, so "Month" gives "January" and "MONTH" gives
    // "JANUARY".
    std::string out = name;
    const bool firstUpper = std::isupper(static_cast<unsigned char>(elem[0]));
    const bool secondUpper = elem.size() < 2 || std::isupper(static_cast<unsigned char>(elem[1]));
    for (size_t i = 0; i < out.size(); ++i) {
        const bool up = i == 0 ? firstUpper : (firstUpper && secondUpper);
        out[i] = static_cast<char>(up ? std::toupper(static_cast<unsigned char>(out[i]))
                                      : std::tolower(static_cast<unsigned char>(out[i])));
    }
    return out;
}

// The date format elements, longest first so that "MONTH" wins over "MON" and "MM".
const char* const kDateElements[] = {"SSSSS", "MONTH", "A.M.", "P.M.", "YYYY", "RRRR", "HH24", "HH12", "YYY", "MON",
                                     "DAY",   "DDD",   "YY",   "RR",   "MM",   "DD",   "DY",   "HH",   "MI",  "SS",
                                     "AM",    "PM",    "WW",   "FM",   "FX",   "IW",   "Y",    "D",    "Q",   "W",
                                     "J"};

// Matches a format element at mask[i]; returns it upper case (empty when none).
std::string dateElementAt(const std::string& mask, size_t i) {
    // The table is scanned in order and the first element that matches at mask[i] wins. The match
    // is case-insensitive because each mask character is upper-cased before comparing.
    for (const char* e : kDateElements) {
        const size_t n = std::char_traits<char>::length(e);
        if (i + n > mask.size()) continue;
        bool ok = true;
        for (size_t k = 0; k < n && ok; ++k) ok = std::toupper(static_cast<unsigned char>(mask[i + k])) == e[k];
        if (ok) return e;
    }
    return {};
}

// Zero-pads to width unless fm is set. A value wider than width is never cut, so a five-digit year
// under YYYY prints all five digits.
std::string pad2(int v, int width, bool fm) {
    std::string s = std::to_string(v);
    if (!fm && static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}

}  // namespace

// Digits come from db::shownDigits. Values with an exponent beyond ±40 are printed in scientific
// form with 15 decimals. Other values are printed plainly with no leading zero: 0.005 (digits "5",
// exponent -2) gives ip "" and fp "005", so the result is ".005".
std::string numberToText(double v) {
    const Dec x = db::shownDigits(v);
    if (x.digits.empty()) return "0";
    if (x.exponent > 40 || x.exponent < -40) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15E", v);
        return buf;
    }
    std::string ip = intDigits(x);
    std::string fp;
    if (x.exponent < 0) fp = std::string(static_cast<size_t>(-x.exponent), '0') + x.digits;
    else if (x.digits.size() > static_cast<size_t>(x.exponent)) fp = x.digits.substr(static_cast<size_t>(x.exponent));
    return (x.negative ? "-" : "") + ip + (fp.empty() ? "" : "." + fp);
}

// Blanks are removed everywhere and the key is matched in any case. The value may be wrapped in '
// or ", and it must be two different non-digit characters: the decimal mark first, then the group
// mark. For example "nls_numeric_characters = ',.'" gives dec ',' and grp '.'.
void parseNlsNumeric(const std::string& nls, char& dec, char& grp) {
    std::string s;
    for (char c : nls)
        if (c != ' ') s += c;
    const std::string key = "NLS_NUMERIC_CHARACTERS=";
    if (db::upperAscii(s.substr(0, key.size())) != key) throw db::Error("ORA-12702: invalid NLS parameter string used in SQL function", "ORA-12702");
    std::string v = s.substr(key.size());
    if (v.size() == 4 && (v[0] == '\'' || v[0] == '"') && v[3] == v[0]) v = v.substr(1, 2);
    if (v.size() != 2 || v[0] == v[1] || std::isdigit(static_cast<unsigned char>(v[0])) ||
        std::isdigit(static_cast<unsigned char>(v[1])))
        throw db::Error("ORA-12702: invalid NLS parameter string used in SQL function", "ORA-12702");
    dec = v[0];
    grp = v[1];
}

// After FM and at most one sign element are taken off, the model may hold only 9, 0, the point (.
// or D) and group marks (, or G). Group marks may not come first or after the point.
std::string formatNumber(double v, const std::string& rawMask, char dec, char grp) {
    std::string m = db::upperAscii(rawMask);
    bool fm = false;
    if (m.rfind("FM", 0) == 0) fm = true, m.erase(0, 2);
    // The sign checks run in a fixed order: a leading S, then a trailing MI, then PR, then a
    // trailing S. So only the first of these that matches is taken off.
    enum { Plain, LeadS, TrailS, TrailMI, PR } sign = Plain;
    if (!m.empty() && m[0] == 'S') sign = LeadS, m.erase(0, 1);
    else if (m.size() >= 2 && m.compare(m.size() - 2, 2, "MI") == 0) sign = TrailMI, m.resize(m.size() - 2);
    else if (m.size() >= 2 && m.compare(m.size() - 2, 2, "PR") == 0) sign = PR, m.resize(m.size() - 2);
    else if (!m.empty() && m.back() == 'S') sign = TrailS, m.pop_back();
    bool dollar = false;
    if (!m.empty() && m[0] == '$') dollar = true, m.erase(0, 1);
    if (m.empty()) badNumberFormat();
    // Validation: a second point, a group mark at position 0, a group mark after the point, or any
    // other letter is ORA-01481.
    size_t point = std::string::npos;
    for (size_t i = 0; i < m.size(); ++i) {
        const char c = m[i];
        if (c == '.' || c == 'D') {
            if (point != std::string::npos) badNumberFormat();
            point = i;
        } else if (c == ',' || c == 'G') {
            if (point != std::string::npos || i == 0) badNumberFormat();
        } else if (c != '9' && c != '0') {
            badNumberFormat();
        }
    }
    const std::string intMask = m.substr(0, point);
    const std::string fracMask = point == std::string::npos ? std::string() : m.substr(point + 1);
    const int fracDigits = static_cast<int>(fracMask.size());
    // nPos counts the integer digit positions. firstZero is the index of the first '0' among them;
    // from that position on, leading zeros are printed instead of blanks.
    int nPos = 0;
    int firstZero = -1;
    for (char c : intMask)
        if (c == '9' || c == '0') {
            if (c == '0' && firstZero < 0) firstZero = nPos;
            ++nPos;
        }
    // The value is rounded to the number of fraction positions before anything is printed, so 2.5
    // under "9" becomes an integer of one digit.
    Dec x = db::shortestDigits(v);
    db::roundDecimal(x, fracDigits);
    // A negative value that rounds to zero has no digits and is printed without a minus.
    const bool neg = x.negative && !x.digits.empty();
    std::string I = intDigits(x);
    // With no fraction positions, a value below 1 still shows one digit: 0.4 under "9" prints "0",
    // not a blank.
    if (I.empty() && fracDigits == 0) I = "0";
    // The printed width: the model without FM, plus the sign position when the model has none.
    const size_t width = rawMask.size() - (fm ? 2 : 0) + (sign == Plain ? 1 : 0) + (sign == PR ? 1 : 0);
    if (static_cast<int>(I.size()) > nPos) return std::string(width, '#');
    std::string body;
    int p = 0;
    bool printed = false;
    for (char c : intMask) {
        if (c == '9' || c == '0') {
            const int idx = p - (nPos - static_cast<int>(I.size()));
            if (idx >= 0) body += I[static_cast<size_t>(idx)], printed = true;
            else if (firstZero >= 0 && p >= firstZero) body += '0', printed = true;
            else body += ' ';
            ++p;
        } else {
            // A group mark before the first printed digit becomes a blank. So "9,999" with 5 gives
            // "    5", not "   ,5".
            body += printed ? (c == 'G' ? grp : ',') : ' ';
        }
    }
    if (point != std::string::npos) {
        body += m[point] == 'D' ? dec : '.';
        std::string frac;
        for (int k = 0; k < fracDigits; ++k) frac += fracDigit(x, k);
        // Under FM, trailing zeros are dropped only where their position is a '9'. A '0' position
        // keeps its zero: 1.5 under "FM9.900" keeps "1.500" up to the last '0'.
        if (fm) {
            int k = fracDigits;
            while (k > 0 && frac[static_cast<size_t>(k - 1)] == '0' && fracMask[static_cast<size_t>(k - 1)] == '9') --k;
            frac.resize(static_cast<size_t>(k));
        }
        body += frac;
    }
    // k is the index of the first non-blank character. The dollar sign, a leading S sign, and the
    // minus of Plain and PR are inserted there, just before the first digit.
    if (fm) body = trimBlanks(body);
    size_t k = body.find_first_not_of(' ');
    if (k == std::string::npos) k = body.size();
    if (dollar) body.insert(k, "$");
    switch (sign) {
        case Plain:
            // Without FM, a Plain model reserves one character for the sign. For "999", -5 prints
            // "  -5" and 5 prints "   5", both four characters wide, which matches width.
            if (fm) return neg ? "-" + body : body;
            return neg ? body.substr(0, k) + "-" + body.substr(k) : " " + body;
        case LeadS: return body.substr(0, k) + (neg ? "-" : "+") + body.substr(k);
        case TrailS: return body + (neg ? "-" : "+");
        case TrailMI: return body + (neg ? "-" : (fm ? "" : " "));
        // PR wraps a negative in angle brackets. Without FM, a positive value gets a blank on each
        // side instead, so both take the same width.
        case PR: return neg ? body.substr(0, k) + "<" + body.substr(k) + ">" : (fm ? body : " " + body + " ");
    }
    return body;
}

// The mask is used only to remove its decorations from the text: a trailing sign when the mask
// ends in MI, '$', group marks and ','. The D mark is turned into '.'. The digits themselves are
// not compared with the mask. The rest must match the strict grammar below, or ORA-01722 is
// thrown.
double parseNumber(const std::string& text, const std::string& rawMask, char dec, char grp) {
    std::string s = trimBlanks(text);
    if (!rawMask.empty()) {
        const std::string m = db::upperAscii(rawMask);
        std::string t;
        bool trailingMinus = false;
        // A trailing '+' is removed as well, but only a trailing '-' makes the result negative.
        if (m.size() >= 2 && m.compare(m.size() - 2, 2, "MI") == 0 && !s.empty() && (s.back() == '-' || s.back() == '+')) {
            trailingMinus = s.back() == '-';
            s.pop_back();
        }
        // Group and decimal characters are removed or translated only when the mask uses G, ',' or
        // D. For "1,234.5" under "9,999.9", the comma is skipped and "1234.5" is parsed.
        const bool hasG = m.find('G') != std::string::npos;
        const bool hasComma = m.find(',') != std::string::npos;
        const bool hasD = m.find('D') != std::string::npos;
        for (char c : s) {
            if (c == '$' && m.find('$') != std::string::npos) continue;
            if (hasG && c == grp) continue;
            if (hasComma && c == ',') continue;
            if (hasD && c == dec) {
                t += '.';
                continue;
            }
            t += c;
        }
        s = trailingMinus ? "-" + t : t;
    }
    // [+-] digits [. digits] [e [+-] digits]
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // At least one digit is needed before or after the point, so ".", "+" and "" are refused.
    if (digits == 0) invalidNumber();
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t e = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++e;
        if (!e) invalidNumber();
    }
    // Any character left over, such as a letter or a second point, makes the whole text invalid.
    if (i != s.size()) invalidNumber();
    return std::strtod(s.c_str(), nullptr);
}

// Walks the mask once. Quoted text is copied as is, a recognised element is replaced by its field,
// and any other letter or digit is ORA-01821. Other punctuation is copied through. FM switches
// padding off and on for the elements after it, and FX is accepted with no effect.
std::string formatDate(double days, const std::string& mask) {
    const Civil c = civil(days);
    std::string out;
    bool fm = false;
    for (size_t i = 0; i < mask.size();) {
        const char ch = mask[i];
        // A quote without its closing quote is refused instead of copying the rest of the mask.
        if (ch == '"') {
            const size_t close = mask.find('"', i + 1);
            if (close == std::string::npos) throw db::Error("ORA-01821: date format not recognized", "ORA-01821");
            out += mask.substr(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        const std::string e = dateElementAt(mask, i);
        if (e.empty()) {
            if (std::isalnum(static_cast<unsigned char>(ch))) throw db::Error("ORA-01821: date format not recognized", "ORA-01821");
            out += ch;
            ++i;
            continue;
        }
        const std::string written = mask.substr(i, e.size());
        i += e.size();
        const int h12 = c.h % 12 == 0 ? 12 : c.h % 12;
        // RR and RRRR print the same as YY and YYYY. DDD and WW count from 1 January of the date's
        // year; WW counts 7-day blocks from that day, not calendar weeks. D numbers Sunday as 1.
        if (e == "FM") fm = !fm;
        else if (e == "FX") {
        } else if (e == "YYYY" || e == "RRRR") out += pad2(c.y, 4, fm);
        else if (e == "YYY") out += pad2(c.y % 1000, 3, fm);
        else if (e == "YY" || e == "RR") out += pad2(c.y % 100, 2, fm);
        else if (e == "Y") out += std::to_string(c.y % 10);
        else if (e == "MM") out += pad2(c.mo, 2, fm);
        else if (e == "MONTH") {
            // Month and day names are padded to 9 characters unless FM is on, so the columns line
            // up across different names.
            std::string n = caseLike(kMonths[c.mo - 1], written);
            if (!fm) n.resize(9, ' ');
            out += n;
        } else if (e == "MON") out += caseLike(std::string(kMonths[c.mo - 1]).substr(0, 3), written);
        else if (e == "DD") out += pad2(c.d, 2, fm);
        else if (e == "DDD") out += pad2(static_cast<int>(c.dayNo - db::daysFromCivil(c.y, 1, 1) + 1), 3, fm);
        else if (e == "DAY") {
            std::string n = caseLike(kDays[weekday(c.dayNo)], written);
            if (!fm) n.resize(9, ' ');
            out += n;
        } else if (e == "DY") out += caseLike(std::string(kDays[weekday(c.dayNo)]).substr(0, 3), written);
        else if (e == "D") out += std::to_string(weekday(c.dayNo) + 1);
        else if (e == "HH24") out += pad2(c.h, 2, fm);
        else if (e == "HH" || e == "HH12") out += pad2(h12, 2, fm);
        else if (e == "MI") out += pad2(c.mi, 2, fm);
        else if (e == "SS") out += pad2(c.s, 2, fm);
        else if (e == "SSSSS") out += pad2(c.secOfDay, 5, fm);
        else if (e == "AM" || e == "PM") out += caseLike(c.h < 12 ? "AM" : "PM", written);
        else if (e == "A.M." || e == "P.M.") out += caseLike(c.h < 12 ? "A.M." : "P.M.", written);
        else if (e == "Q") out += std::to_string((c.mo - 1) / 3 + 1);
        else if (e == "WW") out += pad2(static_cast<int>((c.dayNo - db::daysFromCivil(c.y, 1, 1)) / 7 + 1), 2, fm);
        else if (e == "W") out += std::to_string((c.d - 1) / 7 + 1);
        else if (e == "J") out += std::to_string(c.dayNo + 2415019);
        else throw db::Error("ORA-01821: date format not recognized", "ORA-01821");
    }
    return out;
}

// Fields missing from the text keep their defaults: the year and month of `now`, day 1, and
// midnight. Blanks in the text are skipped unless the mask itself has a blank at that point.
// Reading stops when the text runs out, so a shorter text leaves the rest of the mask unused. The
// fields are checked only after the loop.
double parseDate(const std::string& text, const std::string& mask, double now) {
    const Civil cur = civil(now);
    int y = cur.y, mo = cur.mo, d = 1, h = 0, mi = 0, s = 0;
    int pm = -1;  // -1 none, 0 AM, 1 PM
    bool h12 = false;
    int sssss = -1;
    size_t p = 0;
    // readInt reads at most maxDigits digits and needs at least one. So "DD" on "7/" reads 7, and
    // on "/7" it throws ORA-01858.
    auto readInt = [&](size_t maxDigits, const char* what) {
        size_t n = 0;
        int v = 0;
        while (p < text.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(text[p]))) {
            v = v * 10 + (text[p] - '0');
            ++p, ++n;
        }
        if (n == 0)
            throw db::Error(std::string("ORA-01858: a non-numeric character was found where a numeric was expected (") +
                                what + ")",
                            "ORA-01858");
        return std::pair<int, size_t>(v, n);
    };
    // readName tries full names first, then three-letter abbreviations, comparing in upper case.
    // It returns the index of the match and moves past it, or -1 when none matches.
    auto readName = [&](const char* const* names, int count, size_t len) {
        for (int k = 0; k < count; ++k) {
            const std::string n = len ? std::string(names[k]).substr(0, len) : std::string(names[k]);
            if (db::upperAscii(text.substr(p, n.size())) == n) {
                p += n.size();
                return k;
            }
        }
        return -1;
    };
    // Punctuation in the mask consumes one non-alphanumeric character of the text if one is there.
    // If the text has a letter or digit at that point, nothing is consumed.
    for (size_t i = 0; i < mask.size();) {
        while (p < text.size() && text[p] == ' ' && (i >= mask.size() || mask[i] != ' ')) ++p;
        if (p >= text.size()) break;  // Oracle takes missing trailing fields as defaults
        const char ch = mask[i];
        if (ch == '"') {
            const size_t close = mask.find('"', i + 1);
            if (close == std::string::npos) throw db::Error("ORA-01821: date format not recognized", "ORA-01821");
            const std::string lit = mask.substr(i + 1, close - i - 1);
            // A quoted literal must match the text exactly, letter case included.
            if (text.compare(p, lit.size(), lit) != 0) throw db::Error("ORA-01861: literal does not match format string", "ORA-01861");
            p += lit.size();
            i = close + 1;
            continue;
        }
        const std::string e = dateElementAt(mask, i);
        if (e.empty()) {
            if (std::isalnum(static_cast<unsigned char>(ch))) throw db::Error("ORA-01821: date format not recognized", "ORA-01821");
            // Punctuation in the model matches any punctuation in the text.
            if (p < text.size() && !std::isalnum(static_cast<unsigned char>(text[p]))) ++p;
            ++i;
            continue;
        }
        i += e.size();
        if (e == "FM" || e == "FX") continue;
        if (e == "YYYY" || e == "RRRR") {
            // RRRR with one or two digits picks the century by the value: below 50 gives the
            // 2000s, otherwise the 1900s. Three or four digits are taken as the year itself.
            auto [v, n] = readInt(4, "year");
            y = (e == "RRRR" && n <= 2) ? (v < 50 ? 2000 + v : 1900 + v) : v;
        } else if (e == "YYY") y = cur.y / 1000 * 1000 + readInt(3, "year").first;
        else if (e == "YY") y = cur.y / 100 * 100 + readInt(2, "year").first;
        else if (e == "Y") y = cur.y / 10 * 10 + readInt(1, "year").first;
        else if (e == "RR") {
            // A two-digit RR year is placed in the century of the current year, then moved one
            // century so it lies within 50 years of it. If the current year ends in 24, "75" gives
            // the previous century's year 75.
            auto [v, n] = readInt(4, "year");
            if (n > 2) y = v;
            else {
                const int curCent = cur.y / 100 * 100, curYY = cur.y % 100;
                y = curCent + v;
                if (curYY < 50 && v >= 50) y -= 100;
                else if (curYY >= 50 && v < 50) y += 100;
            }
        } else if (e == "MM") mo = readInt(2, "month").first;
        else if (e == "MON" || e == "MONTH") {
            // MON and MONTH both accept either the full name or its three-letter form.
            int k = readName(kMonths, 12, 0);
            if (k < 0) k = readName(kMonths, 12, 3);
            if (k < 0) throw db::Error("ORA-01843: not a valid month", "ORA-01843");
            mo = k + 1;
        } else if (e == "DD") d = readInt(2, "day").first;
        else if (e == "DY" || e == "DAY") {
            // A day name is checked for validity but does not change the date.
            int k = readName(kDays, 7, 0);
            if (k < 0) k = readName(kDays, 7, 3);
            if (k < 0) throw db::Error("ORA-01846: not a valid day of the week", "ORA-01846");
        } else if (e == "D") readInt(1, "day of week");
        else if (e == "DDD") {
            // Day of year is held as January plus that day number and checked after the loop.
            const int doy = readInt(3, "day of year").first;
            mo = 1;
            d = doy;
        } else if (e == "HH24") h = readInt(2, "hour").first;
        else if (e == "HH" || e == "HH12") h = readInt(2, "hour").first, h12 = true;
        else if (e == "MI") mi = readInt(2, "minute").first;
        else if (e == "SS") s = readInt(2, "second").first;
        else if (e == "SSSSS") sssss = readInt(5, "seconds").first;
        else if (e == "AM" || e == "PM" || e == "A.M." || e == "P.M.") {
            const std::string t = db::upperAscii(text.substr(p, e.size()));
            if (t == "AM" || t == "A.M.") pm = 0;
            else if (t == "PM" || t == "P.M.") pm = 1;
            else throw db::Error("ORA-01855: AM/A.M. or PM/P.M. required", "ORA-01855");
            p += e.size();
        } else if (e == "J") {
            // The offset that formatDate adds for J is subtracted here, so J round-trips through
            // both functions.
            auto [v, n] = readInt(7, "julian day");
            (void)n;
            int yy, mm, dd;
            db::civilFromDays(static_cast<int64_t>(v) - 2415019, yy, mm, dd);
            y = yy, mo = mm, d = dd;
        } else {
            throw db::Error("ORA-01820: format code cannot appear in date input format", "ORA-01820");
        }
    }
    while (p < text.size() && text[p] == ' ') ++p;
    // Text left after the mask is used up is an error; only trailing blanks are allowed.
    if (p < text.size()) throw db::Error("ORA-01830: date format picture ends before converting entire input string", "ORA-01830");
    if (y < 1 || y > 9999) throw db::Error("ORA-01841: (full) year must be between -4713 and +9999, and not be 0", "ORA-01841");
    if (mo < 1 || mo > 12) throw db::Error("ORA-01843: not a valid month", "ORA-01843");
    // With HH or HH12, the hour must be 1 to 12. PM adds 12 except to 12, and AM or no marker
    // turns 12 into 0, so "12:30 AM" gives hour 0. With HH24, a PM marker still adds 12 to an hour
    // below 12.
    if (h12) {
        if (h < 1 || h > 12) throw db::Error("ORA-01849: hour must be between 1 and 12", "ORA-01849");
        if (pm == 1 && h != 12) h += 12;
        if (pm != 1 && h == 12) h = 0;
    } else if (pm == 1 && h < 12) {
        h += 12;
    }
    if (h > 23) throw db::Error("ORA-01850: hour must be between 0 and 23", "ORA-01850");
    if (mi > 59) throw db::Error("ORA-01851: minutes must be between 0 and 59", "ORA-01851");
    if (s > 59) throw db::Error("ORA-01852: seconds must be between 0 and 59", "ORA-01852");
    int sec = h * 3600 + mi * 60 + s;
    // SSSSS overrides the hour, minute and second fields.
    if (sssss >= 0) {
        if (sssss > 86399) throw db::Error("ORA-01853: seconds in day must be between 0 and 86399", "ORA-01853");
        sec = sssss;
    }
    // DDD values up to 31 fall through to the January check below and give the same day. Larger
    // values are checked against the length of the year.
    if (mo == 1 && d > 31) {  // DDD
        const int yearDays = daysInMonth(y, 2) == 29 ? 366 : 365;
        if (d > yearDays) throw db::Error("ORA-01848: day of year must be between 1 and 365 (366 for leap year)", "ORA-01848");
        return static_cast<double>(db::daysFromCivil(y, 1, 1) + d - 1) + sec / 86400.0;
    }
    if (d < 1 || d > daysInMonth(y, mo))
        throw db::Error("ORA-01847: day of month must be between 1 and last day of month", "ORA-01847");
    return makeDate(y, mo, d, sec);
}

// Rounding works on the shortest decimal digits of v, not on its binary value, so a double that
// prints as 2.675 is rounded as the decimal 2.675.
double roundNumber(double v, int places) {
    Dec x = db::shortestDigits(v);
    db::roundDecimal(x, places);
    return fromDec(x);
}

// Negative places truncate to the left of the point: 1234.5 with places -2 keeps 2 digits, giving
// 1200.
double truncNumber(double v, int places) {
    Dec x = db::shortestDigits(v);
    truncDec(x, places);
    return fromDec(x);
}

// Format names are case-insensitive, and the time of day is dropped except for HH and MI. Q goes
// to the first month of the quarter: May gives (5 - 1) / 3 * 3 + 1, which is April. Unknown names
// throw ORA-01899.
double truncDate(double days, const std::string& rawFmt) {
    const std::string f = db::upperAscii(rawFmt);
    const Civil c = civil(days);
    if (f == "DD" || f == "DDD" || f == "J") return static_cast<double>(c.dayNo);
    if (f == "MM" || f == "MON" || f == "MONTH" || f == "RM") return makeDate(c.y, c.mo, 1);
    if (f == "YYYY" || f == "YYY" || f == "YY" || f == "Y" || f == "YEAR" || f == "SYYYY" || f == "SYEAR" ||
        f == "RRRR" || f == "RR")
        return makeDate(c.y, 1, 1);
    if (f == "Q") return makeDate(c.y, (c.mo - 1) / 3 * 3 + 1, 1);
    if (f == "HH" || f == "HH12" || f == "HH24") return static_cast<double>(c.dayNo) + c.h / 24.0;
    if (f == "MI") return static_cast<double>(c.dayNo) + (c.h * 60 + c.mi) / 1440.0;
    // D, DY and DAY go back to the Sunday on or before the date.
    if (f == "D" || f == "DY" || f == "DAY") return static_cast<double>(c.dayNo - weekday(c.dayNo));
    // IW goes back to Monday: (weekday + 6) % 7 is 0 on a Monday and 6 on a Sunday.
    if (f == "IW") return static_cast<double>(c.dayNo - (weekday(c.dayNo) + 6) % 7);
    // WW goes back to the latest day that falls on the same weekday as 1 January of that year.
    if (f == "WW") {
        const int64_t jan1 = db::daysFromCivil(c.y, 1, 1);
        return static_cast<double>(c.dayNo - (c.dayNo - jan1) % 7);
    }
    throw db::Error("ORA-01899: bad precision specifier", "ORA-01899");
}

double roundDate(double days, const std::string& rawFmt) {
    const std::string f = db::upperAscii(rawFmt);
    const Civil c = civil(days);
    // A day rounds up from noon (43200 seconds) onward.
    if (f == "DD" || f == "DDD" || f == "J") return static_cast<double>(c.dayNo + (c.secOfDay >= 43200 ? 1 : 0));
    if (f == "MM" || f == "MON" || f == "MONTH" || f == "RM")
        return c.d >= 16 ? addMonths(makeDate(c.y, c.mo, 1), 1) : makeDate(c.y, c.mo, 1);
    if (f == "YYYY" || f == "YYY" || f == "YY" || f == "Y" || f == "YEAR" || f == "SYYYY" || f == "SYEAR" ||
        f == "RRRR" || f == "RR")
        return c.mo >= 7 ? makeDate(c.y + 1, 1, 1) : makeDate(c.y, 1, 1);
    // The 1e-9 pushes a value that should be exactly half an hour or half a minute past the half.
    // Without it, binary error in days * 24 could leave the value just below the half, and it
    // would round down.
    if (f == "HH" || f == "HH12" || f == "HH24") return std::floor(days * 24 + 0.5 + 1e-9) / 24.0;
    if (f == "MI") return std::floor(days * 1440 + 0.5 + 1e-9) / 1440.0;
    throw db::Error("ORA-01899: bad precision specifier", "ORA-01899");
}

double addMonths(double days, int64_t months) {
    // More months than years 1 to 9999 span always leave them; refusing them first also
    // keeps the sum below from overflowing.
    if (months > 120000 || months < -120000)
        throw db::Error("ORA-01841: (full) year must be between -4713 and +9999, and not be 0", "ORA-01841");
    // The time of day is kept as frac and added back to the new day.
    const Civil c = civil(days);
    const double frac = days - std::floor(days);
    int64_t total = static_cast<int64_t>(c.y) * 12 + (c.mo - 1) + months;
    const int y = static_cast<int>(total / 12);
    const int mo = static_cast<int>(total % 12) + 1;
    if (y < 1 || y > 9999) throw db::Error("ORA-01841: (full) year must be between -4713 and +9999, and not be 0", "ORA-01841");
    int d = c.d;
    const int last = daysInMonth(y, mo);
    // The day is clipped to the last day of the target month. A date on the last day of its month
    // always moves to the last day of the target month, so 28 February of a common year plus one
    // month gives 31 March.
    if (c.d == daysInMonth(c.y, c.mo) || d > last) d = last;
    return static_cast<double>(db::daysFromCivil(y, mo, d)) + frac;
}

// The time of day is kept; only the day moves.
double lastDay(double days) {
    const Civil c = civil(days);
    return static_cast<double>(db::daysFromCivil(c.y, c.mo, daysInMonth(c.y, c.mo))) + c.secOfDay / 86400.0;
}

// Whole months come from the year and month fields. The same day of month, or the last day of both
// months, gives a whole number. Otherwise the difference of day plus time of day is divided by 31:
// the 15th minus the 1st of the same month gives 14/31, about 0.4516.
double monthsBetween(double d1, double d2) {
    const Civil a = civil(d1), b = civil(d2);
    const double whole = (a.y - b.y) * 12.0 + (a.mo - b.mo);
    const bool bothLast = a.d == daysInMonth(a.y, a.mo) && b.d == daysInMonth(b.y, b.mo);
    if (a.d == b.d || bothLast) return whole;
    return whole + ((a.d + a.secOfDay / 86400.0) - (b.d + b.secOfDay / 86400.0)) / 31.0;
}

}  // namespace dialect::detail
