// The embedded engine's output: SQLite text calling the engine's own functions (ORA_*),
// which carry Oracle's rules for nulls, empty texts, dates and numbers.
#include <charconv>

#include "dialect/emitter.h"
#include "dialect/tokenizer.h"
#include "dialect/translator.h"

namespace dialect::detail {

namespace {

// SQLite keeps any value in any column; Oracle refuses what does not fit the declared
// type. Each column of a new table gets the checks of its type, named after the Oracle error
// they stand for ("ORA-12899 SCHEMA.TABLE.COLUMN 20"), which the engine's session turns into
// that error. Writes pay for them; reads never do.
std::string typeChecks(const std::string& table, const std::vector<ColumnDefinition>& columns) {
    std::string out;
    for (const ColumnDefinition& c : columns) {
        const std::string& name = c.name;
        const std::string& type = c.type;
        const std::vector<std::string>& args = c.args;
        const std::string col = quoteIdent(name);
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
            if (args.empty() || type == "FLOAT") check("ORA-01426", "", "NOT " + isNumber + " OR abs(" + col + ") < 1e126");
            if (!args.empty() && type != "FLOAT") {
                auto small = [](const std::string& t) {
                    long v = -1;
                    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
                    return r.ec == std::errc() && r.ptr == t.data() + t.size() ? v : -1;
                };
                const long p = small(args[0]);
                const long scale = args.size() > 1 ? small(args[1]) : 0;
                if (p > 0 && p <= 38 && scale >= 0 && scale < p)
                    check("ORA-01438", "", "NOT " + isNumber + " OR abs(round(" + col + ", " + std::to_string(scale) +
                                               ")) < 1e" + std::to_string(p - scale));
            }
        } else if (type == "DATE" || type == "TIMESTAMP") {
            check("ORA-01861", "", col + " IS NULL OR " + isNumber);
        }
    }
    return out;
}

class SqliteEmitter : public Emitter {
public:
    std::string placeholder(size_t number) const override { return "?" + std::to_string(number); }
    std::string sysdate() const override { return "ORA_SYSDATE()"; }
    std::string user() const override { return "ORA_USER()"; }
    std::string dual() const override { return "(SELECT 'X' AS DUMMY)"; }
    bool dropsDual() const override { return false; }

    std::string sequence(bool next, const std::vector<NamePart>& parts) const override {
        std::string q;
        for (size_t k = 0; k < parts.size(); ++k) q += (k ? "." : "") + parts[k].name;
        return std::string(next ? "ORA_NEXTVAL(" : "ORA_CURRVAL(") + quoteString(q) + ")";
    }

    std::string name(const std::vector<NamePart>& parts, bool star) const override {
        std::string out;
        size_t k = 0;
        if (parts.size() >= 2 && isPlantSchema(parts[0].name)) {
            // schema.table is one SQLite table named "SCHEMA.TABLE".
            out = quoteIdent(parts[0].name + "." + parts[1].name);
            k = 2;
        }
        for (; k < parts.size(); ++k) {
            if (!out.empty()) out += ".";
            out += parts[k].quoted ? quoteIdent(parts[k].name) : parts[k].name;
        }
        if (star) out += ".*";
        return out;
    }

    std::string alias(const std::string& oracleName) const override { return quoteIdent(oracleName); }

    std::string routineCall(const std::string& qualified, const std::string& args) const override {
        return routineSqlName(qualified) + "(" + args + ")";
    }

    bool separateArguments() const override { return false; }
    std::string oracleFunction(const std::string& name, const std::vector<std::string>& args) const override {
        std::string joined;
        for (const std::string& a : args) joined += (joined.empty() ? "" : ",") + a;
        return oracleFunctionList(name, joined);
    }
    std::string equalityForm(const std::string&, const std::vector<std::string>&) const override { return {}; }
    std::string oracleFunctionList(const std::string& name, const std::string& args) const override {
        return "ORA_" + name + "(" + args + ")";
    }

    std::string trimFrom(char mode, const std::string& set, const std::string& expr) const override {
        return std::string("ORA_TRIM3('") + mode + "'," + set + "," + expr + ")";
    }
    std::string extract(const std::string& field, const std::string& expr) const override {
        return "ORA_EXTRACT('" + field + "'," + expr + ")";
    }
    std::string dateLiteral(const std::string& isoDate) const override {
        return "ORA_TO_DATE(" + quoteString(isoDate) + ",'YYYY-MM-DD')";
    }
    // SQLite divides integers as integers.
    std::string divide() const override { return "* 1.0 /"; }
    bool guardsArithmetic() const override { return true; }
    std::string number(const std::string& operand) const override { return "ORA_NUM(" + operand + ")"; }
    std::string divisor(const std::string& operand) const override { return "ORA_DIVISOR(" + operand + ")"; }
    bool namesDerivedTables() const override { return false; }

    std::string concat(const std::vector<std::string>& pieces) const override {
        std::string c = "ORA_CONCAT(";
        for (size_t p = 0; p < pieces.size(); ++p) c += (p ? "," : "") + pieces[p];
        return c + ")";
    }

    // A stored date is a number to SQLite: the mark makes it convert as a date.
    std::string date(const std::string& expr, DateUse) const override { return "ORA_ASDATE(" + expr + ")"; }

    // Writers are serialised by the engine's write lock: the rows are stable for the
    // transaction anyway.
    // A date is a number of days here, which adds and subtracts as Oracle's does; a difference
    // of two dates is a whole number of seconds, which the days' binary fractions miss by a
    // little (10 hours as 0.416666666664241 days).
    bool typesDateArithmetic() const override { return true; }
    std::string dateDifference(const std::string& a, const std::string& b) const override {
        return "(round((" + a + " - " + b + ") * 86400) / 86400.0)";
    }
    std::string dateOperand(const std::string& expr) const override { return expr; }
    bool locksRows() const override { return false; }
    std::string forUpdate(const ForUpdate&) const override { return {}; }

    bool syntaxWord(const std::string&) const override { return false; }

    bool runsDefinitions() const override { return true; }
    bool runsBlockStepsAsStatements() const override { return false; }
    std::string createTable(const std::string& emitted, const std::string& table,
                            const std::vector<ColumnDefinition>& columns) const override {
        std::string sql = emitted;
        const std::string checks = typeChecks(table, columns);
        const size_t close = sql.rfind(')');
        if (!checks.empty() && close != std::string::npos) sql.insert(close, checks);
        // DEFAULT SYSDATE: a schema default cannot call the engine's own functions.
        const std::string from = "DEFAULT ORA_SYSDATE()";
        for (size_t p = sql.find(from); p != std::string::npos; p = sql.find(from, p))
            sql.replace(p, from.size(), "DEFAULT (round((julianday('now','localtime') - 2415018.5) * 86400) / 86400.0)");
        return sql;
    }
};

}  // namespace

const Emitter& sqliteEmitter() {
    static const SqliteEmitter e;
    return e;
}

}  // namespace dialect::detail
