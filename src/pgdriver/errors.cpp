/*
 * Translates the server's failure reports into db::Error values that carry Oracle's codes and
 * wording, and hides secrets in any text shown to users. oracleError picks the Oracle error from
 * the SQLSTATE. Where one state stands for two Oracle errors, it also looks at how the message
 * begins. The helpers above it pull constraint, column, object and length details out of the
 * diagnostic fields or the server's English message. Every mapped error keeps the server's own
 * state and message in brackets after Oracle's text. maskSecrets uses urlEncoded so that a
 * password is hidden both as typed and as written inside a connection URL.
 */
#include "pgdriver/errors.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "db/error.h"
#include "db/text.h"

namespace pgdriver {

namespace {

// rfind from position 0 can only match at the start, so this is a prefix test that never scans the
// rest of the string.
bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// "SCHEMA.NAME" as Oracle names an object, or just the name without a schema.
std::string qualified(const std::string& schema, const std::string& name) {
    // With no constraint name the result is empty, and the message then shows "()".
    if (name.empty()) return {};
    return schema.empty() ? db::upperAscii(name) : db::upperAscii(schema) + "." + db::upperAscii(name);
}

// ("SCHEMA"."TABLE"."COLUMN") as Oracle names a column in its messages.
std::string columnPath(const ServerError& e) {
    std::string out;
    // Parts are joined in order and empty ones are skipped; for example schema "valto", table "x",
    // column "c" gives "VALTO"."X"."C", and a column alone gives just "C".
    for (const std::string* part : {&e.schema, &e.table, &e.column}) {
        if (part->empty()) continue;
        out += (out.empty() ? "\"" : ".\"") + db::upperAscii(*part) + "\"";
    }
    return out;
}

// The length limit a "too long for type character varying(5)" message names, or "".
std::string maximumOf(const std::string& message) {
    // Only the last parenthesised group counts: "value too long for type character varying(5)"
    // gives "5". Missing parentheses, an empty group, or any non-digit such as "(5,2)" gives "".
    const size_t close = message.rfind(')');
    const size_t open = message.rfind('(', close);
    if (close == std::string::npos || open == std::string::npos || close <= open + 1) return {};
    const std::string inner = message.substr(open + 1, close - open - 1);
    for (char c : inner)
        if (!std::isdigit(static_cast<unsigned char>(c))) return {};
    return inner;
}

// The first "quoted" name of a server message ('relation "valto.x" does not exist'), or "".
std::string quotedName(const std::string& message) {
    const size_t open = message.find('"');
    // With no opening quote, open is npos and close stays npos, so a message with fewer than two
    // quotes gives "".
    const size_t close = open == std::string::npos ? open : message.find('"', open + 1);
    if (close == std::string::npos) return {};
    return message.substr(open + 1, close - open - 1);
}

// The name a "column ... does not exist" or "function ...(...) does not exist" message
// names, as Oracle quotes it ("T.NADA", "NAO_EXISTE"), or "".
std::string unknownName(const std::string& message) {
    std::string rest;
    for (const char* p : {"column ", "function "})
        if (startsWith(message, p)) rest = message.substr(std::strlen(p));
    // The name ends at the first of these markers. 'column t.nada does not exist' gives t.nada,
    // and 'function nao_existe(integer) does not exist' is cut at the parenthesis. A message
    // starting with neither keyword leaves rest empty and gives "".
    const size_t end = std::min({rest.find(" does not exist"), rest.find(" of relation"), rest.find('(')});
    if (rest.empty() || end == std::string::npos) return {};
    std::string name;
    for (char c : rest.substr(0, end))
        if (c != '"') name += c;
    // Quotes are dropped first, so 'column "x" of relation "t" ...' gives "X". The trailing ": "
    // lets the caller put the result straight before "invalid identifier".
    return name.empty() ? std::string() : "\"" + db::upperAscii(name) + "\": ";
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    if (what.empty()) return;
    // The search resumes after the inserted replacement, so a replacement that contains `what` is
    // never matched again.
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + with.size()))
        text.replace(p, what.size(), with);
}

}  // namespace

std::string urlEncoded(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        // Only RFC 3986's unreserved characters pass through; every other byte becomes %XX in
        // upper-case hex, so "p@ss" becomes "p%40ss".
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

db::Error oracleError(const ServerError& e) {
    // A message the plant's own routines raised as "ORA-nnnnn..." keeps its whole text, and its
    // first nine characters, "ORA-" plus five digits, become the code.
    if (startsWith(e.message, "ORA-") && e.message.size() >= 9) return db::Error(e.message, e.message.substr(0, 9));
    const std::string server = " [" + (e.sqlstate.empty() ? std::string("servidor") : e.sqlstate) + ": " + e.message + "]";
    auto make = [&](const std::string& code, const std::string& text) { return db::Error(code + ": " + text + server, code); };
    const std::string& s = e.sqlstate;
    const std::string cls = s.substr(0, 2);
    if (s == "23505") return make("ORA-00001", "unique constraint (" + qualified(e.schema, e.constraint) + ") violated");
    if (s == "23502") return make("ORA-01400", "cannot insert NULL into (" + columnPath(e) + ")");
    // Both directions of a foreign-key failure share 23503. Only the server's "still referenced"
    // wording, seen when a parent row is removed, maps to child record found.
    if (s == "23503")
        return e.message.find("still referenced") != std::string::npos
                   ? make("ORA-02292", "integrity constraint (" + qualified(e.schema, e.constraint) + ") violated - child record found")
                   : make("ORA-02291", "integrity constraint (" + qualified(e.schema, e.constraint) + ") violated - parent key not found");
    if (s == "23514") return make("ORA-02290", "check constraint (" + qualified(e.schema, e.constraint) + ") violated");
    // orafce's VARCHAR2 reports its length limit as an invalid parameter value.
    if (s == "22001" || (s == "22023" && e.message.find("too long for type") != std::string::npos)) {
        const std::string max = maximumOf(e.message);
        const std::string col = columnPath(e);
        return make("ORA-12899", "value too large for column" + (col.empty() ? std::string() : " " + col) +
                                     (max.empty() ? std::string() : " (maximum: " + max + ")"));
    }
    if (s == "22003")
        return startsWith(e.message, "numeric field overflow")
                   ? make("ORA-01438", "value larger than specified precision allowed for this column")
                   : make("ORA-01426", "numeric overflow");
    if (s == "22012") return make("ORA-01476", "divisor is equal to zero");
    if (s == "22P02") return make("ORA-01722", "invalid number");
    if (s == "22007" || s == "22008") return make("ORA-01861", "literal does not match format string");
    if (s == "21000") return make("ORA-01427", "single-row subquery returns more than one row");
    // A lock another station holds longer than the wait allows: the operator reads the
    // same plant-busy message as on the embedded plant.
    if (s == "55P03") return db::Error(std::string(db::kPlantBusyMessage) + server, "ORA-00054");
    if (s == "40P01") return make("ORA-00060", "deadlock detected while waiting for resource");
    if (s == "40001") return make("ORA-08177", "can't serialize access for this transaction");
    if (s == "57014") return make("ORA-01013", "user requested cancel of current operation");
    // A qualifier that names no table of the query is an unknown name to Oracle.
    if (s == "42P01" && startsWith(e.message, "missing FROM-clause entry")) return make("ORA-00904", "invalid identifier");
    if (s == "42P01") {
        const std::string name = quotedName(e.message);
        return make("ORA-00942", "table or view does not exist" + (name.empty() ? std::string() : ": " + db::upperAscii(name)));
    }
    if (s == "55000" && startsWith(e.message, "currval of sequence")) {
        const std::string name = quotedName(e.message);
        return make("ORA-08002", "sequence " + db::upperAscii(name) + ".CURRVAL is not yet defined in this session");
    }
    // Undefined columns and undefined functions both become ORA-00904, prefixed with the quoted
    // name when unknownName finds one.
    if (s == "42703" || s == "42883") return make("ORA-00904", unknownName(e.message) + "invalid identifier");
    if (s == "42501") return make("ORA-01031", "insufficient privileges");
    if (s == "42P07" || s == "42710" || s == "42723") return make("ORA-00955", "name is already used by an existing object");
    if (s == "42601") return make("ORA-00900", "invalid SQL statement");
    if (s == "28P01" || s == "28000") return make("ORA-01017", "invalid username/password; logon denied");
    if (s == "3D000") return make("ORA-12154", "TNS:could not resolve the connect identifier specified");
    // Connection failures (class 08) and operator interventions (class 57) other than the cancel
    // handled above all read as a broken channel.
    if (cls == "08" || cls == "57") return make("ORA-03113", "end-of-file on communication channel");
    // Any state not listed above falls through to the generic ORA-03001; the server's text is
    // still kept in brackets.
    return make("ORA-03001", "server error");
}

std::string maskSecrets(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        replaceAll(text, secret, "********");
        // The encoded form catches the secret as it appears inside a URL. For a secret made only
        // of unreserved characters both forms are the same, and this second pass finds nothing
        // left.
        replaceAll(text, urlEncoded(secret), "********");
    }
    return text;
}

}  // namespace pgdriver
