#pragma once
// Lexical analysis of Oracle statement texts. Everything the translator rewrites is
// decided on these tokens, so the contents of string literals, quoted names and comments
// can never be touched by a rewrite.
#include <cstddef>
#include <string>
#include <vector>

#include "db/text.h"

namespace dialect::detail {

struct Token {
    enum Kind {
        Ident,   // unquoted name or keyword, text as written
        QIdent,  // "quoted name", text without the quotes (case kept)
        String,  // 'literal', text unescaped ('' -> ')
        Number,  // 12, 1.5, .5, 1e3
        Bind,    // :NAME or :1, text upper case without the colon
        Op,      // operators and punctuation other than the kinds below
        LParen,
        RParen,
        Comma,
        Semicolon,
        Dot,
        End,
    };
    Kind kind = End;
    std::string text;
    size_t begin = 0;  // byte offsets in the source text
    size_t end = 0;

    // True for an unquoted name equal to `word` (ASCII, case-insensitive).
    bool is(const char* word) const;
    bool isOp(const char* op) const { return kind == Op && text == op; }
};

// Splits `sql` into tokens; comments and blanks are dropped. The last token is End.
// Throws db::Error ("ORA-01756: quoted string not properly terminated", ...) on an
// unterminated literal, quoted name or comment, or a character the dialect does not have.
std::vector<Token> tokenize(const std::string& sql);

}  // namespace dialect::detail
