/*
 * Turns Oracle CREATE TABLE, INDEX, SEQUENCE and VIEW statements into PostgreSQL text by walking
 * one token vector with a single cursor, i_. Converter tokenizes in its constructor. run() then
 * picks a parser by the word after CREATE, and that parser moves i_ forward through small readers
 * (identifier, qualifiedName, integer, expression, columnType). Any unknown construct throws
 * runtime_error through fail(). Each parser returns a Converted record holding the upper-case
 * schema and object, the session-private flag and the server statements. The public functions run
 * every plant statement through it: one collects schemas and shared objects, the other only the
 * session-private tables and their indexes.
 */
#include "pgdriver/pg_schema.h"

#include <algorithm>
#include <stdexcept>

#include "plant/schema.h"
#include "dialect/tokenizer.h"
#include "db/text.h"

namespace pgdriver {

namespace {

using dialect::detail::Token;


// A converted statement and what it is about.
struct Converted {
    std::string object;  // "SCHEMA.NAME" of the table the statement makes or indexes (upper case)
    std::string schema;  // the schema the statement's object lives in (upper case)
    // Taken from plant::isSessionPrivateTable on the table's SCHEMA.NAME; sequence() and view()
    // leave it false.
    bool sessionPrivate = false;
    // Each parser here pushes exactly one statement.
    std::vector<std::string> sql;
};

class Converter {
public:
    explicit Converter(const std::string& sql) : source_(sql), t_(dialect::detail::tokenize(sql)) {}

    // The OR branch covers CREATE OR REPLACE VIEW and the UNIQUE branch covers CREATE UNIQUE
    // INDEX. Each parser consumes the statement to its end or fails.
    Converted run() {
        expectWord("CREATE");
        if (peekWord("TABLE")) return table();
        if (peekWord("UNIQUE") || peekWord("INDEX")) return index();
        if (peekWord("SEQUENCE")) return sequence();
        if (peekWord("OR") || peekWord("VIEW")) return view();
        fail("only CREATE TABLE, INDEX, SEQUENCE and VIEW are converted");
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        // Clamping to the last token keeps the error report inside the vector even when the cursor
        // has gone past it.
        const Token& at = t_[std::min(i_, t_.size() - 1)];
        // The token is quoted from the source by its begin/end offsets, so the message shows it as
        // it was written.
        std::string near = at.kind == Token::End ? std::string("the end") : "\"" + source_.substr(at.begin, at.end - at.begin) + "\"";
        throw std::runtime_error("plant DDL not converted for the server (" + why + ") at " + near + " in: " +
                                 source_.substr(0, 120));
    }

    const Token& cur() const { return t_[i_]; }
    bool peekWord(const char* w) const { return cur().is(w); }
    // Advances only on a match, which is how optional words are read; peekWord never advances.
    bool takeWord(const char* w) {
        if (!cur().is(w)) return false;
        ++i_;
        return true;
    }
    void expectWord(const char* w) {
        if (!takeWord(w)) fail(std::string("expected ") + w);
    }
    void expect(Token::Kind k, const char* what) {
        if (cur().kind != k) fail(std::string("expected ") + what);
        ++i_;
    }
    // Does not advance; parsers call it once they believe the whole statement is consumed.
    void expectEnd() {
        if (cur().kind != Token::End) fail("unexpected text after the statement");
    }

    // Names come back in upper case; callers lower them again when writing server text, so the
    // server gets unquoted lower-case names.
    std::string identifier() {
        if (cur().kind == Token::QIdent) fail("quoted names are not converted");
        if (cur().kind != Token::Ident) fail("expected a name");
        return db::upperAscii(t_[i_++].text);
    }

    // SCHEMA.NAME, upper case; a name without its schema is refused (the plant's objects all
    // name theirs).
    std::pair<std::string, std::string> qualifiedName() {
        // Exactly two parts are required: "T" alone or "A.B.C" fails here or at the next expect.
        std::string schema = identifier();
        if (cur().kind != Token::Dot) fail("expected SCHEMA.NAME");
        ++i_;
        return {schema, identifier()};
    }

    // Only plain digits pass, so "10.5" or "1e3" fails. A minus sign is not part of the token;
    // columnType reads it separately for the scale.
    std::string integer() {
        if (cur().kind != Token::Number || cur().text.find_first_not_of("0123456789") != std::string::npos)
            fail("expected a whole number");
        return t_[i_++].text;
    }

    // Tokens up to the closing parenthesis (or comma, when stopAtComma) at this depth, as the
    // server's text. NVL becomes COALESCE (the server's NVL wants both arguments of one type).
    std::string expression(bool stopAtComma) {
        std::string out;
        // Counts the parentheses opened inside the expression. Only at depth 0 do a ')' or a comma
        // end it, so commas inside a function call stay part of the expression.
        int depth = 0;
        bool glue = true;  // no blank before the next token
        for (;; ++i_) {
            const Token& k = cur();
            if (k.kind == Token::End) {
                if (depth) fail("unbalanced parentheses");
                break;
            }
            // The stopping token is left unconsumed; the caller expects or checks it next.
            if (depth == 0 && (k.kind == Token::RParen || (stopAtComma && k.kind == Token::Comma))) break;
            std::string piece;
            bool glueBefore = false, glueAfter = false;
            switch (k.kind) {
                case Token::Ident:
                    // Every identifier, keywords included, is lowered. NVL becomes coalesce only
                    // when it is followed by "(".
                    piece = k.is("NVL") && t_[i_ + 1].kind == Token::LParen ? "coalesce" : db::lowerAscii(k.text);
                    break;
                case Token::Number: piece = k.text; break;
                case Token::String: {
                    piece = "'";
                    // Re-quotes the literal by doubling each embedded quote: the text it's is
                    // written as 'it''s'.
                    for (char c : k.text) piece += c == '\'' ? std::string("''") : std::string(1, c);
                    piece += "'";
                    break;
                }
                case Token::Op: piece = k.text; break;
                case Token::LParen:
                    ++depth;
                    piece = "(";
                    glueAfter = true;
                    // A function's parenthesis follows its name.
                    glueBefore = i_ > 0 && t_[i_ - 1].kind == Token::Ident;
                    break;
                case Token::RParen:
                    --depth;
                    piece = ")";
                    glueBefore = true;
                    break;
                case Token::Comma:
                    piece = ",";
                    glueBefore = true;
                    break;
                case Token::Dot:
                    piece = ".";
                    glueBefore = glueAfter = true;
                    break;
                // fail is noreturn, so these cases cannot fall through.
                case Token::QIdent: fail("quoted names are not converted");
                case Token::Bind: fail("parameters have no place in DDL");
                case Token::Semicolon: fail("one statement at a time");
                case Token::End: break;
            }
            // A blank goes in only when neither side glues. Tracing nvl ( a , 0 ): "coalesce",
            // then "(" glued to the name, "a" glued after "(", "," glued before, " 0", then ")"
            // glued, giving "coalesce(a, 0)".
            if (!out.empty() && !glue && !glueBefore) out += ' ';
            out += piece;
            glue = glueAfter;
        }
        // An empty expression, such as CHECK (), is refused.
        if (out.empty()) fail("expected an expression");
        return out;
    }

    std::string columnType() {
        const std::string type = identifier();
        if (type == "NUMBER") {
            // A NUMBER without precision becomes an unbounded numeric.
            if (cur().kind != Token::LParen) return "numeric";
            ++i_;
            std::string p = integer();
            if (cur().kind == Token::Comma) {
                ++i_;
                bool negative = false;
                // The scale may be negative: NUMBER(10,-2) gives "numeric(10,-2)".
                if (cur().isOp("-")) negative = true, ++i_;
                p += "," + std::string(negative ? "-" : "") + integer();
            }
            expect(Token::RParen, ")");
            return "numeric(" + p + ")";
        }
        if (type == "VARCHAR2" || type == "CHAR") {
            expect(Token::LParen, "(");
            const std::string n = integer();
            // The server counts characters; the plant's texts are counted in characters too.
            if (!takeWord("CHAR")) takeWord("BYTE");
            expect(Token::RParen, ")");
            return (type == "CHAR" ? "char(" : "varchar(") + n + ")";
        }
        // Oracle's DATE holds whole seconds.
        if (type == "DATE") return "timestamp(0)";
        if (type == "CLOB") return "text";
        // Steps back so the error points at the type name rather than the token after it.
        --i_;
        fail("column type " + type + " is not converted");
    }

    // Needs at least one name. Names are read upper-cased and written lower-case, comma-separated.
    std::string columnList() {
        expect(Token::LParen, "(");
        std::string out = "(";
        for (;;) {
            out += db::lowerAscii(identifier());
            if (cur().kind == Token::Comma) {
                ++i_;
                out += ", ";
                continue;
            }
            expect(Token::RParen, ")");
            return out + ")";
        }
    }

    // PRIMARY KEY (cols) | UNIQUE (cols) | CHECK (expr), after an optional CONSTRAINT name.
    std::string keyOrCheck() {
        if (takeWord("PRIMARY")) {
            expectWord("KEY");
            return "PRIMARY KEY " + columnList();
        }
        if (takeWord("UNIQUE")) return "UNIQUE " + columnList();
        if (takeWord("CHECK")) {
            expect(Token::LParen, "(");
            std::string e = expression(false);
            expect(Token::RParen, ")");
            return "CHECK (" + e + ")";
        }
        // keyOrCheck is reached both at table level and inside column definitions.
        fail("only PRIMARY KEY, UNIQUE and CHECK constraints are converted");
    }

    // Table items are collected in order, then joined into one statement after the closing
    // parenthesis and end are checked.
    Converted table() {
        expectWord("TABLE");
        const auto [schema, name] = qualifiedName();
        Converted out;
        out.schema = schema;
        out.object = schema + "." + name;
        out.sessionPrivate = plant::isSessionPrivateTable(out.object);
        expect(Token::LParen, "(");
        std::vector<std::string> items;
        for (;;) {
            if (takeWord("CONSTRAINT")) {
                const std::string constraint = db::lowerAscii(identifier());
                items.push_back("CONSTRAINT " + constraint + " " + keyOrCheck());
            } else if (peekWord("PRIMARY") || peekWord("UNIQUE") || peekWord("CHECK")) {
                items.push_back(keyOrCheck());
            } else {
                std::string column = db::lowerAscii(identifier());
                column += " " + columnType();
                // Column attributes may come in any order, and repeats are accepted; the loop
                // stops at the first word it does not know. A bare NULL is accepted and dropped.
                for (;;) {
                    if (takeWord("NOT")) {
                        expectWord("NULL");
                        column += " NOT NULL";
                    } else if (takeWord("NULL")) {
                    } else if (takeWord("CONSTRAINT")) {
                        const std::string constraint = db::lowerAscii(identifier());
                        column += " CONSTRAINT " + constraint + " " + keyOrCheck();
                    } else if (peekWord("PRIMARY") || peekWord("UNIQUE") || peekWord("CHECK")) {
                        column += " " + keyOrCheck();
                    } else {
                        break;
                    }
                }
                items.push_back(column);
            }
            // A comma starts another item; otherwise only ")" may follow.
            if (cur().kind == Token::Comma) {
                ++i_;
                continue;
            }
            expect(Token::RParen, ")");
            break;
        }
        expectEnd();
        std::string body;
        // Two items a and b give "\n    a numeric,\n    b text", one item per line.
        for (size_t k = 0; k < items.size(); ++k) body += (k ? ",\n    " : "\n    ") + items[k];
        // A session-private table becomes a temporary table without schema. IF NOT EXISTS lets a
        // session run it again, and ON COMMIT PRESERVE ROWS keeps its rows across commits.
        if (out.sessionPrivate)
            out.sql.push_back("CREATE TEMPORARY TABLE IF NOT EXISTS " + db::lowerAscii(name) + " (" + body +
                              ") ON COMMIT PRESERVE ROWS");
        else
            out.sql.push_back("CREATE TABLE " + db::lowerAscii(schema) + "." + db::lowerAscii(name) + " (" + body + ")");
        return out;
    }

    Converted index() {
        const bool unique = takeWord("UNIQUE");
        expectWord("INDEX");
        const auto [schema, name] = qualifiedName();
        expectWord("ON");
        const auto [tableSchema, table] = qualifiedName();
        // The server keeps an index in its table's schema.
        if (tableSchema != schema) fail("an index in another schema than its table");
        Converted out;
        out.schema = schema;
        // The object is the indexed table, not the index, so an index follows its table into the
        // session-private set.
        out.object = tableSchema + "." + table;
        out.sessionPrivate = plant::isSessionPrivateTable(out.object);
        expect(Token::LParen, "(");
        std::vector<std::string> items;
        for (;;) {
            // A bare column stays a column; anything else is an expression in its own parentheses.
            if (cur().kind == Token::Ident && (t_[i_ + 1].kind == Token::Comma || t_[i_ + 1].kind == Token::RParen)) {
                items.push_back(db::lowerAscii(t_[i_++].text));
            } else {
                // expression(true) stops at a depth-0 comma, so each index item is read
                // separately.
                items.push_back("(" + expression(true) + ")");
            }
            if (cur().kind == Token::Comma) {
                ++i_;
                continue;
            }
            expect(Token::RParen, ")");
            break;
        }
        expectEnd();
        std::string list;
        for (size_t k = 0; k < items.size(); ++k) list += (k ? ", " : "") + items[k];
        const std::string head = unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
        // The index on a session-private table is created on pg_temp.table, with IF NOT EXISTS to
        // match the repeatable table statement.
        if (out.sessionPrivate)
            out.sql.push_back(head + "IF NOT EXISTS " + db::lowerAscii(name) + " ON pg_temp." + db::lowerAscii(table) + " (" + list + ")");
        else
            out.sql.push_back(head + db::lowerAscii(name) + " ON " + db::lowerAscii(schema) + "." + db::lowerAscii(table) + " (" + list + ")");
        return out;
    }

    // Options are read until the end in any order; a repeated option is written twice. Values are
    // unsigned integers only.
    Converted sequence() {
        expectWord("SEQUENCE");
        const auto [schema, name] = qualifiedName();
        std::string options;
        while (cur().kind != Token::End) {
            if (takeWord("START")) {
                expectWord("WITH");
                options += " START WITH " + integer();
            } else if (takeWord("INCREMENT")) {
                expectWord("BY");
                options += " INCREMENT BY " + integer();
            } else if (takeWord("MINVALUE")) {
                options += " MINVALUE " + integer();
            } else if (takeWord("MAXVALUE")) {
                options += " MAXVALUE " + integer();
            } else if (takeWord("CACHE")) {
                options += " CACHE " + integer();
            } else if (takeWord("NOCYCLE")) {
                // NOCYCLE is written as the server's two words.
                options += " NO CYCLE";
            } else if (takeWord("NOCACHE") || takeWord("NOORDER") || takeWord("ORDER")) {
                // The server draws one number at a time unless told to cache; order is its only way.
            } else {
                // Any other word, including CYCLE, ends the conversion.
                fail("sequence option not converted");
            }
        }
        Converted out;
        out.schema = schema;
        out.object = schema + "." + name;
        out.sql.push_back("CREATE SEQUENCE " + db::lowerAscii(schema) + "." + db::lowerAscii(name) + options);
        return out;
    }

    Converted view() {
        // OR must be followed by REPLACE, yet the output is always a plain CREATE VIEW.
        if (takeWord("OR")) expectWord("REPLACE");
        expectWord("VIEW");
        const auto [schema, name] = qualifiedName();
        expectWord("AS");
        // The query runs to the end of the statement; a stray ')' at depth 0 stops it, and
        // expectEnd then fails.
        const std::string query = expression(false);
        expectEnd();
        Converted out;
        out.schema = schema;
        out.object = schema + "." + name;
        out.sql.push_back("CREATE VIEW " + db::lowerAscii(schema) + "." + db::lowerAscii(name) + " AS " + query);
        return out;
    }

    std::string source_;
    std::vector<Token> t_;
    size_t i_ = 0;
};

}  // namespace

std::vector<std::string> convertDdl(const std::string& oracleDdl) { return Converter(oracleDdl).run().sql; }


// Schemas are gathered in order of first appearance, including those of session-private
// statements, before the skip below.
std::vector<std::string> serverSchemaStatements() {
    std::vector<std::string> schemas, objects;
    for (const auto& statement : plant::schemaStatements()) {
        Converted c = Converter(statement).run();
        if (std::find(schemas.begin(), schemas.end(), c.schema) == schemas.end()) schemas.push_back(c.schema);
        if (c.sessionPrivate) continue;
        objects.insert(objects.end(), c.sql.begin(), c.sql.end());
    }
    std::vector<std::string> out;
    // The CREATE SCHEMA statements come first so every object that follows finds its schema.
    for (const auto& s : schemas) out.push_back("CREATE SCHEMA " + db::lowerAscii(s));
    out.insert(out.end(), objects.begin(), objects.end());
    return out;
}

// Parses the whole plant DDL again and keeps only session-private tables and their indexes, in
// plant order.
std::vector<std::string> sessionTableStatements() {
    std::vector<std::string> out;
    for (const auto& statement : plant::schemaStatements()) {
        Converted c = Converter(statement).run();
        if (c.sessionPrivate) out.insert(out.end(), c.sql.begin(), c.sql.end());
    }
    return out;
}

}  // namespace pgdriver
