#include "db/trace.h"

#include <cctype>

namespace db {

namespace {

// A word, a quoted name, a literal or a lone character of a statement text; comments and
// blanks are skipped, the way the server reads the text, so that no comment or line break
// between IDENTIFIED and BY can hide the password from the mask.
struct Piece {
    size_t begin = 0, end = 0;
    bool word = false;
};

bool wordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80; }

// The next piece from i, or an empty one at the end of the text.
Piece nextPiece(const std::string& t, size_t& i) {
    for (;;) {
        while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
        if (t.compare(i, 2, "--") == 0) {
            const size_t nl = t.find('\n', i);
            i = nl == std::string::npos ? t.size() : nl + 1;
        } else if (t.compare(i, 2, "/*") == 0) {
            const size_t close = t.find("*/", i + 2);
            i = close == std::string::npos ? t.size() : close + 2;
        } else {
            break;
        }
    }
    Piece p;
    p.begin = i;
    if (i >= t.size()) return p.end = i, p;
    const char c = t[i];
    if (c == '"' || c == '\'') {
        size_t j = i + 1;
        for (;;) {
            j = t.find(c, j);
            if (j == std::string::npos) {
                j = t.size();
                break;
            }
            // A doubled quote stays inside a literal.
            if (c == '\'' && j + 1 < t.size() && t[j + 1] == '\'') {
                j += 2;
                continue;
            }
            ++j;
            break;
        }
        i = j;
    } else if (wordChar(static_cast<unsigned char>(c))) {
        while (i < t.size() && wordChar(static_cast<unsigned char>(t[i]))) ++i;
        p.word = true;
    } else {
        ++i;
    }
    p.end = i;
    return p;
}

bool pieceIs(const std::string& t, const Piece& p, const char* word) {
    if (!p.word) return false;
    size_t k = 0;
    for (; word[k]; ++k)
        if (p.begin + k >= p.end || std::toupper(static_cast<unsigned char>(t[p.begin + k])) != word[k]) return false;
    return p.begin + k == p.end;
}

}  // namespace

std::string StatementTrace::mask(const std::string& text) {
    // The piece after IDENTIFIED BY is a password: hidden, together with anything glued
    // to it that the server would still read as part of it.
    std::vector<std::pair<size_t, size_t>> secrets;
    size_t i = 0;
    Piece prev2, prev1;
    for (;;) {
        const Piece p = nextPiece(text, i);
        if (p.begin == p.end) break;
        if (pieceIs(text, prev2, "IDENTIFIED") && pieceIs(text, prev1, "BY")) {
            size_t end = p.end;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != ';' &&
                   text.compare(end, 2, "--") != 0 && text.compare(end, 2, "/*") != 0)
                ++end;
            i = end;
            secrets.emplace_back(p.begin, end);
        }
        prev2 = prev1;
        prev1 = p;
    }
    std::string out = text;
    for (auto it = secrets.rbegin(); it != secrets.rend(); ++it) out.replace(it->first, it->second - it->first, "********");
    return out;
}

void StatementTrace::record(const std::string& text, const std::vector<std::string>& parameterNames) {
    entries_.push_back({mask(text), parameterNames});
}

std::vector<std::string> StatementTrace::texts() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.text);
    return out;
}

}  // namespace db
