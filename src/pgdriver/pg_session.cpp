/*
 * Recognizes the role statement and holds the text run right after connecting. parseSetRole
 * rejects most statements with a cheap check of the first word. It tokenizes only candidates, then
 * returns a RoleRequest or throws ORA-00900 with a fixed message. kOpenSessionSql is a DO block
 * that calls valto.abrir_sessao() only when to_regprocedure finds that function.
 */
#include "pgdriver/pg_session.h"

#include <cctype>

#include "db/error.h"
#include "dialect/tokenizer.h"

namespace pgdriver {

using dialect::detail::Token;

const char* const kOpenSessionSql =
    "DO $valto$BEGIN IF to_regprocedure('valto.abrir_sessao()') IS NOT NULL THEN PERFORM valto.abrir_sessao(); "
    "END IF; END$valto$";

std::optional<RoleRequest> parseSetRole(const std::string& sql) {
    // Every statement passes here: most are told apart by their first word alone (texts that
    // open with a comment are read whole).
    const size_t p = sql.find_first_not_of(" \t\r\n");
    if (p == std::string::npos) return std::nullopt;
    // A leading '/' or '-' may start a comment, so the quick test is skipped. Otherwise SET needs
    // whitespace after it: "SETROLE" returns nullopt.
    if (sql[p] != '/' && sql[p] != '-') {
        const auto is = [&](size_t k, char c) { return k < sql.size() && std::toupper(static_cast<unsigned char>(sql[k])) == c; };
        if (!is(p, 'S') || !is(p + 1, 'E') || !is(p + 2, 'T') || p + 3 >= sql.size() ||
            !std::isspace(static_cast<unsigned char>(sql[p + 3])))
            return std::nullopt;
    }
    std::vector<Token> t;
    try {
        t = dialect::detail::tokenize(sql);
    } catch (const db::Error&) {
        // Not a text this path reads (the tokenizer's message could quote the password).
        if (sql.find("IDENTIFIED") == std::string::npos && sql.find("identified") == std::string::npos)
            return std::nullopt;
        // If the text contains IDENTIFIED in all upper or all lower case, the error is replaced by
        // a fixed message.
        throw db::Error("ORA-00900: invalid SQL statement: SET ROLE ... IDENTIFIED BY ********", "ORA-00900");
    }
    if (t.size() < 3 || !t[0].is("SET") || !t[1].is("ROLE")) return std::nullopt;
    const auto refuse = [] {
        return db::Error("ORA-00900: invalid SQL statement: only SET ROLE name [IDENTIFIED BY password] or SET ROLE NONE",
                         "ORA-00900");
    };
    if (t[2].kind != Token::Ident && t[2].kind != Token::QIdent) throw refuse();
    RoleRequest r;
    // A quoted role keeps its text; an unquoted one is upper-cased.
    r.role = t[2].kind == Token::QIdent ? t[2].text : db::upperName(t[2].text);
    size_t i = 3;
    // NONE alone means no role, and ALL is always refused.
    if (t[2].kind == Token::Ident && (t[2].is("NONE") || t[2].is("ALL"))) {
        if (t[2].is("ALL") || t[i].kind != Token::End) throw refuse();
        r.none = true;
        return r;
    }
    if (t[i].is("IDENTIFIED")) {
        if (!t[i + 1].is("BY") || (t[i + 2].kind != Token::Ident && t[i + 2].kind != Token::QIdent)) throw refuse();
        r.identified = true;
        r.password = t[i + 2].text;
        i += 3;
    }
    if (t[i].kind != Token::End) throw refuse();
    // Role names are limited to letters, digits, '_', '$' and '#'.
    for (char c : r.role)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#')) throw refuse();
    return r;
}

}  // namespace pgdriver
