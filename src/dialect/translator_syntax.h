#pragma once
// The translator's own pieces, shared by its files: the syntax tree of a statement (tokens
// nested by parentheses), the expression units, and the Translator that walks a query block.
// Only the dialect's translator files include it.
#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/text.h"
#include "dialect/emitter.h"
#include "dialect/tokenizer.h"
#include "dialect/translator.h"
#include "plant/routines.h"

namespace dialect::detail {

// Throws db::Error "Unsupported Oracle construct: <what>" (code ORA-03001).
[[noreturn]] void unsupported(const std::string& what);

// Throws db::Error "ORA-00900: invalid SQL statement: <what>" (code ORA-00900).
[[noreturn]] void syntaxError(const std::string& what);

// Words that never name a column here: they end or join expressions.
const std::set<std::string>& keywords();

// True for an unquoted name that is one of keywords().
bool isKeyword(const Token& t);

// The numbers of arguments an Oracle function takes.
struct OracleFunction {
    int minArgs, maxArgs;
};

// Oracle's functions the statements may call, with their numbers of arguments; each
// output spells them its own way (SQLite's namesakes differ on empty texts, negative
// positions, rounding or dates: the engine implements them itself).
const std::map<std::string, OracleFunction>& oracleFunctions();

// Functions whose result is a date whatever their arguments.
bool isDateFunction(const std::string& name);

// The aggregate functions that forbid a ROWNUM limit in their block.
bool isAggregate(const std::string& name);

// Refuses (unsupported) a text nested deeper than the translator reads by recursion.
void checkNesting(const std::vector<Token>& toks);

// A parenthesised group or a single token.
struct Node {
    const Token* tok = nullptr;  // the token, or the "(" of a group
    bool group = false;
    std::vector<Node> kids;
    size_t end = 0;  // source offset after the node
};

// Nests the tokens by parentheses from toks[i]; throws ORA-00907 on unbalanced ones.
std::vector<Node> buildNodes(const std::vector<Token>& toks, size_t& i, bool inGroup);

// True when s[i] is the unquoted word.
bool nodeIs(const std::vector<Node>& s, size_t i, const char* word);

// True when s[i] is a token of kind k.
bool nodeKind(const std::vector<Node>& s, size_t i, Token::Kind k);

// Splits a node range at top-level commas.
std::vector<std::pair<size_t, size_t>> splitCommas(const std::vector<Node>& s, size_t from, size_t to);

// One piece of an expression as the translator writes it: a primary or an operator.
struct Unit {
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
void numberLiterals(std::vector<Unit>& u, const Emitter& emitter);

// Oracle converts a text operand of arithmetic with TO_NUMBER (ORA-01722 when it is none)
// and refuses a division by zero (ORA-01476); SQLite reads 'abc' as 0 and gives NULL for
// x / 0. Literals and binds next to an arithmetic operator are converted strictly, and
// every divisor is checked.
void guardArithmetic(std::vector<Unit>& u, const Emitter& emitter);

// True when s[i] starts the next clause of a query block.
bool isClauseEnd(const std::vector<Node>& s, size_t i);

// Constructs the engine refuses, looked for before anything else of the range is read.
// Throws db::Error "Unsupported Oracle construct: ..." (ORA-03001) naming the first one.
void rejectUnsupported(const std::vector<Node>& s, size_t from, size_t to);

// Reads one query block or expression range and writes it in the emitter's spelling.
class Translator {
public:
    Translator(const std::string& source, Translation& tr, const Emitter& emitter, const SchemaTypes* dates = nullptr)
        : src_(source), tr_(tr), emitter_(emitter), dates_(dates) {}

    // strictColumns: columns in arithmetic convert as Oracle does (not in a table or
    // index definition, where a conversion would change what the index holds).
    std::string run(const std::vector<Node>& top, bool ddl, bool strictColumns = true) {
        ddl_ = ddl;
        strictColumns_ = strictColumns;
        return emitRange(top, 0, top.size(), 0);
    }

    // The bind's placeholder; names are numbered by first appearance.
    std::string bindRef(const std::string& name) {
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

    static std::string partName(const Token* t) { return t->kind == Token::QIdent ? t->text : db::upperName(t->text); }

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
        if (n == 1 && !firstQuoted && !c.star) {
            if (first == "SYSDATE" || first == "SYSTIMESTAMP" || first == "CURRENT_DATE") return emitter_.sysdate();
            if (first == "USER") return emitter_.user();
            if (first == "DUAL") return emitter_.dual();
            if (first == "ROWNUM") unsupported("ROWNUM other than in WHERE ROWNUM <= n / ROWNUM = 1");
            if (first == "LEVEL") unsupported("LEVEL (hierarchical query)");
        }
        const std::string last = partName(c.parts[n - 1]);
        if (n >= 2 && !c.star && (last == "NEXTVAL" || last == "CURRVAL")) {
            tr_.sequences.push_back(qualified(c, n - 1));
            return emitter_.sequence(last == "NEXTVAL", nameParts(c, n - 1));
        }
        if (n >= 2 && !c.star && plant::routines().function(qualified(c, n))) return emitter_.routineCall(qualified(c, n), "");
        isColumn = !c.star;
        return emitter_.name(nameParts(c, n), c.star);
    }

    std::string emitArgs(const Node& group, int depth) { return emitRange(group.kids, 0, group.kids.size(), depth + 1); }

    size_t argCount(const Node& group) const {
        if (group.kids.empty()) return 0;
        return splitCommas(group.kids, 0, group.kids.size()).size();
    }

    // A function call: name chain followed by a group.
    std::string emitCall(const Chain& c, const Node& group, int depth) {
        const size_t n = c.parts.size();
        const std::string q = qualified(c, n);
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
            return name + "(" + emitArgs(group, depth) + ")";
        }
        if (const plant::Registry::Function* f = plant::routines().function(q)) {
            const int count = static_cast<int>(argCount(group));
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
        if (k.size() < 3 || !nodeIs(k, 1, "FROM") || k[0].group) syntaxError("EXTRACT");
        return emitter_.extract(db::upperName(k[0].tok->text), emitRange(k, 2, k.size(), depth + 1));
    }

    // Converts nodes [from, to) into units; handles names, calls, CASE, literals.
    std::vector<Unit> toUnits(const std::vector<Node>& s, size_t from, size_t to, int depth);

    std::string joinUnits(const std::vector<Unit>& u, size_t a, size_t b) const {
        std::string out;
        for (size_t i = a; i < b; ++i) {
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
            if (b != a + 1 || u[a].kind != Unit::Primary) return false;
            const std::string& t = u[a].text;
            return !t.empty() && !(t[0] >= '0' && t[0] <= '9') && t[0] != '.' && t != "NULL";
        };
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
        tr_.lockWaitSeconds = f.waitSeconds;
        return f;
    }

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
    bool firstSelectDone_ = false;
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
        size_t e = f + 1;
        while (e < to && !isClauseEnd(s, e)) ++e;
        return e;
    }

    // True for a bare NULL: Oracle types a CASE, DECODE or NVL by its first other result.
    static bool bareNull(const std::vector<Node>& s, size_t from, size_t to) { return to == from + 1 && nodeIs(s, from, "NULL"); }
};

}  // namespace dialect::detail
