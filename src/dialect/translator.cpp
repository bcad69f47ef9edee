// Statements and blocks: what kind of statement a text is, DDL and account statements,
// BEGIN ... END; blocks, and the entry points of both engines.
#include "dialect/translator.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <deque>
#include <set>

#include "db/error.h"
#include "dialect/emitter.h"
#include "dialect/translator_syntax.h"
#include "plant/routines.h"
#include "dialect/tokenizer.h"


namespace dialect::detail {

namespace {

// The source text of tokens [a, b).
std::string originalText(const std::string& src, const std::vector<Token>& toks, size_t a, size_t b) {
    if (a >= b) return {};
    return src.substr(toks[a].begin, toks[b - 1].end - toks[a].begin);
}

// Reads a password after IDENTIFIED BY: a name as written, a "quoted" name or a 'literal'.
std::string readSecret(const std::vector<Token>& toks, size_t& i) {
    if (!(toks[i].is("IDENTIFIED") && toks[i + 1].is("BY"))) syntaxError("missing IDENTIFIED BY");
    const Token& t = toks[i + 2];
    if (t.kind != Token::Ident && t.kind != Token::QIdent && t.kind != Token::String && t.kind != Token::Number)
        throw db::Error("ORA-00988: missing or invalid password(s)", "ORA-00988");
    i += 3;
    return t.text;
}

// Reads a dotted name at toks[i] (upper case unless quoted) and moves past it.
std::string readName(const std::vector<Token>& toks, size_t& i) {
    std::string name;
    for (;;) {
        const Token& t = toks[i];
        if (t.kind == Token::Ident) name += db::upperName(t.text);
        else if (t.kind == Token::QIdent) name += t.text;
        else syntaxError("missing name");
        ++i;
        if (toks[i].kind != Token::Dot) break;
        name += ".";
        ++i;
    }
    return name;
}

// Throws ORA-00933 unless only an optional ";" is left.
void expectEnd(const std::vector<Token>& toks, size_t i) {
    if (toks[i].kind == Token::Semicolon) ++i;
    if (toks[i].kind != Token::End) throw db::Error("ORA-00933: SQL command not properly ended", "ORA-00933");
}

// Reads an optionally negative integer and moves past it.
int64_t readInteger(const std::vector<Token>& toks, size_t& i) {
    bool neg = false;
    if (toks[i].isOp("-")) neg = true, ++i;
    if (toks[i].kind != Token::Number) syntaxError("missing number");
    int64_t v = 0;
    const std::string& t = toks[i].text;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) syntaxError("integer expected: " + t);
    ++i;
    return neg ? -v : v;
}

Translation translateWith(const Emitter& emitter, const std::string& oracleSql, const SchemaTypes* dateColumns);

// A block step for an engine that runs each step as a statement of its own: a call becomes
// "SELECT routine(arguments)", a plain statement its own translation; binds keep their names.
ServerStep serverStep(const Emitter& emitter, const BlockStep& step) {
    if (!step.call) {
        Translation t = translateWith(emitter, step.statement, nullptr);
        return ServerStep{t.sql, t.binds};
    }
    Translation tr;
    std::string args;
    for (const BlockArg& a : step.args) {
        const std::string text = a.bind.empty() ? a.expression : ":" + a.bind;
        const std::vector<Token> toks = tokenize(text);
        size_t i = 0;
        const std::vector<Node> nodes = buildNodes(toks, i, false);
        Translator t(text, tr, emitter);
        std::string value = t.emitRange(nodes, 0, nodes.size(), 1);
        // Named arguments carry the routine's parameter names, which the server keeps lower case.
        if (!a.name.empty()) {
            std::string n;
            for (char c : a.name) n += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            value = n + " => " + value;
        }
        args += (args.empty() ? "" : ", ") + value;
    }
    return ServerStep{"SELECT " + emitter.routineCall(step.procedure, args), tr.binds};
}

// Splits BEGIN ... END; into calls and plain statements, refusing other PL/SQL.
void translateBlock(const std::string& src, const std::vector<Token>& toks, Translation& tr, const Emitter& emitter) {
    tr.kind = StatementKind::Block;
    size_t i = 1;
    size_t endPos = toks.size() - 1;
    // The block ends with END [;] and nothing after it.
    size_t last = endPos;
    if (last > 0 && toks[last - 1].kind == Token::Semicolon) --last;
    if (last == 0 || !toks[last - 1].is("END")) syntaxError("block without END");
    const size_t bodyEnd = last - 1;
    for (size_t k = 0; k < toks.size(); ++k)
        if (toks[k].kind == Token::Bind && std::find(tr.binds.begin(), tr.binds.end(), toks[k].text) == tr.binds.end())
            tr.binds.push_back(toks[k].text);
    while (i < bodyEnd) {
        size_t j = i;
        int depth = 0;
        while (j < bodyEnd && !(depth == 0 && toks[j].kind == Token::Semicolon)) {
            if (toks[j].kind == Token::LParen) ++depth;
            if (toks[j].kind == Token::RParen) --depth;
            if (toks[j].isOp(":=")) unsupported("PL/SQL assignment :=");
            ++j;
        }
        if (j >= bodyEnd) syntaxError("missing ';' in block");
        if (j == i || (j == i + 1 && toks[i].is("NULL"))) {
            i = j + 1;
            continue;
        }
        const Token& first = toks[i];
        static const char* plsql[] = {"BEGIN", "DECLARE", "IF", "LOOP", "FOR", "WHILE", "EXCEPTION", "RETURN",
                                      "RAISE", "EXECUTE", "GOTO", "CASE", "EXIT", "COMMIT", "ROLLBACK", "SAVEPOINT",
                                      "OPEN", "FETCH", "CLOSE", "ELSE", "ELSIF", "END"};
        for (const char* w : plsql)
            if (first.is(w)) unsupported(std::string("PL/SQL ") + w + " in a block");
        if (first.is("SELECT")) unsupported("SELECT INTO");
        BlockStep step;
        if (first.is("INSERT") || first.is("UPDATE") || first.is("DELETE") || first.is("MERGE")) {
            step.statement = originalText(src, toks, i, j);
            translateWith(emitter, step.statement, nullptr);  // reject what the engine cannot run, now
        } else {
            size_t k = i;
            step.call = true;
            step.procedure = readName(toks, k);
            if (!plant::routines().procedure(step.procedure))
                throw db::Error("ORA-06550: PLS-00201: identifier '" + step.procedure + "' must be declared", "ORA-06550");
            if (toks[k].kind == Token::LParen) {
                size_t a = k + 1;
                int d = 0;
                size_t p = a;
                for (; p < j; ++p) {
                    if (toks[p].kind == Token::LParen) ++d;
                    if (toks[p].kind == Token::RParen) {
                        if (d == 0) break;
                        --d;
                    }
                    if (d == 0 && toks[p].kind == Token::Comma) {
                        BlockArg arg;
                        size_t s = a;
                        if (toks[s].kind == Token::Ident && toks[s + 1].isOp("=>")) arg.name = db::upperName(toks[s].text), s += 2;
                        if (s + 1 == p && toks[s].kind == Token::Bind) arg.bind = toks[s].text;
                        else arg.expression = originalText(src, toks, s, p);
                        if (s >= p) syntaxError("missing argument");
                        step.args.push_back(arg);
                        a = p + 1;
                    }
                }
                if (p >= j || p + 1 != j) syntaxError("malformed procedure call");
                if (p > a || !step.args.empty()) {
                    BlockArg arg;
                    size_t s = a;
                    if (toks[s].kind == Token::Ident && toks[s + 1].isOp("=>")) arg.name = db::upperName(toks[s].text), s += 2;
                    if (s >= p) syntaxError("missing argument");
                    if (s + 1 == p && toks[s].kind == Token::Bind) arg.bind = toks[s].text;
                    else arg.expression = originalText(src, toks, s, p);
                    step.args.push_back(arg);
                }
            } else if (k != j) {
                unsupported("PL/SQL statement " + originalText(src, toks, i, j));
            }
            const plant::Registry::Procedure* proc = plant::routines().procedure(step.procedure);
            const int n = static_cast<int>(step.args.size());
            if (n < proc->minArgs || n > proc->maxArgs)
                throw db::Error("ORA-06550: PLS-00306: wrong number or types of arguments in call to '" + step.procedure + "'",
                                "ORA-06550");
        }
        if (emitter.runsBlockStepsAsStatements()) tr.serverSteps.push_back(serverStep(emitter, step));
        tr.steps.push_back(std::move(step));
        i = j + 1;
    }
}

// The table a CREATE TABLE names ("SCHEMA.TABLE") and its column definitions as written;
// constraints and other entries of the list are left out.
std::vector<ColumnDefinition> columnDefinitions(const std::vector<Node>& top, std::string& table) {
    size_t g = 0;
    table.clear();
    for (size_t k = 2; k < top.size() && !top[k].group; ++k) {
        if (top[k].tok->kind == Token::Dot) table += '.';
        else table += top[k].tok->kind == Token::QIdent ? top[k].tok->text : db::upperName(top[k].tok->text);
        g = k + 1;
    }
    if (g == 0 || g >= top.size() || !top[g].group) return {};
    const std::vector<Node>& defs = top[g].kids;
    std::vector<ColumnDefinition> out;
    for (size_t i = 0; i < defs.size();) {
        size_t e = i;
        while (e < defs.size() && !nodeKind(defs, e, Token::Comma)) ++e;
        const bool column = e - i >= 2 && !defs[i].group && (defs[i].tok->kind == Token::Ident || defs[i].tok->kind == Token::QIdent) &&
                            !isKeyword(*defs[i].tok) && !defs[i + 1].group && defs[i + 1].tok->kind == Token::Ident;
        if (column) {
            ColumnDefinition d;
            const Token& nameTok = *defs[i].tok;
            d.name = nameTok.kind == Token::QIdent ? nameTok.text : db::upperName(nameTok.text);
            d.type = db::upperName(defs[i + 1].tok->text);
            if (i + 2 < e && defs[i + 2].group)
                for (const Node& k : defs[i + 2].kids)
                    if (!k.group && k.tok->kind == Token::Number) d.args.push_back(k.tok->text);
            out.push_back(std::move(d));
        }
        i = e + 1;
    }
    return out;
}

// The view a CREATE VIEW or DROP VIEW names (its SQLite name), and for CREATE VIEW its
// column list and query, so that the engine can keep the types of the view's columns.
void readViewDefinition(const std::string& src, const std::vector<Token>& toks, bool create, Translation& tr) {
    size_t i = 2;
    std::string name = readName(toks, i);
    const size_t dot = name.find('.');
    // "OTHER.V" is the view V of an attached database; "VALTO_PEC.V" is one name here.
    if (dot != std::string::npos && !isPlantSchema(name.substr(0, dot))) name = name.substr(name.rfind('.') + 1);
    if (!create) {
        tr.dropView = name;
        return;
    }
    tr.objectName = name;
    if (toks[i].kind == Token::LParen) {
        for (++i; toks[i].kind != Token::RParen && toks[i].kind != Token::End; ++i)
            if (toks[i].kind == Token::Ident || toks[i].kind == Token::QIdent)
                tr.viewColumns.push_back(toks[i].kind == Token::QIdent ? toks[i].text : db::upperName(toks[i].text));
        if (toks[i].kind == Token::RParen) ++i;
    }
    if (!toks[i].is("AS")) syntaxError("CREATE VIEW without AS");
    size_t end = toks.size() - 1;  // the End token
    tr.viewQuery = originalText(src, toks, i + 1, end);
}

}  // namespace

bool isPlantSchema(const std::string& n) {
    return n == "VALTO" || n == "VALTO_PEC" || n == "VALTO_PCP" || n == "VALTO_VEN" || n == "VALTO_MAT" ||
           n == "VALTO_FIS" || n == "VALTO_FRO";
}

std::string routineSqlName(const std::string& qualifiedName) {
    std::string n = "R__";
    for (char c : db::upperName(qualifiedName)) {
        if (c == '.') n += "__";
        else n += c;
    }
    return n;
}

namespace {

// Translates one Oracle statement for `emitter`: engine commands (COMMIT, SET ROLE, users,
// sequences), blocks, DDL where the emitter runs definitions, and queries and DML. Throws
// db::Error with the Oracle code of what it refuses (ORA-00900, ORA-03001, ...).
Translation translateWith(const Emitter& emitter, const std::string& oracleSql, const SchemaTypes* dateColumns) {
    Translation tr;
    const std::vector<Token> toks = tokenize(oracleSql);
    if (toks.size() == 1) syntaxError("empty statement");
    checkNesting(toks);
    const Token& t0 = toks[0];
    const Token& t1 = toks[1];
    const Token& t2 = toks.size() > 2 ? toks[2] : toks.back();
    if (t0.is("BEGIN")) {
        translateBlock(oracleSql, toks, tr, emitter);
        return tr;
    }
    if (t0.is("DECLARE")) unsupported("PL/SQL DECLARE block");
    if (t0.is("MERGE")) unsupported("MERGE");
    if (t0.is("COMMIT") || t0.is("ROLLBACK")) {
        tr.kind = t0.is("COMMIT") ? StatementKind::Commit : StatementKind::Rollback;
        size_t i = 1;
        if (toks[i].is("WORK")) ++i;
        expectEnd(toks, i);
        return tr;
    }
    if (t0.is("LOCK") && t1.is("TABLE")) {
        // Inside a transaction the session already holds the plant's write lock, taken at its
        // start, which no table lock can add to. A write that touches no row checks the table
        // and the role's rights and waits for the lock as any write does; outside a transaction
        // the lock ends with the statement, as every statement there commits on its own.
        size_t i = 2;
        readName(toks, i);
        const std::string table = originalText(oracleSql, toks, 2, i);
        if (toks[i].kind == Token::Comma) unsupported("LOCK TABLE with several tables");
        if (!toks[i].is("IN")) syntaxError("missing IN after LOCK TABLE " + table);
        std::string mode;
        for (++i; toks[i].kind == Token::Ident && !toks[i].is("MODE"); ++i) mode += (mode.empty() ? "" : " ") + db::upperName(toks[i].text);
        static const std::set<std::string> modes{"ROW SHARE", "ROW EXCLUSIVE", "SHARE UPDATE", "SHARE", "SHARE ROW EXCLUSIVE", "EXCLUSIVE"};
        if (!modes.count(mode) || !toks[i].is("MODE"))
            throw db::Error("ORA-01737: valid modes for LOCK TABLE are: ROW SHARE, ROW EXCLUSIVE, SHARE UPDATE, SHARE, "
                            "SHARE ROW EXCLUSIVE, EXCLUSIVE",
                            "ORA-01737");
        ++i;
        if (toks[i].is("NOWAIT") || toks[i].is("WAIT")) unsupported("LOCK TABLE with NOWAIT or WAIT (the session's lock wait applies)");
        expectEnd(toks, i);
        if (emitter.locksRows()) {
            // A server locks the table itself, until the transaction ends.
            std::vector<NamePart> parts;
            for (size_t k = 2; toks[k].kind != Token::End && !toks[k].is("IN"); ++k)
                if (toks[k].kind == Token::Ident || toks[k].kind == Token::QIdent)
                    parts.push_back(NamePart{toks[k].kind == Token::QIdent ? toks[k].text : db::upperName(toks[k].text),
                                             toks[k].kind == Token::QIdent});
            tr.sql = "LOCK TABLE " + emitter.name(parts, false) + " IN " + mode + " MODE";
            return tr;
        }
        return translateWith(emitter, "DELETE FROM " + table + " WHERE 1 = 0", dateColumns);
    }
    if (t0.is("SET") && t1.is("ROLE")) {
        tr.kind = StatementKind::SetRole;
        size_t i = 2;
        tr.objectName = readName(toks, i);
        if (tr.objectName != "NONE") {
            if (toks[i].is("IDENTIFIED")) tr.secret = readSecret(toks, i);
        }
        if (toks[i].kind == Token::Comma) unsupported("SET ROLE with several roles");
        expectEnd(toks, i);
        return tr;
    }
    if ((t0.is("CREATE") || t0.is("ALTER")) && (t1.is("USER") || t1.is("ROLE"))) {
        size_t i = 2;
        tr.objectName = readName(toks, i);
        if (t1.is("USER")) {
            tr.kind = t0.is("CREATE") ? StatementKind::CreateUser : StatementKind::AlterUser;
            tr.secret = readSecret(toks, i);
        } else {
            if (t0.is("ALTER")) unsupported("ALTER ROLE");
            tr.kind = StatementKind::CreateRole;
            if (toks[i].is("NOT") && toks[i + 1].is("IDENTIFIED")) i += 2;
            else tr.secret = readSecret(toks, i);
        }
        expectEnd(toks, i);
        return tr;
    }
    if (t0.is("GRANT")) {
        size_t i = 1;
        tr.kind = StatementKind::Grant;
        tr.objectName = readName(toks, i);
        if (!toks[i].is("TO")) unsupported("GRANT of object or system privileges (the role VALTO_USER carries the rights)");
        ++i;
        tr.grantee = readName(toks, i);
        expectEnd(toks, i);
        return tr;
    }
    if ((t0.is("CREATE") || t0.is("DROP")) && t1.is("SEQUENCE")) {
        size_t i = 2;
        tr.objectName = readName(toks, i);
        tr.kind = t0.is("CREATE") ? StatementKind::CreateSequence : StatementKind::DropSequence;
        while (toks[i].kind != Token::End && toks[i].kind != Token::Semicolon && tr.kind == StatementKind::CreateSequence) {
            if (toks[i].is("START") && toks[i + 1].is("WITH")) i += 2, tr.start = readInteger(toks, i);
            else if (toks[i].is("INCREMENT") && toks[i + 1].is("BY")) i += 2, tr.increment = readInteger(toks, i);
            else if (toks[i].is("MINVALUE") || toks[i].is("MAXVALUE") || toks[i].is("CACHE")) i += 1, readInteger(toks, i);
            else if (toks[i].is("NOCACHE") || toks[i].is("NOCYCLE") || toks[i].is("NOMINVALUE") ||
                     toks[i].is("NOMAXVALUE") || toks[i].is("ORDER") || toks[i].is("NOORDER"))
                ++i;
            else unsupported("sequence option " + toks[i].text);
        }
        if (tr.increment == 0) throw db::Error("ORA-04002: INCREMENT must be a non-zero integer", "ORA-04002");
        expectEnd(toks, i);
        return tr;
    }
    if (t0.is("CREATE") && t1.is("OR")) unsupported("CREATE OR REPLACE");
    const bool ddl = t0.is("CREATE") || t0.is("DROP") || t0.is("ALTER");
    // The server's tables, views and indexes are made from the plant's definitions when the
    // plant is set up, never by the program's statements.
    if (ddl && !emitter.runsDefinitions()) unsupported(db::upperName(t0.text) + " " + db::upperName(t1.text) + " on the plant server");
    if (ddl) {
        const Token& what = (t1.is("UNIQUE") ? t2 : t1);
        if (!(what.is("TABLE") || what.is("INDEX") || what.is("VIEW")))
            unsupported(db::upperName(t0.text) + " " + db::upperName(what.text));
    } else if (!(t0.is("SELECT") || t0.is("INSERT") || t0.is("UPDATE") || t0.is("DELETE") || t0.is("WITH"))) {
        unsupported(db::upperName(t0.text) + " statement");
    }
    // A trailing ';' is tolerated.
    std::vector<Token> body = toks;
    if (body.size() >= 2 && body[body.size() - 2].kind == Token::Semicolon) body.erase(body.end() - 2);
    if (t0.is("UPDATE") || t0.is("DELETE")) {
        // Oracle's "UPDATE table alias" / "DELETE FROM table alias": SQLite wants AS.
        size_t k = (t0.is("DELETE") && t1.is("FROM")) ? 2 : 1;
        if (body[k].kind == Token::Ident || body[k].kind == Token::QIdent) {
            ++k;
            int parts = 1;
            while (body[k].kind == Token::Dot) {
                // The End token is last: k + 1 is always inside the list here.
                if (body[k + 1].kind != Token::Ident && body[k + 1].kind != Token::QIdent) syntaxError("name expected after '.'");
                if (++parts > 2) syntaxError("a table is named schema.table");
                k += 2;
            }
            if ((body[k].kind == Token::Ident && !isKeyword(body[k])) || body[k].kind == Token::QIdent)
                body.insert(body.begin() + static_cast<long>(k), Token{Token::Ident, "AS", body[k].begin, body[k].begin});
        }
    }
    if (t0.is("UPDATE")) {
        // "SET alias.column = ...": SQLite names the target column alone.
        int depth = 0;
        bool inSet = false;
        for (size_t k = 0; k + 3 < body.size(); ++k) {
            if (body[k].kind == Token::LParen) ++depth;
            if (body[k].kind == Token::RParen) --depth;
            if (depth != 0) continue;
            if (body[k].is("SET")) inSet = true;
            if (body[k].is("WHERE")) break;
            if (inSet && (body[k].is("SET") || body[k].kind == Token::Comma) &&
                (body[k + 1].kind == Token::Ident || body[k + 1].kind == Token::QIdent) && body[k + 2].kind == Token::Dot &&
                (body[k + 3].kind == Token::Ident || body[k + 3].kind == Token::QIdent) && k + 4 < body.size() &&
                body[k + 4].isOp("="))
                body.erase(body.begin() + static_cast<long>(k) + 1, body.begin() + static_cast<long>(k) + 3);
        }
    }
    size_t i = 0;
    std::vector<Node> nodes = buildNodes(body, i, false);
    Translator t(oracleSql, tr, emitter, dateColumns);
    std::string sql;
    if (t0.is("DELETE") && !t1.is("FROM")) {
        // Oracle's DELETE table WHERE ...
        sql = "DELETE FROM " + t.emitRange(nodes, 1, nodes.size(), 0);
    } else if (ddl && t1.is("TABLE") && t0.is("CREATE")) {
        std::string table;
        const std::vector<ColumnDefinition> columns = columnDefinitions(nodes, table);
        sql = emitter.createTable(t.run(nodes, true, false), table, columns);
    } else {
        sql = t.run(nodes, ddl, !ddl || t1.is("VIEW"));
    }
    if (ddl && t1.is("VIEW")) readViewDefinition(oracleSql, body, t0.is("CREATE"), tr);
    tr.sql = sql;
    tr.ddl = ddl;
    tr.select = t0.is("SELECT") || t0.is("WITH");
    return tr;
}

}  // namespace

Translation translateStatement(const std::string& oracleSql, const SchemaTypes* dateColumns) {
    return translateWith(sqliteEmitter(), oracleSql, dateColumns);
}

Translation translateForServer(const std::string& oracleSql, const SchemaTypes* schema) {
    return translateWith(postgresEmitter(), oracleSql, schema);
}

}  // namespace dialect::detail
