#include "integration/fmx_utils.h"

#include <cstdio>
#include <stdexcept>

#include "session/utf8.h"
#include "db/text.h"

namespace integration {

namespace {

// Decodes leniently: a bad lead byte, a sequence cut short by the end, or a byte that is not a
// continuation gives U+FFFD and moves on one byte only. For "€" (E2 82 AC) the value builds as
// 0x02, then 0x82, then 0x20AC.
std::u16string toUtf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        int len = 1;
        if (b0 < 0x80) cp = b0;
        else if ((b0 & 0xE0) == 0xC0) len = 2, cp = b0 & 0x1F;
        else if ((b0 & 0xF0) == 0xE0) len = 3, cp = b0 & 0x0F;
        else if ((b0 & 0xF8) == 0xF0) len = 4, cp = b0 & 0x07;
        bool ok = len == 1 || i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok || (b0 >= 0x80 && len == 1)) cp = 0xFFFD, len = 1;
        i += len;
        // A code point past the BMP becomes a surrogate pair. For U+1F600 the subtraction leaves
        // 0xF600, which gives 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string toUtf8(const std::u16string& u) {
    std::string out;
    for (size_t i = 0; i < u.size(); ++i) {
        char32_t cp = u[i];
        // A high surrogate with a low one after it is joined back into one code point. Any other
        // surrogate stands alone and becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        session::appendUtf8(out, cp);
    }
    return out;
}

std::u16string hexToUnits(const std::u16string& h) {
    std::u16string chars;
    for (size_t i = 0; i + 1 < h.size(); i += 2) {
        const int hi = db::hexValue(h[i]), lo = db::hexValue(h[i + 1]);
        if (hi < 0 || lo < 0)
            throw std::runtime_error("'" + toUtf8(h.substr(i, 2)) + "' não é um valor hexadecimal válido");
        chars += static_cast<char16_t>(hi * 16 + lo);
    }
    // The first unit is dropped and at most the next 100 are kept. "00E3" gives units 0x00 and
    // 0xE3, so "ã" comes back, while a single pair gives "".
    if (chars.empty()) return chars;
    return chars.substr(1, 100);
}

// Letters of Latin-1 and Latin Extended-A with their US-ASCII base letter.
char baseLetter(char32_t c) {
    // Gives the ASCII base letter or a plain punctuation form, or 0 when the character has none,
    // which RemoveAcento tests for.
    static const struct { char32_t from, to; char base; } ranges[] = {
        {0xC0, 0xC5, 'A'}, {0xC7, 0xC7, 'C'}, {0xC8, 0xCB, 'E'}, {0xCC, 0xCF, 'I'}, {0xD0, 0xD0, 'D'},
        {0xD1, 0xD1, 'N'}, {0xD2, 0xD6, 'O'}, {0xD8, 0xD8, 'O'}, {0xD9, 0xDC, 'U'}, {0xDD, 0xDD, 'Y'},
        {0xE0, 0xE5, 'a'}, {0xE7, 0xE7, 'c'}, {0xE8, 0xEB, 'e'}, {0xEC, 0xEF, 'i'}, {0xF1, 0xF1, 'n'},
        {0xF2, 0xF6, 'o'}, {0xF8, 0xF8, 'o'}, {0xF9, 0xFC, 'u'}, {0xFD, 0xFD, 'y'}, {0xFF, 0xFF, 'y'},
    };
    for (const auto& r : ranges)
        if (c >= r.from && c <= r.to) return r.base;
    // Latin Extended-A comes in upper/lower pairs grouped by base letter.
    static const struct { char32_t from, to; char base; } extA[] = {
        {0x100, 0x105, 'a'}, {0x106, 0x10D, 'c'}, {0x10E, 0x111, 'd'}, {0x112, 0x11B, 'e'}, {0x11C, 0x123, 'g'},
        {0x124, 0x127, 'h'}, {0x128, 0x131, 'i'}, {0x134, 0x135, 'j'}, {0x136, 0x137, 'k'}, {0x139, 0x142, 'l'},
        {0x143, 0x148, 'n'}, {0x14C, 0x151, 'o'}, {0x154, 0x159, 'r'}, {0x15A, 0x161, 's'}, {0x162, 0x167, 't'},
        {0x168, 0x173, 'u'}, {0x174, 0x175, 'w'}, {0x176, 0x178, 'y'}, {0x179, 0x17E, 'z'},
    };
    // Typographic marks have a plain ASCII form too.
    if (c == 0xA0) return ' ';
    if (c >= 0x2010 && c <= 0x2015) return '-';
    if (c == 0x2018 || c == 0x2019 || c == 0x201A || c == 0x2032) return '\'';
    if (c == 0x201C || c == 0x201D || c == 0x201E || c == 0xAB || c == 0xBB) return '"';
    for (const auto& r : extA)
        if (c >= r.from && c <= r.to) {
            // Within each Extended-A range, upper and lower case alternate from the range start,
            // upper first. U+010C is six past 0x106 and gives 'C'; U+0107 is one past and gives
            // 'c'.
            const bool upper = c == 0x178 || ((c - r.from) % 2 == 0 && c != 0x131);
            return upper ? static_cast<char>(r.base - 'a' + 'A') : r.base;
        }
    return 0;
}

}  // namespace

std::string TFMXUtils::StringToHex(const std::string& S) {
    std::string out;
    char buf[8];
    // %02X is only a minimum width, so a unit above 0xFF writes four digits.
    for (char16_t u : toUtf16(S)) {
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(u));
        out += buf;
    }
    return out;
}

std::string TFMXUtils::HexToString(const std::string& H) { return toUtf8(hexToUnits(toUtf16(H))); }

std::string TFMXUtils::ReplaceHexToString(const std::string& H) {
    std::u16string text = toUtf16(H);
    const std::u16string marker = u"\\u";
    for (size_t at = text.find(marker); at != std::u16string::npos; at = text.find(marker)) {
        const std::u16string escape = text.substr(at, 6);
        const std::u16string replacement = hexToUnits(text.substr(at + 2, 4));
        // Every replacement is shorter than its escape, so the loop ends.
        std::u16string out;
        size_t from = 0;
        for (size_t p = text.find(escape); p != std::u16string::npos; p = text.find(escape, p + escape.size())) {
            out.append(text, from, p - from);
            out += replacement;
            from = p + escape.size();
        }
        out.append(text, from, std::u16string::npos);
        text = std::move(out);
    }
    return toUtf8(text);
}

// Works on bytes: the quote byte never occurs inside a multi-byte UTF-8 sequence, so only real
// quotes are removed.
std::string TFMXUtils::ReplaceCommaText(const std::string& ALista) {
    std::string out;
    for (char c : ALista)
        if (c != '"') out += c;
    return out;
}

std::string TFMXUtils::RemoveAcento(const std::string& AInputString) {
    std::string out;
    const std::u16string units = toUtf16(AInputString);
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (const char b = baseLetter(u)) {
            out += b;
        } else {
            // A surrogate pair is one character and becomes one "?".
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) ++i;
            out += '?';
        }
    }
    return out;
}

}  // namespace integration
