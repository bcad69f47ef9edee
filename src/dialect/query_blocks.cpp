// A query block's range: the constructs refused before anything is read, Oracle's outer joins
// "(+)" rewritten as LEFT JOIN, and ROWNUM limits.
#include <algorithm>
#include <charconv>
#include <deque>

#include "db/error.h"
#include "dialect/translator_syntax.h"
#include "plant/routines.h"

namespace dialect::detail {

// Constructs the engine refuses, looked for before anything else of the range is read.
void rejectUnsupported(const std::vector<Node>& s, size_t from, size_t to) {
    // Only nodes of this one level are scanned. A group is checked only for being exactly "(+)"
    // and is otherwise not searched, so constructs inside parentheses are not caught by this loop.
    for (size_t i = from; i < to; ++i) {
        if (s[i].group) {
            if (s[i].kids.size() == 1 && !s[i].kids[0].group && s[i].kids[0].tok->isOp("+"))
                unsupported("outer join (+); write it as LEFT JOIN");
            continue;
        }
        // Keyword pairs are required, so a lone CONNECT or START used as a name passes.
        if (nodeIs(s, i, "CONNECT") && nodeIs(s, i + 1, "BY")) unsupported("CONNECT BY");
        if (nodeIs(s, i, "START") && nodeIs(s, i + 1, "WITH")) unsupported("START WITH (hierarchical query)");
        if (nodeIs(s, i, "PRIOR")) unsupported("PRIOR (hierarchical query)");
        // PIVOT and UNPIVOT count only when a parenthesized group follows them.
        if ((nodeIs(s, i, "PIVOT") || nodeIs(s, i, "UNPIVOT")) && i + 1 < to && s[i + 1].group)
            unsupported(db::upperName(s[i].tok->text));
        // MODEL counts only before one of its clause words, so a column called MODEL is left
        // alone.
        if (nodeIs(s, i, "MODEL") && (nodeIs(s, i + 1, "DIMENSION") || nodeIs(s, i + 1, "PARTITION") ||
                                      nodeIs(s, i + 1, "RETURN") || nodeIs(s, i + 1, "MAIN") ||
                                      nodeIs(s, i + 1, "REFERENCE")))
            unsupported("MODEL");
    }
}

namespace {

// True for the "(+)" of an Oracle outer join.
bool isOuterMark(const Node& n) {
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
    // The dotted name chain starting at i is collected, and next ends just past its last name.
    // Callers use next to skip the whole chain or to check where it stops.
    std::vector<const Token*> parts{s[i].tok};
    size_t j = i + 1;
    while (nodeKind(s, j, Token::Dot) && j + 1 < s.size() && !s[j + 1].group &&
           (s[j + 1].tok->kind == Token::Ident || s[j + 1].tok->kind == Token::QIdent)) {
        parts.push_back(s[j + 1].tok);
        j += 2;
    }
    next = j;
    // Quoted names keep their case and others are upper-cased, so these results compare the same
    // way as the FROM keys built in rewriteOuterJoins.
    auto name = [](const Token* t) { return t->kind == Token::QIdent ? t->text : db::upperName(t->text); };
    // Two parts give the first part and three give the middle one. One part, or four and more,
    // give an empty result: "e.sal" -> E, "hr.emp.sal" -> EMP, "sal" -> empty.
    if (parts.size() == 2) return name(parts[0]);
    if (parts.size() == 3) return name(parts[1]);
    return {};
}

// Collects the tables a condition refers to; false when it uses an unqualified column.
bool tablesOf(const std::vector<Node>& s, size_t from, size_t to, std::set<std::string>& tables) {
    for (size_t i = from; i < to;) {
        const Node& n = s[i];
        if (n.group) {
            // Parenthesized groups are searched recursively, but "(+)" itself is skipped. An
            // unqualified column inside a group still makes the whole result false.
            if (!isOuterMark(n) && !tablesOf(n.kids, 0, n.kids.size(), tables)) return false;
            ++i;
            continue;
        }
        if ((n.tok->kind == Token::Ident || n.tok->kind == Token::QIdent) && !isKeyword(*n.tok)) {
            size_t next = i;
            const std::string q = qualifierOf(s, i, next);
            // A chain followed by a group other than "(+)" is a call such as NVL(...) or
            // pkg.f(...), and it names no table.
            const bool call = next < to && s[next].group && !isOuterMark(s[next]);
            const std::string w = db::upperName(n.tok->text);
            // Example: "e.dno = d.dno(+)" inserts E and D, while a bare "sal" returns false.
            // SYSDATE, USER and NULL are allowed as bare words, and chains of four or more parts
            // are passed over without a table.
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
    // Without a mark at this level, nothing is written and the caller goes on with the range
    // unchanged. With one, the whole rewritten block is appended to out and true is returned.
    if (!hasOuterMark(s, from, to)) return false;
    auto refuse = [](const std::string& why) { unsupported("outer join (+) " + why + "; write it as LEFT JOIN"); };
    size_t sel = from;
    while (sel < to && !nodeIs(s, sel, "SELECT")) ++sel;
    size_t f = sel;
    while (f < to && !nodeIs(s, f, "FROM")) ++f;
    size_t w = f;
    while (w < to && !nodeIs(s, w, "WHERE")) ++w;
    // The block must hold SELECT, FROM and WHERE in that order, and marks are accepted only
    // between WHERE and the end of its clause at e.
    if (sel >= to || f >= to || w >= to || hasOuterMark(s, from, w)) refuse("outside the WHERE of a query");
    size_t e = w + 1;
    while (e < to && !isClauseEnd(s, e)) ++e;
    if (hasOuterMark(s, e, to)) refuse("outside the WHERE of a query");

    // FROM: plain "table [alias]" items separated by commas.
    struct Item {
        size_t a, b;
        std::string key;
        std::vector<size_t> conds;
    };
    std::vector<Item> items;
    // Each FROM item is keyed by its last name, so "emp e" is found as E and "emp" as EMP. A
    // marked column's qualifier must match this key, and an item ending in a group has no name to
    // match.
    for (auto [a, b] : splitCommas(s, f + 1, w)) {
        for (size_t k = a; k < b; ++k)
            if (nodeIs(s, k, "JOIN") || nodeIs(s, k, "ON")) refuse("mixed with JOIN");
        if (a >= b) refuse("with an empty FROM item");
        std::string key;
        const Node& last = s[b - 1];
        if (b - a >= 2 && !last.group && (last.tok->kind == Token::Ident || last.tok->kind == Token::QIdent))
            key = last.tok->kind == Token::QIdent ? last.tok->text : db::upperName(last.tok->text);
        else if (!last.group) {
            key = last.tok->kind == Token::QIdent ? last.tok->text : db::upperName(last.tok->text);
        } else {
            refuse("with an unnamed subquery");
        }
        items.push_back(Item{a, b, key, {}});
    }

    // WHERE: conjuncts at this level.
    std::vector<std::pair<size_t, size_t>> conjuncts;
    bool between = false;
    size_t start = w + 1;
    // i runs up to e itself so that the last conjunct is closed there. The AND after a BETWEEN
    // belongs to its range and is not a boundary: "a.d BETWEEN 1 AND 5 AND b.y(+) = 3" gives two
    // conjuncts.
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
        // All marks of one conjunct must name the same table. That table's FROM item takes the
        // whole conjunct as an ON condition, and moved keeps the conjunct out of the WHERE written
        // later.
        if (optional.size() != 1) refuse("on more than one table in one condition");
        const std::string t = *optional.begin();
        auto it = std::find_if(items.begin(), items.end(), [&t](const Item& x) { return x.key == t; });
        if (it == items.end()) refuse("on " + t + ", which is not in the FROM clause");
        it->conds.push_back(c);
        moved[c] = true;
    }
    // Plain tables first, then each outer-joined table after the tables its conditions use.
    std::set<std::string> placed;
    std::vector<const Item*> order;
    // Unmarked items keep their FROM order and come first. At least one is needed to start the
    // join chain.
    for (const Item& it : items)
        if (it.conds.empty()) order.push_back(&it), placed.insert(it.key);
    if (order.empty()) refuse("on every table of the FROM clause");
    // Outer-joined items follow in FROM order. Each one needs every other table its conditions use
    // to be placed already, so an outer table whose condition uses a later outer-joined table is
    // refused rather than reordered.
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
    auto copy = [&](size_t a, size_t b) {
        for (size_t i = a; i < b; ++i)
            if (!isOuterMark(s[i])) out.push_back(s[i]);
    };
    // Everything from the block's start through FROM is copied as it stands, minus any marks.
    copy(from, f + 1);
    bool firstItem = true;
    // The first item in order is always a plain one, so the chain starts with a table, not with
    // LEFT JOIN. Example: "FROM emp e, dept d WHERE e.dno = d.dno(+) AND e.sal > 10" becomes "FROM
    // emp e LEFT JOIN dept d ON e.dno = d.dno WHERE e.sal > 10".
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
    // Conjuncts left in place are rejoined with AND under a new WHERE. When every conjunct moved
    // into an ON condition, the WHERE disappears.
    bool anyLeft = false;
    for (size_t c = 0; c < conjuncts.size(); ++c) {
        if (moved[c]) continue;
        out.push_back(synthetic(Token::Ident, anyLeft ? "AND" : "WHERE"));
        copy(conjuncts[c].first, conjuncts[c].second);
        anyLeft = true;
    }
    // The rest of the block after the WHERE clause, from e on, is copied unchanged.
    copy(e, to);
    return true;
}

// Writes nodes [from, to) of one level in the emitter's spelling: refused constructs first,
// then outer joins, the select list, subqueries and a ROWNUM limit (written as LIMIT where the
// block allows it). Throws db::Error on what the dialect refuses.
std::string Translator::emitRange(const std::vector<Node>& s, size_t from, size_t to, int depth) {
    {
        std::vector<Node> joined;
        // The rewritten nodes hold no marks at this level, so the recursive call does not rewrite
        // again and runs the checks below on the new sequence.
        if (rewriteOuterJoins(s, from, to, joined)) return emitRange(joined, 0, joined.size(), depth);
    }
    rejectUnsupported(s, from, to);
    // ROWNUM in the WHERE clause of this query block becomes a LIMIT.
    std::vector<bool> skip(s.size(), false);
    std::string limit;
    // Only the first WHERE at this level is used; a subquery's WHERE sits inside a group node and
    // is not seen here.
    size_t where = to;
    for (size_t i = from; i < to; ++i)
        if (nodeIs(s, i, "WHERE")) {
            where = i;
            break;
        }
    if (where < to) {
        size_t e = where + 1;
        while (e < to && !isClauseEnd(s, e)) ++e;
        bool between = false;
        size_t conjStart = where + 1;
        // Conjuncts are split on AND and also on OR here, unlike in rewriteOuterJoins, so a ROWNUM
        // test joined by OR is found and can be refused below.
        for (size_t i = where + 1; i <= e; ++i) {
            if (i < e && nodeIs(s, i, "BETWEEN")) between = true;
            const bool boundary = i == e || nodeIs(s, i, "AND") || nodeIs(s, i, "OR");
            if (i < e && nodeIs(s, i, "AND") && between) {
                between = false;
                continue;
            }
            if (!boundary) continue;
            // Only the exact three-node form "ROWNUM op value", with a number or bind as the
            // value, is taken. Forms such as "5 >= ROWNUM" or "ROWNUM <= n + 1" stay in the WHERE.
            if (i - conjStart == 3 && nodeIs(s, conjStart, "ROWNUM") && !s[conjStart + 1].group &&
                (nodeKind(s, conjStart + 2, Token::Number) || nodeKind(s, conjStart + 2, Token::Bind))) {
                const std::string op = s[conjStart + 1].tok->text;
                const Token& v = *s[conjStart + 2].tok;
                const std::string val = v.kind == Token::Bind ? bindRef(v.text) : v.text;
                // Example: "ROWNUM < 11" gives "LIMIT (11) - 1", which is ten rows. "ROWNUM = 1"
                // gives LIMIT 1 and "ROWNUM = 2" gives LIMIT 0, since ROWNUM only equals 1 on the
                // first row.
                if (op == "<=") limit = val;
                else if (op == "<") limit = "(" + val + ") - 1";
                else if (op == "=") limit = "CASE WHEN " + val + " = 1 THEN 1 ELSE 0 END";
                else unsupported("ROWNUM " + op);
                // Oracle numbers the rows before sorting, grouping or merging them.
                for (size_t k = from; k < to; ++k) {
                    // LIMIT is applied after sorting, grouping, DISTINCT and set operations. Any
                    // of these, or an aggregate call anywhere in the range, would change the
                    // result, so it is refused.
                    if (nodeIs(s, k, "ORDER") || nodeIs(s, k, "GROUP") || nodeIs(s, k, "UNION") ||
                        nodeIs(s, k, "INTERSECT") || nodeIs(s, k, "MINUS") || nodeIs(s, k, "DISTINCT") ||
                        nodeIs(s, k, "UNIQUE"))
                        unsupported("ROWNUM together with " + db::upperName(s[k].tok->text) + " in one query block");
                    if (!s[k].group && s[k].tok->kind == Token::Ident && isAggregate(db::upperName(s[k].tok->text)) &&
                        k + 1 < to && s[k + 1].group)
                        unsupported("ROWNUM together with an aggregate in one query block");
                }
                // Example: in "WHERE a = 1 AND ROWNUM <= 5" the AND before the test is dropped,
                // and in "WHERE ROWNUM <= 5 AND a = 1" the AND after it. In "WHERE ROWNUM <= 5"
                // the WHERE itself goes.
                for (size_t k = conjStart; k < i; ++k) skip[k] = true;
                // Drop one connecting AND, or the WHERE itself when nothing else remains.
                if (conjStart > where + 1) skip[conjStart - 1] = true;
                else if (i < e && nodeIs(s, i, "AND")) skip[i] = true;
                else skip[where] = true;
                if (i < e && nodeIs(s, i, "OR")) unsupported("ROWNUM inside OR");
                if (conjStart > where + 1 && nodeIs(s, conjStart - 1, "OR")) unsupported("ROWNUM inside OR");
                // Only the first matching ROWNUM conjunct becomes a limit; any later one stays in
                // the text.
                break;
            }
            conjStart = i + 1;
        }
    }
    // Runs of kept nodes between skipped ones are turned into units separately and concatenated,
    // so the dropped conjunct leaves no trace in the units.
    std::vector<Unit> units;
    size_t i = from;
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
    // The limit goes after the whole range. ORDER BY and set operations were refused alongside it,
    // so nothing of that kind can follow it.
    if (!limit.empty()) out += " LIMIT " + limit;
    return out;
}


}  // namespace dialect::detail
