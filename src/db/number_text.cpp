#include "db/number_text.h"

#include <charconv>
#include <cmath>

namespace db {

namespace {

constexpr int kShownSignificantDigits = 15;
constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53

void trimZeros(DecimalDigits& d) {
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    size_t lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0') ++lead;
    d.digits.erase(0, lead);
    d.exponent -= static_cast<int>(lead);
    if (d.digits.empty()) d = DecimalDigits{};
}

// Keeps `keep` leading digits, halves away from zero.
void keepDigits(DecimalDigits& d, long keep) {
    if (d.digits.empty() || keep >= static_cast<long>(d.digits.size())) return;
    if (keep < 0) {
        d = DecimalDigits{};
        return;
    }
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        long i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    trimZeros(d);
}

}  // namespace

DecimalDigits shortestDigits(double v) {
    DecimalDigits d;
    if (v == 0 || !std::isfinite(v)) return d;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    const std::string sci(buf, r.ptr);
    const size_t e = sci.find('e');
    for (size_t k = 0; k < e; ++k)
        if (sci[k] != '.') d.digits += sci[k];
    int e10 = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), e10);
    d.exponent = e10 + 1;
    d.negative = v < 0;
    trimZeros(d);
    return d;
}

void roundDecimal(DecimalDigits& d, int places) { keepDigits(d, static_cast<long>(d.exponent) + places); }

DecimalDigits shownDigits(double v) {
    DecimalDigits d = shortestDigits(v);
    if (std::trunc(v) == v && std::fabs(v) <= kExactIntegerLimit) return d;
    keepDigits(d, kShownSignificantDigits);
    return d;
}

std::string plainNumberText(double v, char decimalSeparator) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    const DecimalDigits d = shownDigits(v);
    if (d.digits.empty()) return "0";
    std::string s = d.negative ? "-" : "";
    const long point = d.exponent;  // digits before the separator
    if (point <= 0) {
        s += '0';
        s += decimalSeparator;
        s.append(static_cast<size_t>(-point), '0');
        s += d.digits;
    } else if (static_cast<size_t>(point) >= d.digits.size()) {
        s += d.digits;
        s.append(static_cast<size_t>(point) - d.digits.size(), '0');
    } else {
        s += d.digits.substr(0, static_cast<size_t>(point));
        s += decimalSeparator;
        s += d.digits.substr(static_cast<size_t>(point));
    }
    return s;
}

std::string fixedDecimalText(double v, int places) {
    DecimalDigits d = shortestDigits(v);
    roundDecimal(d, places);
    // The digits from the units to the last decimal, zero-filled on both sides.
    std::string whole, frac;
    for (long k = 0; k < d.exponent; ++k)
        whole += k < static_cast<long>(d.digits.size()) ? d.digits[static_cast<size_t>(k)] : '0';
    if (whole.empty()) whole = "0";
    for (long k = d.exponent; k < static_cast<long>(d.exponent) + places; ++k)
        frac += k >= 0 && k < static_cast<long>(d.digits.size()) ? d.digits[static_cast<size_t>(k)] : '0';
    std::string s = d.digits.empty() || !d.negative ? "" : "-";
    s += whole;
    if (places > 0) s += "." + frac;
    return s;
}

}  // namespace db
