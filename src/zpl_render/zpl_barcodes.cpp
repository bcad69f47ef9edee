#include "zpl_render/zpl_barcodes.h"

#include <algorithm>
#include <cmath>

namespace labels {

namespace {

// Bar and space widths in modules of Code 128's 107 symbol characters (106: the stop).
constexpr const char* kCode128Patterns[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

enum class Subset { A, B, C };

constexpr int kShift = 98;
constexpr int kCodeC = 99;
constexpr int kCodeB = 100;  // FNC4 in subset B
constexpr int kCodeA = 101;  // FNC4 in subset A
constexpr int kFnc1 = 102;
constexpr int kStartA = 103;
constexpr int kStartB = 104;
constexpr int kStartC = 105;
constexpr int kStop = 106;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The second character of an invocation code (">x").
bool isInvocation(char c) { return c == '<' || c == '=' || (c >= '0' && c <= '9') || c == ':' || c == ';'; }

void finish(Code128Encoding& out, int start, const std::vector<int>& data) {
    if (data.empty()) {
        out.warnings.push_back("^BC sem dados codificáveis: nada impresso");
        return;
    }
    long long sum = start;
    for (size_t i = 0; i < data.size(); ++i) sum += static_cast<long long>(i + 1) * data[i];
    out.codes.reserve(data.size() + 3);
    out.codes.push_back(start);
    out.codes.insert(out.codes.end(), data.begin(), data.end());
    out.codes.push_back(static_cast<int>(sum % 103));
    out.codes.push_back(kStop);
}

// The character a subset A value prints as; 0 for the control characters and functions.
char subsetAChar(int value) { return value < 64 ? static_cast<char>(value + 32) : '\0'; }

// Mode N: the field data says everything; without a start code it is subset B. Appends the
// code words (start, data, check, stop) to out.codes and the interpretation line to
// out.text; characters a subset cannot take are dropped with a warning in out.warnings.
void encodeExplicit(std::string_view d, Code128Encoding& out) {
    Subset set = Subset::B;
    int start = kStartB;
    size_t i = 0;
    if (d.size() >= 2 && d[0] == '>' && (d[1] == '9' || d[1] == ':' || d[1] == ';')) {
        set = d[1] == '9' ? Subset::A : d[1] == ':' ? Subset::B : Subset::C;
        start = d[1] == '9' ? kStartA : d[1] == ':' ? kStartB : kStartC;
        i = 2;
    }
    std::vector<int> v;
    bool shifted = false;  // SHIFT: the next character alone in the other of subsets A and B
    bool dropped = false, loneGreater = false, brokenPair = false;
    while (i < d.size()) {
        if (d[i] == '>' && i + 1 < d.size() && isInvocation(d[i + 1])) {
            const char c = d[i + 1];
            i += 2;
            const bool ab = set != Subset::C;
            switch (c) {
                case '<': if (ab) { v.push_back(62); out.text += '^'; } break;
                case '0': if (ab) { v.push_back(30); out.text += '>'; } break;
                case '=': if (ab) { v.push_back(94); if (set == Subset::B) out.text += '~'; } break;
                case '1': if (ab) v.push_back(95); break;
                case '2': if (ab) v.push_back(96); break;
                case '3': if (ab) v.push_back(97); break;
                case '4': if (ab) { v.push_back(kShift); shifted = true; } break;
                case '5': if (ab) { v.push_back(kCodeC); set = Subset::C; } break;
                case '6': v.push_back(kCodeB); if (set != Subset::B) set = Subset::B; break;
                case '7': v.push_back(kCodeA); if (set != Subset::A) set = Subset::A; break;
                case '8': v.push_back(kFnc1); break;
                default: break;  // a start code after the start means nothing
            }
            continue;
        }
        Subset eff = set;
        if (shifted && set != Subset::C) eff = set == Subset::A ? Subset::B : Subset::A;
        shifted = false;
        if (eff == Subset::B) {
            const unsigned char c = static_cast<unsigned char>(d[i++]);
            if (c == '>') loneGreater = true;
            if (c >= 32 && c <= 126) {
                v.push_back(c - 32);
                out.text += static_cast<char>(c);
            } else {
                dropped = true;
            }
            continue;
        }
        // Subsets A and C take pairs of digits. A non-digit where a pair starts is skipped; a
        // non-digit second spoils the pair; a digit left alone before a code or at the end is
        // dropped.
        if (!isDigit(d[i])) {
            ++i;
            brokenPair = true;
            continue;
        }
        if (i + 1 >= d.size() || d[i + 1] == '>') {
            ++i;
            brokenPair = true;
            continue;
        }
        if (!isDigit(d[i + 1])) {
            i += 2;
            brokenPair = true;
            continue;
        }
        const int value = (d[i] - '0') * 10 + (d[i + 1] - '0');
        v.push_back(value);
        if (eff == Subset::C) {
            out.text.append(d.substr(i, 2));
        } else if (const char ch = subsetAChar(value)) {
            out.text += ch;
        } else if (value == kShift) {
            shifted = true;
        } else if (value == kCodeC) {
            set = Subset::C;
        } else if (value == kCodeB) {
            set = Subset::B;
        }
        i += 2;
    }
    if (dropped) out.warnings.push_back("^BC: caracteres fora do subconjunto B ignorados");
    if (loneGreater) out.warnings.push_back("^BC: '>' sem código de invocação válido (use >0)");
    if (brokenPair) out.warnings.push_back("^BC: dígitos sem par nos subconjuntos A ou C ignorados");
    finish(out, start, v);
}

// One unit of the data for the automatic modes: a character, or a function code.
struct Unit {
    int ch = -1;    // 0..127
    int code = -1;  // FNC1..FNC3 as their code words
};

bool unitDigit(const Unit& u) { return u.ch >= '0' && u.ch <= '9'; }

// Modes A and D: the printer picks the subsets; four digits or more go to subset C (an odd
// run leaves its first digit in the subset it is in). Invocation codes still give the
// characters and functions of the table; those that pick subsets are the printer's choice.
// Fills `out` as encodeExplicit does (bytes above 127 dropped with a warning); `ucc` (mode
// D) starts with FNC1 and leaves parentheses and blanks out of the symbol, not the line.
void encodeAutomatic(std::string_view d, bool ucc, Code128Encoding& out) {
    std::vector<Unit> units;
    bool dropped = false;
    for (size_t i = 0; i < d.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(d[i]);
        if (c == '>' && i + 1 < d.size() && isInvocation(d[i + 1])) {
            const char n = d[++i];
            if (n == '<') units.push_back({'^', -1});
            else if (n == '0') units.push_back({'>', -1});
            else if (n == '=') units.push_back({'~', -1});
            else if (n == '1') units.push_back({127, -1});
            else if (n == '2') units.push_back({-1, 96});
            else if (n == '3') units.push_back({-1, 97});
            else if (n == '8') units.push_back({-1, kFnc1});
            continue;
        }
        if (ucc && (c == '(' || c == ')' || c == ' ')) continue;
        if (c > 127) {
            dropped = true;
            continue;
        }
        units.push_back({c, -1});
    }
    // The line shows the data's characters; in mode D with its parentheses and blanks.
    for (const Unit& u : units)
        if (!ucc && u.ch >= 32 && u.ch < 127) out.text += static_cast<char>(u.ch);
    if (ucc) {
        for (size_t i = 0; i < d.size(); ++i) {
            if (d[i] == '>' && i + 1 < d.size() && isInvocation(d[i + 1])) {
                const char n = d[++i];
                if (n == '<') out.text += '^';
                else if (n == '0') out.text += '>';
                else if (n == '=') out.text += '~';
                continue;
            }
            const unsigned char c = static_cast<unsigned char>(d[i]);
            if (c >= 32 && c < 127) out.text += static_cast<char>(c);
        }
    }

    auto digitRun = [&](size_t k) {
        size_t n = 0;
        while (k + n < units.size() && unitDigit(units[k + n])) ++n;
        return n;
    };
    auto needsA = [](int ch) { return ch < 32; };
    auto needsB = [](int ch) { return ch >= 96; };

    std::vector<int> v;
    Subset set;
    int start;
    const size_t lead = digitRun(0);
    if (lead >= 4 && lead % 2 == 0) {
        set = Subset::C;
        start = kStartC;
    } else if (!units.empty() && units[0].ch >= 0 && needsA(units[0].ch)) {
        set = Subset::A;
        start = kStartA;
    } else {
        set = Subset::B;
        start = kStartB;
    }
    if (ucc) v.push_back(kFnc1);

    auto encodeChar = [&](int ch) {
        if (set == Subset::C || (set == Subset::A && needsB(ch)) || (set == Subset::B && needsA(ch))) {
            const bool toA = needsA(ch);
            v.push_back(toA ? kCodeA : kCodeB);
            set = toA ? Subset::A : Subset::B;
        }
        v.push_back(set == Subset::A && ch < 32 ? ch + 64 : ch - 32);
    };

    for (size_t k = 0; k < units.size();) {
        const Unit& u = units[k];
        if (u.code >= 0) {
            if (set == Subset::C && u.code != kFnc1) {
                v.push_back(kCodeB);
                set = Subset::B;
            }
            v.push_back(u.code);
            ++k;
            continue;
        }
        size_t run = digitRun(k);
        if (set != Subset::C && run >= 4) {
            if (run % 2 == 1) {
                encodeChar(u.ch);
                ++k;
            }
            v.push_back(kCodeC);
            set = Subset::C;
            continue;
        }
        if (set == Subset::C && run >= 2) {
            v.push_back((units[k].ch - '0') * 10 + (units[k + 1].ch - '0'));
            k += 2;
            continue;
        }
        encodeChar(u.ch);
        ++k;
    }
    if (dropped) out.warnings.push_back("^BC: caracteres acima de 127 ignorados");
    finish(out, start, v);
}

// Mode D: a leading (00), (01) or (02) whose data lacks its check digit gets it.
std::string withUccCheckDigit(std::string_view d) {
    std::string digits;
    size_t i = 0;
    auto skipDecoration = [&] {
        while (i < d.size() && (d[i] == '(' || d[i] == ')' || d[i] == ' ')) ++i;
    };
    skipDecoration();
    if (d.substr(i, 2) == ">8") i += 2;
    for (int k = 0; k < 2; ++k) {
        skipDecoration();
        if (i >= d.size() || !isDigit(d[i])) return std::string(d);
        digits += d[i++];
    }
    const size_t need = digits == "00" ? 17 : (digits == "01" || digits == "02") ? 13 : 0;
    if (need == 0) return std::string(d);
    std::string body;
    while (body.size() < need) {
        skipDecoration();
        if (i >= d.size() || !isDigit(d[i])) return std::string(d);
        body += d[i++];
    }
    if (i < d.size() && isDigit(d[i])) return std::string(d);  // the check digit is there
    std::string out(d);
    out.insert(i, 1, static_cast<char>('0' + ucc10CheckDigit(body)));
    return out;
}

}  // namespace

int ucc10CheckDigit(std::string_view digits) {
    int sum = 0, weight = 3;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (!isDigit(*it)) continue;
        sum += (*it - '0') * weight;
        weight = 4 - weight;
    }
    return (10 - sum % 10) % 10;
}

Code128Encoding encodeZplCode128(std::string_view data, char mode, bool uccCheckDigit) {
    Code128Encoding out;
    if (mode == 'U') {
        // The 19 digits of a shipping container code: start C, FNC1, the digits and their
        // check digit, 10 pairs in all.
        std::string digits;
        for (size_t i = 0; i < data.size() && digits.size() < 19; ++i) {
            if (data[i] == '>' && i + 1 < data.size() && isInvocation(data[i + 1])) {
                ++i;
                continue;
            }
            if (isDigit(data[i])) digits += data[i];
        }
        digits.resize(19, '0');
        digits += static_cast<char>('0' + ucc10CheckDigit(digits));
        std::vector<int> v{kFnc1};
        for (size_t i = 0; i < digits.size(); i += 2) v.push_back((digits[i] - '0') * 10 + (digits[i + 1] - '0'));
        out.text = "(" + digits.substr(0, 2) + ") " + digits.substr(2, 1) + " " + digits.substr(3, 7) + " " +
                   digits.substr(10, 9) + " " + digits.substr(19, 1);
        finish(out, kStartC, v);
        return out;
    }
    std::string d(data);
    if (mode == 'D') {
        encodeAutomatic(withUccCheckDigit(d), true, out);
        return out;
    }
    if (uccCheckDigit) {
        // The mod 10 digit of the data's digits, added as the last character of the data.
        std::string digits;
        for (size_t i = 0; i < d.size(); ++i) {
            if (d[i] == '>' && i + 1 < d.size() && isInvocation(d[i + 1])) {
                ++i;
                continue;
            }
            if (isDigit(d[i])) digits += d[i];
        }
        d += static_cast<char>('0' + ucc10CheckDigit(digits));
    }
    if (mode == 'A') encodeAutomatic(d, false, out);
    else encodeExplicit(d, out);
    return out;
}

std::vector<int> code128Modules(const std::vector<int>& codes) {
    std::vector<int> out;
    out.reserve(codes.size() * 6 + 1);
    for (int c : codes) {
        if (c < 0 || c > kStop) continue;
        for (const char* p = kCode128Patterns[c]; *p; ++p) out.push_back(*p - '0');
    }
    return out;
}

int wideElementDots(int module, double ratio) {
    const int tenths = static_cast<int>(std::lround(std::clamp(ratio, 2.0, 3.0) * 10));
    return (module * tenths + 5) / 10;
}

std::vector<int> applyWideToNarrowRatio(const std::vector<int>& runs, int module, double ratio) {
    const int wide = wideElementDots(module, ratio);
    std::vector<int> out;
    out.reserve(runs.size());
    for (int r : runs) out.push_back(r <= 1 ? module : wide);
    return out;
}

}  // namespace labels
