#pragma once
// What the translator writes for the pieces of an Oracle statement that differ between the
// engines it targets. The front end (translator.cpp) reads the Oracle text, decides what each
// piece means (a bind, a name, an Oracle function, a concatenation chain in Oracle's order)
// and asks the emitter how the target engine spells it.
#include <string>
#include <vector>

namespace dialect::detail {

// One part of a dotted name: its name as Oracle stores it (upper case unless it was quoted)
// and whether it was written quoted.
struct NamePart {
    std::string name;
    bool quoted = false;
};

// The locking clause of SELECT ... FOR UPDATE [OF ...] [NOWAIT | WAIT n | SKIP LOCKED].
struct ForUpdate {
    std::vector<std::vector<NamePart>> of;  // the OF list as written (columns, maybe qualified)
    bool nowait = false;
    bool skipLocked = false;
    long waitSeconds = -1;  // WAIT n
};

// One column of a CREATE TABLE as written: its name as stored (upper case unless quoted), its
// type word upper case ("VARCHAR2", "NUMBER", "DATE") and the numbers in its parentheses.
struct ColumnDefinition {
    std::string name;
    std::string type;
    std::vector<std::string> args;
};

// Where a value known to be a date is used as a text or leaves a query.
enum class DateUse { Concat, Argument, Column };

class Emitter {
public:
    virtual ~Emitter() = default;

    // The placeholder of the bind numbered `number` (1-based, by first appearance).
    virtual std::string placeholder(size_t number) const = 0;
    virtual std::string sysdate() const = 0;
    virtual std::string user() const = 0;
    // A FROM item standing for DUAL.
    virtual std::string dual() const = 0;
    // True when a FROM clause made of DUAL alone is left out.
    virtual bool dropsDual() const = 0;
    // seq.NEXTVAL / seq.CURRVAL of the sequence named by `parts`.
    virtual std::string sequence(bool next, const std::vector<NamePart>& parts) const = 0;
    // A table, column or alias reference (with ".*" when `star`).
    virtual std::string name(const std::vector<NamePart>& parts, bool star) const = 0;
    // The alias of a select-list item, given as Oracle names it.
    virtual std::string alias(const std::string& oracleName) const = 0;
    // A call of a package function, qualified as Oracle names it; `args` already emitted.
    virtual std::string routineCall(const std::string& qualified, const std::string& args) const = 0;
    // True when an Oracle function gets its arguments one by one (oracleFunction); false when
    // it gets them as one emitted list (oracleFunctionList).
    virtual bool separateArguments() const = 0;
    virtual std::string oracleFunction(const std::string& name, const std::vector<std::string>& args) const = 0;
    virtual std::string oracleFunctionList(const std::string& name, const std::string& args) const = 0;
    // The call as the engine's expression indexes hold it, for a call compared with "=" (where
    // it gives the same truth as oracleFunction); empty when there is none.
    virtual std::string equalityForm(const std::string& name, const std::vector<std::string>& args) const = 0;
    // TRIM(mode set FROM expr); mode is 'B', 'L' or 'T'.
    virtual std::string trimFrom(char mode, const std::string& set, const std::string& expr) const = 0;
    virtual std::string extract(const std::string& field, const std::string& expr) const = 0;
    virtual std::string dateLiteral(const std::string& isoDate) const = 0;
    // The operator text of Oracle's exact division.
    virtual std::string divide() const = 0;
    // True when literals and binds next to arithmetic, and divisors, need the engine's checks.
    virtual bool guardsArithmetic() const = 0;
    // A text literal (and, with the checks above, a bind or text column) used as a number.
    virtual std::string number(const std::string& operand) const = 0;
    // A divisor, checked for zero (with the checks above).
    virtual std::string divisor(const std::string& operand) const = 0;
    // True when a subquery in FROM needs a name of its own.
    virtual bool namesDerivedTables() const = 0;
    // Oracle's a || b || c (nulls read as empty texts, an empty result is null).
    virtual std::string concat(const std::vector<std::string>& pieces) const = 0;
    // A value known to be a date, used as `use` says.
    virtual std::string date(const std::string& expr, DateUse use) const = 0;
    // True when Oracle's date arithmetic (DATE - DATE a number of days with its fraction,
    // DATE +/- number a date) is written out with the two below.
    virtual bool typesDateArithmetic() const = 0;
    // a - b of two dates: the number of days between them, with the fraction of a day.
    virtual std::string dateDifference(const std::string& a, const std::string& b) const = 0;
    // A date as the operand of + or - whose other operand's type shows only when it runs (a
    // bind, a column of unknown type).
    virtual std::string dateOperand(const std::string& expr) const = 0;
    // True when SELECT ... FOR UPDATE locks rows (forUpdate writes the clause); false drops it.
    virtual bool locksRows() const = 0;
    virtual std::string forUpdate(const ForUpdate& clause) const = 0;
    // Unquoted words that are part of the syntax where they stand, never names (NULLS LAST).
    virtual bool syntaxWord(const std::string& upper) const = 0;

    // True when statements may create and drop tables, indexes and views on this engine; false
    // where the plant's objects are made from its definitions when the plant is set up (the
    // translator then refuses such statements).
    virtual bool runsDefinitions() const = 0;
    // True when each step of a BEGIN ... END; block runs as a statement of its own
    // (Translation::serverSteps); false when the engine runs the block's calls itself.
    virtual bool runsBlockStepsAsStatements() const = 0;
    // The final text of a CREATE TABLE from its emitted text, the table's name ("SCHEMA.TABLE")
    // and its columns as written: what the engine needs beyond the emitted definition (checks
    // of the declared types, defaults it can evaluate). Only called when runsDefinitions().
    virtual std::string createTable(const std::string& emitted, const std::string& table,
                                    const std::vector<ColumnDefinition>& columns) const = 0;
};

// The emitters of the embedded engine (SQLite) and of the plant server (PostgreSQL); one
// instance each for the process.
const Emitter& sqliteEmitter();
const Emitter& postgresEmitter();

// A quoted SQL name / a SQL string literal of s.
std::string quoteIdent(const std::string& s);
std::string quoteString(const std::string& s);

}  // namespace dialect::detail
