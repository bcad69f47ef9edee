// The embedded engine's output: SQLite text calling the engine's own functions (ORA_*),
// which carry Oracle's rules for nulls, empty texts, dates and numbers.
#include "plantdb/emitter.h"
#include "plantdb/tokenizer.h"
#include "plantdb/translator.h"

namespace plantdb::detail {

namespace {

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
};

}  // namespace

const Emitter& sqliteEmitter() {
    static const SqliteEmitter e;
    return e;
}

}  // namespace plantdb::detail
