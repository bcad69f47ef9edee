// The plant server's output: PostgreSQL text with the orafce functions first in the
// session's search path (their TO_DATE keeps the time, their SUBSTR and INSTR count as
// Oracle does). The server folds unquoted names to lower case, so every name is written
// quoted in the server's form: Oracle's own names (upper case) lower case, names Oracle kept
// as quoted (mixed case) exactly as they are.
#include <algorithm>
#include <set>

#include "db/error.h"
#include "dialect/emitter.h"
#include "plant/schema.h"
#include "dialect/tokenizer.h"

namespace dialect::detail {

namespace {

[[noreturn]] void unsupportedHere(const std::string& what) {
    throw db::Error("Unsupported Oracle construct: " + what + " on the plant server", "ORA-03001");
}

// The server's form of an unquoted Oracle name: lower case, also the accented Latin capitals
// of UTF-8 (U+00C0..U+00DE without U+00D7), the reverse of upperName.
std::string lowerName(const std::string& s) {
    std::string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            const unsigned char d = static_cast<unsigned char>(out[i + 1]);
            if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
            ++i;
        }
    }
    return out;
}

bool hasLowerAscii(const std::string& s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

// A name as Oracle stores it, written for the server. The server keeps 63 bytes of a name
// (and says so in a notice); a longer one, a computed column's heading, is cut here on a
// character boundary. Result columns keep Oracle's whole name through the translation.
std::string serverName(const std::string& oracleName) {
    std::string n = hasLowerAscii(oracleName) ? oracleName : lowerName(oracleName);
    if (n.size() > 63) {
        size_t cut = 63;
        while (cut > 0 && (static_cast<unsigned char>(n[cut]) & 0xC0) == 0x80) --cut;
        n.resize(cut);
    }
    return quoteIdent(n);
}

std::string joinArgs(const std::vector<std::string>& args, size_t from = 0) {
    std::string out;
    for (size_t k = from; k < args.size(); ++k) out += (k > from ? ", " : "") + args[k];
    return out;
}

// Oracle has no empty text: a text function whose result is empty gives null.
std::string nullIfEmpty(const std::string& expr) { return "NULLIF(" + expr + ", '')"; }

std::string asText(const std::string& expr) { return "CAST(" + expr + " AS TEXT)"; }

// A position, length or count: Oracle truncates it, and one beyond any text means "past the
// end", never an overflow of the server's integer.
std::string asInteger(const std::string& expr) {
    const std::string e = "(" + expr + ")";
    return "CAST(TRUNC(CASE WHEN " + e + " > 2147483647 THEN 2147483647 WHEN " + e + " < -2147483647 THEN -2147483647 ELSE " + e +
           " END) AS INTEGER)";
}

// True for an emitted number literal (1, -2, 1e30, - 1.5).
bool numberLiteral(const std::string& text) {
    if (text.empty()) return false;
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') digit = true;
        else if (c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E' && c != ' ') return false;
    }
    return digit;
}

// The text of an emitted string literal ('a''b' -> a'b); false when `text` is none.
bool literalText(const std::string& text, std::string& out) {
    if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return false;
    out.clear();
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '\'') {
            if (text[i + 1] != '\'' || i + 2 >= text.size()) return false;
            ++i;
        }
        out += text[i];
    }
    return true;
}

// Oracle's decimal and group characters of an NLS_NUMERIC_CHARACTERS='dg' argument.
std::string numericCharacters(const std::string& argument) {
    std::string nls;
    if (!literalText(argument, nls)) unsupportedHere("NLS parameters other than a literal");
    std::string key = db::upperName(nls);
    key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
    const std::string prefix = "NLS_NUMERIC_CHARACTERS='";
    if (key.rfind(prefix, 0) != 0 || key.size() != prefix.size() + 3 || key.back() != '\'')
        unsupportedHere("NLS parameter " + nls);
    return key.substr(prefix.size(), 2);
}

// How a number format model places its separators: with D and G (the session's characters)
// or with '.' and ',' themselves.
struct Separators {
    bool named = false;
    bool literal = false;
};
Separators separatorsOf(const std::string& model) {
    Separators s;
    bool quoted = false;
    for (char c : model) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == 'D' || c == 'd' || c == 'G' || c == 'g') s.named = true;
        if (c == '.' || c == ',') s.literal = true;
    }
    return s;
}

class PostgresEmitter : public Emitter {
public:
    std::string placeholder(size_t number) const override { return "$" + std::to_string(number); }
    // Oracle's DATE has whole seconds.
    std::string sysdate() const override { return "CAST(LOCALTIMESTAMP(0) AS oracle.date)"; }
    // The login, not the role the session took on: Oracle's USER is the session's user.
    std::string user() const override { return "UPPER(CAST(SESSION_USER AS TEXT))"; }
    std::string dual() const override { return "(SELECT CAST('X' AS VARCHAR(1)) AS \"dummy\")"; }
    bool dropsDual() const override { return true; }

    std::string sequence(bool next, const std::vector<NamePart>& parts) const override {
        std::string q;
        for (size_t k = 0; k < parts.size(); ++k) q += (k ? "." : "") + serverName(parts[k].name);
        return std::string(next ? "nextval(" : "currval(") + quoteString(q) + ")";
    }

    std::string name(const std::vector<NamePart>& parts, bool star) const override {
        std::string out;
        size_t k = 0;
        // A session-private table (Oracle's global temporary table) is each session's own
        // temporary table on the server.
        if (parts.size() >= 2 && plant::isSessionPrivateTable(parts[0].name + "." + parts[1].name)) {
            out = "pg_temp." + serverName(parts[1].name);
            k = 2;
        }
        for (; k < parts.size(); ++k) out += (out.empty() ? "" : ".") + serverName(parts[k].name);
        if (star) out += ".*";
        return out;
    }

    std::string alias(const std::string& oracleName) const override { return serverName(oracleName); }

    // SCHEMA.PKG_X.ROUTINE is the server function schema.pkg_x__routine.
    std::string routineCall(const std::string& qualified, const std::string& args) const override {
        std::string n = lowerName(qualified);
        const size_t last = n.rfind('.');
        if (last != std::string::npos && n.find('.') != last) n.replace(last, 1, "__");
        return n + "(" + args + ")";
    }

    bool separateArguments() const override { return true; }

    std::string oracleFunction(const std::string& name, const std::vector<std::string>& a) const override {
        // orafce's NVL and DECODE cannot pick a signature for untyped binds and some numbers.
        if (name == "NVL" || name == "COALESCE") return "COALESCE(" + joinArgs(a) + ")";
        if (name == "NVL2") return "CASE WHEN " + a[0] + " IS NOT NULL THEN " + a[1] + " ELSE " + a[2] + " END";
        if (name == "DECODE") {
            // DECODE finds a null search value equal to a null expression.
            std::string out = "CASE";
            size_t k = 1;
            for (; k + 1 < a.size(); k += 2) out += " WHEN " + a[0] + " IS NOT DISTINCT FROM " + a[k] + " THEN " + a[k + 1];
            if (k < a.size()) out += " ELSE " + a[k];
            return out + " END";
        }
        if (name == "CONCAT") return nullIfEmpty("CONCAT(" + joinArgs(a) + ")");
        if (name == "LPAD" || name == "RPAD") {
            std::string out = name + "(" + asText(a[0]) + ", " + asInteger(a[1]);
            if (a.size() > 2) out += ", " + asText(a[2]);
            return nullIfEmpty(out + ")");
        }
        if (name == "SUBSTR") {
            std::string out = "SUBSTR(" + asText(a[0]) + ", " + asInteger(a[1]);
            if (a.size() > 2) out += ", " + asInteger(a[2]);
            return nullIfEmpty(out + ")");
        }
        if (name == "REPLACE")
            return nullIfEmpty("REPLACE(" + asText(a[0]) + ", " + asText(a[1]) + ", " + (a.size() > 2 ? asText(a[2]) : "''") + ")");
        if (name == "UPPER" || name == "LOWER" || name == "INITCAP")
            // The plant's database sorts bytes (C collation), which knows the case of ASCII only.
            return nullIfEmpty(name + "(" + asText(a[0]) + " COLLATE \"und-x-icu\")");
        if (name == "GREATEST" || name == "LEAST") {
            // Oracle's answer is null when any argument is null; the server skips nulls.
            std::string anyNull;
            for (const std::string& x : a) anyNull += (anyNull.empty() ? "" : " OR ") + x + " IS NULL";
            return "CASE WHEN " + anyNull + " THEN NULL ELSE " + name + "(" + joinArgs(a) + ") END";
        }
        if ((name == "ROUND" || name == "TRUNC") && a.size() == 2 && numberLiteral(a[1]))
            return name + "(" + a[0] + ", " + asInteger(a[1]) + ")";
        if (name == "ADD_MONTHS") return "ADD_MONTHS(" + a[0] + ", " + asInteger(a[1]) + ")";
        if ((name == "TO_CHAR" || name == "TO_NUMBER") && a.size() == 3) return withNumericCharacters(name, a);
        if (name == "TRIM" || name == "LTRIM" || name == "RTRIM") {
            std::string out = name + "(" + asText(a[0]);
            if (a.size() > 1) out += ", " + asText(a[1]);
            return nullIfEmpty(out + ")");
        }
        if (name == "LENGTH") return "LENGTH(" + asText(a[0]) + ")";
        if (name == "INSTR") {
            std::string out = "INSTR(" + asText(a[0]) + ", " + asText(a[1]);
            for (size_t k = 2; k < a.size(); ++k) out += ", " + asInteger(a[k]);
            return out + ")";
        }
        if (name == "CHR") return "CHR(" + asInteger(a[0]) + ")";
        if (name == "ASCII") return "ASCII(" + asText(a[0]) + ")";
        return name + "(" + joinArgs(a) + ")";
    }
    // TO_CHAR / TO_NUMBER with Oracle's NLS_NUMERIC_CHARACTERS: the session's characters (the
    // driver sets the C conventions, '.' and ',') are swapped for the ones asked.
    static std::string withNumericCharacters(const std::string& name, const std::vector<std::string>& a) {
        const std::string dg = numericCharacters(a[2]);
        std::string model;
        if (!literalText(a[1], model)) unsupportedHere(name + " with NLS parameters and a format model other than a literal");
        const Separators s = separatorsOf(model);
        if (!s.named) return name + "(" + a[0] + ", " + a[1] + ")";
        if (s.literal) unsupportedHere(name + " with D or G and '.' or ',' in one format model");
        const std::string theirs = quoteString(dg);
        if (name == "TO_CHAR") return "TRANSLATE(TO_CHAR(" + a[0] + ", " + a[1] + "), '.,', " + theirs + ")";
        return "TO_NUMBER(TRANSLATE(" + asText(a[0]) + ", " + theirs + ", '.,'), " + a[1] + ")";
    }

    // SUBSTR(column, 10, 6) = :x as the plant's index on it is written: orafce's SUBSTR gives
    // an empty text where Oracle gives null, which equals no bound value either (an empty
    // text is bound as null).
    std::string equalityForm(const std::string& name, const std::vector<std::string>& a) const override {
        if (name != "SUBSTR") return {};
        for (size_t k = 1; k < a.size(); ++k)
            if (a[k].empty() || a[k].find_first_not_of("0123456789") != std::string::npos) return {};
        return "SUBSTR(" + joinArgs(a) + ")";
    }

    std::string oracleFunctionList(const std::string& name, const std::string& args) const override {
        return name + "(" + args + ")";
    }

    std::string trimFrom(char mode, const std::string& set, const std::string& expr) const override {
        const char* where = mode == 'L' ? "LEADING" : mode == 'T' ? "TRAILING" : "BOTH";
        return nullIfEmpty(std::string("TRIM(") + where + " " + asText(set) + " FROM " + asText(expr) + ")");
    }
    std::string extract(const std::string& field, const std::string& expr) const override {
        return "EXTRACT(" + field + " FROM " + expr + ")";
    }
    std::string dateLiteral(const std::string& isoDate) const override {
        return "CAST(" + quoteString(isoDate) + " AS oracle.date)";
    }
    // The server divides integers as integers; a numeric operand makes the division exact.
    std::string divide() const override { return "* 1.0 /"; }
    // The server refuses non-numbers and a division by zero itself.
    bool guardsArithmetic() const override { return false; }
    std::string number(const std::string& operand) const override { return "CAST(" + operand + " AS NUMERIC)"; }
    // The server refuses a division by zero itself (ORA-01476 through the driver).
    std::string divisor(const std::string& operand) const override { return operand; }
    bool namesDerivedTables() const override { return true; }

    std::string concat(const std::vector<std::string>& pieces) const override {
        return nullIfEmpty("CONCAT(" + joinArgs(pieces) + ")");
    }

    std::string date(const std::string& expr, DateUse use) const override {
        return use == DateUse::Concat ? "TO_CHAR(" + expr + ")" : expr;
    }

    // orafce's TRUNC, ROUND, ADD_MONTHS and LAST_DAY give the server's timestamp, and a plant
    // DATE column is one: a difference of two of them would be an interval. Only orafce's
    // DATE subtracts to days and adds days, so a date whose other operand is typed at run time
    // becomes one.
    bool typesDateArithmetic() const override { return true; }
    std::string dateDifference(const std::string& a, const std::string& b) const override {
        return "(EXTRACT(EPOCH FROM (CAST(" + a + " AS TIMESTAMP) - CAST(" + b + " AS TIMESTAMP))) / 86400)";
    }
    std::string dateOperand(const std::string& expr) const override { return "CAST(" + expr + " AS oracle.date)"; }

    bool locksRows() const override { return true; }
    std::string forUpdate(const ForUpdate& clause) const override {
        std::string out = "FOR UPDATE";
        // Oracle names the columns of the rows to lock, the server their tables; a column
        // without its table locks the rows of every table of the query.
        std::string of;
        bool all = false;
        std::set<std::string> seen;
        for (const auto& col : clause.of) {
            if (col.size() < 2) {
                all = true;
                break;
            }
            const std::string t = serverName(col[col.size() - 2].name);
            if (seen.insert(t).second) of += (of.empty() ? "" : ", ") + t;
        }
        if (!all && !of.empty()) out += " OF " + of;
        if (clause.nowait) out += " NOWAIT";
        if (clause.skipLocked) out += " SKIP LOCKED";
        return out;
    }

    // NULLS FIRST / LAST, CURRENT ROW of a window.
    bool syntaxWord(const std::string& upper) const override { return upper == "FIRST" || upper == "LAST" || upper == "ROW"; }

    bool runsDefinitions() const override { return false; }
    bool runsBlockStepsAsStatements() const override { return true; }
    std::string createTable(const std::string& emitted, const std::string&, const std::vector<ColumnDefinition>&) const override {
        return emitted;
    }
};

}  // namespace

const Emitter& postgresEmitter() {
    static const PostgresEmitter e;
    return e;
}

}  // namespace dialect::detail
