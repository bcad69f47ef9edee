// The date typing of result columns: the select list, its headings and the hints that tell
// a date column from the others.
#include <algorithm>
#include <charconv>
#include <deque>

#include "db/error.h"
#include "dialect/translator_syntax.h"
#include "plant/routines.h"

namespace dialect::detail {

// Re-tokenizes the item's source text and joins the tokens with no separators, so blanks drop out.
// Names are upper-cased and quoted identifiers are kept as written. A bind keeps its text behind
// ':', and a string is re-quoted and then upper-cased. For example, `sal * 12` gives "SAL*12".
std::string Translator::heading(size_t from, size_t to, const std::vector<Node>& s) const {
    // Oracle names an unaliased expression by its text, upper case, without blanks.
    std::vector<Token> toks = tokenize(src_.substr(s[from].tok->begin, s[to - 1].end - s[from].tok->begin));
    std::string h;
    for (const Token& t : toks) {
        switch (t.kind) {
            case Token::String: h += db::upperName(quoteString(t.text)); break;
            case Token::QIdent: h += t.text; break;
            case Token::Bind: h += ":" + t.text; break;
            case Token::End: break;
            default: h += db::upperName(t.text);
        }
    }
    return h;
}


// Handles each comma item the same way: strip its alias, emit the expression, then name the column
// by its alias or its heading. At the top level it also fills tr_.columnNames and collects one
// hint per item. Inside the top FROM it records, in derivedDates_, the names of date columns,
// which hintOf later matches.
std::string Translator::emitSelectList(const std::vector<Node>& s, size_t from, size_t to, int depth, bool top) {
    std::string out;
    bool star = false;
    std::vector<ColumnHint> hints;
    for (auto [a, b] : splitCommas(s, from, to)) {
        if (a >= b) syntaxError("missing expression in select list");
        std::string alias;
        size_t e = b;
        const Node& last = s[b - 1];
        // An alias needs at least two nodes and a trailing name that is quoted or not a keyword.
        // For example, `sal s` gives alias "S" over `sal`. In `t.col` and `a + b` the node before
        // the name is a dot or an operator, so no alias is taken.
        if (b - a >= 2 && !last.group && (last.tok->kind == Token::QIdent || (last.tok->kind == Token::Ident && !isKeyword(*last.tok)))) {
            const Node& prev = s[b - 2];
            const bool prevOp = !prev.group && (prev.tok->kind == Token::Op || prev.tok->kind == Token::Dot);
            if (nodeIs(s, b - 2, "AS")) {
                alias = last.tok->kind == Token::QIdent ? last.tok->text : db::upperName(last.tok->text);
                e = b - 2;
            } else if (!prevOp && !(last.tok->is("NEXTVAL") || last.tok->is("CURRVAL"))) {
                alias = last.tok->kind == Token::QIdent ? last.tok->text : db::upperName(last.tok->text);
                e = b - 1;
            }
        }
        // Reached when the item is only `AS x`: e falls back to a, leaving no expression.
        if (e <= a) syntaxError("missing expression in select list");
        std::string expr = emitRange(s, a, e, depth);
        bool plainColumn = false;
        // The item is a plain column only when the whole expression is one name chain that
        // emitName reports as a column, or a `X.*` chain.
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
        // Computed items without an alias are written with their Oracle heading, so the server's
        // result names match Oracle's. Plain columns keep their own names.
        if (!alias.empty()) expr += " AS " + emitter_.alias(alias);
        else if (!plainColumn) expr += " AS " + emitter_.alias(heading(a, e, s));
        // Column names in order: the alias, else the heading, else "" for a group or `*`, else the
        // chain's last part. That part is upper-cased unless it is quoted, so `t.ename` gives
        // "ENAME".
        if (top) {
            if (!alias.empty()) tr_.columnNames.push_back(alias);
            else if (!plainColumn) tr_.columnNames.push_back(heading(a, e, s));
            else if (s[e - 1].group || s[e - 1].tok->isOp("*")) tr_.columnNames.push_back(std::string());
            else tr_.columnNames.push_back(s[e - 1].tok->kind == Token::QIdent ? s[e - 1].tok->text : db::upperName(s[e - 1].tok->text));
        }
        if (top) hints.push_back(hintOf(s, a, e, depth));
        if (inTopFrom_) {
            const std::string name = !alias.empty() ? alias : plainColumn ? std::string() : heading(a, e, s);
            if (!name.empty() && knownDate(hintOf(s, a, e, depth))) derivedDates_.insert(name);
            if (plainColumn && alias.empty() && !s[e - 1].group) {
                const std::string colName = s[e - 1].tok->kind == Token::QIdent ? s[e - 1].tok->text : db::upperName(s[e - 1].tok->text);
                // A plain column is recorded only when its hint is marked as a date; knownDate's
                // DATE-column lookup is not used.
                if (hintOf(s, a, e, depth).date) derivedDates_.insert(colName);
            }
        }
        out += (out.empty() ? "" : ", ") + expr;
    }
    // A star expands to a number of columns the list cannot count, so the hints would not line up;
    // tr_.hints is then left unchanged.
    if (top && !star) tr_.hints = std::move(hints);
    return out;
}

// True when the hint says date without a run-time probe: marked as a date, or made of a
// column that is DATE wherever the name occurs (and not minus another such column).
bool Translator::knownDate(const ColumnHint& h) const {
    // For example, a column HIRED minus a column START, with both names in dates_->dates, is a
    // difference of days and gives false.
    if (h.date) return true;
    if (!dates_ || h.column.empty()) return false;
    return dates_->dates.count(h.column) && !(h.negColumn.size() && dates_->dates.count(h.negColumn));
}

// What the select-list item [from, to) is known to be: a date, a column of a known type, or
// unknown until it runs (the engine then probes its values). Throws what reading it throws.
ColumnHint Translator::hintOf(const std::vector<Node>& s, size_t from, size_t to, int depth) {
    ColumnHint h;
    if (from >= to) return h;
    // An additive expression: a date plus or minus a number is a date.
    size_t parenDepthOp = to;
    // Looks for the first + or - after the first node that does not follow an operator. This skips
    // a leading sign and unary minus, as in `a * -1`, and parenthesized groups are single nodes.
    // In `hired + 1` the left operand, `hired`, decides the hint.
    for (size_t i = from + 1; i < to; ++i) {
        if (!s[i].group && (s[i].tok->isOp("+") || s[i].tok->isOp("-")) &&
            !(s[i - 1].tok && !s[i - 1].group && s[i - 1].tok->kind == Token::Op)) {
            parenDepthOp = i;
            break;
        }
    }
    if (parenDepthOp < to) {
        ColumnHint left = hintOf(s, from, parenDepthOp, depth);
        // The right operand ends at the next + or -. A known date on the right makes the result a
        // number, so the hint is empty. Otherwise its probe, column and bind are kept as neg*
        // fields so knownDate and the run-time probe can rule out a date difference.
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
        const std::vector<Node>& k = s[from].kids;
        size_t e = 1;
        while (e < k.size() && !nodeIs(k, e, "FROM")) ++e;
        auto items = splitCommas(k, 1, e);
        if (items.size() != 1) return h;
        // Names inside the subquery resolve against its own FROM, so the outer scope sets are
        // saved and restored after the inner hint is read.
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
    // A parenthesized expression is whatever its contents are.
    if (to - from == 1 && s[from].group) return hintOf(s[from].kids, 0, s[from].kids.size(), depth + 1);
    // Finds each THEN or ELSE of this CASE, skipping those of nested CASEs. Its result runs to the
    // next WHEN, ELSE or END at the same level. For example, in `CASE WHEN x THEN NULL ELSE hired
    // END` the bare NULL is passed over and `hired` decides.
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
            // Moves to the boundary so the loop sees the following WHEN or ELSE.
            i = e - 1;
        }
        return h;
    }
    if (nodeIs(s, from, "DATE") && nodeKind(s, from + 1, Token::String)) return ColumnHint{true, {}, {}};
    // A bind is a date when dates_->dateBinds lists its upper-cased name.
    if (to - from == 1 && nodeKind(s, from, Token::Bind)) {
        h.bind = s[from].tok->text;
        if (dates_ && dates_->dateBinds.count(db::upperName(h.bind))) h.date = true;
        return h;
    }
    if (s[from].group || (s[from].tok->kind != Token::Ident && s[from].tok->kind != Token::QIdent)) return h;
    Chain c = readChain(s, from);
    if (c.star) return h;
    // A whole-range name: SYSDATE, SYSTIMESTAMP and CURRENT_DATE are dates. A column keeps its
    // emitted text as the run-time probe and its last part as the column. It is a date if a
    // derived table or the subquery scope lists it as one, and unknown if the scope lists it among
    // the unknown columns.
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
    if (c.next + 1 == to && s[c.next].group && c.parts.size() == 1) {
        const std::string name = qualified(c, 1);
        const Node& g = s[c.next];
        auto args = splitCommas(g.kids, 0, g.kids.size());
        if (isDateFunction(name)) return ColumnHint{true, {}, {}};
        if (args.empty()) return h;
        if (name == "TRUNC" || name == "ROUND") {
            // For example, TRUNC(x, 'MM') is a date because of its literal format. TRUNC(x)
            // follows x.
            if (args.size() == 2 && nodeKind(g.kids, args[1].first, Token::String)) return ColumnHint{true, {}, {}};
            return hintOf(g.kids, args[0].first, args[0].second, depth + 1);
        }
        // The result positions of each function; the first that is not a bare NULL decides.
        std::vector<size_t> results;
        // Result arguments: all of them for NVL, COALESCE, GREATEST and LEAST; the first for MIN
        // and MAX; the second on for NVL2. For DECODE they are 2, 4, … plus the default.
        // DECODE(x,1,a,2,b,d) has 6 arguments, giving 2, 4 and 5; with 5 arguments there is no
        // default. Other functions list none.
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
    // Any other shape gives the empty hint.
    return h;
}


}  // namespace dialect::detail
