// Expressions: names, calls, CASE, literals and binds read into units, and chains of +, - and
// || written in Oracle's order.
#include <algorithm>
#include <charconv>
#include <deque>

#include "db/error.h"
#include "dialect/translator_syntax.h"
#include "plant/routines.h"

namespace dialect::detail {

// Reads nodes [from, to) into units: names, calls, CASE, literals and binds emitted, operators
// kept as units of their own for rewriteChains. Throws db::Error (ORA-00900, ORA-00904,
// "Unsupported Oracle construct") on what the dialect refuses.
std::vector<Unit> Translator::toUnits(const std::vector<Node>& s, size_t from, size_t to, int depth) {
    // u collects units in source order. Primaries hold text that is already emitted, while
    // operators stay as bare units so rewriteChains can regroup them.
    std::vector<Unit> u;
    // Each primary remembers the nodes it came from, so that its type can be judged.
    size_t markUnits = 0, markNode = from;
    // mark runs before each node and once after the loop. When exactly one unit was added since
    // the last call and it is a Primary, it records the node span [markNode, now) that produced
    // it. Steps that add an operator, or two units such as a keyword and a table name, record no
    // span.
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
            // A group holding only "+" is Oracle's outer-join marker, as in a.id = b.id(+).
            if (n.kids.size() == 1 && !n.kids[0].group && n.kids[0].tok->isOp("+"))
                unsupported("outer join (+); write it as LEFT JOIN");
            // The group's contents are emitted at depth + 1, so a SELECT inside it is never taken
            // as the top-level one.
            u.push_back({Unit::Primary, "(" + emitRange(n.kids, 0, n.kids.size(), depth + 1) + ")"});
            // A group after FROM or JOIN that starts with SELECT, WITH or another group gets a
            // generated alias SUBQUERY$n. The alias is skipped when the next node already gives
            // one: a quoted name, AS, or a non-keyword identifier. So FROM (SELECT ...) WHERE gets
            // an alias, but FROM (SELECT ...) t does not.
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
                // An empty text literal becomes NULL, because Oracle reads '' as null.
                u.push_back({Unit::Primary, t.text.empty() ? "NULL" : quoteString(t.text), false, true, true});
                ++i;
                continue;
            case Token::Number: u.push_back({Unit::Primary, t.text}); ++i; continue;
            case Token::Bind: u.push_back({Unit::Primary, bindRef(t.text), false, true}); ++i; continue;
            case Token::Comma: u.push_back({Unit::Other, ","}); ++i; continue;
            case Token::Semicolon: syntaxError("';' inside a statement");
            case Token::Dot: syntaxError("misplaced '.'");
            case Token::Op:
                // Only + and - become AddOp and only || becomes Concat. These are the operators
                // that rewriteChains folds into chains; * and / are kept apart as MulOp.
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
            const std::string w = db::upperName(t.text);
            // Finds the END that matches this CASE by counting nested CASE/END pairs. In CASE WHEN
            // x THEN CASE ... END END, the inner CASE raises nest to 1, the first END lowers it to
            // 0, and the second END ends the scan. The whole expression becomes one primary, so
            // the chain rewrite never splits it.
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
            // DATE followed by a text is one literal; both nodes are used up together.
            if (w == "DATE" && nodeKind(s, i + 1, Token::String)) {
                u.push_back({Unit::Primary, emitter_.dateLiteral(s[i + 1].tok->text)});
                i += 2;
                continue;
            }
            if (w == "NULL") { u.push_back({Unit::Primary, "NULL"}); ++i; continue; }
            // Hierarchical queries, PIVOT/UNPIVOT with a group after them, and MODEL with one of
            // its sub-keywords are refused. The look-ahead lets these words still work as plain
            // names elsewhere.
            if (w == "CONNECT" && nodeIs(s, i + 1, "BY")) unsupported("CONNECT BY");
            if (w == "START" && nodeIs(s, i + 1, "WITH")) unsupported("START WITH (hierarchical query)");
            if (w == "PRIOR") unsupported("PRIOR (hierarchical query)");
            if ((w == "PIVOT" || w == "UNPIVOT") && i + 1 < to && s[i + 1].group) unsupported(w);
            if (w == "MODEL" && (nodeIs(s, i + 1, "DIMENSION") || nodeIs(s, i + 1, "PARTITION") ||
                                 nodeIs(s, i + 1, "RETURN") || nodeIs(s, i + 1, "MAIN") || nodeIs(s, i + 1, "REFERENCE")))
                unsupported("MODEL");
            // MINUS is Oracle's set difference; EXCEPT is the standard spelling.
            if (w == "MINUS") { u.push_back({Unit::Other, "EXCEPT"}); ++i; continue; }
            // The locking clause runs to the end of the range. readForUpdate parses everything
            // after UPDATE, and i jumps to `to` whether the emitter writes the clause or drops it.
            if (w == "FOR" && nodeIs(s, i + 1, "UPDATE")) {
                if (emitter_.locksRows()) u.push_back({Unit::Other, emitter_.forUpdate(readForUpdate(s, i + 2, to))});
                i = to;
                continue;
            }
            // The list ends at the clause end, or at ROWS or RANGE when it sits inside a window.
            // Each item without NULLS gets NULLS FIRST when its last node is DESC, otherwise NULLS
            // LAST. So "a DESC, b NULLS FIRST" becomes "a DESC NULLS FIRST, b NULLS FIRST".
            if (w == "ORDER" && nodeIs(s, i + 1, "BY")) {
                // Oracle sorts nulls last ascending and first descending; SQLite the opposite.
                size_t e = i + 2;
                while (e < to && !isClauseEnd(s, e) && !nodeIs(s, e, "ROWS") && !nodeIs(s, e, "RANGE")) ++e;
                std::string list;
                for (auto [a, b] : splitCommas(s, i + 2, e)) {
                    // An empty item, from a doubled or trailing comma, is a syntax error.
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
            // UNIQUE is written as DISTINCT. f moves to FROM, INTO or the clause end, so the
            // select list is the nodes [j, f).
            if (w == "SELECT") {
                size_t j = i + 1;
                std::string head = "SELECT";
                if (nodeIs(s, j, "DISTINCT") || nodeIs(s, j, "UNIQUE")) head += " DISTINCT", ++j;
                else if (nodeIs(s, j, "ALL")) head += " ALL", ++j;
                size_t f = j;
                while (f < to && !nodeIs(s, f, "FROM") && !nodeIs(s, f, "INTO") && !isClauseEnd(s, f)) ++f;
                if (nodeIs(s, f, "INTO")) unsupported("SELECT INTO");
                // top holds only for the first SELECT read at depth 0. After it, firstSelectDone_
                // stays true, so a later depth-0 SELECT, such as one after UNION, is not top.
                const bool top = depth == 0 && !firstSelectDone_;
                firstSelectDone_ = firstSelectDone_ || depth == 0;
                if (top && nodeIs(s, f, "FROM")) {
                    // Learn which columns of the FROM clause's subqueries are dates before
                    // the select list is judged; a scratch pass keeps the bind order.
                    const size_t e = fromEnd(s, f, to);
                    // pre shares the source, the emitter and dates_ but writes into a throwaway
                    // Translation. With inTopFrom_ set, its view references collect their date
                    // columns into its derivedDates_, which are merged here. Setting
                    // firstSelectDone_ keeps its SELECTs from being taken as top.
                    Translation scratch;
                    Translator pre(src_, scratch, emitter_, dates_);
                    pre.firstSelectDone_ = true;
                    pre.inTopFrom_ = true;
                    pre.emitRange(s, f + 1, e, depth);
                    derivedDates_.insert(pre.derivedDates_.begin(), pre.derivedDates_.end());
                }
                // The views of this block's FROM clause decide its plain columns' types.
                const std::set<std::string> outerScope = scopeDates_, outerUnknown = scopeUnknown_;
                // The outer sets were saved above and are restored after the select list, so the
                // FROM scope of a nested SELECT does not leak into the list around it.
                scopeDates_.clear();
                scopeUnknown_.clear();
                if (nodeIs(s, f, "FROM")) {
                    scopeDates_ = viewDatesOf(s, f + 1, fromEnd(s, f, to));
                    scopeUnknown_ = viewUnknownOf(s, f + 1, fromEnd(s, f, to));
                }
                // For the top SELECT, the translation keeps the date columns of both the
                // subqueries and the views in FROM, and the columns of unknown type.
                if (top) {
                    tr_.fromDates = derivedDates_;
                    tr_.fromDates.insert(scopeDates_.begin(), scopeDates_.end());
                    tr_.fromUnknown = scopeUnknown_;
                }
                const std::string list = emitSelectList(s, j, f, depth, top);
                scopeDates_ = outerScope;
                scopeUnknown_ = outerUnknown;
                u.push_back({Unit::Other, head + " " + list});
                // FROM is dropped only when it is DUAL alone (fromEnd is f + 2). With "DUAL d" or
                // a join, the clause is kept.
                if (nodeIs(s, f, "FROM") && emitter_.dropsDual() && fromEnd(s, f, to) == f + 2 && nodeIs(s, f + 1, "DUAL")) {
                    // SELECT ... FROM DUAL is a SELECT without FROM.
                    i = f + 2;
                    continue;
                }
                // The top FROM clause is emitted here with inTopFrom_ set, and its text is also
                // kept as probeFrom. For any other SELECT, i stops at FROM and the loop reads it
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
            // The definitions run up to the first SELECT node at this level. inTopFrom_ is
            // restored afterwards, so an enclosing state is not lost.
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
            // After INTO, TABLE, ON, REFERENCES or VIEW, a plain name is read as a dotted name at
            // once. This keeps a group after it from being emitted as call arguments by the branch
            // below.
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
        // An engine syntax word passes through in upper case unless a dot or a group follows it.
        // In those cases it is the start of a qualified name or a call.
        if (t.kind == Token::Ident && emitter_.syntaxWord(db::upperName(t.text)) && !nodeKind(s, i + 1, Token::Dot) &&
            !(i + 1 < to && s[i + 1].group)) {
            u.push_back({Unit::Other, db::upperName(t.text)});
            ++i;
            continue;
        }
        if (t.kind == Token::Ident || t.kind == Token::QIdent) {
            // A dotted name with a group right after it, and without ".*", is a call.
            Chain c = readChain(s, i);
            if (!c.star && c.next < to && s[c.next].group) {
                u.push_back({Unit::Primary, emitCall(c, s[c.next], depth)});
                // For a single unquoted function name, the arguments are emitted again one by one
                // to get the equality form. That form replaces the call text later, and only when
                // the call stands next to "=".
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
                // DUAL with no alias after it gets the alias "dual" on engines that drop DUAL.
                if (emitter_.dropsDual() && c.parts.size() == 1 && c.parts[0]->kind == Token::Ident && partName(c.parts[0]) == "DUAL" &&
                    !(c.next < to && !s[c.next].group &&
                      ((s[c.next].tok->kind == Token::Ident && !isKeyword(*s[c.next].tok)) || s[c.next].tok->kind == Token::QIdent)))
                    unit.text += " AS \"dual\"";
                const std::string name = partName(c.parts.back());
                // Only a reference that emitName reports as a column can be a date. The lookup
                // uses the last part of the name, so any qualifier is ignored.
                unit.dateColumn = col && dates_ && dates_->dates.count(name);
                // A column that may hold text converts strictly in arithmetic, as Oracle's
                // implicit TO_NUMBER does; numbers and dates are numbers already.
                unit.loose = col && strictColumns_ && !(dates_ && (dates_->numbers.count(name) || dates_->dates.count(name)));
                // While the top FROM clause is read, a reference to a view adds that view's date
                // columns, looked up by its full qualified name.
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
    // The final mark closes the span of the last primary.
    mark(to);
    // A primary is judged for date type only when it has a recorded span and stands next to + or
    // -.
    if (emitter_.typesDateArithmetic()) {
        auto addOp = [&](size_t k) { return k < u.size() && u[k].kind == Unit::AddOp; };
        for (size_t k = 0; k < u.size(); ++k)
            if (u[k].kind == Unit::Primary && u[k].nodeTo > u[k].nodeFrom && ((k > 0 && addOp(k - 1)) || addOp(k + 1)))
                u[k].date = knownDate(hintOf(s, u[k].nodeFrom, u[k].nodeTo, depth));
    }
    // The equality form is used when "=" is the unit just before or just after the call.
    for (size_t k = 0; k < u.size(); ++k) {
        auto isEq = [&](size_t j) { return j < u.size() && u[j].kind == Unit::Other && u[j].text == "="; };
        if (!u[k].equality.empty() && (isEq(k + 1) || (k > 0 && isEq(k - 1)))) u[k].text = u[k].equality;
    }
    // Engines that check arithmetic get guards on operands and divisors; the others only have
    // their literals adjusted.
    if (emitter_.guardsArithmetic()) guardArithmetic(u, emitter_);
    else numberLiterals(u, emitter_);
    return u;
}

// Rebuilds the text from units, folding runs of term (+ | - | ||) term... into one chain. Units
// that do not start a term are copied as they are.
std::string Translator::rewriteChains(const std::vector<Unit>& u) const {
    std::string out;
    // A space goes between texts, except before a comma and after "(".
    auto append = [&out](const std::string& t) {
        if (!out.empty() && t != "," && out.back() != '(') out += ' ';
        out += t;
    };
    size_t k = 0;
    while (k < u.size()) {
        // t0 is the index just past the term that starts at k; 0 means no term starts there.
        const size_t t0 = parseTerm(u, k);
        if (!t0) {
            append(u[k].text);
            ++k;
            continue;
        }
        std::vector<std::pair<std::string, std::string>> ops;  // operator, term text
        size_t end = t0;
        bool concat = false;
        // The chain grows while an AddOp or Concat is followed by a term. An operand of || is
        // emitted with concatOperand, and an operand of + or - with joinUnits.
        while (end < u.size() && (u[end].kind == Unit::AddOp || u[end].kind == Unit::Concat)) {
            const size_t tn = parseTerm(u, end + 1);
            if (!tn) break;
            ops.emplace_back(u[end].text, u[end].kind == Unit::Concat ? concatOperand(u, end + 1, tn) : joinUnits(u, end + 1, tn));
            concat = concat || u[end].kind == Unit::Concat;
            end = tn;
        }
        // A chain with no || is either written as it is or passed to typedChain for date
        // arithmetic.
        if (!concat) {
            append(emitter_.typesDateArithmetic() ? typedChain(u, k, t0, end) : joinUnits(u, k, end));
        } else {
            // The chain is folded left to right. Runs of || collect pieces, and a + or - first
            // turns the pending pieces into one concat, then wraps the result in parentheses. So a
            // || b + c || d becomes concat((concat(a, b) + c), d).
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


}  // namespace dialect::detail
