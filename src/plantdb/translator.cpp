/*
 * Turns one Oracle statement into the SQL of an output, either the embedded SQLite engine's or a
 * server's, through an Emitter that spells each construct. translateWith tokenizes the text,
 * refuses deep nesting and dispatches. Blocks, COMMIT and ROLLBACK, LOCK TABLE, roles, users,
 * grants and sequences are read token by token into a Translation. Other statements are nested by
 * parentheses into Nodes for a Translator. Its emitRange rewrites (+) outer joins and ROWNUM
 * limits, toUnits reads each range into units, and rewriteChains joins them in Oracle's operator
 * order. Date knowledge from SchemaTypes, views and FROM subqueries decides how arithmetic,
 * concatenation and select columns are written.
 */
#include "plantdb/translator.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <deque>
#include <set>

#include "db/error.h"
#include "plantdb/emitter.h"
#include "plantdb/routines.h"
#include "plantdb/tokenizer.h"

namespace plantdb::detail {

// Doubles each single quote: O'Neil becomes 'O''Neil', and an empty text becomes ''.
std::string quoteString(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// Doubles each double quote: a"b becomes "a""b". Inside the quotes the case and any dots are kept,
// so VALTO.LOTE stays one identifier.
std::string quoteIdent(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

namespace {

// [[noreturn]] lets a call end a switch case or stand where a value is due, as in toUnits'
// Semicolon and Dot cases. The second argument is the ORA code, as with every db::Error built
// here.
[[noreturn]] void unsupported(const std::string& what) {
    throw db::Error("Unsupported Oracle construct: " + what, "ORA-03001");
}

[[noreturn]] void syntaxError(const std::string& what) {
    throw db::Error("ORA-00900: invalid SQL statement: " + what, "ORA-00900");
}

// Words that never name a column here: they end or join expressions.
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

// Only unquoted identifiers can be keywords, and they are compared upper case: select is a
// keyword, while "SELECT" in quotes is a name.
bool isKeyword(const Token& t) { return t.kind == Token::Ident && keywords().count(upperName(t.text)); }

// Both bounds are inclusive and count the top-level comma-separated arguments; emitCall throws
// ORA-00909 outside them.
struct OracleFunction {
    int minArgs, maxArgs;
};

// Oracle's functions the statements may call, with their numbers of arguments; each
// output spells them its own way (SQLite's namesakes differ on empty texts, negative
// positions, rounding or dates: the engine implements them itself).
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

// Functions whose result is a date whatever their arguments.
bool isDateFunction(const std::string& name) {
    // hintOf treats any call of these names as a date without looking at its arguments.
    return name == "TO_DATE" || name == "ADD_MONTHS" || name == "LAST_DAY" || name == "SYSDATE";
}

// The aggregate functions that forbid a ROWNUM limit in their block.
bool isAggregate(const std::string& name) {
    // emitRange refuses a ROWNUM limit when one of these names is followed by a parenthesised
    // group in the same range.
    return name == "COUNT" || name == "SUM" || name == "AVG" || name == "MIN" || name == "MAX";
}

// Statements are read and written by recursion over their nesting: a text nested beyond
// any real statement (layout SQL is stored in the database) is refused before it can
// exhaust the stack.
constexpr int kMaxNesting = 100;

// Runs before any recursion. ( and CASE count as openings, ) and END as closings. A closing at
// depth 0 is ignored, so stray ones cannot buy extra depth. With 101 openings in a row, the 101st
// throws. translateWith calls this before buildNodes, whose recursion depth it bounds.
void checkNesting(const std::vector<Token>& toks) {
    int depth = 0;
    for (const Token& t : toks) {
        if (t.kind == Token::LParen || t.is("CASE")) ++depth;
        else if ((t.kind == Token::RParen || t.is("END")) && depth > 0) --depth;
        if (depth > kMaxNesting)
            unsupported("nesting deeper than " + std::to_string(kMaxNesting) + " levels of parentheses and CASE");
    }
}

// A parenthesised group or a single token.
struct Node {
    // Points into the token vector the nodes were built from, or into a Translator's synthetic
    // tokens; that storage must outlive the nodes.
    const Token* tok = nullptr;  // the token, or the "(" of a group
    bool group = false;
    std::vector<Node> kids;
    size_t end = 0;  // source offset after the node
};

// Nests the tokens by parentheses from toks[i]; throws ORA-00907 on unbalanced ones.
std::vector<Node> buildNodes(const std::vector<Token>& toks, size_t& i, bool inGroup) {
    // i is shared by the recursion: a group call returns with i on its ')', and the caller checks
    // it and steps over it. At top level a stray ')' gives ORA-00933, as in "a) b". Reaching the
    // End token inside a group gives ORA-00907, as in "(a". toks must end with a Token::End, which
    // stops the loop.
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
            // A group ends after its ')', so heading, which slices the source up to the last
            // node's end, takes the whole parenthesis.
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

// True when s[i] is the unquoted word.
bool nodeIs(const std::vector<Node>& s, size_t i, const char* word) {
    // An index past the end gives false, so callers look at s[i + 1] or s[i + 2] without bounds
    // checks. A group never matches a word or a kind.
    return i < s.size() && !s[i].group && s[i].tok->is(word);
}
// True when s[i] is a token of kind k.
bool nodeKind(const std::vector<Node>& s, size_t i, Token::Kind k) {
    return i < s.size() && !s[i].group && s[i].tok->kind == k;
}

// Splits a node range at top-level commas.
std::vector<std::pair<size_t, size_t>> splitCommas(const std::vector<Node>& s, size_t from, size_t to) {
    // Only commas at this level split; commas inside a group sit in its kids. Nodes a , f (x,y) ,
    // b give (0,1) (2,4) (5,6). Empty pieces are kept: a , , b gives (0,1) (2,2) (3,4), and
    // callers that need an expression refuse the empty one. An empty range gives no pieces.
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

struct Unit {
    // Primary is one operand: a literal, bind, name, call, group or CASE. AddOp is + or -, MulOp
    // is * or the output's division, and Concat is ||. Other covers keywords, commas and
    // comparisons; these start no term, so they split chains in rewriteChains.
    enum Kind { Primary, AddOp, MulOp, Concat, Other } kind;
    std::string text;
    bool dateColumn = false;  // a plain reference to a column known to be DATE
    bool loose = false;       // a text literal or a bind: SQLite would read a non-number as 0
    bool literal = false;     // a text literal
    // Known to be a date (judged for the operands of + and - where the output types dates).
    bool date = false;
    // The nodes [nodeFrom, nodeTo) the unit was read from, when it is one primary of its own.
    size_t nodeFrom = 0, nodeTo = 0;
    // The form an output writes when the unit is compared with "=" (the form its indexes
    // hold); empty when it has none.
    std::string equality = {};
};

// Oracle converts a text literal next to an arithmetic operator to a number; an engine that
// does not guess so gets the conversion written out.
void numberLiterals(std::vector<Unit>& u, const Emitter& emitter) {
    // Used by outputs that do not guard arithmetic, and only text literals count, on either side
    // of the operator. In '5' + x the '5' is wrapped with emitter.number, while in x || '5' it is
    // left alone.
    auto isArith = [&](size_t k) { return k < u.size() && (u[k].kind == Unit::AddOp || u[k].kind == Unit::MulOp); };
    for (size_t k = 0; k < u.size(); ++k)
        if (u[k].literal && ((k > 0 && isArith(k - 1)) || isArith(k + 1))) u[k].text = emitter.number(u[k].text);
}

// Oracle converts a text operand of arithmetic with TO_NUMBER (ORA-01722 when it is none)
// and refuses a division by zero (ORA-01476); SQLite reads 'abc' as 0 and gives NULL for
// x / 0. Literals and binds next to an arithmetic operator are converted strictly, and
// every divisor is checked.
void guardArithmetic(std::vector<Unit>& u, const Emitter& emitter) {
    auto isArith = [&](size_t k) { return k < u.size() && (u[k].kind == Unit::AddOp || u[k].kind == Unit::MulOp); };
    for (size_t k = 0; k < u.size(); ++k) {
        if (u[k].kind != Unit::Primary) continue;
        // The operator before, past unary signs.
        size_t b = k;
        while (b > 0 && u[b - 1].kind == Unit::AddOp) --b;
        // The walk back over AddOp units skips unary signs: in a / -b the unit b finds the
        // division past the '-'. A division is recognised by the text toUnits stored for '/',
        // emitter.divide(). Only the primary right after it is guarded, so in a / b * c that is b.
        const bool divisor = b > 0 && u[b - 1].kind == Unit::MulOp && u[b - 1].text == emitter.divide();
        // Loose units next to + - * or / are converted: text literals, binds and columns not typed
        // as numbers or dates. A unit can be both converted and guarded; the divisor wrap then
        // encloses the conversion.
        if (u[k].loose && ((k > 0 && isArith(k - 1)) || isArith(k + 1))) u[k].text = emitter.number(u[k].text);
        if (divisor) u[k].text = emitter.divisor(u[k].text);
    }
}

// True when s[i] starts the next clause of a query block.
bool isClauseEnd(const std::vector<Node>& s, size_t i) {
    // These words end the scans of WHERE, FROM and ORDER BY in emitRange, fromEnd and toUnits. FOR
    // ends a clause before FOR UPDATE.
    static const char* words[] = {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "MINUS",
                                  "EXCEPT", "CONNECT", "START", "FOR", "WINDOW"};
    for (const char* w : words)
        if (nodeIs(s, i, w)) return true;
    return false;
}

// Writes into the caller's Translation as it goes: binds, sequences, column names, hints, probe
// FROM text and lock wait. It keeps state across its recursion, such as firstSelectDone_, the
// scopes and the derived dates, so each statement gets its own Translator. A scratch Translator is
// made wherever output must not reach tr_. src_ is the statement text that token offsets refer to.
class Translator {
public:
    Translator(const std::string& source, Translation& tr, const Emitter& emitter, const SchemaTypes* dates = nullptr)
        : src_(source), tr_(tr), emitter_(emitter), dates_(dates) {}

    // strictColumns: columns in arithmetic convert as Oracle does (not in a table or
    // index definition, where a conversion would change what the index holds).
    std::string run(const std::vector<Node>& top, bool ddl, bool strictColumns = true) {
        // Depth 0 marks the outermost level: the first SELECT found there is the top block whose
        // columns are described in tr_.
        ddl_ = ddl;
        strictColumns_ = strictColumns;
        return emitRange(top, 0, top.size(), 0);
    }

    // The bind's placeholder; names are numbered by first appearance.
    std::string bindRef(const std::string& name) {
        // Names are compared exactly as the tokens hold them, and the placeholder number is the
        // index plus one. For SQLite, :a, :b, :a gives ?1, ?2, ?1 and binds [a, b].
        auto it = std::find(tr_.binds.begin(), tr_.binds.end(), name);
        size_t idx = static_cast<size_t>(it - tr_.binds.begin());
        if (it == tr_.binds.end()) tr_.binds.push_back(name);
        return emitter_.placeholder(idx + 1);
    }

    std::string emitRange(const std::vector<Node>& s, size_t from, size_t to, int depth);

    // Oracle's outer join "a.x = b.y(+)" in a block "SELECT ... FROM t1 a, t2 b WHERE ...":
    // the block rewritten with LEFT JOIN ... ON. Returns false when the range has no (+);
    // throws "Unsupported Oracle construct" for forms it cannot rewrite faithfully.
    bool rewriteOuterJoins(const std::vector<Node>& s, size_t from, size_t to, std::vector<Node>& out);

private:
    struct Chain {
        std::vector<const Token*> parts;
        size_t next = 0;   // node after the chain (and after ".*")
        bool star = false;
    };

    Chain readChain(const std::vector<Node>& s, size_t i) const {
        // s[i] must be a token node. a.b.c gives three parts. t.* gives one part plus star, and
        // the star ends the chain. A dot followed by anything else, such as a number or a group,
        // is a syntax error.
        Chain c;
        c.parts.push_back(s[i].tok);
        size_t j = i + 1;
        while (nodeKind(s, j, Token::Dot)) {
            if (nodeKind(s, j + 1, Token::Ident) || nodeKind(s, j + 1, Token::QIdent)) {
                c.parts.push_back(s[j + 1].tok);
                j += 2;
            } else if (j + 1 < s.size() && !s[j + 1].group && s[j + 1].tok->isOp("*")) {
                c.star = true;
                j += 2;
                break;
            } else {
                syntaxError("misplaced '.'");
            }
        }
        c.next = j;
        return c;
    }

    // Unquoted names compare upper case and quoted ones as written: lote and LOTE match, "Lote"
    // matches neither.
    static std::string partName(const Token* t) { return t->kind == Token::QIdent ? t->text : upperName(t->text); }

    static std::vector<NamePart> nameParts(const Chain& c, size_t count) {
        std::vector<NamePart> parts;
        for (size_t k = 0; k < count; ++k) parts.push_back(NamePart{partName(c.parts[k]), c.parts[k]->kind == Token::QIdent});
        return parts;
    }

    static std::string qualified(const Chain& c, size_t count) {
        std::string q;
        for (size_t k = 0; k < count; ++k) q += (k ? "." : "") + partName(c.parts[k]);
        return q;
    }

    // Emits a name chain that is not a function call; sets isColumn for a plain column.
    std::string emitName(const Chain& c, bool& isColumn) {
        isColumn = false;
        const size_t n = c.parts.size();
        const std::string first = partName(c.parts[0]);
        const bool firstQuoted = c.parts[0]->kind == Token::QIdent;
        // The special words are recognised only alone, unquoted and without a star, so T.SYSDATE
        // and "USER" are columns. A ROWNUM reaching here is one that emitRange did not turn into a
        // LIMIT.
        if (n == 1 && !firstQuoted && !c.star) {
            if (first == "SYSDATE" || first == "SYSTIMESTAMP" || first == "CURRENT_DATE") return emitter_.sysdate();
            if (first == "USER") return emitter_.user();
            if (first == "DUAL") return emitter_.dual();
            if (first == "ROWNUM") unsupported("ROWNUM other than in WHERE ROWNUM <= n / ROWNUM = 1");
            if (first == "LEVEL") unsupported("LEVEL (hierarchical query)");
        }
        const std::string last = partName(c.parts[n - 1]);
        // S.NEXTVAL and VALTO.S.NEXTVAL read a sequence; the name without its last part (S or
        // VALTO.S) is recorded in tr_.sequences.
        if (n >= 2 && !c.star && (last == "NEXTVAL" || last == "CURRVAL")) {
            tr_.sequences.push_back(qualified(c, n - 1));
            return emitter_.sequence(last == "NEXTVAL", nameParts(c, n - 1));
        }
        // A dotted name without arguments can be a registered function: PKG.F is written as a call
        // with no arguments. A one-part name never is, so it stays a column.
        if (n >= 2 && !c.star && routines().function(qualified(c, n))) return emitter_.routineCall(qualified(c, n), "");
        // isColumn stays false for SYSDATE, USER, DUAL, sequences, routine calls and X.*. Only
        // plain references get column treatment: date marks, strict conversion and hints.
        isColumn = !c.star;
        return emitter_.name(nameParts(c, n), c.star);
    }

    std::string emitArgs(const Node& group, int depth) { return emitRange(group.kids, 0, group.kids.size(), depth + 1); }

    // f() has 0 arguments and f(a, g(b, c)) has 2, because commas inside g's group belong to its
    // kids.
    size_t argCount(const Node& group) const {
        if (group.kids.empty()) return 0;
        return splitCommas(group.kids, 0, group.kids.size()).size();
    }

    // A function call: name chain followed by a group.
    std::string emitCall(const Chain& c, const Node& group, int depth) {
        const size_t n = c.parts.size();
        const std::string q = qualified(c, n);
        // Unqualified, unquoted names are tried in order. First TRIM with FROM, then EXTRACT, then
        // the Oracle function table, then a declared column type in DDL. Otherwise the name passes
        // through as written, which is how COUNT, SUM and other functions pass. A quoted or dotted
        // name must be a registered routine, or the call throws ORA-00904.
        if (n == 1 && c.parts[0]->kind == Token::Ident) {
            const std::string name = q;
            if (name == "TRIM" && std::any_of(group.kids.begin(), group.kids.end(),
                                              [](const Node& k) { return !k.group && k.tok->is("FROM"); }))
                return emitTrimFrom(group, depth);
            if (name == "EXTRACT") return emitExtract(group, depth);
            auto it = oracleFunctions().find(name);
            if (it != oracleFunctions().end()) {
                const int count = static_cast<int>(argCount(group));
                if (count < it->second.minArgs || count > it->second.maxArgs)
                    throw db::Error("ORA-00909: invalid number of arguments: " + name, "ORA-00909");
                // TO_CHAR(d) and CONCAT get their arguments one by one, so that a bare DATE column
                // converts as a date rather than as its stored number. An output that separates
                // arguments gets every function this way.
                const bool textOfDate = (name == "TO_CHAR" && count == 1) || name == "CONCAT";
                if (textOfDate || emitter_.separateArguments()) {
                    std::vector<std::string> args;
                    for (auto [a, b] : splitCommas(group.kids, 0, group.kids.size())) {
                        if (textOfDate) {
                            auto units = toUnits(group.kids, a, b, depth + 1);
                            if (units.size() == 1 && units[0].dateColumn) {
                                args.push_back(emitter_.date(units[0].text, DateUse::Argument));
                                continue;
                            }
                        }
                        args.push_back(emitRange(group.kids, a, b, depth + 1));
                    }
                    return emitter_.oracleFunction(name, args);
                }
                return emitter_.oracleFunctionList(name, emitArgs(group, depth));
            }
            if (ddl_ && std::all_of(group.kids.begin(), group.kids.end(), [](const Node& k) {
                    return !k.group && (k.tok->kind == Token::Number || k.tok->kind == Token::Comma ||
                                        k.tok->is("BYTE") || k.tok->is("CHAR"));
                })) {
                // A column type such as NUMBER(10,2): kept compact, it is the declared type.
                // SQLite takes only numbers in a type: VARCHAR2(30 CHAR) is declared VARCHAR2(30).
                std::string t = name + "(";
                for (const Node& k : group.kids)
                    if (k.tok->kind != Token::Ident) t += k.tok->text;
                return t + ")";
            }
            // The name is passed through upper case with its arguments translated; whether the
            // output knows the function is left to the output.
            return name + "(" + emitArgs(group, depth) + ")";
        }
        if (const Registry::Function* f = routines().function(q)) {
            const int count = static_cast<int>(argCount(group));
            // The bounds are the routine's registered minArgs and maxArgs: PKG.P(1, 2) against a
            // maximum of 1 throws ORA-06553.
            if (count < f->minArgs || count > f->maxArgs)
                throw db::Error("ORA-06553: PLS-306: wrong number or types of arguments in call to '" + q + "'", "ORA-06553");
            return emitter_.routineCall(q, emitArgs(group, depth));
        }
        throw db::Error("ORA-00904: \"" + q + "\": invalid identifier", "ORA-00904");
    }

    std::string emitTrimFrom(const Node& group, int depth) {
        const auto& k = group.kids;
        size_t i = 0;
        char mode = 'B';
        // TRIM(LEADING 'x' FROM s) gives mode L and set 'x'. TRIM(FROM s) and TRIM(BOTH FROM s)
        // find nothing before FROM and trim blanks. emitCall only comes here when a top-level FROM
        // is among the arguments.
        if (nodeIs(k, 0, "LEADING")) mode = 'L', i = 1;
        else if (nodeIs(k, 0, "TRAILING")) mode = 'T', i = 1;
        else if (nodeIs(k, 0, "BOTH")) i = 1;
        size_t from = i;
        while (from < k.size() && !nodeIs(k, from, "FROM")) ++from;
        const std::string set = from > i ? emitRange(k, i, from, depth + 1) : "' '";
        return emitter_.trimFrom(mode, set, emitRange(k, from + 1, k.size(), depth + 1));
    }

    std::string emitExtract(const Node& group, int depth) {
        const auto& k = group.kids;
        // EXTRACT(year FROM d) gives field YEAR and the translated d. Anything other than word,
        // FROM, expression is a syntax error.
        if (k.size() < 3 || !nodeIs(k, 1, "FROM") || k[0].group) syntaxError("EXTRACT");
        return emitter_.extract(upperName(k[0].tok->text), emitRange(k, 2, k.size(), depth + 1));
    }

    // Converts nodes [from, to) into units; handles names, calls, CASE, literals.
    std::vector<Unit> toUnits(const std::vector<Node>& s, size_t from, size_t to, int depth);

    std::string joinUnits(const std::vector<Unit>& u, size_t a, size_t b) const {
        std::string out;
        for (size_t i = a; i < b; ++i) {
            // Units are joined with one blank, except before a comma or after a unit ending in
            // '(': units a , b give "a, b".
            if (!out.empty() && u[i].text != "," && out.back() != '(') out += ' ';
            out += u[i].text;
        }
        return out;
    }

    // Oracle gives + - and || one precedence, left to right; SQLite binds || tighter.
    // Chains holding || are rewritten into ORA_CONCAT calls in Oracle's order, which also
    // gives Oracle's null-as-empty concatenation.
    std::string rewriteChains(const std::vector<Unit>& u) const;

    // The additive chain of terms [k, end) (the first ends at t0) where the output types
    // dates: a date minus a date is a number of days; a date with an operand typed only at
    // run time is the output's date, so that the operator is chosen by the operand's type.
    std::string typedChain(const std::vector<Unit>& u, size_t k, size_t t0, size_t end) const {
        auto isDate = [&](size_t a, size_t b) { return b == a + 1 && u[a].kind == Unit::Primary && u[a].date; };
        // Typed at run time: a single primary that is no number literal (a term with * or /
        // or a sign is a number: Oracle multiplies no dates).
        auto runTimeType = [&](size_t a, size_t b) {
            // Number literals and NULL are known numbers, so in d - 1 and d - NULL the operator is
            // written as is.
            if (b != a + 1 || u[a].kind != Unit::Primary) return false;
            const std::string& t = u[a].text;
            return !t.empty() && !(t[0] >= '0' && t[0] <= '9') && t[0] != '.' && t != "NULL";
        };
        // When no term of the chain is a known date, the chain is returned as written and ordinary
        // arithmetic is untouched.
        bool accDate = isDate(k, t0);
        bool any = accDate;
        for (size_t p = t0; p < end && !any;) {
            const size_t tn = parseTerm(u, p + 1);
            any = isDate(p + 1, tn);
            p = tn;
        }
        if (!any) return joinUnits(u, k, end);
        std::string acc = joinUnits(u, k, t0);
        for (size_t p = t0; p < end;) {
            const std::string& op = u[p].text;
            const size_t a = p + 1, tn = parseTerm(u, a);
            const std::string term = joinUnits(u, a, tn);
            const bool termDate = isDate(a, tn);
            // With d and e known dates: d - e gives the output's date difference. d - :n gives (d
            // - ?1) around the output's date operand, since :n may be a date or a number. 5 - d
            // gives (5 - d) the same way. d + 1 is joined as written and stays a date for later
            // terms.
            if (op == "-" && accDate && termDate) {
                acc = emitter_.dateDifference(acc, term);
                accDate = false;
            } else if (op == "-" && accDate && runTimeType(a, tn)) {
                // A date or a number of days: unknown until it runs.
                acc = "(" + emitter_.dateOperand(acc) + " - " + term + ")";
                accDate = false;
            } else if (op == "-" && termDate && !accDate) {
                acc = "(" + acc + " - " + emitter_.dateOperand(term) + ")";
            } else {
                acc += " " + op + " " + term;
                accDate = accDate || termDate;
            }
            p = tn;
        }
        return acc;
    }

    // An operand of ||: a DATE column is marked so that it converts as a date.
    std::string concatOperand(const std::vector<Unit>& u, size_t a, size_t b) const {
        if (b == a + 1 && u[a].dateColumn) return emitter_.date(u[a].text, DateUse::Concat);
        return joinUnits(u, a, b);
    }

    // Returns the index after the term at k: leading signs, one primary, then each * or / with its
    // signed primary. Units a * - b + c from 0 give 4. 0 means no term starts at k; it cannot be
    // confused with an end, because a term covers at least one unit.
    size_t parseTerm(const std::vector<Unit>& u, size_t k) const {
        size_t p = k;
        while (p < u.size() && u[p].kind == Unit::AddOp) ++p;
        if (p >= u.size() || u[p].kind != Unit::Primary) return 0;
        ++p;
        while (p < u.size() && u[p].kind == Unit::MulOp) {
            size_t q = p + 1;
            while (q < u.size() && u[q].kind == Unit::AddOp) ++q;
            if (q >= u.size() || u[q].kind != Unit::Primary) break;
            p = q + 1;
        }
        return p;
    }

    std::string emitSelectList(const std::vector<Node>& s, size_t from, size_t to, int depth, bool top);
    ColumnHint hintOf(const std::vector<Node>& s, size_t from, size_t to, int depth);
    bool knownDate(const ColumnHint& h) const;
    std::string heading(size_t from, size_t to, const std::vector<Node>& s) const;

    // The locking clause after FOR UPDATE, nodes [from, to); WAIT n is kept in the translation.
    ForUpdate readForUpdate(const std::vector<Node>& s, size_t from, size_t to) {
        // Reached only for an output that locks rows. FOR UPDATE OF t.a, t.b WAIT 5 gives of
        // [[T,A],[T,B]] and a wait of 5. NOWAIT, WAIT n and SKIP LOCKED are the only endings, and
        // any token left before to is a syntax error. A WAIT value beyond long's range fails
        // from_chars and is refused.
        ForUpdate f;
        size_t i = from;
        if (nodeIs(s, i, "OF")) {
            ++i;
            while (i < to && (nodeKind(s, i, Token::Ident) || nodeKind(s, i, Token::QIdent))) {
                if (nodeIs(s, i, "NOWAIT") || nodeIs(s, i, "WAIT") || nodeIs(s, i, "SKIP")) break;
                const Chain c = readChain(s, i);
                f.of.push_back(nameParts(c, c.parts.size()));
                i = c.next;
                if (!nodeKind(s, i, Token::Comma)) break;
                ++i;
            }
        }
        if (nodeIs(s, i, "NOWAIT")) {
            f.nowait = true;
            ++i;
        } else if (nodeIs(s, i, "WAIT") && nodeKind(s, i + 1, Token::Number)) {
            const std::string& n = s[i + 1].tok->text;
            long v = -1;
            const auto r = std::from_chars(n.data(), n.data() + n.size(), v);
            if (r.ec != std::errc() || r.ptr != n.data() + n.size() || v < 0) syntaxError("WAIT needs a whole number of seconds");
            f.waitSeconds = v;
            i += 2;
        } else if (nodeIs(s, i, "SKIP") && nodeIs(s, i + 1, "LOCKED")) {
            f.skipLocked = true;
            i += 2;
        }
        if (i != to) syntaxError("FOR UPDATE clause");
        // The wait is also recorded in the Translation, beside the clause text.
        tr_.lockWaitSeconds = f.waitSeconds;
        return f;
    }

    // Tokens and nodes live in deques, whose push_back keeps earlier elements in place. So the tok
    // pointer and the returned reference stay valid as one rewrite adds more. Synthetic tokens
    // carry offsets 0.
    const Node& synthetic(Token::Kind kind, const char* text) {
        synthetic_.push_back(Token{kind, text, 0, 0});
        Node n;
        n.tok = &synthetic_.back();
        syntheticNodes_.push_back(n);
        return syntheticNodes_.back();
    }

    std::deque<Token> synthetic_;
    std::deque<Node> syntheticNodes_;
    const std::string& src_;
    Translation& tr_;
    const Emitter& emitter_;
    const SchemaTypes* dates_;
    bool ddl_ = false;
    int derivedTables_ = 0;  // subqueries of FROM clauses named by the translator
    bool strictColumns_ = true;
    // Set by the first SELECT at depth 0. Later ones, such as the branches of a UNION, are not the
    // top block.
    bool firstSelectDone_ = false;
    // True while the top FROM clause or a WITH list is read; select lists and view names met then
    // add to derivedDates_.
    bool inTopFrom_ = false;
    // Columns of subqueries in the top-level FROM clause known to hold dates.
    std::set<std::string> derivedDates_;
    // Date columns of the views named in the FROM clause of the query block being read.
    std::set<std::string> scopeDates_;

    // Columns of scopeDates_'s views whose type cannot be told.
    std::set<std::string> scopeUnknown_;

    // The date columns of the views named at the level of [from, to) of a FROM clause.
    std::set<std::string> viewDatesOf(const std::vector<Node>& s, size_t from, size_t to) const {
        return dates_ ? viewColumnsOf(dates_->viewDates, s, from, to) : std::set<std::string>();
    }
    std::set<std::string> viewUnknownOf(const std::vector<Node>& s, size_t from, size_t to) const {
        return dates_ ? viewColumnsOf(dates_->viewUnknown, s, from, to) : std::set<std::string>();
    }

    // The columns listed in `views` of the views named at the level of [from, to).
    std::set<std::string> viewColumnsOf(const std::map<std::string, std::set<std::string>>& views, const std::vector<Node>& s,
                                        size_t from, size_t to) const {
        std::set<std::string> out;
        if (views.empty()) return out;
        // Each name at this level that starts a chain is looked up by its full qualified name,
        // such as VALTO.V_LOTE. Aliases, keywords and tables find nothing. The columns of all
        // matched views are merged into one set.
        for (size_t i = from; i < to; ++i) {
            if (s[i].group || (s[i].tok->kind != Token::Ident && s[i].tok->kind != Token::QIdent)) continue;
            if (i > from && nodeKind(s, i - 1, Token::Dot)) continue;
            const Chain c = readChain(s, i);
            if (c.star) continue;
            auto it = views.find(qualified(c, c.parts.size()));
            if (it != views.end()) out.insert(it->second.begin(), it->second.end());
            i = c.next - 1;
        }
        return out;
    }

    // The end of the FROM clause that starts at s[f] ("FROM"), within [f, to).
    static size_t fromEnd(const std::vector<Node>& s, size_t f, size_t to) {
        // FROM a, b WHERE x ends at WHERE; a FROM clause running to the end of the range ends at
        // to.
        size_t e = f + 1;
        while (e < to && !isClauseEnd(s, e)) ++e;
        return e;
    }

    // True for a bare NULL: Oracle types a CASE, DECODE or NVL by its first other result.
    static bool bareNull(const std::vector<Node>& s, size_t from, size_t to) { return to == from + 1 && nodeIs(s, from, "NULL"); }
};

std::string Translator::heading(size_t from, size_t to, const std::vector<Node>& s) const {
    // Oracle names an unaliased expression by its text, upper case, without blanks.
    std::vector<Token> toks = tokenize(src_.substr(s[from].tok->begin, s[to - 1].end - s[from].tok->begin));
    std::string h;
    for (const Token& t : toks) {
        switch (t.kind) {
            case Token::String: h += upperName(quoteString(t.text)); break;
            case Token::QIdent: h += t.text; break;
            case Token::Bind: h += ":" + t.text; break;
            case Token::End: break;
            default: h += upperName(t.text);
        }
    }
    return h;
}

std::vector<Unit> Translator::toUnits(const std::vector<Node>& s, size_t from, size_t to, int depth) {
    std::vector<Unit> u;
    // Each primary remembers the nodes it came from, so that its type can be judged.
    size_t markUnits = 0, markNode = from;
    // mark runs before each step and closes the previous one. When that step added exactly one
    // Primary, the unit gets the nodes [markNode, now): t.col covers three nodes. INTO t adds two
    // units, so none is recorded and it gets no date judgement.
    auto mark = [&](size_t now) {
        if (u.size() == markUnits + 1 && u.back().kind == Unit::Primary) {
            u.back().nodeFrom = markNode;
            u.back().nodeTo = now;
        }
        markUnits = u.size();
        markNode = now;
    };
    for (size_t i = from; i < to;) {
        mark(i);
        const Node& n = s[i];
        if (n.group) {
            if (n.kids.size() == 1 && !n.kids[0].group && n.kids[0].tok->isOp("+"))
                unsupported("outer join (+); write it as LEFT JOIN");
            // A group is translated as its own range one level deeper and stays a single Primary,
            // so (a || b) * 2 keeps its parentheses within chains.
            u.push_back({Unit::Primary, "(" + emitRange(n.kids, 0, n.kids.size(), depth + 1) + ")"});
            // For an output that names derived tables, a subquery or nested group right after FROM
            // or JOIN gets a name when no alias follows it. An alias is AS, a quoted name or a
            // non-keyword identifier. Names are SUBQUERY$1, SUBQUERY$2 and so on, in the order
            // they are met.
            if (emitter_.namesDerivedTables() && i > 0 && (nodeIs(s, i - 1, "FROM") || nodeIs(s, i - 1, "JOIN")) &&
                !n.kids.empty() && (nodeIs(n.kids, 0, "SELECT") || nodeIs(n.kids, 0, "WITH") || n.kids[0].group) &&
                !(i + 1 < to && !s[i + 1].group &&
                  (s[i + 1].tok->kind == Token::QIdent || s[i + 1].tok->is("AS") ||
                   (s[i + 1].tok->kind == Token::Ident && !isKeyword(*s[i + 1].tok)))))
                u.back().text += " AS " + emitter_.alias("SUBQUERY$" + std::to_string(++derivedTables_));
            ++i;
            continue;
        }
        const Token& t = *n.tok;
        switch (t.kind) {
            case Token::String:
                // Oracle reads '' as NULL. The flags make a text literal loose and literal, so
                // next to an arithmetic operator it is converted as a number.
                u.push_back({Unit::Primary, t.text.empty() ? "NULL" : quoteString(t.text), false, true, true});
                ++i;
                continue;
            case Token::Number: u.push_back({Unit::Primary, t.text}); ++i; continue;
            // A bind is loose but not literal: its type is known only at run time.
            case Token::Bind: u.push_back({Unit::Primary, bindRef(t.text), false, true}); ++i; continue;
            case Token::Comma: u.push_back({Unit::Other, ","}); ++i; continue;
            // translateWith removes a trailing ';', so any ';' reaching here is inside the
            // statement.
            case Token::Semicolon: syntaxError("';' inside a statement");
            case Token::Dot: syntaxError("misplaced '.'");
            case Token::Op:
                if (t.text == "+" || t.text == "-") u.push_back({Unit::AddOp, t.text});
                // Oracle divides exactly; SQLite divides integers as integers.
                else if (t.text == "*") u.push_back({Unit::MulOp, t.text});
                else if (t.text == "/") u.push_back({Unit::MulOp, emitter_.divide()});
                else if (t.text == "||") u.push_back({Unit::Concat, t.text});
                else if (t.text == "!=" || t.text == "^=") u.push_back({Unit::Other, "<>"});
                else if (t.text == "=>" || t.text == ":=" || t.text == "**" || t.text == "%" || t.text == "@")
                    unsupported("operator " + t.text);
                else u.push_back({Unit::Other, t.text});
                ++i;
                continue;
            default: break;
        }
        // Names and keywords.
        if (t.kind == Token::Ident) {
            const std::string w = upperName(t.text);
            // The matching END is found by counting nested CASE words, so CASE WHEN a THEN CASE b
            // WHEN 1 THEN 2 END END is one unit. The inside is translated at the same depth.
            if (w == "CASE") {
                int nest = 0;
                size_t j = i + 1;
                for (; j < to; ++j) {
                    if (nodeIs(s, j, "CASE")) ++nest;
                    if (nodeIs(s, j, "END")) {
                        if (nest == 0) break;
                        --nest;
                    }
                }
                if (j >= to) syntaxError("CASE without END");
                u.push_back({Unit::Primary, "CASE " + emitRange(s, i + 1, j, depth) + " END"});
                i = j + 1;
                continue;
            }
            // DATE followed by a text literal is Oracle's ANSI date literal; its text goes to the
            // output as an ISO year-month-day.
            if (w == "DATE" && nodeKind(s, i + 1, Token::String)) {
                u.push_back({Unit::Primary, emitter_.dateLiteral(s[i + 1].tok->text)});
                i += 2;
                continue;
            }
            if (w == "NULL") { u.push_back({Unit::Primary, "NULL"}); ++i; continue; }
            if (w == "CONNECT" && nodeIs(s, i + 1, "BY")) unsupported("CONNECT BY");
            if (w == "START" && nodeIs(s, i + 1, "WITH")) unsupported("START WITH (hierarchical query)");
            if (w == "PRIOR") unsupported("PRIOR (hierarchical query)");
            if ((w == "PIVOT" || w == "UNPIVOT") && i + 1 < to && s[i + 1].group) unsupported(w);
            if (w == "MODEL" && (nodeIs(s, i + 1, "DIMENSION") || nodeIs(s, i + 1, "PARTITION") ||
                                 nodeIs(s, i + 1, "RETURN") || nodeIs(s, i + 1, "MAIN") || nodeIs(s, i + 1, "REFERENCE")))
                unsupported("MODEL");
            if (w == "MINUS") { u.push_back({Unit::Other, "EXCEPT"}); ++i; continue; }
            // FOR UPDATE takes the rest of the range. An output that does not lock rows drops it
            // entirely.
            if (w == "FOR" && nodeIs(s, i + 1, "UPDATE")) {
                if (emitter_.locksRows()) u.push_back({Unit::Other, emitter_.forUpdate(readForUpdate(s, i + 2, to))});
                i = to;
                continue;
            }
            // ORDER BY a DESC, b NULLS FIRST gives a DESC NULLS FIRST, b NULLS FIRST: only items
            // without their own NULLS get one, chosen by a final DESC. The list stops at a clause
            // word, or at ROWS or RANGE, which start a window frame.
            if (w == "ORDER" && nodeIs(s, i + 1, "BY")) {
                // Oracle sorts nulls last ascending and first descending; SQLite the opposite.
                size_t e = i + 2;
                while (e < to && !isClauseEnd(s, e) && !nodeIs(s, e, "ROWS") && !nodeIs(s, e, "RANGE")) ++e;
                std::string list;
                for (auto [a, b] : splitCommas(s, i + 2, e)) {
                    // An empty item, as in ORDER BY a,, b, is a syntax error.
                    if (a >= b) syntaxError("missing ORDER BY expression");
                    std::string item = emitRange(s, a, b, depth);
                    const bool hasNulls = b - a >= 2 && nodeIs(s, b - 2, "NULLS");
                    if (!hasNulls) item += nodeIs(s, b - 1, "DESC") ? " NULLS FIRST" : " NULLS LAST";
                    list += (list.empty() ? "" : ", ") + item;
                }
                u.push_back({Unit::Other, "ORDER BY " + list});
                i = e;
                continue;
            }
            if (w == "SELECT") {
                size_t j = i + 1;
                std::string head = "SELECT";
                // UNIQUE is written as DISTINCT.
                if (nodeIs(s, j, "DISTINCT") || nodeIs(s, j, "UNIQUE")) head += " DISTINCT", ++j;
                else if (nodeIs(s, j, "ALL")) head += " ALL", ++j;
                size_t f = j;
                while (f < to && !nodeIs(s, f, "FROM") && !nodeIs(s, f, "INTO") && !isClauseEnd(s, f)) ++f;
                if (nodeIs(s, f, "INTO")) unsupported("SELECT INTO");
                // Only the first SELECT at depth 0 is top, so a UNION's later branches are
                // described by the first one.
                const bool top = depth == 0 && !firstSelectDone_;
                firstSelectDone_ = firstSelectDone_ || depth == 0;
                if (top && nodeIs(s, f, "FROM")) {
                    // Learn which columns of the FROM clause's subqueries are dates before
                    // the select list is judged; a scratch pass keeps the bind order.
                    const size_t e = fromEnd(s, f, to);
                    // The scratch Translator writes into its own Translation. FROM binds are
                    // therefore not numbered before the select list's binds, which come first in
                    // the text; only its derivedDates_ are kept. Its firstSelectDone_ stops it
                    // from taking a subquery's SELECT for the top one.
                    Translation scratch;
                    Translator pre(src_, scratch, emitter_, dates_);
                    pre.firstSelectDone_ = true;
                    pre.inTopFrom_ = true;
                    pre.emitRange(s, f + 1, e, depth);
                    derivedDates_.insert(pre.derivedDates_.begin(), pre.derivedDates_.end());
                }
                // The views of this block's FROM clause decide its plain columns' types.
                const std::set<std::string> outerScope = scopeDates_, outerUnknown = scopeUnknown_;
                scopeDates_.clear();
                scopeUnknown_.clear();
                if (nodeIs(s, f, "FROM")) {
                    scopeDates_ = viewDatesOf(s, f + 1, fromEnd(s, f, to));
                    scopeUnknown_ = viewUnknownOf(s, f + 1, fromEnd(s, f, to));
                }
                // Only the top block reports its FROM dates in the Translation: the subqueries'
                // date columns and its views' date columns together.
                if (top) {
                    tr_.fromDates = derivedDates_;
                    tr_.fromDates.insert(scopeDates_.begin(), scopeDates_.end());
                    tr_.fromUnknown = scopeUnknown_;
                }
                const std::string list = emitSelectList(s, j, f, depth, top);
                scopeDates_ = outerScope;
                scopeUnknown_ = outerUnknown;
                u.push_back({Unit::Other, head + " " + list});
                // Only a FROM clause made of DUAL alone is dropped; FROM DUAL x or FROM DUAL, t
                // stays.
                if (nodeIs(s, f, "FROM") && emitter_.dropsDual() && fromEnd(s, f, to) == f + 2 && nodeIs(s, f + 1, "DUAL")) {
                    // SELECT ... FROM DUAL is a SELECT without FROM.
                    i = f + 2;
                    continue;
                }
                // The top FROM clause is translated here with inTopFrom_ set, so view names add
                // their date columns to derivedDates_. Its text is kept in tr_.probeFrom with a
                // leading FROM. Other blocks continue at the FROM word, which the next step reads
                // as a keyword.
                if (top && nodeIs(s, f, "FROM")) {
                    size_t e = f + 1;
                    while (e < to && !isClauseEnd(s, e)) ++e;
                    inTopFrom_ = true;
                    const std::string fromText = emitRange(s, f + 1, e, depth);
                    inTopFrom_ = false;
                    tr_.probeFrom = " FROM " + fromText;
                    u.push_back({Unit::Other, "FROM " + fromText});
                    i = e;
                } else {
                    i = f;
                }
                continue;
            }
            // Only a WITH before the first top-level SELECT is read this way. The scan stops at
            // that SELECT, which then becomes the top block.
            if (w == "WITH" && depth == 0 && !firstSelectDone_) {
                // The named queries are read as the top-level FROM clause's subqueries are:
                // their date columns are known when the main select list is judged.
                size_t j = i + 1;
                while (j < to && !nodeIs(s, j, "SELECT")) ++j;
                const bool saved = inTopFrom_;
                inTopFrom_ = true;
                const std::string defs = emitRange(s, i + 1, j, depth);
                inTopFrom_ = saved;
                u.push_back({Unit::Other, "WITH " + defs});
                i = j;
                continue;
            }
            // Keywords are written upper case whatever their case in the source. After INTO,
            // TABLE, ON, REFERENCES or VIEW, a following name is read at once, so CREATE INDEX i
            // ON t (a) does not make t a call.
            if (keywords().count(w)) {
                u.push_back({Unit::Other, w});
                ++i;
                // A table name followed by its column list is not a call.
                if ((w == "INTO" || w == "TABLE" || w == "ON" || w == "REFERENCES" || w == "VIEW") && i < to &&
                    !s[i].group && (s[i].tok->kind == Token::Ident || s[i].tok->kind == Token::QIdent) &&
                    !isKeyword(*s[i].tok)) {
                    Chain c = readChain(s, i);
                    bool col = false;
                    u.push_back({Unit::Primary, emitName(c, col)});
                    i = c.next;
                }
                continue;
            }
        }
        // A word the output treats as syntax is written as a keyword only when no dot or group
        // follows, so t.word stays a name and word(...) stays a call.
        if (t.kind == Token::Ident && emitter_.syntaxWord(upperName(t.text)) && !nodeKind(s, i + 1, Token::Dot) &&
            !(i + 1 < to && s[i + 1].group)) {
            u.push_back({Unit::Other, upperName(t.text)});
            ++i;
            continue;
        }
        if (t.kind == Token::Ident || t.kind == Token::QIdent) {
            Chain c = readChain(s, i);
            // A name followed by a group is a call; a chain ending in .* never is.
            if (!c.star && c.next < to && s[c.next].group) {
                u.push_back({Unit::Primary, emitCall(c, s[c.next], depth)});
                // For an output that separates arguments, the arguments are translated once more,
                // one by one, to build the equality form. That form replaces the call only when
                // the unit stands next to "=".
                if (emitter_.separateArguments() && c.parts.size() == 1 && c.parts[0]->kind == Token::Ident) {
                    const Node& g = s[c.next];
                    std::vector<std::string> args;
                    for (auto [a, b] : splitCommas(g.kids, 0, g.kids.size())) args.push_back(emitRange(g.kids, a, b, depth + 1));
                    u.back().equality = emitter_.equalityForm(partName(c.parts[0]), args);
                }
                i = c.next + 1;
            } else {
                bool col = false;
                Unit unit{Unit::Primary, emitName(c, col)};
                // For an output that drops DUAL, a DUAL with no alias after it is aliased "dual".
                if (emitter_.dropsDual() && c.parts.size() == 1 && c.parts[0]->kind == Token::Ident && partName(c.parts[0]) == "DUAL" &&
                    !(c.next < to && !s[c.next].group &&
                      ((s[c.next].tok->kind == Token::Ident && !isKeyword(*s[c.next].tok)) || s[c.next].tok->kind == Token::QIdent)))
                    unit.text += " AS \"dual\"";
                const std::string name = partName(c.parts.back());
                // The type is judged by the last name part alone, so T.DT and DT are the same
                // column to dates_.
                unit.dateColumn = col && dates_ && dates_->dates.count(name);
                // A column that may hold text converts strictly in arithmetic, as Oracle's
                // implicit TO_NUMBER does; numbers and dates are numbers already.
                unit.loose = col && strictColumns_ && !(dates_ && (dates_->numbers.count(name) || dates_->dates.count(name)));
                // In the top FROM clause, a view name brings its date columns into derivedDates_.
                if (inTopFrom_ && col && dates_) {
                    auto it = dates_->viewDates.find(qualified(c, c.parts.size()));
                    if (it != dates_->viewDates.end()) derivedDates_.insert(it->second.begin(), it->second.end());
                }
                u.push_back(std::move(unit));
                i = c.next;
            }
            continue;
        }
        syntaxError("unexpected token " + t.text);
    }
    mark(to);
    // Only primaries next to + or - are judged, since only typedChain reads the date flag. Units
    // with no recorded node range keep false.
    if (emitter_.typesDateArithmetic()) {
        auto addOp = [&](size_t k) { return k < u.size() && u[k].kind == Unit::AddOp; };
        for (size_t k = 0; k < u.size(); ++k)
            if (u[k].kind == Unit::Primary && u[k].nodeTo > u[k].nodeFrom && ((k > 0 && addOp(k - 1)) || addOp(k + 1)))
                u[k].date = knownDate(hintOf(s, u[k].nodeFrom, u[k].nodeTo, depth));
    }
    for (size_t k = 0; k < u.size(); ++k) {
        auto isEq = [&](size_t j) { return j < u.size() && u[j].kind == Unit::Other && u[j].text == "="; };
        if (!u[k].equality.empty() && (isEq(k + 1) || (k > 0 && isEq(k - 1)))) u[k].text = u[k].equality;
    }
    // Outputs that guard arithmetic convert loose operands and check divisors; the others only
    // convert text literals.
    if (emitter_.guardsArithmetic()) guardArithmetic(u, emitter_);
    else numberLiterals(u, emitter_);
    return u;
}

std::string Translator::rewriteChains(const std::vector<Unit>& u) const {
    std::string out;
    auto append = [&out](const std::string& t) {
        if (!out.empty() && t != "," && out.back() != '(') out += ' ';
        out += t;
    };
    size_t k = 0;
    // Units a || b + c give ops (||, b) and (+, c). The || collects the pieces [a, b], and the +
    // closes them into the output's concat, giving (ORA_CONCAT(a,b) + c) for SQLite. a + b || c
    // gives ORA_CONCAT((a + b),c). Units that start no term, such as = or a keyword, are copied
    // alone and split chains, so a || b = c compares a concatenation.
    while (k < u.size()) {
        const size_t t0 = parseTerm(u, k);
        if (!t0) {
            append(u[k].text);
            ++k;
            continue;
        }
        std::vector<std::pair<std::string, std::string>> ops;  // operator, term text
        size_t end = t0;
        bool concat = false;
        // An operator with no term after it ends the chain; the next turn copies it as a unit of
        // its own.
        while (end < u.size() && (u[end].kind == Unit::AddOp || u[end].kind == Unit::Concat)) {
            const size_t tn = parseTerm(u, end + 1);
            if (!tn) break;
            ops.emplace_back(u[end].text, u[end].kind == Unit::Concat ? concatOperand(u, end + 1, tn) : joinUnits(u, end + 1, tn));
            concat = concat || u[end].kind == Unit::Concat;
            end = tn;
        }
        if (!concat) {
            append(emitter_.typesDateArithmetic() ? typedChain(u, k, t0, end) : joinUnits(u, k, end));
        } else {
            std::string acc = concatOperand(u, k, t0);
            std::vector<std::string> pieces{acc};
            bool pendingConcat = false;
            for (const auto& [op, term] : ops) {
                if (op == "||") {
                    pieces.push_back(term);
                    pendingConcat = true;
                    continue;
                }
                if (pendingConcat) {
                    acc = emitter_.concat(pieces);
                    pieces = {acc};
                    pendingConcat = false;
                } else {
                    acc = pieces[0];
                }
                acc = "(" + acc + " " + op + " " + term + ")";
                pieces = {acc};
            }
            if (pendingConcat) {
                acc = emitter_.concat(pieces);
            } else {
                acc = pieces[0];
            }
            append(acc);
        }
        k = end;
    }
    return out;
}

std::string Translator::emitSelectList(const std::vector<Node>& s, size_t from, size_t to, int depth, bool top) {
    std::string out;
    bool star = false;
    std::vector<ColumnHint> hints;
    for (auto [a, b] : splitCommas(s, from, to)) {
        if (a >= b) syntaxError("missing expression in select list");
        std::string alias;
        size_t e = b;
        const Node& last = s[b - 1];
        // The alias is a final non-keyword name after AS, or one directly after an operand. a b
        // and a AS b give B. t.a is a column because a dot precedes a. x + y has no alias because
        // an operator precedes y. s.NEXTVAL is never an alias. A quoted alias keeps its case.
        if (b - a >= 2 && !last.group && (last.tok->kind == Token::QIdent || (last.tok->kind == Token::Ident && !isKeyword(*last.tok)))) {
            const Node& prev = s[b - 2];
            const bool prevOp = !prev.group && (prev.tok->kind == Token::Op || prev.tok->kind == Token::Dot);
            if (nodeIs(s, b - 2, "AS")) {
                alias = last.tok->kind == Token::QIdent ? last.tok->text : upperName(last.tok->text);
                e = b - 2;
            } else if (!prevOp && !(last.tok->is("NEXTVAL") || last.tok->is("CURRVAL"))) {
                alias = last.tok->kind == Token::QIdent ? last.tok->text : upperName(last.tok->text);
                e = b - 1;
            }
        }
        if (e <= a) syntaxError("missing expression in select list");
        std::string expr = emitRange(s, a, e, depth);
        bool plainColumn = false;
        if (!s[a].group && (s[a].tok->kind == Token::Ident || s[a].tok->kind == Token::QIdent) && !isKeyword(*s[a].tok)) {
            Chain c = readChain(s, a);
            if (c.next == e) {
                bool col = false;
                emitName(c, col);
                // "X.*" names columns of its own: it takes no alias.
                plainColumn = col || c.star;
                if (c.star) star = true;
            }
        } else if (!s[a].group && s[a].tok->isOp("*") && e == a + 1) {
            star = true;
            plainColumn = true;
        }
        // A computed date leaving a subquery, a view or a later branch of a compound keeps its
        // mark; the outer statement cannot see the columns it came from.
        if (!top && !plainColumn && knownDate(hintOf(s, a, e, depth))) expr = emitter_.date(expr, DateUse::Column);
        // An item without alias that is not a plain column gets its Oracle heading as alias,
        // NVL(A,0) for nvl(a, 0), so the output's column names are Oracle's.
        if (!alias.empty()) expr += " AS " + emitter_.alias(alias);
        else if (!plainColumn) expr += " AS " + emitter_.alias(heading(a, e, s));
        // tr_.columnNames gets one entry per item: the alias, the heading, the column's last name
        // part, or an empty text for * and t.*.
        if (top) {
            if (!alias.empty()) tr_.columnNames.push_back(alias);
            else if (!plainColumn) tr_.columnNames.push_back(heading(a, e, s));
            else if (s[e - 1].group || s[e - 1].tok->isOp("*")) tr_.columnNames.push_back(std::string());
            else tr_.columnNames.push_back(s[e - 1].tok->kind == Token::QIdent ? s[e - 1].tok->text : upperName(s[e - 1].tok->text));
        }
        // Hints line up with columns only when there is no star, whose width is unknown here; a
        // list with a star leaves tr_.hints as it was.
        if (top) hints.push_back(hintOf(s, a, e, depth));
        // While the top FROM clause is read, a subquery's date columns are recorded under the name
        // the outer block will use: alias, heading or column name.
        if (inTopFrom_) {
            const std::string name = !alias.empty() ? alias : plainColumn ? std::string() : heading(a, e, s);
            if (!name.empty() && knownDate(hintOf(s, a, e, depth))) derivedDates_.insert(name);
            if (plainColumn && alias.empty() && !s[e - 1].group) {
                const std::string colName = s[e - 1].tok->kind == Token::QIdent ? s[e - 1].tok->text : upperName(s[e - 1].tok->text);
                if (hintOf(s, a, e, depth).date) derivedDates_.insert(colName);
            }
        }
        out += (out.empty() ? "" : ", ") + expr;
    }
    if (top && !star) tr_.hints = std::move(hints);
    return out;
}

// True when the hint says date without a run-time probe: marked as a date, or made of a
// column that is DATE wherever the name occurs (and not minus another such column).
bool Translator::knownDate(const ColumnHint& h) const {
    if (h.date) return true;
    if (!dates_ || h.column.empty()) return false;
    // A column counts only when dates_ lists its name as DATE. With DATE columns D1 and D2, d1 + 1
    // is a date and d1 - d2 is not.
    return dates_->dates.count(h.column) && !(h.negColumn.size() && dates_->dates.count(h.negColumn));
}

ColumnHint Translator::hintOf(const std::vector<Node>& s, size_t from, size_t to, int depth) {
    ColumnHint h;
    if (from >= to) return h;
    // An additive expression: a date plus or minus a number is a date.
    size_t parenDepthOp = to;
    // The split is the first + or - at this level that is not at the start and not right after an
    // operator. In a * -1 + d the '-' follows '*', so the split is at '+'. The hint is the left
    // side's: d + 1 has d's hint. For '-', the right side runs to the next + or -. A known date
    // there makes the result a number and the hint empty; otherwise the right side's probe, column
    // and bind go into the neg fields.
    for (size_t i = from + 1; i < to; ++i) {
        if (!s[i].group && (s[i].tok->isOp("+") || s[i].tok->isOp("-")) &&
            !(s[i - 1].tok && !s[i - 1].group && s[i - 1].tok->kind == Token::Op)) {
            parenDepthOp = i;
            break;
        }
    }
    if (parenDepthOp < to) {
        ColumnHint left = hintOf(s, from, parenDepthOp, depth);
        if (s[parenDepthOp].tok->isOp("-")) {
            size_t e = parenDepthOp + 1;
            while (e < to && !(!s[e].group && (s[e].tok->isOp("+") || s[e].tok->isOp("-")))) ++e;
            ColumnHint right = hintOf(s, parenDepthOp + 1, e, depth);
            if (knownDate(right)) return ColumnHint{};
            left.negProbe = right.probe;
            left.negColumn = right.column;
            left.negBind = right.bind;
        }
        return left;
    }
    // A scalar subquery is what its one column is.
    if (to - from == 1 && s[from].group && nodeIs(s[from].kids, 0, "SELECT")) {
        // (SELECT MAX(d) FROM v) is judged by its single item within its own FROM's view scope,
        // with the outer scope restored afterwards. Two items or more give an empty hint.
        const std::vector<Node>& k = s[from].kids;
        size_t e = 1;
        while (e < k.size() && !nodeIs(k, e, "FROM")) ++e;
        auto items = splitCommas(k, 1, e);
        if (items.size() != 1) return h;
        const std::set<std::string> outerScope = scopeDates_, outerUnknown = scopeUnknown_;
        scopeDates_.clear();
        scopeUnknown_.clear();
        if (e < k.size()) {
            scopeDates_ = viewDatesOf(k, e + 1, fromEnd(k, e, k.size()));
            scopeUnknown_ = viewUnknownOf(k, e + 1, fromEnd(k, e, k.size()));
        }
        const ColumnHint inner = hintOf(k, items[0].first, items[0].second, depth + 1);
        const bool date = knownDate(inner);
        scopeDates_ = outerScope;
        scopeUnknown_ = outerUnknown;
        if (date) return ColumnHint{true, {}, {}};
        h.unknown = inner.unknown;
        return h;
    }
    // A parenthesised expression has the hint of its inside.
    if (to - from == 1 && s[from].group) return hintOf(s[from].kids, 0, s[from].kids.size(), depth + 1);
    // The first THEN or ELSE result that is not a bare NULL decides: CASE WHEN x THEN NULL ELSE d
    // END has d's hint. Results of a nested CASE are stepped over by counting its CASE and END
    // words.
    if (nodeIs(s, from, "CASE")) {
        int nest = 0;
        for (size_t i = from + 1; i < to; ++i) {
            if (nodeIs(s, i, "CASE")) ++nest;
            if (nodeIs(s, i, "END") && nest > 0) --nest;
            if (nest > 0 || !(nodeIs(s, i, "THEN") || nodeIs(s, i, "ELSE"))) continue;
            size_t e = i + 1;
            int inner = 0;
            for (; e < to; ++e) {
                if (nodeIs(s, e, "CASE")) ++inner;
                if (inner == 0 && (nodeIs(s, e, "WHEN") || nodeIs(s, e, "ELSE") || nodeIs(s, e, "END"))) break;
                if (nodeIs(s, e, "END")) --inner;
            }
            if (!bareNull(s, i + 1, e)) return hintOf(s, i + 1, e, depth);
            i = e - 1;
        }
        return h;
    }
    if (nodeIs(s, from, "DATE") && nodeKind(s, from + 1, Token::String)) return ColumnHint{true, {}, {}};
    // A bind is a date when its upper-cased name is in dates_->dateBinds; its name goes into the
    // hint either way.
    if (to - from == 1 && nodeKind(s, from, Token::Bind)) {
        h.bind = s[from].tok->text;
        if (dates_ && dates_->dateBinds.count(upperName(h.bind))) h.date = true;
        return h;
    }
    if (s[from].group || (s[from].tok->kind != Token::Ident && s[from].tok->kind != Token::QIdent)) return h;
    Chain c = readChain(s, from);
    if (c.star) return h;
    // For a single name chain, SYSDATE and its like are dates. A column carries its emitted text
    // as probe and its last name part as column. It is a date when a FROM subquery or a view of
    // this block lists that name.
    if (c.next == to) {
        const std::string q = qualified(c, c.parts.size());
        if (c.parts.size() == 1 && (q == "SYSDATE" || q == "SYSTIMESTAMP" || q == "CURRENT_DATE")) return ColumnHint{true, {}, {}};
        bool col = false;
        const std::string text = emitName(c, col);
        if (col) {
            h.probe = text;
            h.column = partName(c.parts.back());
        }
        if (col && (derivedDates_.count(partName(c.parts.back())) || scopeDates_.count(partName(c.parts.back())))) h.date = true;
        if (col && !h.date && scopeUnknown_.count(partName(c.parts.back()))) h.unknown = true;
        return h;
    }
    // For a call of a one-part name, the date functions are dates. TRUNC(d, 'MM'), with a text
    // second argument, is a date. TRUNC(d) and ROUND(x) follow their first argument.
    if (c.next + 1 == to && s[c.next].group && c.parts.size() == 1) {
        const std::string name = qualified(c, 1);
        const Node& g = s[c.next];
        auto args = splitCommas(g.kids, 0, g.kids.size());
        if (isDateFunction(name)) return ColumnHint{true, {}, {}};
        if (args.empty()) return h;
        if (name == "TRUNC" || name == "ROUND") {
            if (args.size() == 2 && nodeKind(g.kids, args[1].first, Token::String)) return ColumnHint{true, {}, {}};
            return hintOf(g.kids, args[0].first, args[0].second, depth + 1);
        }
        // The result positions of each function; the first that is not a bare NULL decides.
        std::vector<size_t> results;
        // DECODE(x, 1, a, 2, b, c) has results at 2 and 4 and, with an even count of 4 or more, a
        // default at 5. NVL2(x, a, b) has results at 1 and 2. MIN and MAX use 0. Any other
        // function gives an empty hint.
        if (name == "NVL" || name == "COALESCE" || name == "GREATEST" || name == "LEAST") {
            for (size_t k = 0; k < args.size(); ++k) results.push_back(k);
        } else if (name == "MIN" || name == "MAX") {
            results.push_back(0);
        } else if (name == "NVL2") {
            for (size_t k = 1; k < args.size(); ++k) results.push_back(k);
        } else if (name == "DECODE") {
            for (size_t k = 2; k < args.size(); k += 2) results.push_back(k);
            if (args.size() >= 4 && args.size() % 2 == 0) results.push_back(args.size() - 1);
        }
        for (size_t k : results)
            if (!bareNull(g.kids, args[k].first, args[k].second)) return hintOf(g.kids, args[k].first, args[k].second, depth + 1);
    }
    return h;
}

// Constructs the engine refuses, looked for before anything else of the range is read.
void rejectUnsupported(const std::vector<Node>& s, size_t from, size_t to) {
    // Looks only at this level, since groups are checked when their own range is emitted. A group
    // holding only + is an outer-join mark that rewriteOuterJoins did not handle here.
    for (size_t i = from; i < to; ++i) {
        if (s[i].group) {
            if (s[i].kids.size() == 1 && !s[i].kids[0].group && s[i].kids[0].tok->isOp("+"))
                unsupported("outer join (+); write it as LEFT JOIN");
            continue;
        }
        if (nodeIs(s, i, "CONNECT") && nodeIs(s, i + 1, "BY")) unsupported("CONNECT BY");
        if (nodeIs(s, i, "START") && nodeIs(s, i + 1, "WITH")) unsupported("START WITH (hierarchical query)");
        if (nodeIs(s, i, "PRIOR")) unsupported("PRIOR (hierarchical query)");
        if ((nodeIs(s, i, "PIVOT") || nodeIs(s, i, "UNPIVOT")) && i + 1 < to && s[i + 1].group)
            unsupported(upperName(s[i].tok->text));
        if (nodeIs(s, i, "MODEL") && (nodeIs(s, i + 1, "DIMENSION") || nodeIs(s, i + 1, "PARTITION") ||
                                      nodeIs(s, i + 1, "RETURN") || nodeIs(s, i + 1, "MAIN") ||
                                      nodeIs(s, i + 1, "REFERENCE")))
            unsupported("MODEL");
    }
}

namespace {

// True for the "(+)" of an Oracle outer join.
bool isOuterMark(const Node& n) {
    // A (+) is a group whose only kid is the + operator token.
    return n.group && n.kids.size() == 1 && !n.kids[0].group && n.kids[0].tok->isOp("+");
}

// True when [from, to) holds an outer-join mark at its own level.
bool hasOuterMark(const std::vector<Node>& s, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (isOuterMark(s[i])) return true;
    return false;
}

// The table a qualified column reference names: "a.col" -> A, "schema.t.col" -> T.
// Empty for an unqualified name.
std::string qualifierOf(const std::vector<Node>& s, size_t i, size_t& next) {
    // a.col gives A and s.t.col gives T. A bare col, or a name of four parts or more, gives empty.
    // next is set after the chain either way.
    std::vector<const Token*> parts{s[i].tok};
    size_t j = i + 1;
    while (nodeKind(s, j, Token::Dot) && j + 1 < s.size() && !s[j + 1].group &&
           (s[j + 1].tok->kind == Token::Ident || s[j + 1].tok->kind == Token::QIdent)) {
        parts.push_back(s[j + 1].tok);
        j += 2;
    }
    next = j;
    auto name = [](const Token* t) { return t->kind == Token::QIdent ? t->text : upperName(t->text); };
    if (parts.size() == 2) return name(parts[0]);
    if (parts.size() == 3) return name(parts[1]);
    return {};
}

// Collects the tables a condition refers to; false when it uses an unqualified column.
bool tablesOf(const std::vector<Node>& s, size_t from, size_t to, std::set<std::string>& tables) {
    // Literals, binds, operators and keywords are passed over. A call's name is no table; its
    // arguments are read when the loop reaches its group. A bare name other than SYSDATE, USER or
    // NULL makes the condition unplaceable. x.a = y.b(+) gives {X, Y}, y.b(+) = 1 gives {Y}, and
    // y.b(+) = c gives false.
    for (size_t i = from; i < to;) {
        const Node& n = s[i];
        if (n.group) {
            if (!isOuterMark(n) && !tablesOf(n.kids, 0, n.kids.size(), tables)) return false;
            ++i;
            continue;
        }
        if ((n.tok->kind == Token::Ident || n.tok->kind == Token::QIdent) && !isKeyword(*n.tok)) {
            size_t next = i;
            const std::string q = qualifierOf(s, i, next);
            const bool call = next < to && s[next].group && !isOuterMark(s[next]);
            const std::string w = upperName(n.tok->text);
            if (!q.empty() && !call) tables.insert(q);
            else if (q.empty() && !call && next == i + 1 && w != "SYSDATE" && w != "USER" && w != "NULL")
                return false;
            i = next;
            continue;
        }
        ++i;
    }
    return true;
}

}  // namespace

bool Translator::rewriteOuterJoins(const std::vector<Node>& s, size_t from, size_t to, std::vector<Node>& out) {
    // SELECT * FROM a x, b y WHERE x.id = y.id(+) AND x.k = 1 becomes SELECT * FROM a x LEFT JOIN
    // b y ON x.id = y.id WHERE x.k = 1. Marks may stand only in the WHERE of the first SELECT ...
    // FROM ... WHERE at this level. Marks inside groups belong to those groups' own ranges.
    if (!hasOuterMark(s, from, to)) return false;
    auto refuse = [](const std::string& why) { unsupported("outer join (+) " + why + "; write it as LEFT JOIN"); };
    size_t sel = from;
    while (sel < to && !nodeIs(s, sel, "SELECT")) ++sel;
    size_t f = sel;
    while (f < to && !nodeIs(s, f, "FROM")) ++f;
    size_t w = f;
    while (w < to && !nodeIs(s, w, "WHERE")) ++w;
    if (sel >= to || f >= to || w >= to || hasOuterMark(s, from, w)) refuse("outside the WHERE of a query");
    size_t e = w + 1;
    while (e < to && !isClauseEnd(s, e)) ++e;
    if (hasOuterMark(s, e, to)) refuse("outside the WHERE of a query");

    // FROM: plain "table [alias]" items separated by commas.
    struct Item {
        // A FROM item: its node range, the key its conditions name it by, and the conjuncts moved
        // into its ON.
        size_t a, b;
        std::string key;
        std::vector<size_t> conds;
    };
    std::vector<Item> items;
    for (auto [a, b] : splitCommas(s, f + 1, w)) {
        for (size_t k = a; k < b; ++k)
            if (nodeIs(s, k, "JOIN") || nodeIs(s, k, "ON")) refuse("mixed with JOIN");
        if (a >= b) refuse("with an empty FROM item");
        std::string key;
        const Node& last = s[b - 1];
        // VALTO.LOTE L and LOTE L give key L. VALTO.LOTE gives LOTE, its last part, and LOTE alone
        // gives LOTE. A subquery without alias is refused.
        if (b - a >= 2 && !last.group && (last.tok->kind == Token::Ident || last.tok->kind == Token::QIdent))
            key = last.tok->kind == Token::QIdent ? last.tok->text : upperName(last.tok->text);
        else if (!last.group) {
            key = last.tok->kind == Token::QIdent ? last.tok->text : upperName(last.tok->text);
        } else {
            refuse("with an unnamed subquery");
        }
        items.push_back(Item{a, b, key, {}});
    }

    // WHERE: conjuncts at this level.
    std::vector<std::pair<size_t, size_t>> conjuncts;
    bool between = false;
    size_t start = w + 1;
    // The AND of BETWEEN x AND y does not split. An OR anywhere at this level of the WHERE is
    // refused, since moving conditions out of an OR would change which rows it keeps.
    for (size_t i = w + 1; i <= e; ++i) {
        if (i < e && nodeIs(s, i, "BETWEEN")) between = true;
        if (i < e && nodeIs(s, i, "OR")) refuse("with OR at the top of the WHERE clause");
        if (i == e || nodeIs(s, i, "AND")) {
            if (i < e && between) {
                between = false;
                continue;
            }
            conjuncts.emplace_back(start, i);
            start = i + 1;
        }
    }
    std::vector<bool> moved(conjuncts.size(), false);
    for (size_t c = 0; c < conjuncts.size(); ++c) {
        auto [a, b] = conjuncts[c];
        if (!hasOuterMark(s, a, b)) continue;
        std::set<std::string> optional;
        // Each mark must follow a qualified column, a.col or s.t.col. All marks of one conjunct
        // must name the same table, which must be a FROM item's key.
        for (size_t i = a; i < b; ++i) {
            if (!isOuterMark(s[i])) continue;
            // The marked column: the name chain right before the mark.
            size_t k = i;
            while (k > a && !s[k - 1].group &&
                   (s[k - 1].tok->kind == Token::Ident || s[k - 1].tok->kind == Token::QIdent || s[k - 1].tok->kind == Token::Dot))
                --k;
            size_t next = k;
            const std::string q = k < i ? qualifierOf(s, k, next) : std::string();
            if (q.empty() || next != i) refuse("on an unqualified column");
            optional.insert(q);
        }
        if (optional.size() != 1) refuse("on more than one table in one condition");
        const std::string t = *optional.begin();
        auto it = std::find_if(items.begin(), items.end(), [&t](const Item& x) { return x.key == t; });
        if (it == items.end()) refuse("on " + t + ", which is not in the FROM clause");
        it->conds.push_back(c);
        moved[c] = true;
    }
    // Plain tables first, then each outer-joined table after the tables its conditions use.
    std::set<std::string> placed;
    // FROM a x, b y, c z with y.id(+) = x.id and z.id(+) = y.id gives x, LEFT JOIN y, LEFT JOIN z.
    // With b and c swapped in FROM, z's condition uses y before y is placed, and the query is
    // refused.
    std::vector<const Item*> order;
    for (const Item& it : items)
        if (it.conds.empty()) order.push_back(&it), placed.insert(it.key);
    if (order.empty()) refuse("on every table of the FROM clause");
    for (const Item& it : items) {
        if (it.conds.empty()) continue;
        for (size_t c : it.conds) {
            std::set<std::string> used;
            if (!tablesOf(s, conjuncts[c].first, conjuncts[c].second, used)) refuse("with an unqualified column");
            for (const std::string& u : used)
                if (u != it.key && !placed.count(u)) refuse("whose tables cannot be ordered");
        }
        order.push_back(&it);
        placed.insert(it.key);
    }
    // Nodes are copied by value with the (+) marks left out; the copies still point into the
    // original tokens.
    auto copy = [&](size_t a, size_t b) {
        for (size_t i = a; i < b; ++i)
            if (!isOuterMark(s[i])) out.push_back(s[i]);
    };
    // Everything before FROM, and the FROM word itself, is copied unchanged.
    copy(from, f + 1);
    bool firstItem = true;
    for (const Item* it : order) {
        if (it->conds.empty()) {
            if (!firstItem) out.push_back(synthetic(Token::Comma, ","));
            copy(it->a, it->b);
        } else {
            out.push_back(synthetic(Token::Ident, "LEFT"));
            out.push_back(synthetic(Token::Ident, "JOIN"));
            copy(it->a, it->b);
            out.push_back(synthetic(Token::Ident, "ON"));
            bool firstCond = true;
            for (size_t c : it->conds) {
                if (!firstCond) out.push_back(synthetic(Token::Ident, "AND"));
                copy(conjuncts[c].first, conjuncts[c].second);
                firstCond = false;
            }
        }
        firstItem = false;
    }
    // The conjuncts left in place form the new WHERE, joined by AND; when all of them moved, no
    // WHERE is written.
    bool anyLeft = false;
    for (size_t c = 0; c < conjuncts.size(); ++c) {
        if (moved[c]) continue;
        out.push_back(synthetic(Token::Ident, anyLeft ? "AND" : "WHERE"));
        copy(conjuncts[c].first, conjuncts[c].second);
        anyLeft = true;
    }
    // The clauses after the WHERE, such as ORDER BY, follow unchanged.
    copy(e, to);
    return true;
}

std::string Translator::emitRange(const std::vector<Node>& s, size_t from, size_t to, int depth) {
    {
        std::vector<Node> joined;
        // The rewritten range has no marks at this level, so the second pass goes on to the steps
        // below.
        if (rewriteOuterJoins(s, from, to, joined)) return emitRange(joined, 0, joined.size(), depth);
    }
    rejectUnsupported(s, from, to);
    // ROWNUM in the WHERE clause of this query block becomes a LIMIT.
    std::vector<bool> skip(s.size(), false);
    std::string limit;
    size_t where = to;
    for (size_t i = from; i < to; ++i)
        if (nodeIs(s, i, "WHERE")) {
            where = i;
            break;
        }
    // WHERE ROWNUM <= 10 drops the WHERE and appends LIMIT 10. WHERE a = 1 AND ROWNUM < :n keeps
    // WHERE a = 1 and appends LIMIT (?1) - 1. ROWNUM = 1 gives a limit of 1 and ROWNUM = 2 a limit
    // of 0, matching Oracle, where a second row is never numbered once the first is rejected.
    if (where < to) {
        size_t e = where + 1;
        while (e < to && !isClauseEnd(s, e)) ++e;
        bool between = false;
        size_t conjStart = where + 1;
        // Conjuncts end at AND, OR or the end of the WHERE, and a BETWEEN's AND is stepped over.
        // The ROWNUM conjunct must be exactly three nodes: ROWNUM, an operator, and a number or
        // bind.
        for (size_t i = where + 1; i <= e; ++i) {
            if (i < e && nodeIs(s, i, "BETWEEN")) between = true;
            const bool boundary = i == e || nodeIs(s, i, "AND") || nodeIs(s, i, "OR");
            if (i < e && nodeIs(s, i, "AND") && between) {
                between = false;
                continue;
            }
            if (!boundary) continue;
            if (i - conjStart == 3 && nodeIs(s, conjStart, "ROWNUM") && !s[conjStart + 1].group &&
                (nodeKind(s, conjStart + 2, Token::Number) || nodeKind(s, conjStart + 2, Token::Bind))) {
                const std::string op = s[conjStart + 1].tok->text;
                const Token& v = *s[conjStart + 2].tok;
                // A bind here is numbered when the limit is read, which is before the other binds
                // of this range.
                const std::string val = v.kind == Token::Bind ? bindRef(v.text) : v.text;
                if (op == "<=") limit = val;
                else if (op == "<") limit = "(" + val + ") - 1";
                else if (op == "=") limit = "CASE WHEN " + val + " = 1 THEN 1 ELSE 0 END";
                else unsupported("ROWNUM " + op);
                // Oracle numbers the rows before sorting, grouping or merging them.
                for (size_t k = from; k < to; ++k) {
                    // The search covers the whole range at this level, select list included, so
                    // SELECT DISTINCT or a GROUP BY anywhere in the block refuses the limit.
                    if (nodeIs(s, k, "ORDER") || nodeIs(s, k, "GROUP") || nodeIs(s, k, "UNION") ||
                        nodeIs(s, k, "INTERSECT") || nodeIs(s, k, "MINUS") || nodeIs(s, k, "DISTINCT") ||
                        nodeIs(s, k, "UNIQUE"))
                        unsupported("ROWNUM together with " + upperName(s[k].tok->text) + " in one query block");
                    if (!s[k].group && s[k].tok->kind == Token::Ident && isAggregate(upperName(s[k].tok->text)) &&
                        k + 1 < to && s[k + 1].group)
                        unsupported("ROWNUM together with an aggregate in one query block");
                }
                for (size_t k = conjStart; k < i; ++k) skip[k] = true;
                // Drop one connecting AND, or the WHERE itself when nothing else remains.
                if (conjStart > where + 1) skip[conjStart - 1] = true;
                else if (i < e && nodeIs(s, i, "AND")) skip[i] = true;
                else skip[where] = true;
                if (i < e && nodeIs(s, i, "OR")) unsupported("ROWNUM inside OR");
                if (conjStart > where + 1 && nodeIs(s, conjStart - 1, "OR")) unsupported("ROWNUM inside OR");
                // Only the first ROWNUM conjunct becomes a limit.
                break;
            }
            conjStart = i + 1;
        }
    }
    std::vector<Unit> units;
    size_t i = from;
    // The range is read in runs between skipped nodes, and the units of all runs are joined
    // together by rewriteChains.
    while (i < to) {
        size_t j = i;
        while (j < to && !skip[j]) ++j;
        if (j > i) {
            auto part = toUnits(s, i, j, depth);
            units.insert(units.end(), part.begin(), part.end());
        }
        while (j < to && skip[j]) ++j;
        i = j;
    }
    std::string out = rewriteChains(units);
    // The limit goes at the very end of the range's text.
    if (!limit.empty()) out += " LIMIT " + limit;
    return out;
}

// The source text of tokens [a, b).
std::string originalText(const std::string& src, const std::vector<Token>& toks, size_t a, size_t b) {
    // Slices the source by the tokens' offsets, so the text keeps its case, blanks and anything
    // else between the tokens.
    if (a >= b) return {};
    return src.substr(toks[a].begin, toks[b - 1].end - toks[a].begin);
}

// Reads a password after IDENTIFIED BY: a name as written, a "quoted" name or a 'literal'.
std::string readSecret(const std::vector<Token>& toks, size_t& i) {
    // i points at IDENTIFIED and ends after the password. An unquoted password is taken as the
    // token holds it, without upperName.
    if (!(toks[i].is("IDENTIFIED") && toks[i + 1].is("BY"))) syntaxError("missing IDENTIFIED BY");
    const Token& t = toks[i + 2];
    if (t.kind != Token::Ident && t.kind != Token::QIdent && t.kind != Token::String && t.kind != Token::Number)
        throw db::Error("ORA-00988: missing or invalid password(s)", "ORA-00988");
    i += 3;
    return t.text;
}

// Reads a dotted name at toks[i] (upper case unless quoted) and moves past it.
std::string readName(const std::vector<Token>& toks, size_t& i) {
    // valto."Lote" gives VALTO.Lote; a dot not followed by a name is a syntax error.
    std::string name;
    for (;;) {
        const Token& t = toks[i];
        if (t.kind == Token::Ident) name += upperName(t.text);
        else if (t.kind == Token::QIdent) name += t.text;
        else syntaxError("missing name");
        ++i;
        if (toks[i].kind != Token::Dot) break;
        name += ".";
        ++i;
    }
    return name;
}

// Throws ORA-00933 unless only an optional ";" is left.
void expectEnd(const std::vector<Token>& toks, size_t i) {
    if (toks[i].kind == Token::Semicolon) ++i;
    if (toks[i].kind != Token::End) throw db::Error("ORA-00933: SQL command not properly ended", "ORA-00933");
}

// Reads an optionally negative integer and moves past it.
int64_t readInteger(const std::vector<Token>& toks, size_t& i) {
    // -5 gives -5. 1.5 stops the parse at the dot and is refused, as is a value beyond int64_t's
    // range.
    bool neg = false;
    if (toks[i].isOp("-")) neg = true, ++i;
    if (toks[i].kind != Token::Number) syntaxError("missing number");
    int64_t v = 0;
    const std::string& t = toks[i].text;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) syntaxError("integer expected: " + t);
    ++i;
    return neg ? -v : v;
}

Translation translateWith(const Emitter& emitter, const std::string& oracleSql, const SchemaTypes* dateColumns);

// A block step for an engine that runs each step as a statement of its own: a call becomes
// "SELECT routine(arguments)", a plain statement its own translation; binds keep their names.
ServerStep serverStep(const Emitter& emitter, const BlockStep& step) {
    // A plain statement is translated afresh, and its binds keep their names in order of first
    // use.
    if (!step.call) {
        Translation t = translateWith(emitter, step.statement, nullptr);
        return ServerStep{t.sql, t.binds};
    }
    Translation tr;
    std::string args;
    // All arguments share one Translation, so a bind used twice gets one placeholder. A bind
    // argument is written :name and translated like any expression, at depth 1, so no SELECT in it
    // is taken for a top block.
    for (const BlockArg& a : step.args) {
        const std::string text = a.bind.empty() ? a.expression : ":" + a.bind;
        const std::vector<Token> toks = tokenize(text);
        size_t i = 0;
        const std::vector<Node> nodes = buildNodes(toks, i, false);
        Translator t(text, tr, emitter);
        std::string value = t.emitRange(nodes, 0, nodes.size(), 1);
        // Named arguments carry the routine's parameter names, which the server keeps lower case.
        if (!a.name.empty()) {
            std::string n;
            // Only A to Z are lowered: a named argument P_LOTE => :x gives p_lote => followed by
            // the bind's placeholder.
            for (char c : a.name) n += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            value = n + " => " + value;
        }
        args += (args.empty() ? "" : ", ") + value;
    }
    return ServerStep{"SELECT " + emitter.routineCall(step.procedure, args), tr.binds};
}

// Splits BEGIN ... END; into calls and plain statements, refusing other PL/SQL.
void translateBlock(const std::string& src, const std::vector<Token>& toks, Translation& tr, const Emitter& emitter) {
    // BEGIN PKG.P(:a, 1); UPDATE t SET x = 1; END; gives a call step and a statement step. The
    // whole block's binds are listed first, in order of first appearance, before any step is read.
    tr.kind = StatementKind::Block;
    size_t i = 1;
    size_t endPos = toks.size() - 1;
    // The block ends with END [;] and nothing after it.
    size_t last = endPos;
    // A ';' after the final END is allowed, and bodyEnd is that END's index; the steps are read
    // between BEGIN and it.
    if (last > 0 && toks[last - 1].kind == Token::Semicolon) --last;
    if (last == 0 || !toks[last - 1].is("END")) syntaxError("block without END");
    const size_t bodyEnd = last - 1;
    for (size_t k = 0; k < toks.size(); ++k)
        if (toks[k].kind == Token::Bind && std::find(tr.binds.begin(), tr.binds.end(), toks[k].text) == tr.binds.end())
            tr.binds.push_back(toks[k].text);
    while (i < bodyEnd) {
        size_t j = i;
        int depth = 0;
        // A step runs to the next ';' outside parentheses; a := anywhere in it refuses the block.
        while (j < bodyEnd && !(depth == 0 && toks[j].kind == Token::Semicolon)) {
            if (toks[j].kind == Token::LParen) ++depth;
            if (toks[j].kind == Token::RParen) --depth;
            if (toks[j].isOp(":=")) unsupported("PL/SQL assignment :=");
            ++j;
        }
        if (j >= bodyEnd) syntaxError("missing ';' in block");
        // Empty steps and NULL; are skipped.
        if (j == i || (j == i + 1 && toks[i].is("NULL"))) {
            i = j + 1;
            continue;
        }
        const Token& first = toks[i];
        static const char* plsql[] = {"BEGIN", "DECLARE", "IF", "LOOP", "FOR", "WHILE", "EXCEPTION", "RETURN",
                                      "RAISE", "EXECUTE", "GOTO", "CASE", "EXIT", "COMMIT", "ROLLBACK", "SAVEPOINT",
                                      "OPEN", "FETCH", "CLOSE", "ELSE", "ELSIF", "END"};
        for (const char* w : plsql)
            if (first.is(w)) unsupported(std::string("PL/SQL ") + w + " in a block");
        if (first.is("SELECT")) unsupported("SELECT INTO");
        BlockStep step;
        if (first.is("INSERT") || first.is("UPDATE") || first.is("DELETE") || first.is("MERGE")) {
            // A write statement is kept as written and translated now only so that an unsupported
            // one fails when the block is read; this translation is discarded.
            step.statement = originalText(src, toks, i, j);
            translateWith(emitter, step.statement, nullptr);  // reject what the engine cannot run, now
        } else {
            size_t k = i;
            step.call = true;
            // Anything else must be a call of a registered procedure, with or without a
            // parenthesised argument list.
            step.procedure = readName(toks, k);
            if (!routines().procedure(step.procedure))
                throw db::Error("ORA-06550: PLS-00201: identifier '" + step.procedure + "' must be declared", "ORA-06550");
            if (toks[k].kind == Token::LParen) {
                size_t a = k + 1;
                int d = 0;
                size_t p = a;
                for (; p < j; ++p) {
                    if (toks[p].kind == Token::LParen) ++d;
                    if (toks[p].kind == Token::RParen) {
                        if (d == 0) break;
                        --d;
                    }
                    // Arguments split at top-level commas, and name => value marks a named
                    // argument. A value that is a single bind is kept as the bind's name, any
                    // other as source text. P(a => :x, 2) gives A bound to x, then the expression
                    // 2.
                    if (d == 0 && toks[p].kind == Token::Comma) {
                        BlockArg arg;
                        size_t s = a;
                        if (toks[s].kind == Token::Ident && toks[s + 1].isOp("=>")) arg.name = upperName(toks[s].text), s += 2;
                        if (s + 1 == p && toks[s].kind == Token::Bind) arg.bind = toks[s].text;
                        else arg.expression = originalText(src, toks, s, p);
                        if (s >= p) syntaxError("missing argument");
                        step.args.push_back(arg);
                        a = p + 1;
                    }
                }
                // The ')' closing the list must be the last token before the ';'.
                if (p >= j || p + 1 != j) syntaxError("malformed procedure call");
                // The last argument is added unless the list is empty: P() has no arguments, P(1)
                // has one.
                if (p > a || !step.args.empty()) {
                    BlockArg arg;
                    size_t s = a;
                    if (toks[s].kind == Token::Ident && toks[s + 1].isOp("=>")) arg.name = upperName(toks[s].text), s += 2;
                    if (s >= p) syntaxError("missing argument");
                    if (s + 1 == p && toks[s].kind == Token::Bind) arg.bind = toks[s].text;
                    else arg.expression = originalText(src, toks, s, p);
                    step.args.push_back(arg);
                }
            } else if (k != j) {
                unsupported("PL/SQL statement " + originalText(src, toks, i, j));
            }
            const Registry::Procedure* proc = routines().procedure(step.procedure);
            const int n = static_cast<int>(step.args.size());
            if (n < proc->minArgs || n > proc->maxArgs)
                throw db::Error("ORA-06550: PLS-00306: wrong number or types of arguments in call to '" + step.procedure + "'",
                                "ORA-06550");
        }
        // Server steps are built only for an output other than the SQLite engine's, which is told
        // apart by the address of its single emitter.
        if (&emitter != &sqliteEmitter()) tr.serverSteps.push_back(serverStep(emitter, step));
        tr.steps.push_back(std::move(step));
        i = j + 1;
    }
}

// SQLite keeps any value in any column; Oracle refuses what does not fit the declared
// type. Each column of a new table gets the checks of its type, named after the Oracle error
// they stand for ("ORA-12899 SCHEMA.TABLE.COLUMN 20"), which Session::error turns into
// that error. Writes pay for them; reads never do.
std::string typeChecks(const std::vector<Node>& top) {
    size_t g = 0;
    std::string table;
    // Reads the table name from the nodes after CREATE TABLE up to the first group: VALTO.LOTE for
    // CREATE TABLE valto.lote (...). Without a column list no checks are made.
    for (size_t k = 2; k < top.size() && !top[k].group; ++k) {
        if (top[k].tok->kind == Token::Dot) table += '.';
        else table += top[k].tok->kind == Token::QIdent ? top[k].tok->text : upperName(top[k].tok->text);
        g = k + 1;
    }
    if (g == 0 || g >= top.size() || !top[g].group) return {};
    const std::vector<Node>& defs = top[g].kids;
    std::string out;
    for (size_t i = 0; i < defs.size();) {
        size_t e = i;
        while (e < defs.size() && !nodeKind(defs, e, Token::Comma)) ++e;
        // A column definition starts with a non-keyword name followed by a type word. CONSTRAINT,
        // PRIMARY KEY and other table-level items start with a keyword and get no checks.
        const bool column = e - i >= 2 && !defs[i].group && (defs[i].tok->kind == Token::Ident || defs[i].tok->kind == Token::QIdent) &&
                            !isKeyword(*defs[i].tok) && !defs[i + 1].group && defs[i + 1].tok->kind == Token::Ident;
        if (column) {
            const Token& nameTok = *defs[i].tok;
            const std::string name = nameTok.kind == Token::QIdent ? nameTok.text : upperName(nameTok.text);
            const std::string col = quoteIdent(name);
            const std::string type = upperName(defs[i + 1].tok->text);
            std::vector<std::string> args;
            if (i + 2 < e && defs[i + 2].group)
                for (const Node& k : defs[i + 2].kids)
                    if (!k.group && k.tok->kind == Token::Number) args.push_back(k.tok->text);
            // Column NOME VARCHAR2(40) in VALTO.LOTE adds CONSTRAINT "ORA-12899 VALTO.LOTE.NOME
            // 40" CHECK ("NOME" IS NULL OR length("NOME") <= 40).
            auto check = [&](const char* code, const std::string& detail, const std::string& cond) {
                out += ", CONSTRAINT " + quoteIdent(std::string(code) + " " + table + "." + name + detail) + " CHECK (" + cond + ")";
            };
            const std::string isNumber = "typeof(" + col + ") IN ('integer', 'real')";
            if ((type == "VARCHAR2" || type == "VARCHAR" || type == "NVARCHAR2" || type == "CHAR" || type == "NCHAR") &&
                !args.empty()) {
                check("ORA-12899", " " + args[0], col + " IS NULL OR length(" + col + ") <= " + args[0]);
            } else if (type == "NUMBER" || type == "NUMERIC" || type == "DECIMAL" || type == "INTEGER" || type == "INT" ||
                       type == "SMALLINT" || type == "FLOAT") {
                check("ORA-01722", "", col + " IS NULL OR " + isNumber);
                // NUMBER without precision, and FLOAT, get the magnitude bound instead of a
                // precision check.
                if (args.empty() || type == "FLOAT") check("ORA-01426", "", "NOT " + isNumber + " OR abs(" + col + ") < 1e126");
                if (!args.empty() && type != "FLOAT") {
                    auto small = [](const std::string& t) {
                        long v = -1;
                        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
                        return r.ec == std::errc() && r.ptr == t.data() + t.size() ? v : -1;
                    };
                    const long p = small(args[0]);
                    const long scale = args.size() > 1 ? small(args[1]) : 0;
                    // NUMBER(10,2) gives abs(round(col, 2)) < 1e8. A precision outside 1 to 38, a
                    // scale not below the precision, or an argument that is not a whole number
                    // gives no precision check.
                    if (p > 0 && p <= 38 && scale >= 0 && scale < p)
                        check("ORA-01438", "", "NOT " + isNumber + " OR abs(round(" + col + ", " + std::to_string(scale) +
                                                   ")) < 1e" + std::to_string(p - scale));
                }
            } else if (type == "DATE" || type == "TIMESTAMP") {
                // DATE and TIMESTAMP columns must hold numbers, the form the engine stores dates
                // in.
                check("ORA-01861", "", col + " IS NULL OR " + isNumber);
            }
        }
        i = e + 1;
    }
    return out;
}

// The view a CREATE VIEW or DROP VIEW names (its SQLite name), and for CREATE VIEW its
// column list and query, so that the engine can keep the types of the view's columns.
void readViewDefinition(const std::string& src, const std::vector<Token>& toks, bool create, Translation& tr) {
    size_t i = 2;
    std::string name = readName(toks, i);
    const size_t dot = name.find('.');
    // "OTHER.V" is the view V of an attached database; "VALTO_PEC.V" is one name here.
    if (dot != std::string::npos && !isPlantSchema(name.substr(0, dot))) name = name.substr(name.rfind('.') + 1);
    if (!create) {
        tr.dropView = name;
        return;
    }
    tr.objectName = name;
    // In the optional column list, every name is kept, upper case unless quoted.
    if (toks[i].kind == Token::LParen) {
        for (++i; toks[i].kind != Token::RParen && toks[i].kind != Token::End; ++i)
            if (toks[i].kind == Token::Ident || toks[i].kind == Token::QIdent)
                tr.viewColumns.push_back(toks[i].kind == Token::QIdent ? toks[i].text : upperName(toks[i].text));
        if (toks[i].kind == Token::RParen) ++i;
    }
    if (!toks[i].is("AS")) syntaxError("CREATE VIEW without AS");
    size_t end = toks.size() - 1;  // the End token
    // The query is the source text from after AS to the last token. translateWith passes the
    // tokens without a trailing ';', so the text stops before it.
    tr.viewQuery = originalText(src, toks, i + 1, end);
}

}  // namespace

bool isPlantSchema(const std::string& n) {
    // Exact comparison with the seven plant schemas, upper case as readName and partName produce
    // them.
    return n == "VALTO" || n == "VALTO_PEC" || n == "VALTO_PCP" || n == "VALTO_VEN" || n == "VALTO_MAT" ||
           n == "VALTO_FIS" || n == "VALTO_FRO";
}

std::string routineSqlName(const std::string& qualifiedName) {
    // PKG.F and pkg.f both give R__PKG__F.
    std::string n = "R__";
    for (char c : upperName(qualifiedName)) {
        if (c == '.') n += "__";
        else n += c;
    }
    return n;
}

namespace {

Translation translateWith(const Emitter& emitter, const std::string& oracleSql, const SchemaTypes* dateColumns) {
    Translation tr;
    const std::vector<Token> toks = tokenize(oracleSql);
    // A token list of length 1 holds only the End token. For two-token statements t2 falls back to
    // that End token, so t2 can always be tested.
    if (toks.size() == 1) syntaxError("empty statement");
    checkNesting(toks);
    const Token& t0 = toks[0];
    const Token& t1 = toks[1];
    const Token& t2 = toks.size() > 2 ? toks[2] : toks.back();
    // Statements read by hand come first, each returning its own Translation; everything else
    // reaches the Translator below.
    if (t0.is("BEGIN")) {
        translateBlock(oracleSql, toks, tr, emitter);
        return tr;
    }
    if (t0.is("DECLARE")) unsupported("PL/SQL DECLARE block");
    if (t0.is("MERGE")) unsupported("MERGE");
    if (t0.is("COMMIT") || t0.is("ROLLBACK")) {
        tr.kind = t0.is("COMMIT") ? StatementKind::Commit : StatementKind::Rollback;
        size_t i = 1;
        if (toks[i].is("WORK")) ++i;
        expectEnd(toks, i);
        return tr;
    }
    if (t0.is("LOCK") && t1.is("TABLE")) {
        // Inside a transaction the session already holds the plant's write lock, taken at its
        // start, which no table lock can add to. A write that touches no row checks the table
        // and the role's rights and waits for the lock as any write does; outside a transaction
        // the lock ends with the statement, as every statement there commits on its own.
        size_t i = 2;
        readName(toks, i);
        const std::string table = originalText(oracleSql, toks, 2, i);
        if (toks[i].kind == Token::Comma) unsupported("LOCK TABLE with several tables");
        if (!toks[i].is("IN")) syntaxError("missing IN after LOCK TABLE " + table);
        std::string mode;
        // The mode words up to MODE are joined by one blank: IN share row exclusive MODE gives
        // SHARE ROW EXCLUSIVE, one of the six modes accepted.
        for (++i; toks[i].kind == Token::Ident && !toks[i].is("MODE"); ++i) mode += (mode.empty() ? "" : " ") + upperName(toks[i].text);
        static const std::set<std::string> modes{"ROW SHARE", "ROW EXCLUSIVE", "SHARE UPDATE", "SHARE", "SHARE ROW EXCLUSIVE", "EXCLUSIVE"};
        if (!modes.count(mode) || !toks[i].is("MODE"))
            throw db::Error("ORA-01737: valid modes for LOCK TABLE are: ROW SHARE, ROW EXCLUSIVE, SHARE UPDATE, SHARE, "
                            "SHARE ROW EXCLUSIVE, EXCLUSIVE",
                            "ORA-01737");
        ++i;
        if (toks[i].is("NOWAIT") || toks[i].is("WAIT")) unsupported("LOCK TABLE with NOWAIT or WAIT (the session's lock wait applies)");
        expectEnd(toks, i);
        if (emitter.locksRows()) {
            // A server locks the table itself, until the transaction ends.
            std::vector<NamePart> parts;
            for (size_t k = 2; toks[k].kind != Token::End && !toks[k].is("IN"); ++k)
                if (toks[k].kind == Token::Ident || toks[k].kind == Token::QIdent)
                    parts.push_back(NamePart{toks[k].kind == Token::QIdent ? toks[k].text : upperName(toks[k].text),
                                             toks[k].kind == Token::QIdent});
            tr.sql = "LOCK TABLE " + emitter.name(parts, false) + " IN " + mode + " MODE";
            return tr;
        }
        // For the SQLite engine the lock becomes DELETE FROM table WHERE 1 = 0, translated like
        // any other write.
        return translateWith(emitter, "DELETE FROM " + table + " WHERE 1 = 0", dateColumns);
    }
    if (t0.is("SET") && t1.is("ROLE")) {
        tr.kind = StatementKind::SetRole;
        size_t i = 2;
        tr.objectName = readName(toks, i);
        // SET ROLE NONE takes no password; any other role may carry IDENTIFIED BY.
        if (tr.objectName != "NONE") {
            if (toks[i].is("IDENTIFIED")) tr.secret = readSecret(toks, i);
        }
        if (toks[i].kind == Token::Comma) unsupported("SET ROLE with several roles");
        expectEnd(toks, i);
        return tr;
    }
    if ((t0.is("CREATE") || t0.is("ALTER")) && (t1.is("USER") || t1.is("ROLE"))) {
        size_t i = 2;
        tr.objectName = readName(toks, i);
        if (t1.is("USER")) {
            tr.kind = t0.is("CREATE") ? StatementKind::CreateUser : StatementKind::AlterUser;
            tr.secret = readSecret(toks, i);
        } else {
            if (t0.is("ALTER")) unsupported("ALTER ROLE");
            tr.kind = StatementKind::CreateRole;
            // CREATE ROLE r NOT IDENTIFIED has no password; otherwise IDENTIFIED BY is required.
            if (toks[i].is("NOT") && toks[i + 1].is("IDENTIFIED")) i += 2;
            else tr.secret = readSecret(toks, i);
        }
        expectEnd(toks, i);
        return tr;
    }
    if (t0.is("GRANT")) {
        size_t i = 1;
        tr.kind = StatementKind::Grant;
        tr.objectName = readName(toks, i);
        // Only GRANT role TO user is read; GRANT SELECT ON t TO u stops at ON.
        if (!toks[i].is("TO")) unsupported("GRANT of object or system privileges (the role VALTO_USER carries the rights)");
        ++i;
        tr.grantee = readName(toks, i);
        expectEnd(toks, i);
        return tr;
    }
    if ((t0.is("CREATE") || t0.is("DROP")) && t1.is("SEQUENCE")) {
        size_t i = 2;
        tr.objectName = readName(toks, i);
        tr.kind = t0.is("CREATE") ? StatementKind::CreateSequence : StatementKind::DropSequence;
        // Options are read only for CREATE. START WITH and INCREMENT BY are kept. MINVALUE,
        // MAXVALUE and CACHE are read for their value, which is then dropped. The NO... words and
        // ORDER are passed over. DROP SEQUENCE must end after its name.
        while (toks[i].kind != Token::End && toks[i].kind != Token::Semicolon && tr.kind == StatementKind::CreateSequence) {
            if (toks[i].is("START") && toks[i + 1].is("WITH")) i += 2, tr.start = readInteger(toks, i);
            else if (toks[i].is("INCREMENT") && toks[i + 1].is("BY")) i += 2, tr.increment = readInteger(toks, i);
            else if (toks[i].is("MINVALUE") || toks[i].is("MAXVALUE") || toks[i].is("CACHE")) i += 1, readInteger(toks, i);
            else if (toks[i].is("NOCACHE") || toks[i].is("NOCYCLE") || toks[i].is("NOMINVALUE") ||
                     toks[i].is("NOMAXVALUE") || toks[i].is("ORDER") || toks[i].is("NOORDER"))
                ++i;
            else unsupported("sequence option " + toks[i].text);
        }
        // INCREMENT BY 0 is refused with Oracle's error.
        if (tr.increment == 0) throw db::Error("ORA-04002: INCREMENT must be a non-zero integer", "ORA-04002");
        expectEnd(toks, i);
        return tr;
    }
    if (t0.is("CREATE") && t1.is("OR")) unsupported("CREATE OR REPLACE");
    const bool ddl = t0.is("CREATE") || t0.is("DROP") || t0.is("ALTER");
    // The server's tables, views and indexes are made from the plant's definitions when the
    // plant is set up, never by the program's statements.
    if (ddl && &emitter != &sqliteEmitter()) unsupported(upperName(t0.text) + " " + upperName(t1.text) + " on the plant server");
    if (ddl) {
        // CREATE UNIQUE INDEX has its object word third.
        const Token& what = (t1.is("UNIQUE") ? t2 : t1);
        if (!(what.is("TABLE") || what.is("INDEX") || what.is("VIEW")))
            unsupported(upperName(t0.text) + " " + upperName(what.text));
    } else if (!(t0.is("SELECT") || t0.is("INSERT") || t0.is("UPDATE") || t0.is("DELETE") || t0.is("WITH"))) {
        unsupported(upperName(t0.text) + " statement");
    }
    // A trailing ';' is tolerated.
    std::vector<Token> body = toks;
    // The End token is last, so a trailing ';' is the token just before it.
    if (body.size() >= 2 && body[body.size() - 2].kind == Token::Semicolon) body.erase(body.end() - 2);
    if (t0.is("UPDATE") || t0.is("DELETE")) {
        // Oracle's "UPDATE table alias" / "DELETE FROM table alias": SQLite wants AS.
        size_t k = (t0.is("DELETE") && t1.is("FROM")) ? 2 : 1;
        // UPDATE VALTO.LOTE L SET ... becomes UPDATE VALTO.LOTE AS L SET ..., and DELETE FROM t x
        // WHERE becomes DELETE FROM t AS x WHERE. A keyword after the name, such as SET or WHERE,
        // is no alias. A name of three parts is refused.
        if (body[k].kind == Token::Ident || body[k].kind == Token::QIdent) {
            ++k;
            int parts = 1;
            while (body[k].kind == Token::Dot) {
                // The End token is last: k + 1 is always inside the list here.
                if (body[k + 1].kind != Token::Ident && body[k + 1].kind != Token::QIdent) syntaxError("name expected after '.'");
                if (++parts > 2) syntaxError("a table is named schema.table");
                k += 2;
            }
            if ((body[k].kind == Token::Ident && !isKeyword(body[k])) || body[k].kind == Token::QIdent)
                body.insert(body.begin() + static_cast<long>(k), Token{Token::Ident, "AS", body[k].begin, body[k].begin});
        }
    }
    if (t0.is("UPDATE")) {
        // "SET alias.column = ...": SQLite names the target column alone.
        int depth = 0;
        bool inSet = false;
        // SET L.QTD = 1, L.PESO = 2 loses the L. pairs and becomes SET QTD = 1, PESO = 2. This
        // happens only at depth 0 and before WHERE, so subqueries and conditions keep their
        // qualifiers.
        for (size_t k = 0; k + 3 < body.size(); ++k) {
            if (body[k].kind == Token::LParen) ++depth;
            if (body[k].kind == Token::RParen) --depth;
            if (depth != 0) continue;
            if (body[k].is("SET")) inSet = true;
            if (body[k].is("WHERE")) break;
            if (inSet && (body[k].is("SET") || body[k].kind == Token::Comma) &&
                (body[k + 1].kind == Token::Ident || body[k + 1].kind == Token::QIdent) && body[k + 2].kind == Token::Dot &&
                (body[k + 3].kind == Token::Ident || body[k + 3].kind == Token::QIdent) && k + 4 < body.size() &&
                body[k + 4].isOp("="))
                body.erase(body.begin() + static_cast<long>(k) + 1, body.begin() + static_cast<long>(k) + 3);
        }
    }
    size_t i = 0;
    std::vector<Node> nodes = buildNodes(body, i, false);
    Translator t(oracleSql, tr, emitter, dateColumns);
    std::string sql;
    // For DELETE t WHERE ..., node 1 onward is the table and the rest of the statement.
    if (t0.is("DELETE") && !t1.is("FROM")) {
        // Oracle's DELETE table WHERE ...
        sql = "DELETE FROM " + t.emitRange(nodes, 1, nodes.size(), 0);
    } else if (ddl && t1.is("TABLE") && t0.is("CREATE")) {
        // Table definitions are read without strict conversion. The checks go in before the last
        // ')' of the translated definition, after the columns.
        sql = t.run(nodes, true, false);
        const std::string checks = typeChecks(nodes);
        const size_t close = sql.rfind(')');
        if (!checks.empty() && close != std::string::npos) sql.insert(close, checks);
        // DEFAULT SYSDATE: a schema default cannot call the engine's own functions.
        const std::string from = "DEFAULT ORA_SYSDATE()";
        // Each DEFAULT SYSDATE becomes SQLite's own local time, rounded to whole seconds by the
        // same times-86400 rounding the date difference uses.
        for (size_t p = sql.find(from); p != std::string::npos; p = sql.find(from, p))
            sql.replace(p, from.size(), "DEFAULT (round((julianday('now','localtime') - 2415018.5) * 86400) / 86400.0)");
    } else {
        // Strict conversion applies to queries, writes and view queries, not to indexes or drops.
        sql = t.run(nodes, ddl, !ddl || t1.is("VIEW"));
    }
    // The view is read from body, which has no trailing ';'.
    if (ddl && t1.is("VIEW")) readViewDefinition(oracleSql, body, t0.is("CREATE"), tr);
    tr.sql = sql;
    tr.ddl = ddl;
    tr.select = t0.is("SELECT") || t0.is("WITH");
    return tr;
}

}  // namespace

Translation translateStatement(const std::string& oracleSql, const SchemaTypes* dateColumns) {
    // The engine's translation, using the schema's date columns when they are given.
    return translateWith(sqliteEmitter(), oracleSql, dateColumns);
}

Translation translateForServer(const std::string& oracleSql, const SchemaTypes* schema) {
    // The server's translation through postgresEmitter; DDL is refused for it by translateWith.
    return translateWith(postgresEmitter(), oracleSql, schema);
}

}  // namespace plantdb::detail
