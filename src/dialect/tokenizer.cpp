#include "dialect/tokenizer.h"

#include <cctype>

#include "db/error.h"

namespace dialect::detail {

namespace {
// Bytes of 0x80 and above count as letters, so a UTF-8 character stays inside one name; "$" and
// "#" are allowed only after the first character.
bool isIdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isIdentChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80; }
}  // namespace

// Only the token text is upper-cased, so `word` must be upper case: "select".is("SELECT") is true
// but is("select") is false. Quoted names never match.
bool Token::is(const char* word) const {
    if (kind != Ident) return false;
    size_t i = 0;
    for (; word[i]; ++i) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    // Rejects a mere prefix: "SELECTED".is("SELECT") is false.
    return i == text.size();
}

std::vector<Token> tokenize(const std::string& sql) {
    std::vector<Token> out;
    const size_t n = sql.size();
    size_t i = 0;
    auto push = [&](Token::Kind k, std::string text, size_t b, size_t e) {
        out.push_back(Token{k, std::move(text), b, e});
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        // Runs to the newline, which the next pass skips as a blank, or to the end of the text.
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t close = sql.find("*/", i + 2);
            if (close == std::string::npos) throw db::Error("ORA-01742: comment not properly terminated", "ORA-01742");
            i = close + 2;
            continue;
        }
        const size_t b = i;
        // A doubled quote stands for one quote. The text is unescaped, but begin and end cover the
        // quotes: 'it''s' gives it's spanning 7 bytes.
        if (c == '\'') {
            std::string text;
            ++i;
            for (;;) {
                if (i >= n) throw db::Error("ORA-01756: quoted string not properly terminated", "ORA-01756");
                if (sql[i] == '\'') {
                    if (i + 1 < n && sql[i + 1] == '\'') {
                        text += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += sql[i++];
            }
            push(Token::String, std::move(text), b, i);
            continue;
        }
        if (c == '"') {
            // There is no escape inside a quoted name: the next double quote closes it.
            const size_t close = sql.find('"', i + 1);
            if (close == std::string::npos) throw db::Error("ORA-01740: missing double quote in identifier", "ORA-01740");
            if (close == i + 1) throw db::Error("ORA-01741: illegal zero-length identifier", "ORA-01741");
            push(Token::QIdent, sql.substr(i + 1, close - i - 1), b, close + 1);
            i = close + 1;
            continue;
        }
        // Digits, an optional fraction, then an exponent taken only if digits follow: "1e" gives
        // the number 1 and the name e. A dot followed by another dot is not a fraction, so "1..5"
        // gives 1, ".", .5.
        if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            while (i < n && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
            if (i < n && sql[i] == '.' && !(i + 1 < n && sql[i + 1] == '.')) {
                ++i;
                while (i < n && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
            }
            if (i < n && (sql[i] == 'e' || sql[i] == 'E')) {
                size_t j = i + 1;
                if (j < n && (sql[j] == '+' || sql[j] == '-')) ++j;
                if (j < n && std::isdigit(static_cast<unsigned char>(sql[j]))) {
                    i = j;
                    while (i < n && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
                }
            }
            push(Token::Number, sql.substr(b, i - b), b, i);
            continue;
        }
        if (isIdentStart(c)) {
            while (i < n && isIdentChar(static_cast<unsigned char>(sql[i]))) ++i;
            push(Token::Ident, sql.substr(b, i - b), b, i);
            continue;
        }
        if (c == ':') {
            if (i + 1 < n && sql[i + 1] == '=') {
                push(Token::Op, ":=", b, i + 2);
                i += 2;
                continue;
            }
            // Digits are name characters, so ":1" is a bind; the name is stored upper case without
            // the colon, and a bare ":" throws ORA-01036.
            size_t j = i + 1;
            while (j < n && isIdentChar(static_cast<unsigned char>(sql[j]))) ++j;
            if (j == i + 1) throw db::Error("ORA-01036: illegal variable name/number", "ORA-01036");
            push(Token::Bind, db::upperName(sql.substr(i + 1, j - i - 1)), b, j);
            i = j;
            continue;
        }
        switch (c) {
            case '(': push(Token::LParen, "(", b, ++i); continue;
            case ')': push(Token::RParen, ")", b, ++i); continue;
            case ',': push(Token::Comma, ",", b, ++i); continue;
            case ';': push(Token::Semicolon, ";", b, ++i); continue;
            case '.': push(Token::Dot, ".", b, ++i); continue;
            default: break;
        }
        // Two-character operators are tried before single characters so that "<=" is not split
        // into "<" and "=".
        static const char* twoChar[] = {"||", "<=", ">=", "<>", "!=", "^=", "=>", "**"};
        bool matched = false;
        for (const char* op : twoChar) {
            if (i + 1 < n && sql[i] == op[0] && sql[i + 1] == op[1]) {
                push(Token::Op, op, b, i + 2);
                i += 2;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (std::string("+-*/=<>%@").find(static_cast<char>(c)) != std::string::npos) {
            push(Token::Op, std::string(1, static_cast<char>(c)), b, i + 1);
            ++i;
            continue;
        }
        // Any other byte, for example "?", ends the scan.
        throw db::Error(std::string("ORA-00911: invalid character: ") + static_cast<char>(c), "ORA-00911");
    }
    // The End token has empty text and sits at offset n, so parsers can read one token past the
    // last real one without leaving the list.
    out.push_back(Token{Token::End, {}, n, n});
    return out;
}

}  // namespace dialect::detail
