// The syntax tree of a statement: its tokens nested by parentheses, the lists of Oracle's
// keywords and functions, and the expression units' rules for arithmetic.
#include <algorithm>
#include <charconv>
#include <deque>

#include "db/error.h"
#include "dialect/translator_syntax.h"
#include "plant/routines.h"

namespace dialect::detail {

// Each single quote inside is doubled and the whole is wrapped in single quotes, so O'Brien
// becomes 'O''Brien' and an empty input gives ''.
std::string quoteString(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// Same scheme as quoteString but with double quotes, so a"b becomes "a""b"; letter case is kept as
// given.
std::string quoteIdent(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}


// Both helpers always throw db::Error carrying the Oracle code as its second argument, so callers
// can use them on paths that must not return.
[[noreturn]] void unsupported(const std::string& what) {
    throw db::Error("Unsupported Oracle construct: " + what, "ORA-03001");
}


[[noreturn]] void syntaxError(const std::string& what) {
    throw db::Error("ORA-00900: invalid SQL statement: " + what, "ORA-00900");
}


// Built once on first call; entries are upper case, so lookups must upper-case first, as isKeyword
// does with db::upperName.
const std::set<std::string>& keywords() {
    static const std::set<std::string> k = {
        "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "IN", "IS", "LIKE", "BETWEEN", "AS", "ON", "JOIN",
        "INNER", "LEFT", "RIGHT", "FULL", "OUTER", "CROSS", "GROUP", "BY", "ORDER", "HAVING", "UNION",
        "ALL", "INTERSECT", "MINUS", "EXCEPT", "DISTINCT", "UNIQUE", "INTO", "VALUES", "SET", "UPDATE",
        "DELETE", "INSERT", "CASE", "WHEN", "THEN", "ELSE", "END", "ASC", "DESC", "NULLS", "EXISTS",
        "ANY", "SOME", "PRIOR", "WITH", "OVER", "PARTITION", "ROWS", "RANGE", "UNBOUNDED", "PRECEDING",
        "FOLLOWING", "CURRENT", "ESCAPE", "FOR", "CREATE", "TABLE", "INDEX", "VIEW", "PRIMARY", "KEY",
        "FOREIGN", "REFERENCES", "CONSTRAINT", "DEFAULT", "CHECK", "DROP", "ALTER", "ADD", "MODIFY",
        "USING", "NATURAL", "CONNECT", "START"};
    return k;
}


// Only unquoted names count, so a quoted "SELECT" is an ordinary name.
bool isKeyword(const Token& t) { return t.kind == Token::Ident && keywords().count(db::upperName(t.text)); }



// Keyed by upper-case name and built once on first call.
const std::map<std::string, OracleFunction>& oracleFunctions() {
    static const std::map<std::string, OracleFunction> f = {
        {"NVL", {2, 2}},           {"NVL2", {3, 3}},
        {"DECODE", {3, 255}},   {"LPAD", {2, 3}},
        {"RPAD", {2, 3}},         {"TRIM", {1, 1}},
        {"LTRIM", {1, 2}},       {"RTRIM", {1, 2}},
        {"SUBSTR", {2, 3}},     {"INSTR", {2, 4}},
        {"UPPER", {1, 1}},       {"LOWER", {1, 1}},
        {"INITCAP", {1, 1}},   {"LENGTH", {1, 1}},
        {"REPLACE", {2, 3}},   {"TRUNC", {1, 2}},
        {"ROUND", {1, 2}},       {"MOD", {2, 2}},
        {"ABS", {1, 1}},           {"SIGN", {1, 1}},
        {"GREATEST", {1, 255}}, {"LEAST", {1, 255}},
        {"TO_CHAR", {1, 3}},   {"TO_DATE", {1, 3}},
        {"TO_NUMBER", {1, 3}}, {"MONTHS_BETWEEN", {2, 2}},
        {"ADD_MONTHS", {2, 2}}, {"LAST_DAY", {1, 1}},
        {"CEIL", {1, 1}},         {"FLOOR", {1, 1}},
        {"POWER", {2, 2}},       {"SQRT", {1, 1}},
        {"CHR", {1, 1}},           {"ASCII", {1, 1}},
        {"CONCAT", {2, 2}},     {"COALESCE", {1, 255}},
    };
    return f;
}


bool isDateFunction(const std::string& name) {
    return name == "TO_DATE" || name == "ADD_MONTHS" || name == "LAST_DAY" || name == "SYSDATE";
}


bool isAggregate(const std::string& name) {
    return name == "COUNT" || name == "SUM" || name == "AVG" || name == "MIN" || name == "MAX";
}


// Statements are read and written by recursion over their nesting: a text nested beyond
// any real statement (layout SQL is stored in the database) is refused before it can
// exhaust the stack.
constexpr int kMaxNesting = 100;

// Each "(" or CASE adds a level and each ")" or END removes one, but never below zero, so stray
// closers cannot hide deeper nesting later on. The 101st open level throws.
void checkNesting(const std::vector<Token>& toks) {
    int depth = 0;
    for (const Token& t : toks) {
        if (t.kind == Token::LParen || t.is("CASE")) ++depth;
        else if ((t.kind == Token::RParen || t.is("END")) && depth > 0) --depth;
        if (depth > kMaxNesting)
            unsupported("nesting deeper than " + std::to_string(kMaxNesting) + " levels of parentheses and CASE");
    }
}



// Recursive: `i` is one cursor shared by every level and left just past what was consumed. Each
// group node points at its "(" token, holds the inside in kids, and ends at the ")" offset. toks
// must end with an End token for the loop to stop, and must outlive the nodes, which point into
// it. A stray ")" at top level gives ORA-00933; reaching End inside a group gives ORA-00907.
std::vector<Node> buildNodes(const std::vector<Token>& toks, size_t& i, bool inGroup) {
    std::vector<Node> out;
    while (toks[i].kind != Token::End) {
        const Token& t = toks[i];
        if (t.kind == Token::RParen) {
            if (!inGroup) throw db::Error("ORA-00933: SQL command not properly ended", "ORA-00933");
            return out;
        }
        if (t.kind == Token::LParen) {
            Node g;
            g.tok = &t;
            g.group = true;
            ++i;
            g.kids = buildNodes(toks, i, true);
            if (toks[i].kind != Token::RParen) throw db::Error("ORA-00907: missing right parenthesis", "ORA-00907");
            g.end = toks[i].end;
            ++i;
            out.push_back(std::move(g));
            continue;
        }
        Node n;
        n.tok = &t;
        n.end = t.end;
        out.push_back(std::move(n));
        ++i;
    }
    if (inGroup) throw db::Error("ORA-00907: missing right parenthesis", "ORA-00907");
    return out;
}


// Group nodes never match and an index past the end gives false, so callers can look ahead without
// bounds checks.
bool nodeIs(const std::vector<Node>& s, size_t i, const char* word) {
    return i < s.size() && !s[i].group && s[i].tok->is(word);
}

bool nodeKind(const std::vector<Node>& s, size_t i, Token::Kind k) {
    return i < s.size() && !s[i].group && s[i].tok->kind == k;
}


// Returns half-open [start, end) node ranges between commas at this level only, since commas
// inside parentheses sit in a group's kids. Example: nodes a , b , c over [0, 5) give (0,1),
// (2,3), (4,5); "a ," gives (0,1) and an empty (2,2); an empty range gives none.
std::vector<std::pair<size_t, size_t>> splitCommas(const std::vector<Node>& s, size_t from, size_t to) {
    std::vector<std::pair<size_t, size_t>> parts;
    size_t start = from;
    for (size_t i = from; i < to; ++i) {
        if (nodeKind(s, i, Token::Comma)) {
            parts.emplace_back(start, i);
            start = i + 1;
        }
    }
    if (to > from) parts.emplace_back(start, to);
    return parts;
}



// A literal unit right next to an AddOp or MulOp unit is passed through emitter.number.
void numberLiterals(std::vector<Unit>& u, const Emitter& emitter) {
    auto isArith = [&](size_t k) { return k < u.size() && (u[k].kind == Unit::AddOp || u[k].kind == Unit::MulOp); };
    for (size_t k = 0; k < u.size(); ++k)
        if (u[k].literal && ((k > 0 && isArith(k - 1)) || isArith(k + 1))) u[k].text = emitter.number(u[k].text);
}


// For each Primary unit: a loose one next to an arithmetic operator goes through emitter.number,
// and then, if the operator before it is the emitter's divide, the result is wrapped by
// emitter.divisor. Example: a / -b: for b the loop skips the "-" AddOp, reaches "/", and b becomes
// a divisor.
void guardArithmetic(std::vector<Unit>& u, const Emitter& emitter) {
    auto isArith = [&](size_t k) { return k < u.size() && (u[k].kind == Unit::AddOp || u[k].kind == Unit::MulOp); };
    for (size_t k = 0; k < u.size(); ++k) {
        if (u[k].kind != Unit::Primary) continue;
        // The operator before, past unary signs.
        size_t b = k;
        while (b > 0 && u[b - 1].kind == Unit::AddOp) --b;
        const bool divisor = b > 0 && u[b - 1].kind == Unit::MulOp && u[b - 1].text == emitter.divide();
        if (u[k].loose && ((k > 0 && isArith(k - 1)) || isArith(k + 1))) u[k].text = emitter.number(u[k].text);
        if (divisor) u[k].text = emitter.divisor(u[k].text);
    }
}


// Only bare words at this level match, so a WHERE inside a parenthesised subquery is never taken
// for the end of the clause.
bool isClauseEnd(const std::vector<Node>& s, size_t i) {
    static const char* words[] = {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "MINUS",
                                  "EXCEPT", "CONNECT", "START", "FOR", "WINDOW"};
    for (const char* w : words)
        if (nodeIs(s, i, w)) return true;
    return false;
}



}  // namespace dialect::detail
