#include "session/segredos.h"
#include "db/text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace session {

namespace {

// One character of the secret: its code point when it is well-formed UTF-8, and its bytes.
struct Caractere {
    char32_t cp;
    bool valido;
    std::string bytes;
};

std::vector<Caractere> decodifica(const std::string& s) {
    std::vector<Caractere> out;
    for (size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
        char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        bool ok = len > 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            ok = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok) {
            out.push_back({b0, false, s.substr(i, 1)});
            ++i;
            continue;
        }
        out.push_back({cp, true, s.substr(i, len)});
        i += len;
    }
    return out;
}

// Reads `digits` hexadecimal digits at `pos`; -1 when they are not there.
long hexAt(const std::string& t, size_t pos, int digits) {
    if (pos + static_cast<size_t>(digits) > t.size()) return -1;
    long v = 0;
    for (int k = 0; k < digits; ++k) {
        const int h = db::hexValue(t[pos + static_cast<size_t>(k)]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

constexpr size_t kNao = std::string::npos;

// A character written as a JSON escape, behind a run of one or more backslashes (a text that
// was escaped twice doubles them). Returns the position after it, or kNao.
size_t escapeJSON(const std::string& t, size_t pos, const Caractere& c) {
    size_t q = pos;
    while (q < t.size() && t[q] == '\\') ++q;
    const size_t barras = q - pos;
    if (barras == 0 || q >= t.size() || !c.valido) return kNao;
    if (c.cp == '\\') return (barras == 2 || barras == 4) ? q : kNao;
    const char e = t[q];
    if (e == 'u') {
        const long u = hexAt(t, q + 1, 4);
        if (u < 0) return kNao;
        if (c.cp < 0x10000) return static_cast<char32_t>(u) == c.cp ? q + 5 : kNao;
        // Above the basic plane: a surrogate pair, both halves escaped the same way.
        const size_t low = q + 5;
        if (low + barras + 5 > t.size() || t.compare(low, barras, std::string(barras, '\\')) != 0 ||
            t[low + barras] != 'u')
            return kNao;
        const long l = hexAt(t, low + barras + 1, 4);
        if (u < 0xD800 || u > 0xDBFF || l < 0xDC00 || l > 0xDFFF) return kNao;
        const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(l) - 0xDC00);
        return cp == c.cp ? low + barras + 5 : kNao;
    }
    const char32_t curto = e == '/' ? U'/' : e == '"' ? U'"' : e == 'b' ? U'\b' : e == 'f' ? U'\f'
                         : e == 'n' ? U'\n' : e == 'r' ? U'\r' : e == 't' ? U'\t' : 0;
    return curto != 0 && curto == c.cp ? q + 1 : kNao;
}

// The character's bytes, each plain or percent-encoded ("+" for a blank). Returns the
// position after them, or kNao.
size_t bytesOuPercentual(const std::string& t, size_t pos, const Caractere& c) {
    size_t p = pos;
    for (const char b : c.bytes) {
        if (p < t.size() && t[p] == '%' && hexAt(t, p + 1, 2) == static_cast<unsigned char>(b)) p += 3;
        else if (p < t.size() && t[p] == b) p += 1;
        else if (b == ' ' && p < t.size() && t[p] == '+') p += 1;
        else return kNao;
    }
    return p;
}

// The end of the secret's characters from `k` on, written from `pos`; kNao when they are not
// there. A backslash of the text may start an escape or be one of the secret's own characters
// ("\\\\" is an escaped backslash or two of them): both readings are tried, and a pair
// (character, position) that failed once is not tried again, so the search stays linear in
// the secret's length times the text's.
size_t casaDesde(const std::string& t, size_t pos, const std::vector<Caractere>& segredo, size_t k,
                 std::vector<std::pair<size_t, size_t>>& falhas) {
    if (k == segredo.size()) return pos;
    if (std::find(falhas.begin(), falhas.end(), std::make_pair(k, pos)) != falhas.end()) return kNao;
    const Caractere& c = segredo[k];
    for (const size_t next : {t.size() > pos && t[pos] == '\\' ? escapeJSON(t, pos, c) : kNao, bytesOuPercentual(t, pos, c)}) {
        if (next == kNao) continue;
        const size_t fim = casaDesde(t, next, segredo, k + 1, falhas);
        if (fim != kNao) return fim;
    }
    falhas.emplace_back(k, pos);
    return kNao;
}

size_t casaEm(const std::string& t, size_t pos, const std::vector<Caractere>& segredo) {
    std::vector<std::pair<size_t, size_t>> falhas;
    return casaDesde(t, pos, segredo, 0, falhas);
}

bool terminaCom(const std::string& t, size_t fim, const char* sufixo) {
    const size_t n = std::char_traits<char>::length(sufixo);
    return fim >= n && t.compare(fim - n, n, sufixo) == 0;
}

// The match [inicio, fim) is a whole value: the whole of a JSON string (its quotes escaped as
// often as the text around it was), or the whole value of a header line ("Name: value",
// "Bearer value") up to the line's end.
bool valorInteiro(const std::string& t, size_t inicio, size_t fim) {
    if (inicio > 0 && t[inicio - 1] == '"') {
        size_t barras = 0;
        while (inicio - 1 > barras && t[inicio - 2 - barras] == '\\') ++barras;
        return t.compare(fim, barras + 1, std::string(barras, '\\') + '"') == 0;
    }
    const bool fimDaLinha = fim == t.size() || t[fim] == '\r' || t[fim] == '\n';
    return fimDaLinha && (terminaCom(t, inicio, ": ") || terminaCom(t, inicio, ":") || terminaCom(t, inicio, "Bearer "));
}

}  // namespace

std::string mascaraSegredo(const std::string& text, const std::string& secret) {
    if (secret.empty() || text.empty()) return text;
    const std::vector<Caractere> segredo = decodifica(secret);
    // A short secret ("4513", "true") is too likely to be something else inside other text:
    // a lot number, a word, a JSON literal. It is masked only where it stands whole.
    const bool curto = segredo.size() < kSegredoCurto;
    const char primeiro = secret[0];
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char ch = text[i];
        size_t fim = (ch == primeiro || ch == '\\' || ch == '%' || ch == '+') ? casaEm(text, i, segredo) : kNao;
        if (fim != kNao && curto && !valorInteiro(text, i, fim)) fim = kNao;
        if (fim != kNao && fim > i) {
            out += "********";
            i = fim;
        } else {
            out += ch;
            ++i;
        }
    }
    return out;
}

}  // namespace session
