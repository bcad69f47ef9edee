// Oracle's SQL functions on SQLite. Every function follows Oracle's rule that an empty
// text is null: a '' result is returned as NULL. Date-valued results carry the subtype
// kDateSubtype so that a computed date column reads back as a date.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "dialect/oracle_format.h"
#include "engine/session.h"
#include "db/text.h"

namespace engine::detail {

// Oracle's formats and the dialect's names, as the engine's functions apply them.
using namespace dialect::detail;

namespace {

using Args = sqlite3_value**;

bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }
// True for INTEGER and REAL values.
bool isNumeric(sqlite3_value* v) {
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}
// A mark exists only on values the engine's own functions return within one statement; a DATE read
// from a table column is a plain REAL here, which is why TO_CHAR below still formats an unmarked
// number with a date mask.
bool isDate(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_FLOAT && sqlite3_value_subtype(v) == kDateSubtype; }
// True when one of the arguments is NULL (most Oracle functions then give NULL).
bool anyNull(int argc, Args argv) {
    // Stops at the first NULL, so anyNull(min(n, 2), a) checks only the value and the mask and
    // lets an optional NLS argument be NULL.
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i])) return true;
    return false;
}

// The stored bytes of a value, without conversion.
std::string rawText(sqlite3_value* v) {
    // The length is read after the pointer, as SQLite requires for the two to agree; counting
    // bytes also keeps embedded zero bytes, and a zero-length value gives an empty string.
    const char* p = static_cast<const char*>(sqlite3_value_blob(v));
    return p ? std::string(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string();
}

// A value as Oracle converts it to text implicitly.
std::string textOf(sqlite3_value* v) {
    // Example: INTEGER 42 gives "42", a marked date goes through formatDate with the fixed session
    // format, and NULL gives "", so NULL adds nothing to a concatenation.
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: return std::to_string(sqlite3_value_int64(v));
        case SQLITE_FLOAT:
            if (isDate(v)) return formatDate(sqlite3_value_double(v));
            return numberToText(sqlite3_value_double(v));
        case SQLITE_NULL: return {};
        default: return rawText(v);
    }
}

// A value as Oracle converts it to a number implicitly (ORA-01722 for a non-number).
double numOf(sqlite3_value* v) {
    // Numbers are read directly; only TEXT or BLOB values go through parseNumber, so " 12.5" or
    // "abc" follow the dialect's parsing and error rules.
    if (isNumeric(v)) return sqlite3_value_double(v);
    return parseNumber(rawText(v));
}

// A value as an integer, truncated toward zero as Oracle does for positions and counts.
// A number beyond the 64-bit range saturates: it means "past any end" to every caller,
// and converting it as it stands is undefined.
int64_t intOf(sqlite3_value* v) {
    // An INTEGER is returned as it stands, so values above 2^53, which a double would round, stay
    // exact.
    if (sqlite3_value_type(v) == SQLITE_INTEGER) return sqlite3_value_int64(v);
    const double d = std::trunc(numOf(v));
    // Example: SUBSTR(s, 1e20) gives int64 max, which SUBSTR then treats as past the end; NaN
    // gives 0.
    if (std::isnan(d)) return 0;
    // 9223372036854775808.0 is 2^63, exact as a double, while int64 max is not, so the test is >=
    // 2^63.
    if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// Decimal places for ROUND and TRUNC: beyond a few hundred they all give the same result,
// and narrowing a saturated count to int would flip its sign.
int placesOf(sqlite3_value* v) {
    // Example: ROUND(x, 1e30) saturates to int64 max in intOf, then clamps to 1000 before
    // narrowing.
    return static_cast<int>(std::clamp<int64_t>(intOf(v), -1000, 1000));
}

// Returns a text; an empty one is NULL.
void resultText(sqlite3_context* ctx, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since s is usually a local that dies when the
    // function returns.
    if (s.empty()) sqlite3_result_null(ctx);
    else sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Returns a number, as INTEGER when it is whole and exact.
void resultNumber(sqlite3_context* ctx, double d) {
    // 9.0e15 lies below 2^53 (about 9.007e15), so every whole double under it converts exactly;
    // 3.0 goes out as INTEGER 3, 2.5 and 1e16 stay REAL.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) sqlite3_result_int64(ctx, static_cast<int64_t>(d));
    else sqlite3_result_double(ctx, d);
}

// Returns a day-based date carrying the date subtype.
void resultDate(sqlite3_context* ctx, double days) {
    sqlite3_result_double(ctx, days);
    // The subtype is set after the value, on the same context, so the result is marked as a date.
    sqlite3_result_subtype(ctx, kDateSubtype);
}

// Returns an argument unchanged, keeping its date mark.
void resultValue(sqlite3_context* ctx, sqlite3_value* v) {
    sqlite3_result_value(ctx, v);
    // The date mark is set again explicitly after the copy, so NVL, DECODE, GREATEST and others
    // that pass a date through keep it a date.
    if (isDate(v)) sqlite3_result_subtype(ctx, kDateSubtype);
}

// UTF-8 characters of a text (Oracle's character semantics).
std::vector<std::string> chars(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
        // 11110xxx four; a stray continuation byte stands alone as one character.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut short at the end of the text is kept as a shorter piece, so no read runs
        // past the string.
        if (i + n > s.size()) n = s.size() - i;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Characters [from, to) joined back into a text.
std::string join(const std::vector<std::string>& c, size_t from, size_t to) {
    std::string out;
    // Stops at c.size() too, so callers may pass an end beyond the text.
    for (size_t i = from; i < to && i < c.size(); ++i) out += c[i];
    return out;
}

// Upper/lower case for ASCII and the Latin-1 letters (accented Portuguese letters).
std::string changeCase(const std::string& s, bool upper) {
    std::string out;
    for (const std::string& ch : chars(s)) {
        // A single-byte piece is ASCII; only a-z and A-Z change.
        if (ch.size() == 1) {
            char c = ch[0];
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            out += c;
        } else if (ch.size() == 2 && static_cast<unsigned char>(ch[0]) == 0xC3) {
            unsigned cp = 0xC0 + (static_cast<unsigned char>(ch[1]) & 0x3F);
            // The ranges leave out ÷ (0xF7) and × (0xD7), and also ÿ (0xFF) and ß (0xDF), which
            // have no Latin-1 partner in the other direction.
            if (upper && cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) cp -= 0x20;
            if (!upper && cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) cp += 0x20;
            out += static_cast<char>(0xC3);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Every other multi-byte character is copied as it is.
            out += ch;
        }
    }
    return out;
}

// True for letters and digits (any non-ASCII character counts as a letter).
bool isAlnumChar(const std::string& ch) {
    // chars() never yields an empty piece, so ch[0] is always there; INITCAP uses this to find
    // word starts.
    return ch.size() > 1 || std::isalnum(static_cast<unsigned char>(ch[0]));
}

// LPAD / RPAD: the text cut or padded to n characters; empty when n < 1.
std::string pad(sqlite3_value** argv, int argc, bool left) {
    // Works on characters, not bytes, so padding to 5 counts "ção" as 3.
    const std::vector<std::string> s = chars(textOf(argv[0]));
    const int64_t n = intOf(argv[1]);
    const std::vector<std::string> p = chars(argc > 2 ? textOf(argv[2]) : std::string(" "));
    // A zero-length pad text can fill nothing, so the result is empty (NULL), as it is for n < 1.
    if (n < 1 || p.empty()) return {};
    const size_t len = static_cast<size_t>(n);
    // Example: RPAD('abcdef', 3) gives "abc"; a text that is too long is cut on the right for both
    // LPAD and RPAD.
    if (s.size() >= len) return join(s, 0, len);
    std::string fill;
    // The pad text repeats from its first character: LPAD('x', 5, 'ab') fills "abab" and gives
    // "ababx"; LPAD('7', 3, '0') gives "007".
    for (size_t i = 0; i < len - s.size(); ++i) fill += p[i % p.size()];
    return left ? fill + join(s, 0, s.size()) : join(s, 0, s.size()) + fill;
}

// Removes the characters of `set` from the chosen ends.
std::string trimSet(const std::string& text, const std::string& set, bool leading, bool trailing) {
    std::vector<std::string> c = chars(text);
    const std::vector<std::string> sc = chars(set);
    auto inSet = [&sc](const std::string& ch) { return std::find(sc.begin(), sc.end(), ch) != sc.end(); };
    // a and b move toward each other; when every character is in the set they meet and the empty
    // result becomes NULL in resultText.
    size_t a = 0, b = c.size();
    if (leading)
        while (a < b && inSet(c[a])) ++a;
    if (trailing)
        while (b > a && inSet(c[b - 1])) --b;
    return join(c, a, b);
}

// DECODE compares like "=", except that two nulls match.
bool decodeMatch(sqlite3_value* e, sqlite3_value* s) {
    // Two NULLs match each other, but a NULL never matches a value.
    if (isNull(e) || isNull(s)) return isNull(e) && isNull(s);
    // A numeric expression compares numerically: DECODE(1, '1', 'one') parses '1' to 1 and
    // matches; a non-numeric search text then raises the parse error.
    if (isNumeric(e)) return numOf(e) == numOf(s);
    // Otherwise the expression's stored text is compared with the search value as text, so a text
    // '1' matches the number 1 rendered as "1".
    return rawText(e) == textOf(s);
}

// GREATEST / LEAST order: as numbers when the first argument is one, else as texts.
int compareValues(sqlite3_value* a, sqlite3_value* b, bool numeric) {
    if (numeric) {
        // numOf may throw for a text that is not a number, which ends GREATEST or LEAST with that
        // error.
        const double x = numOf(a), y = numOf(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Text order is std::string's byte order, so '9' sorts after '10', and an accented letter
    // after every ASCII letter.
    return textOf(a).compare(textOf(b));
}

// A mask holding a 9 or a 0, such as '999G990D00', is a number format; every other mask is taken
// as a date format by TO_CHAR.
bool isNumberMask(const std::string& mask) { return mask.find_first_of("90") != std::string::npos; }

// The D and G characters of an optional NLS argument at idx.
void nlsArg(int argc, Args argv, int idx, char& dec, char& grp) {
    // The defaults match the session's fixed NLS_NUMERIC_CHARACTERS '.,'; a NULL or missing NLS
    // argument keeps them.
    dec = '.';
    grp = ',';
    if (argc > idx && !isNull(argv[idx])) parseNlsNumeric(rawText(argv[idx]), dec, grp);
}

using Impl = std::function<void(sqlite3_context*, int, Args)>;

// The address of each entry is handed to SQLite as the function's user data, so entries must live
// as long as any connection; the static vector in definitions() provides that.
struct FunctionDef {
    const char* name;
    int nArg;  // -1: any
    bool deterministic;
    Impl impl;
};

// Runs a stateless function; a db::Error becomes the SQL error with its ORA text.
void dispatch(sqlite3_context* ctx, int argc, Args argv) {
    // A C++ exception must not unwind through SQLite's C frames; every exception is caught here
    // and becomes the statement's error.
    const auto* def = static_cast<const FunctionDef*>(sqlite3_user_data(ctx));
    try {
        def->impl(ctx, argc, argv);
    } catch (const std::exception& e) {
        // A length of -1 makes SQLite copy the message up to its terminating zero, so the
        // exception's text need not outlive the call.
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// One is allocated per session-bound registration and freed by the destructor passed to
// sqlite3_create_function_v2 when SQLite drops the function.
struct SessionFunction {
    Session* session;
    Impl impl;
};

// Runs a function bound to the session; errors as in dispatch().
void dispatchSession(sqlite3_context* ctx, int argc, Args argv) {
    const auto* f = static_cast<const SessionFunction*>(sqlite3_user_data(ctx));
    try {
        f->impl(ctx, argc, argv);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// A SQL value as db::Value (dates by their subtype).
db::Value toValue(sqlite3_value* v) {
    // The inverse of resultFrom for routine arguments: a marked REAL becomes a db::DateTime, an
    // unmarked one a plain real.
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: return db::Value::int64(sqlite3_value_int64(v));
        case SQLITE_FLOAT:
            if (isDate(v)) return db::Value::dateTime(db::DateTime(sqlite3_value_double(v)));
            return db::Value::real(sqlite3_value_double(v));
        case SQLITE_NULL: return db::Value::null();
        default: return db::Value::text(rawText(v));
    }
}

// Returns a routine's db::Value with the engine's rules (empty text is null, dates marked).
void resultFrom(sqlite3_context* ctx, const db::Value& v) {
    // An empty value becomes SQL NULL; a text that is empty is turned into NULL by resultText too,
    // keeping the empty-is-null rule for routine results.
    if (v.isEmpty()) sqlite3_result_null(ctx);
    else if (v.isDateTime()) resultDate(ctx, v.toDateTime().days);
    else if (v.isText()) resultText(ctx, v.toText());
    else if (v.isInteger() || v.kind() == db::Kind::Boolean) sqlite3_result_int64(ctx, v.toInt64());
    else sqlite3_result_double(ctx, v.toDouble());
}

// The stateless Oracle functions, registered on every connection.
const std::vector<FunctionDef>& definitions() {
    // A function-local static is built once, on first use, and the C++ rules make that
    // initialisation thread-safe.
    static const std::vector<FunctionDef> defs = {
        {"ORA_ASDATE", 1, true,
         [](sqlite3_context* c, int, Args a) {
             // A number is marked as a date day number; any other value, including NULL and text,
             // passes through unmarked.
             if (isNumeric(a[0])) return resultDate(c, sqlite3_value_double(a[0]));
             sqlite3_result_value(c, a[0]);
         }},
        // An operand of arithmetic: Oracle's implicit TO_NUMBER (a date keeps its mark).
        {"ORA_NUM", 1, true,
         [](sqlite3_context* c, int, Args a) {
             // NULL and numbers pass unchanged (a date keeps its mark); text is parsed: '12.5'
             // gives REAL 12.5, '4' gives INTEGER 4.
             if (isNull(a[0]) || isNumeric(a[0])) return resultValue(c, a[0]);
             resultNumber(c, parseNumber(rawText(a[0])));
         }},
        // A divisor: zero is ORA-01476, where SQLite would give NULL.
        {"ORA_DIVISOR", 1, true,
         [](sqlite3_context* c, int, Args a) {
             if (isNull(a[0])) return sqlite3_result_null(c);
             const double d = numOf(a[0]);
             // Zero is tested after conversion, so both 0 and '0.0' raise ORA-01476, while NULL
             // stays NULL.
             if (d == 0) throw db::Error("ORA-01476: divisor is equal to zero", "ORA-01476");
             // A numeric divisor is returned as it stands, keeping an INTEGER exact; only a text
             // divisor is replaced by its parsed value.
             if (isNumeric(a[0])) return resultValue(c, a[0]);
             resultNumber(c, d);
         }},
        {"ORA_NVL", 2, true, [](sqlite3_context* c, int, Args a) { resultValue(c, isNull(a[0]) ? a[1] : a[0]); }},
        {"ORA_NVL2", 3, true, [](sqlite3_context* c, int, Args a) { resultValue(c, isNull(a[0]) ? a[2] : a[1]); }},
        {"ORA_COALESCE", -1, true,
         [](sqlite3_context* c, int n, Args a) {
             // Returns the first non-NULL argument, with its date mark; with no argument, or all
             // NULL, the result is NULL.
             for (int i = 0; i < n; ++i)
                 if (!isNull(a[i])) return resultValue(c, a[i]);
             sqlite3_result_null(c);
         }},
        {"ORA_DECODE", -1, true,
         [](sqlite3_context* c, int n, Args a) {
             // The layout is expr, search1, result1, search2, result2, ..., optional default; i
             // walks the search positions.
             int i = 1;
             for (; i + 1 < n; i += 2)
                 if (decodeMatch(a[0], a[i])) return resultValue(c, a[i + 1]);
             // An even n leaves one argument after the pairs: DECODE(x, 1, 'a', 'z') has n = 4,
             // misses at i = 1, stops at i = 3, and returns a[3], 'z'; with n = 3 there is no
             // default and the result is NULL.
             if (i < n) return resultValue(c, a[i]);
             sqlite3_result_null(c);
         }},
        {"ORA_CONCAT", -1, true,
         [](sqlite3_context* c, int n, Args a) {
             std::string s;
             // NULL arguments add nothing, since textOf gives "" for them; if all are NULL or
             // empty, the result is NULL.
             for (int i = 0; i < n; ++i) s += textOf(a[i]);
             resultText(c, s);
         }},
        {"ORA_LPAD", -1, true,
         [](sqlite3_context* c, int n, Args a) { anyNull(n, a) ? sqlite3_result_null(c) : resultText(c, pad(a, n, true)); }},
        {"ORA_RPAD", -1, true,
         [](sqlite3_context* c, int n, Args a) { anyNull(n, a) ? sqlite3_result_null(c) : resultText(c, pad(a, n, false)); }},
        {"ORA_TRIM", 1, true,
         [](sqlite3_context* c, int n, Args a) { anyNull(n, a) ? sqlite3_result_null(c) : resultText(c, trimSet(textOf(a[0]), " ", true, true)); }},
        {"ORA_LTRIM", -1, true,
         [](sqlite3_context* c, int n, Args a) {
             // Without a set, only spaces are removed; with one, every character of it is removed
             // from the left.
             anyNull(n, a) ? sqlite3_result_null(c) : resultText(c, trimSet(textOf(a[0]), n > 1 ? textOf(a[1]) : " ", true, false));
         }},
        {"ORA_RTRIM", -1, true,
         [](sqlite3_context* c, int n, Args a) {
             anyNull(n, a) ? sqlite3_result_null(c) : resultText(c, trimSet(textOf(a[0]), n > 1 ? textOf(a[1]) : " ", false, true));
         }},
        {"ORA_TRIM3", 3, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(n, a)) return sqlite3_result_null(c);
             const std::string set = textOf(a[1]);
             // The set is counted in characters, so a one-letter accented set such as 'é' (two
             // bytes) is accepted.
             if (chars(set).size() != 1) throw db::Error("ORA-30001: trim set should have only one character", "ORA-30001");
             // The mode text selects the ends: "L" trims only the leading end, "T" only the
             // trailing end, and any other value both.
             const std::string mode = rawText(a[0]);
             resultText(c, trimSet(textOf(a[2]), set, mode != "T", mode != "L"));
         }},
        {"ORA_SUBSTR", -1, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(n, a)) return sqlite3_result_null(c);
             const std::vector<std::string> s = chars(textOf(a[0]));
             const int64_t len = static_cast<int64_t>(s.size());
             int64_t pos = intOf(a[1]);
             // Position 0 acts as 1, as in Oracle.
             if (pos == 0) pos = 1;
             // A negative position counts from the end: in 'abcdef' (len 6), -3 becomes 6 - 3 + 1
             // = 4, the 'd'.
             if (pos < 0) pos = len + pos + 1;
             if (pos < 1 || pos > len) return sqlite3_result_null(c);
             // Without a length the substring runs to the end.
             int64_t count = len - pos + 1;
             if (n > 2) {
                 const double l = numOf(a[2]);
                 // The length is read as a double: below 1 gives NULL, and a fraction is cut, so
                 // 2.9 takes 2 characters.
                 if (l < 1) return sqlite3_result_null(c);
                 if (l < static_cast<double>(count)) count = static_cast<int64_t>(l);
             }
             // Example: SUBSTR('abcdef', -3, 2) gives pos 4 and count 2, joining characters [3,
             // 5), "de".
             resultText(c, join(s, static_cast<size_t>(pos - 1), static_cast<size_t>(pos - 1 + count)));
         }},
        {"ORA_INSTR", -1, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(n, a)) return sqlite3_result_null(c);
             const std::vector<std::string> s = chars(textOf(a[0])), sub = chars(textOf(a[1]));
             // The position and the occurrence default to 1.
             const int64_t pos = n > 2 ? intOf(a[2]) : 1;
             const int64_t occ = n > 3 ? intOf(a[3]) : 1;
             if (occ < 1) throw db::Error("ORA-01428: argument '" + std::to_string(occ) + "' is out of range", "ORA-01428");
             const int64_t len = static_cast<int64_t>(s.size()), sl = static_cast<int64_t>(sub.size());
             auto matchAt = [&](int64_t i) {
                 // A candidate start that would run past either end never matches, so the scans
                 // below need no bounds of their own.
                 if (i < 0 || i + sl > len) return false;
                 for (int64_t k = 0; k < sl; ++k)
                     if (s[static_cast<size_t>(i + k)] != sub[static_cast<size_t>(k)]) return false;
                 return true;
             };
             int64_t found = 0;
             // A start position of 0 finds nothing and gives 0.
             if (pos == 0) return sqlite3_result_int64(c, 0);
             if (pos > 0) {
                 // A positive position scans forward from that character; the result is a 1-based
                 // character position.
                 for (int64_t i = pos - 1; i < len; ++i)
                     if (matchAt(i) && ++found == occ) return sqlite3_result_int64(c, i + 1);
             } else {
                 // A negative position scans backward, from the match that starts at len + pos;
                 // e.g. INSTR('abcabc', 'bc', -1) starts at 5, fails there (5 + 2 > 6), and
                 // matches at 4, giving 5.
                 for (int64_t i = len + pos; i >= 0; --i)
                     if (matchAt(i) && ++found == occ) return sqlite3_result_int64(c, i + 1);
             }
             // No matching occurrence gives 0, not NULL.
             sqlite3_result_int64(c, 0);
         }},
        {"ORA_UPPER", 1, true,
         [](sqlite3_context* c, int n, Args a) { anyNull(n, a) ? sqlite3_result_null(c) : resultText(c, changeCase(textOf(a[0]), true)); }},
        {"ORA_LOWER", 1, true,
         [](sqlite3_context* c, int n, Args a) { anyNull(n, a) ? sqlite3_result_null(c) : resultText(c, changeCase(textOf(a[0]), false)); }},
        {"ORA_INITCAP", 1, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(n, a)) return sqlite3_result_null(c);
             std::string out;
             bool start = true;
             for (const std::string& ch : chars(textOf(a[0]))) {
                 // Each character is upper-cased at a word start and lower-cased elsewhere, so
                 // 'ABC' becomes 'Abc'.
                 out += changeCase(ch, start);
                 // Any character that is not a letter or digit starts a new word: 'joão da-silva'
                 // gives 'João Da-Silva'.
                 start = !isAlnumChar(ch);
             }
             resultText(c, out);
         }},
        {"ORA_LENGTH", 1, true,
         [](sqlite3_context* c, int n, Args a) {
             // Counts characters, not bytes: 'ção' has length 3.
             anyNull(n, a) ? sqlite3_result_null(c) : sqlite3_result_int64(c, static_cast<int64_t>(chars(textOf(a[0])).size()));
         }},
        {"ORA_REPLACE", -1, true,
         [](sqlite3_context* c, int n, Args a) {
             if (isNull(a[0])) return sqlite3_result_null(c);
             std::string s = textOf(a[0]);
             // A NULL search text returns the input unchanged instead of NULL.
             if (isNull(a[1])) return resultText(c, s);
             const std::string from = textOf(a[1]);
             // A missing or NULL replacement removes each match: REPLACE('a-b-c', '-') gives
             // "abc".
             const std::string to = n > 2 && !isNull(a[2]) ? textOf(a[2]) : std::string();
             std::string out;
             size_t p = 0;
             // Matching is on bytes, left to right, without overlap: each search restarts just
             // after the previous match.
             for (size_t q = s.find(from); q != std::string::npos; q = s.find(from, p)) {
                 out += s.substr(p, q - p) + to;
                 p = q + from.size();
             }
             resultText(c, out + s.substr(p));
         }},
        {"ORA_CHR", 1, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(n, a)) return sqlite3_result_null(c);
             const int64_t v = intOf(a[0]);
             std::string s;
             // The code point is written as UTF-8 in one to three bytes: CHR(233) gives C3 A9,
             // 'é'.
             if (v < 0x80) s = std::string(1, static_cast<char>(v));
             else if (v < 0x800) s = {static_cast<char>(0xC0 | (v >> 6)), static_cast<char>(0x80 | (v & 0x3F))};
             else s = {static_cast<char>(0xE0 | ((v >> 12) & 0x0F)), static_cast<char>(0x80 | ((v >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (v & 0x3F))};
             resultText(c, s);
         }},
        {"ORA_ASCII", 1, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(n, a)) return sqlite3_result_null(c);
             const std::string s = textOf(a[0]);
             // The first byte is returned, not the code point: ASCII('é') gives 0xC3, 195.
             sqlite3_result_int64(c, static_cast<unsigned char>(s[0]));
         }},
        {"ORA_TRUNC", -1, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(n, a)) return sqlite3_result_null(c);
             // A text second argument is a date format, so even an unmarked DATE column value (a
             // plain day number) is truncated as a date.
             if (n > 1 && sqlite3_value_type(a[1]) == SQLITE_TEXT) return resultDate(c, truncDate(numOf(a[0]), rawText(a[1])));
             // A marked date with no format is truncated to the day.
             if (isDate(a[0])) return resultDate(c, truncDate(sqlite3_value_double(a[0]), "DD"));
             // Otherwise the value is a number, cut to the given places (default 0) through
             // truncNumber.
             resultNumber(c, truncNumber(numOf(a[0]), n > 1 ? placesOf(a[1]) : 0));
         }},
        {"ORA_ROUND", -1, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(n, a)) return sqlite3_result_null(c);
             // Same choice as TRUNC: a format text means a date, a marked date rounds to the day,
             // otherwise a number is rounded.
             if (n > 1 && sqlite3_value_type(a[1]) == SQLITE_TEXT) return resultDate(c, roundDate(numOf(a[0]), rawText(a[1])));
             if (isDate(a[0])) return resultDate(c, roundDate(sqlite3_value_double(a[0]), "DD"));
             resultNumber(c, roundNumber(numOf(a[0]), n > 1 ? placesOf(a[1]) : 0));
         }},
        {"ORA_MOD", 2, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(n, a)) return sqlite3_result_null(c);
             if (sqlite3_value_type(a[0]) == SQLITE_INTEGER && sqlite3_value_type(a[1]) == SQLITE_INTEGER) {
                 const int64_t x = sqlite3_value_int64(a[0]), y = sqlite3_value_int64(a[1]);
                 // As in Oracle, a divisor of 0 gives x itself; C++ % truncates toward zero, so
                 // the sign follows x: MOD(-7, 3) gives -1.
                 return sqlite3_result_int64(c, y == 0 ? x : x % y);
             }
             const double x = numOf(a[0]), y = numOf(a[1]);
             // The real path keeps the same rule: MOD(7.5, 2) is 7.5 - 2 * trunc(3.75), which is
             // 1.5.
             resultNumber(c, y == 0 ? x : x - y * std::trunc(x / y));
         }},
        {"ORA_ABS", 1, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(n, a)) return sqlite3_result_null(c);
             // An INTEGER stays INTEGER, avoiding a round trip through double.
             if (sqlite3_value_type(a[0]) == SQLITE_INTEGER) return sqlite3_result_int64(c, std::llabs(sqlite3_value_int64(a[0])));
             resultNumber(c, std::fabs(numOf(a[0])));
         }},
        {"ORA_SIGN", 1, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(n, a)) return sqlite3_result_null(c);
             // Text input is parsed first, so SIGN('-3') gives -1.
             const double x = numOf(a[0]);
             sqlite3_result_int64(c, x > 0 ? 1 : x < 0 ? -1 : 0);
         }},
        {"ORA_CEIL", 1, true,
         [](sqlite3_context* c, int n, Args a) { anyNull(n, a) ? sqlite3_result_null(c) : resultNumber(c, std::ceil(numOf(a[0]))); }},
        {"ORA_FLOOR", 1, true,
         [](sqlite3_context* c, int n, Args a) { anyNull(n, a) ? sqlite3_result_null(c) : resultNumber(c, std::floor(numOf(a[0]))); }},
        {"ORA_POWER", 2, true,
         [](sqlite3_context* c, int n, Args a) { anyNull(n, a) ? sqlite3_result_null(c) : resultNumber(c, std::pow(numOf(a[0]), numOf(a[1]))); }},
        {"ORA_SQRT", 1, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(n, a)) return sqlite3_result_null(c);
             const double x = numOf(a[0]);
             // A negative argument raises ORA-01428 instead of returning NaN.
             if (x < 0) throw db::Error("ORA-01428: argument '" + numberToText(x) + "' is out of range", "ORA-01428");
             resultNumber(c, std::sqrt(x));
         }},
        {"ORA_GREATEST", -1, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(n, a)) return sqlite3_result_null(c);
             // Only the first argument decides the comparison: GREATEST(3, '10', 2) compares as
             // numbers and returns the text '10' as it stands, while GREATEST('9', '10') compares
             // as texts and returns '9'.
             const bool numeric = isNumeric(a[0]);
             int best = 0;
             // Only a strictly greater value replaces best, so among equal values the earliest one
             // is returned.
             for (int i = 1; i < n; ++i)
                 if (compareValues(a[i], a[best], numeric) > 0) best = i;
             resultValue(c, a[best]);
         }},
        {"ORA_LEAST", -1, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(n, a)) return sqlite3_result_null(c);
             const bool numeric = isNumeric(a[0]);
             int best = 0;
             // Mirrors GREATEST: only a strictly smaller value wins, and the first of equal values
             // is kept.
             for (int i = 1; i < n; ++i)
                 if (compareValues(a[i], a[best], numeric) < 0) best = i;
             resultValue(c, a[best]);
         }},
        {"ORA_TO_CHAR", -1, true,
         [](sqlite3_context* c, int n, Args a) {
             // Only the value and the mask are checked for NULL; a NULL NLS argument falls back to
             // the defaults in nlsArg.
             if (anyNull(std::min(n, 2), a)) return sqlite3_result_null(c);
             // Without a mask, the implicit conversion applies: a marked date in the session date
             // format, a number in its plain form.
             if (n == 1) return resultText(c, textOf(a[0]));
             const std::string mask = rawText(a[1]);
             if (isDate(a[0])) return resultText(c, formatDate(sqlite3_value_double(a[0]), mask));
             // The mask type decides for unmarked values: a 9 or 0 formats a number.
             if (isNumberMask(mask)) {
                 char dec, grp;
                 nlsArg(n, a, 2, dec, grp);
                 return resultText(c, formatNumber(numOf(a[0]), mask, dec, grp));
             }
             // A DATE column read from a table carries no mark: the model tells.
             if (!isNumeric(a[0])) throw db::Error("ORA-01722: invalid number", "ORA-01722");
             // A numeric value with a date mask is read as a day number; a text value there raises
             // ORA-01722.
             resultText(c, formatDate(sqlite3_value_double(a[0]), mask));
         }},
        {"ORA_TO_NUMBER", -1, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(std::min(n, 2), a)) return sqlite3_result_null(c);
             // A number passes through resultNumber, so 5.0 comes back as INTEGER 5; a text is
             // parsed with the optional mask and NLS characters.
             if (isNumeric(a[0])) return resultNumber(c, sqlite3_value_double(a[0]));
             char dec, grp;
             nlsArg(n, a, 2, dec, grp);
             resultNumber(c, parseNumber(rawText(a[0]), n > 1 ? rawText(a[1]) : std::string(), dec, grp));
         }},
        {"ORA_MONTHS_BETWEEN", 2, true,
         [](sqlite3_context* c, int n, Args a) {
             anyNull(n, a) ? sqlite3_result_null(c) : resultNumber(c, monthsBetween(numOf(a[0]), numOf(a[1])));
         }},
        {"ORA_ADD_MONTHS", 2, true,
         [](sqlite3_context* c, int n, Args a) {
             // The month count is cut toward zero: ADD_MONTHS(d, 1.7) adds one month.
             anyNull(n, a) ? sqlite3_result_null(c) : resultDate(c, addMonths(numOf(a[0]), intOf(a[1])));
         }},
        {"ORA_LAST_DAY", 1, true,
         [](sqlite3_context* c, int n, Args a) { anyNull(n, a) ? sqlite3_result_null(c) : resultDate(c, lastDay(numOf(a[0]))); }},
        {"ORA_EXTRACT", 2, true,
         [](sqlite3_context* c, int n, Args a) {
             if (anyNull(n, a)) return sqlite3_result_null(c);
             const std::string f = rawText(a[0]);
             // Field names must be upper case and exact; each maps to the date mask that prints
             // that part.
             const char* mask = f == "YEAR" ? "YYYY" : f == "MONTH" ? "MM" : f == "DAY" ? "DD" : f == "HOUR" ? "HH24"
                                : f == "MINUTE" ? "MI" : f == "SECOND" ? "SS" : nullptr;
             if (!mask) throw db::Error("ORA-30076: invalid extract field for extract source: " + f, "ORA-30076");
             // The part is printed with the mask and read back as an integer: MONTH gives "03",
             // which becomes 3.
             sqlite3_result_int64(c, std::strtoll(formatDate(numOf(a[1]), mask).c_str(), nullptr, 10));
         }},
    };
    return defs;
}

}  // namespace

void registerFunctions(sqlite3* db, Session* session) {
    // Every connection gets the same static definitions; only the pointers are shared, and nothing
    // in them is changed.
    for (const FunctionDef& d : definitions()) {
        // SQLITE_SUBTYPE lets these functions read their arguments' subtypes, which isDate needs;
        // SQLITE_DETERMINISTIC lets SQLite reuse a result within a statement.
        const int flags = SQLITE_UTF8 | SQLITE_SUBTYPE | (d.deterministic ? SQLITE_DETERMINISTIC : 0);
        // The const_cast only fits the void* parameter: dispatch reads the definition and never
        // writes it.
        sqlite3_create_function_v2(db, d.name, d.nArg, flags, const_cast<FunctionDef*>(&d), &dispatch, nullptr, nullptr, nullptr);
    }
    // Functions that read the session or the clock are never deterministic: SQLite must
    // call them each time (a sequence gives a new number per call).
    auto add = [db, session](const std::string& name, int nArg, Impl impl) {
        // The function object is owned by SQLite from here on; the last argument below frees it
        // when SQLite drops the function.
        auto* f = new SessionFunction{session, std::move(impl)};
        sqlite3_create_function_v2(db, name.c_str(), nArg, SQLITE_UTF8 | SQLITE_SUBTYPE, f, &dispatchSession, nullptr, nullptr,
                                   [](void* p) { delete static_cast<SessionFunction*>(p); });
    };
    // Reads the engine's clock on each call, so two calls in one statement may differ.
    add("ORA_SYSDATE", 0, [](sqlite3_context* c, int, Args) { resultDate(c, serverNow().days); });
    add("ORA_USER", 0, [session](sqlite3_context* c, int, Args) { resultText(c, session->user()); });
    // The sequence name arrives as text; nextVal and currVal of the session raise their own
    // errors, which reach SQL through dispatchSession.
    add("ORA_NEXTVAL", 1, [session](sqlite3_context* c, int, Args a) { sqlite3_result_int64(c, session->nextVal(rawText(a[0]))); });
    add("ORA_CURRVAL", 1, [session](sqlite3_context* c, int, Args a) { sqlite3_result_int64(c, session->currVal(rawText(a[0]))); });
    // Registered with the session-bound functions because it reads the clock: the current day
    // number goes to parseDate with each call.
    add("ORA_TO_DATE", -1, [](sqlite3_context* c, int n, Args a) {
        if (anyNull(std::min(n, 2), a)) return sqlite3_result_null(c);
        // A value that is already a marked date is returned unchanged.
        if (isDate(a[0])) return resultValue(c, a[0]);
        const std::string text = textOf(a[0]);
        // Without a mask, the text is parsed with the default date format.
        resultDate(c, parseDate(text, n > 1 ? rawText(a[1]) : std::string(kDefaultDateFormat), serverNow().days));
    });
    // One SQL function is registered for each plant routine that is a function, under the name
    // given by routineSqlName and with any number of arguments.
    for (const Registry::Function& fn : plant::routines().functions()) {
        // The captured pointer is to an element of the routine registry, which must stay in place
        // while the connection is open.
        const Registry::Function* p = &fn;
        add(routineSqlName(fn.name), -1, [session, p](sqlite3_context* c, int n, Args a) {
            std::vector<db::Value> args;
            args.reserve(static_cast<size_t>(n));
            // Arguments are converted with toValue, so marked dates reach the routine as
            // db::DateTime.
            for (int i = 0; i < n; ++i) args.push_back(toValue(a[i]));
            SessionContext ctx(*session);
            // The routine runs with a context over this session; its result goes back through
            // resultFrom, and any exception it throws becomes the statement's error in
            // dispatchSession.
            resultFrom(c, p->impl(ctx, args));
        });
    }
}

}  // namespace engine::detail
