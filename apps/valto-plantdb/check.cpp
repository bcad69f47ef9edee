// valto-plantdb check: what a plant needs to serve its stations, looked at in one go. The
// objects expected are read from the statements `init` builds a plant with, so the check and
// the plant can never disagree about what a plant is.
#include "check.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cups/cups.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "db/connection.h"
#include "db/error.h"
#include "db/query.h"
#include "integration/ecotrace.h"
#include "labels/printer_port.h"
#include "pgdriver/pg_driver.h"
#include "pgdriver/pg_plant.h"
#include "plant/schema.h"
#include "plant/schema_version.h"
#include "engine/sequences.h"
#include "engine/session.h"
#include "dialect/tokenizer.h"
#include "session/connection_text.h"
#include "session/global_library.h"
#include "session/routines.h"
#include "db/text.h"

namespace plantdbtool {

const char* const kCheckUsage =
    "  valto-plantdb check --connection ARQUIVO [--online] [--json]\n"
    "      confere a saúde da planta: tabelas, colunas, chaves, índices, sequências e visões da versão\n"
    "      instalada; o usuário e o papel da planta e seus direitos; num servidor, as extensões orafce,\n"
    "      dblink e pgcrypto e os limites do usuário; num arquivo, a integridade, o arquivo de números\n"
    "      (-seq) e o modo dos dois; sequências à frente das chaves; registros de abate sem histórico;\n"
    "      a integração EcoTrace (--online: pede um token ao serviço); as estações e as filas de\n"
    "      impressão delas nesta máquina. Cada problema diz o que fazer. Saída 0 planta saudável,\n"
    "      1 algum problema, 2 uso errado\n";

namespace {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------- what init makes

struct TableDef {
    std::string schema, name;
    std::vector<std::string> columns;
    std::vector<std::string> key;  // primary key columns, in order
    std::string qualified() const { return schema + "." + name; }
};

struct IndexDef {
    std::string schema, name, table;  // table: qualified
    bool unique = false;
    std::vector<std::string> columns;  // "" for an expression
    std::string qualified() const { return schema + "." + name; }
};

struct NamedDef {
    std::string schema, name;
    std::string qualified() const { return schema + "." + name; }
};

struct Expected {
    std::vector<TableDef> tables;
    std::vector<IndexDef> indexes;
    std::vector<NamedDef> sequences, views;
};

// Reads the plant's DDL (the statements init runs) into the objects it makes.
Expected expectedObjects() {
    using dialect::detail::Token;
    Expected out;
    for (const std::string& sql : plant::schemaStatements()) {
        const std::vector<Token> t = dialect::detail::tokenize(sql);
        size_t i = 0;
        auto word = [&](const char* w) {
            if (!t[i].is(w)) return false;
            ++i;
            return true;
        };
        auto qualified = [&](std::string& schema, std::string& name) {
            schema = db::upperName(t[i].text);
            i += 2;  // the name and its dot
            name = db::upperName(t[i++].text);
        };
        // The items of a parenthesised list at its first depth, as token ranges.
        auto items = [&]() {
            std::vector<std::pair<size_t, size_t>> list;
            while (t[i].kind != Token::LParen) ++i;
            size_t start = ++i;
            int depth = 0;
            for (; t[i].kind != Token::End; ++i) {
                if (t[i].kind == Token::LParen) ++depth;
                else if (t[i].kind == Token::RParen && depth-- == 0) break;
                else if (t[i].kind == Token::Comma && depth == 0) list.emplace_back(start, i), start = i + 1;
            }
            list.emplace_back(start, i);
            return list;
        };
        if (!word("CREATE")) continue;
        if (word("TABLE")) {
            TableDef d;
            qualified(d.schema, d.name);
            for (auto [b, e] : items()) {
                size_t k = b;
                if (t[k].is("CONSTRAINT")) k += 2;
                if (t[k].is("PRIMARY")) {
                    for (size_t j = k; j < e; ++j)
                        if (t[j].kind == Token::Ident && !t[j].is("PRIMARY") && !t[j].is("KEY"))
                            d.key.push_back(db::upperName(t[j].text));
                } else if (!t[k].is("UNIQUE") && !t[k].is("CHECK") && !t[k].is("FOREIGN")) {
                    d.columns.push_back(db::upperName(t[k].text));
                }
            }
            out.tables.push_back(std::move(d));
        } else if (t[i].is("UNIQUE") || t[i].is("INDEX")) {
            IndexDef d;
            d.unique = word("UNIQUE");
            word("INDEX");
            qualified(d.schema, d.name);
            word("ON");
            std::string ts, tn;
            qualified(ts, tn);
            d.table = ts + "." + tn;
            for (auto [b, e] : items())
                d.columns.push_back(e == b + 1 && t[b].kind == Token::Ident ? db::upperName(t[b].text) : "");
            out.indexes.push_back(std::move(d));
        } else if (word("SEQUENCE")) {
            NamedDef d;
            qualified(d.schema, d.name);
            out.sequences.push_back(d);
        } else {
            if (word("OR")) word("REPLACE");
            if (word("VIEW")) {
                NamedDef d;
                qualified(d.schema, d.name);
                out.views.push_back(d);
            }
        }
    }
    return out;
}


std::string join(const std::vector<std::string>& v, const char* sep = ", ") {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : sep) + (s.empty() ? std::string("(expressão)") : s);
    return out;
}

// ---------------------------------------------------------------- the report

struct Finding {
    std::string area, problem, action;
};

class Report {
public:
    void ok(const std::string& area, const std::string& text) { notes_.push_back({area, text, ""}); }
    void finding(const std::string& area, const std::string& problem, const std::string& action) {
        findings_.push_back({area, problem, action});
    }
    bool healthy() const { return findings_.empty(); }

    void printText(std::ostream& out, const std::string& plant) const {
        out << "Planta: " << plant << "\n";
        for (const auto& n : notes_) out << "ok        " << n.area << ": " << n.problem << "\n";
        for (const auto& f : findings_)
            out << "PROBLEMA  " << f.area << ": " << f.problem << "\n          o que fazer: " << f.action << "\n";
        if (findings_.empty()) out << "Planta saudável.\n";
        else out << findings_.size() << (findings_.size() == 1 ? " problema encontrado.\n" : " problemas encontrados.\n");
    }

    void printJson(std::ostream& out, const std::string& plant, bool server) const {
        out << "{\"plant\":" << json(plant) << ",\"backend\":\"" << (server ? "server" : "file")
            << "\",\"healthy\":" << (healthy() ? "true" : "false") << ",\"checks\":[";
        for (size_t i = 0; i < notes_.size(); ++i)
            out << (i ? "," : "") << "{\"area\":" << json(notes_[i].area) << ",\"text\":" << json(notes_[i].problem) << "}";
        out << "],\"findings\":[";
        for (size_t i = 0; i < findings_.size(); ++i)
            out << (i ? "," : "") << "{\"area\":" << json(findings_[i].area) << ",\"problem\":" << json(findings_[i].problem)
                << ",\"action\":" << json(findings_[i].action) << "}";
        out << "]}\n";
    }

private:
    static std::string json(const std::string& s) {
        std::string out = "\"";
        for (unsigned char c : s) {
            if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
            else if (c == '\n') out += "\\n";
            else if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else out += static_cast<char>(c);
        }
        return out + "\"";
    }
    std::vector<Finding> notes_, findings_;
};

// ---------------------------------------------------------------- what the plant has

// One table's columns and key, one index's table, kind and columns, as the backend holds them.
struct FoundTable {
    std::vector<std::string> columns, key;
};
struct FoundIndex {
    std::string table;
    bool unique = false;
    std::vector<std::string> columns;
};

class Catalog {
public:
    virtual ~Catalog() = default;
    virtual std::optional<FoundTable> table(const TableDef& t) = 0;
    virtual std::optional<FoundIndex> index(const IndexDef& i) = 0;
    virtual bool sequence(const NamedDef& s) = 0;
    virtual bool view(const NamedDef& v) = 0;
    // The number the sequence hands out next; nullopt when it cannot be read.
    virtual std::optional<int64_t> nextValue(const NamedDef& s) = 0;
    // Tables of the session only: a server makes them in each session, a file keeps them.
    virtual bool keepsSessionTables() const = 0;
    // The schema version the plant's tables record (its version row; a plant without one is
    // at the first version).
    virtual int schemaVersion() = 0;
};

// ------------------------------------------------ plant file

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

class FileCatalog : public Catalog {
public:
    explicit FileCatalog(const std::string& file) : file_(file) {
        sqlite3* db = nullptr;
        // Read-write: a reader of a write-ahead-logged file needs its shared-memory index; the
        // check itself only reads.
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_close_v2(db);
            db = nullptr;
            rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        }
        db_.reset(db);
        if (rc != SQLITE_OK) throw std::runtime_error("não foi possível abrir " + file + ": " + sqlite3_errmsg(db));
        sqlite3_busy_timeout(db, 5000);
        // The function-based indexes are checked with the engine's own functions.
        engine::detail::registerFunctions(db, nullptr);
    }

    sqlite3* db() { return db_.get(); }

    std::vector<std::vector<std::string>> rows(const std::string& sql, const std::vector<std::string>& binds = {}) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("arquivo da planta: ") + sqlite3_errmsg(db_.get()));
        for (size_t i = 0; i < binds.size(); ++i)
            sqlite3_bind_text(st, static_cast<int>(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::vector<std::string>> out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* v = sqlite3_column_text(st, c);
                row.push_back(v ? reinterpret_cast<const char*>(v) : "");
            }
            out.push_back(std::move(row));
        }
        const std::string error = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_.get());
        sqlite3_finalize(st);
        if (!error.empty()) throw std::runtime_error("arquivo da planta: " + error);
        return out;
    }

    std::optional<FoundTable> table(const TableDef& t) override {
        const auto cols = rows("SELECT name, pk FROM pragma_table_info(?1) ORDER BY cid", {t.qualified()});
        if (cols.empty()) return std::nullopt;
        FoundTable f;
        std::map<int, std::string> key;
        for (const auto& c : cols) {
            f.columns.push_back(db::upperAscii(c[0]));
            if (std::stoi(c[1]) > 0) key[std::stoi(c[1])] = db::upperAscii(c[0]);
        }
        for (const auto& [n, c] : key) f.key.push_back(c);
        return f;
    }

    std::optional<FoundIndex> index(const IndexDef& i) override {
        const auto r = rows("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = ?1", {i.qualified()});
        if (r.empty()) return std::nullopt;
        FoundIndex f;
        f.table = r[0][0];
        const auto u = rows("SELECT \"unique\" FROM pragma_index_list(?1) WHERE name = ?2", {f.table, i.qualified()});
        f.unique = !u.empty() && u[0][0] == "1";
        for (const auto& c : rows("SELECT coalesce(name, '') FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno",
                                  {i.qualified()}))
            f.columns.push_back(db::upperAscii(c[0]));
        return f;
    }

    bool sequence(const NamedDef& s) override {
        return !rows("SELECT 1 FROM \"ENGINE$SEQUENCES\" WHERE NAME = ?1", {s.qualified()}).empty();
    }

    bool view(const NamedDef& v) override {
        return !rows("SELECT 1 FROM sqlite_master WHERE type = 'view' AND name = ?1", {v.qualified()}).empty();
    }

    int schemaVersion() override {
        if (rows("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'VALTO.VERSAO_ESQUEMA'").empty())
            return plant::kFirstSchemaVersion;
        const auto r = rows("SELECT MAX(VERSAO) FROM \"VALTO.VERSAO_ESQUEMA\"");
        return r.empty() || r[0][0].empty() ? plant::kFirstSchemaVersion : std::stoi(r[0][0]);
    }

    std::optional<int64_t> nextValue(const NamedDef& s) override {
        const auto mark = rows("SELECT NEXT_VALUE FROM \"ENGINE$SEQUENCES\" WHERE NAME = ?1", {s.qualified()});
        if (mark.empty()) return std::nullopt;
        int64_t next = std::stoll(mark[0][0]);
        // The number file is the authority; a draw takes the greater of the two.
        for (const auto& [name, value] : numberFile())
            if (name == s.qualified()) next = std::max(next, value);
        return next;
    }

    bool keepsSessionTables() const override { return true; }

    // The numbers of the file beside the plant ("-seq"), by sequence; empty when it is missing.
    std::vector<std::pair<std::string, int64_t>> numberFile() {
        std::vector<std::pair<std::string, int64_t>> out;
        const std::string file = engine::detail::SequenceStore::fileFor(file_);
        if (::access(file.c_str(), F_OK) != 0) return out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT NAME, NEXT_VALUE FROM SEQUENCES", -1, &st, nullptr) == SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW)
                    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_int64(st, 1));
            }
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(db);
        return out;
    }

private:
    std::string file_;
    std::unique_ptr<sqlite3, SqliteCloser> db_;
};

// ------------------------------------------------ plant server

class ServerCatalog : public Catalog {
public:
    explicit ServerCatalog(db::Connection& c) : c_(c) {}

    std::vector<std::vector<std::string>> rows(const std::string& sql, const std::vector<std::string>& binds = {}) {
        db::Query q(c_, sql);
        for (size_t i = 0; i < binds.size(); ++i) q.bindText("P" + std::to_string(i + 1), binds[i]);
        q.open();
        std::vector<std::vector<std::string>> out;
        for (; !q.eof(); q.next()) {
            std::vector<std::string> row;
            for (int i = 0; i < q.fieldCount(); ++i) row.push_back(q.field(i).isEmpty() ? "" : q.field(i).toText());
            out.push_back(std::move(row));
        }
        return out;
    }

    std::optional<FoundTable> table(const TableDef& t) override {
        const auto cols = rows(
            "SELECT a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = "
            "c.relnamespace WHERE n.nspname = :P1 AND c.relname = :P2 AND c.relkind IN ('r', 'p') AND a.attnum > 0 AND "
            "NOT a.attisdropped ORDER BY a.attnum",
            {db::lowerAscii(t.schema), db::lowerAscii(t.name)});
        if (cols.empty()) return std::nullopt;
        FoundTable f;
        for (const auto& c : cols) f.columns.push_back(db::upperAscii(c[0]));
        for (const auto& c : rows("SELECT a.attname FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid JOIN "
                                  "pg_namespace n ON n.oid = c.relnamespace CROSS JOIN LATERAL unnest(k.conkey) WITH "
                                  "ORDINALITY u(attnum, ord) JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = "
                                  "u.attnum WHERE k.contype = 'p' AND n.nspname = :P1 AND c.relname = :P2 ORDER BY u.ord",
                                  {db::lowerAscii(t.schema), db::lowerAscii(t.name)}))
            f.key.push_back(db::upperAscii(c[0]));
        return f;
    }

    std::optional<FoundIndex> index(const IndexDef& i) override {
        const auto r = rows(
            "SELECT n.nspname || '.' || t.relname, CASE WHEN x.indisunique THEN '1' ELSE '0' END, "
            "array_to_string(ARRAY(SELECT coalesce(a.attname, '') FROM unnest(CAST(x.indkey AS int2[])) WITH ORDINALITY "
            "k(attnum, ord) LEFT JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum AND k.attnum > 0 "
            "ORDER BY k.ord), ',') FROM pg_class i JOIN pg_namespace n ON n.oid = i.relnamespace JOIN pg_index x ON "
            "x.indexrelid = i.oid JOIN pg_class t ON t.oid = x.indrelid WHERE n.nspname = :P1 AND i.relname = :P2",
            {db::lowerAscii(i.schema), db::lowerAscii(i.name)});
        if (r.empty()) return std::nullopt;
        FoundIndex f;
        f.table = db::upperAscii(r[0][0]);
        f.unique = r[0][1] == "1";
        std::string cols = r[0][2] + ",";
        for (size_t b = 0, e; (e = cols.find(',', b)) != std::string::npos; b = e + 1) f.columns.push_back(db::upperAscii(cols.substr(b, e - b)));
        return f;
    }

    bool relation(const NamedDef& d, const char* kind) {
        return !rows("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = :P1 AND "
                     "c.relname = :P2 AND c.relkind = '" + std::string(kind) + "'",
                     {db::lowerAscii(d.schema), db::lowerAscii(d.name)})
                    .empty();
    }
    bool sequence(const NamedDef& s) override { return relation(s, "S"); }
    bool view(const NamedDef& v) override { return relation(v, "v"); }
    int schemaVersion() override { return plant::readSchemaVersion(c_); }

    std::optional<int64_t> nextValue(const NamedDef& s) override {
        const auto r = rows("SELECT CAST(coalesce(last_value + increment_by, start_value) AS text) FROM pg_sequences WHERE "
                            "schemaname = :P1 AND sequencename = :P2",
                            {db::lowerAscii(s.schema), db::lowerAscii(s.name)});
        if (r.empty() || r[0][0].empty()) return std::nullopt;
        return std::stoll(r[0][0]);
    }

    bool keepsSessionTables() const override { return false; }

private:
    db::Connection& c_;
};

// ---------------------------------------------------------------- the checks

const char* const kUpgrade = "valto-plantdb upgrade";
// upgrade adds what a version lacks, never what a plant lost: a lost object comes back with the
// plant's copy.
const char* const kRecreate =
    "a planta perdeu um objeto que a sua versão tem: pare as estações e restaure a última cópia de segurança "
    "(valto-plantdb restore, guia do TI seção 11.2)";

// What the plant gained after its first installations (the station printer columns, the
// version table): a plant without them is an older one, brought up to date by upgrade.
bool laterColumn(const std::string& table, const std::string& column) {
    return table == "VALTO_PCP.PARAMETRO_BALANCA" && (column == "PORTA_IMPRESSORA" || column == "PORTA_IMPRESSORA_COURO");
}
bool laterTable(const std::string& table) { return table == "VALTO.VERSAO_ESQUEMA"; }

// The plant's schema version against this program's: another version keeps every station out.
void checkVersion(Report& report, Catalog& catalog) {
    const int plant = catalog.schemaVersion(), program = plant::currentSchemaVersion();
    const std::string mismatch = plant::schemaVersionMismatch(plant, program);
    if (mismatch.empty())
        report.ok("versão", "planta na versão " + std::to_string(plant) + ", a destes programas");
    else
        report.finding("versão", mismatch,
                       plant < program ? std::string(kUpgrade) : "instale a versão nova dos pacotes nesta máquina");
}

void checkObjects(Report& report, Catalog& catalog, const Expected& expected) {
    const char* area = "objetos";
    int tables = 0, indexes = 0;
    std::vector<std::string> problems;
    for (const TableDef& t : expected.tables) {
        if (plant::isSessionPrivateTable(t.qualified()) && !catalog.keepsSessionTables()) continue;
        ++tables;
        const auto found = catalog.table(t);
        if (!found) {
            report.finding(area, "falta a tabela " + t.qualified(), laterTable(t.qualified()) ? kUpgrade : kRecreate);
            continue;
        }
        for (const auto& c : t.columns)
            if (std::find(found->columns.begin(), found->columns.end(), c) == found->columns.end())
                report.finding(area, "falta a coluna " + c + " da tabela " + t.qualified(),
                               laterColumn(t.qualified(), c) ? kUpgrade : kRecreate);
        if (found->key != t.key)
            report.finding(area,
                           "a chave primária de " + t.qualified() + " é (" + join(found->key) + "), deveria ser (" +
                               join(t.key) + ")",
                           kRecreate);
    }
    for (const IndexDef& i : expected.indexes) {
        if (plant::isSessionPrivateTable(i.table) && !catalog.keepsSessionTables()) continue;
        ++indexes;
        const auto found = catalog.index(i);
        if (!found) {
            report.finding(area, "falta o índice " + i.qualified() + " de " + i.table, kRecreate);
            continue;
        }
        if (found->table != i.table || found->unique != i.unique || found->columns != i.columns)
            report.finding(area,
                           "o índice " + i.qualified() + " não é o da versão instalada (" + found->table + ": " +
                               join(found->columns) + (found->unique ? ", único" : "") + "; deveria ser " + i.table +
                               ": " + join(i.columns) + (i.unique ? ", único" : "") + ")",
                           kRecreate);
    }
    for (const NamedDef& s : expected.sequences)
        if (!catalog.sequence(s)) report.finding(area, "falta a sequência " + s.qualified(), kRecreate);
    for (const NamedDef& v : expected.views)
        if (!catalog.view(v)) report.finding(area, "falta a visão " + v.qualified(), kRecreate);
    report.ok(area, std::to_string(tables) + " tabelas, " + std::to_string(indexes) + " índices, " +
                        std::to_string(expected.sequences.size()) + " sequências e " +
                        std::to_string(expected.views.size()) + " visões conferidos");
}

// Each sequence S.SQ_X numbers the key of S.X (its one-column primary key): the next number
// must be past every key already stored, or a confirmation would collide with a record.
void checkSequences(Report& report, Catalog& catalog, db::Connection& session, const Expected& expected,
                    const std::string& fixHint) {
    const char* area = "sequências";
    int checked = 0;
    for (const NamedDef& s : expected.sequences) {
        if (s.name.rfind("SQ_", 0) != 0) continue;
        const std::string tableName = s.name.substr(3);
        auto t = std::find_if(expected.tables.begin(), expected.tables.end(),
                              [&](const TableDef& d) { return d.schema == s.schema && d.name == tableName; });
        if (t == expected.tables.end() || t->key.size() != 1) continue;
        const std::optional<int64_t> next = catalog.nextValue(s);
        if (!next) continue;  // a missing sequence is the objects' finding
        int64_t top = 0;
        try {
            db::Query q(session, "SELECT MAX(" + t->key[0] + ") M FROM " + t->qualified());
            q.open();
            if (q.eof() || q.field(0).isEmpty()) {
                ++checked;
                continue;
            }
            top = q.field(0).toInt64();
        } catch (const std::exception&) {
            continue;  // a missing table is the objects' finding
        }
        ++checked;
        if (*next <= top)
            report.finding(area,
                           "a sequência " + s.qualified() + " entregaria " + std::to_string(*next) + ", mas " +
                               t->qualified() + "." + t->key[0] + " já vai até " + std::to_string(top),
                           "não confirme nesta planta até avançar a sequência além de " + std::to_string(top) + ": " +
                               fixHint);
    }
    report.ok(area, std::to_string(checked) + " sequências conferidas contra as chaves que numeram");
}

// A record classified "NE" was disqualified by some motive, and the confirmation writes that
// motive into the record's history in the same transaction: a record without it lost the
// reason of its classification.
void checkHistory(Report& report, db::Connection& session) {
    const char* area = "registros de abate";
    try {
        db::Query q(session,
                    "SELECT R.ID_REGISTRO_ABATE, R.DATA_ABATE, R.SEQUENCIA_ABATE FROM VALTO_PEC.REGISTRO_ABATE R "
                    "WHERE R.RESULTADO_CLASSIFICACAO = 'NE' AND NOT EXISTS (SELECT 1 FROM VALTO_PEC.HISTORICO_ANOMALIA H "
                    "WHERE H.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE) ORDER BY R.ID_REGISTRO_ABATE");
        q.open();
        std::vector<std::string> ids;
        size_t n = 0;
        for (; !q.eof(); q.next(), ++n)
            if (ids.size() < 10) ids.push_back(q.field(0).toText());
        if (n == 0) {
            report.ok(area, "todo registro NE tem o seu histórico de anomalias");
            return;
        }
        report.finding(area,
                       std::to_string(n) + (n == 1 ? " registro" : " registros") +
                           " classificado NE sem histórico de anomalias (ID_REGISTRO_ABATE " + join(ids) +
                           (n > ids.size() ? ", ..." : "") + ")",
                       "confira com a produção o motivo da desclassificação desses animais e registre-o em "
                       "VALTO_PEC.HISTORICO_ANOMALIA (ponto CAL), ou corrija a classificação do registro");
    } catch (const std::exception& e) {
        report.finding(area, std::string("não foi possível conferir: ") + e.what(), kRecreate);
    }
}

void checkEcoTrace(Report& report, db::Connection& session, bool online) {
    const char* area = "EcoTrace";
    try {
        db::Query q(session,
                    "SELECT ID_INTEGRACAO_API, USUARIO, SENHA, URL FROM VALTO_MAT.INTEGRACAO_API WHERE NOME = 'ECOTRACE'");
        q.open();
        if (q.eof()) {
            report.ok(area, "sem a linha ECOTRACE em VALTO_MAT.INTEGRACAO_API: as estações não chamam o serviço");
            return;
        }
        const double id = q.field("ID_INTEGRACAO_API").toDouble();
        const std::string url = q.field("URL").isEmpty() ? "" : q.field("URL").toText();
        bool complete = true;
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
            complete = false;
            report.finding(area, "URL do EcoTrace inválida: \"" + url + "\"",
                           "valto-plantdb sql --connection ARQUIVO \"UPDATE VALTO_MAT.INTEGRACAO_API SET URL = "
                           "'https://...' WHERE NOME = 'ECOTRACE'\" (guia do TI, seção 6)");
        }
        if (q.field("USUARIO").isEmpty() || q.field("SENHA").isEmpty()) {
            complete = false;
            report.finding(area, "usuário ou senha do EcoTrace em branco",
                           "preencha USUARIO e SENHA de VALTO_MAT.INTEGRACAO_API (guia do TI, seção 6)");
        }
        db::Query r(session,
                    "SELECT COUNT(*) N FROM VALTO_MAT.INTEGRACAO_RECURSO WHERE ID_INTEGRACAO_API = :ID AND "
                    "UPPER(NOME_RECURSO) LIKE '%CORRELACIONAMENTO%'");
        r.bindDouble("ID", id);
        r.open();
        if (r.field(0).toInt64() == 0) {
            complete = false;
            report.finding(area, "falta o recurso de correlacionamento em VALTO_MAT.INTEGRACAO_RECURSO",
                           "cadastre o recurso (NOME_RECURSO e o endereço em STORED_PROCEDURE, guia do TI, seção 6)");
        }
        if (complete) report.ok(area, "linha ECOTRACE completa (" + url + ")");
        if (!online) return;
        integration::TFMXEcoTrace client("", 0);
        client.CodigoEmpresaAutenticacao = session::GetEmpresaSessao(session).toInt32();
        client.setSQLConexao(&session);
        try {
            if (client.AutenticacaoExceptionEcoTraceMETODO().empty())
                report.finding(area, "o serviço respondeu sem token", "confira USUARIO, SENHA e URL (guia do TI, seção 6)");
            else
                report.ok(area, "o serviço respondeu com um token");
        } catch (const std::exception& e) {
            report.finding(area, std::string("o serviço não deu o token: ") + e.what(),
                           "confira a rede até o serviço, USUARIO, SENHA e URL (guia do TI, seção 6)");
        }
    } catch (const std::exception& e) {
        report.finding(area, std::string("não foi possível conferir: ") + e.what(), kRecreate);
    }
}

// The spooler's queues as this machine sees them; answered = false when no spooler answers.
struct Spooler {
    bool answered = false;
    std::vector<std::string> queues;
    std::string defaultQueue;
};

Spooler spooler() {
    Spooler s;
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 2000, nullptr);
    if (!http) return s;
    s.answered = true;
    httpClose(http);
    s.queues = labels::filasDeImpressao();
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < n; ++i)
        if (dests[i].is_default && !dests[i].instance) s.defaultQueue = dests[i].name;
    cupsFreeDests(n, dests);
    return s;
}

std::string hostName() {
    char buf[256] = {};
    return ::gethostname(buf, sizeof buf - 1) == 0 ? buf : "esta máquina";
}

// One printer port of a station: whether it leads somewhere on this machine.
void checkPort(Report& report, const std::string& station, const char* which, const std::string& port,
               std::optional<Spooler>& spool) {
    const std::string area = "estação " + station;
    if (port.empty()) return;
    const labels::PortTarget t = labels::resolvePort(port, {"TSPRN"});
    const std::string here = " nesta máquina (" + hostName() + ")";
    switch (t.kind) {
        case labels::PortTarget::Kind::Invalid:
            report.finding(area, std::string("porta da impressora ") + which + " inválida: \"" + port + "\"" +
                                     (t.hint.empty() ? "" : " (" + t.hint + ")"),
                           "valto-plantdb station show " + station.substr(0, station.find(' ')) +
                               "; corrija a porta (guia do TI, seção 4)");
            return;
        case labels::PortTarget::Kind::Network:
            report.ok(area, std::string("impressora ") + which + " de rede " + port + " (não conferida sem a rede)");
            return;
        case labels::PortTarget::Kind::Device: {
            const std::filesystem::path p(t.path);
            const bool there = t.dosDevice || p.string().rfind("/dev/", 0) == 0
                                   ? std::filesystem::exists(p)
                                   : std::filesystem::is_directory(p.has_parent_path() ? p.parent_path() : ".");
            if (there) report.ok(area, std::string("impressora ") + which + " " + port + " existe" + here);
            else
                report.finding(area, std::string("a porta da impressora ") + which + " " + port + " (" + t.path +
                                         ") não existe" + here,
                               "ligue o dispositivo ou corrija a porta com valto-plantdb station (guia do TI, seção 4)");
            return;
        }
        case labels::PortTarget::Kind::Spooler: break;
    }
    if (!spool) spool = spooler();
    if (!spool->answered) {
        report.finding(area, std::string("o serviço de impressão (CUPS) não responde") + here +
                                 ": a fila da impressora " + which + " " + port + " não pôde ser conferida",
                       "instale e inicie o CUPS (apt install cups; systemctl start cups) e crie a fila");
        return;
    }
    if (t.queue.empty()) {
        if (!spool->defaultQueue.empty())
            report.ok(area, std::string("impressora ") + which + " " + port + ": fila padrão " + spool->defaultQueue + here);
        else
            report.finding(area, std::string("a impressora ") + which + " " + port + " usa a fila padrão, e não há fila padrão" + here,
                           "lpadmin -d FILA (a fila da impressora de etiquetas); confira com lpstat -d");
        return;
    }
    if (std::find(spool->queues.begin(), spool->queues.end(), t.queue) != spool->queues.end())
        report.ok(area, std::string("impressora ") + which + ": fila " + t.queue + " existe" + here);
    else
        report.finding(area, std::string("a fila de impressão ") + t.queue + " da impressora " + which + " não existe" + here,
                       "lpadmin -p " + t.queue + " -E -v socket://IP:9100 -m raw (ou corrija a porta com valto-plantdb "
                       "station; guia do TI, seção 4)");
}

void checkStations(Report& report, db::Connection& session) {
    try {
        db::Query q(session, "SELECT * FROM VALTO_PCP.PARAMETRO_BALANCA ORDER BY CODIGO_EMPRESA, ESTACAO");
        q.open();
        std::set<std::string> columns;
        for (int i = 0; i < q.fieldCount(); ++i) columns.insert(db::upperAscii(q.fieldName(i)));
        std::optional<Spooler> spool;
        int n = 0;
        for (; !q.eof(); q.next(), ++n) {
            const std::string station = q.field("ESTACAO").toText() + " (empresa " + q.field("CODIGO_EMPRESA").toText() + ")";
            auto text = [&](const char* column) {
                if (!columns.count(column)) return std::string();
                const db::Value v = q.field(column);
                return v.isEmpty() ? std::string() : v.toText();
            };
            checkPort(report, station, "de identificação", text("PORTA_IMPRESSORA"), spool);
            checkPort(report, station, "de couro", text("PORTA_IMPRESSORA_COURO"), spool);
        }
        if (n == 0)
            report.finding("estações", "nenhuma estação cadastrada em VALTO_PCP.PARAMETRO_BALANCA",
                           "valto-plantdb station add NOME --connection ARQUIVO (guia do TI, seção 4)");
        else
            report.ok("estações", std::to_string(n) + (n == 1 ? " estação cadastrada" : " estações cadastradas"));
    } catch (const std::exception& e) {
        report.finding("estações", std::string("não foi possível conferir: ") + e.what(), kRecreate);
    }
}

// ------------------------------------------------ file only

void checkFileMode(Report& report, const std::string& file, const char* what) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return;
    const mode_t mode = st.st_mode & 07777;
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
    if ((mode & 0007) != 0)
        report.finding("arquivos", std::string(what) + " " + file + " tem o modo " + octal +
                                       ": outros usuários da máquina o leem (ou gravam)",
                       "chmod o-rwx " + file + " (0600, ou 0660 com o grupo valto para várias contas de operador)");
    else if ((mode & 0600) != 0600)
        report.finding("arquivos", std::string(what) + " " + file + " tem o modo " + octal + ": o dono não o lê e grava",
                       "chmod u+rw " + file);
    else
        report.ok("arquivos", std::string(what) + " " + file + " com o modo " + octal);
}

void checkFile(Report& report, FileCatalog& catalog, const std::string& file, bool numberedRows) {
    // The engine's own catalog: the plant user, the role and its grant.
    try {
        const auto r = catalog.rows("PRAGMA integrity_check");
        std::string text;
        for (const auto& row : r) text += (text.empty() ? "" : "; ") + row[0];
        if (text == "ok") report.ok("integridade", "PRAGMA integrity_check: ok");
        else
            report.finding("integridade", "o arquivo da planta está danificado: " + text.substr(0, 400),
                           "pare as estações desta planta e restaure a última cópia de segurança (banco e -seq juntos)");
    } catch (const std::exception& e) {
        report.finding("integridade", e.what(), "pare as estações e restaure a última cópia de segurança");
    }
    const std::string seq = engine::detail::SequenceStore::fileFor(file);
    if (::access(seq.c_str(), F_OK) != 0) {
        // The number file is made by the first number drawn: a plant without numbered rows
        // has nothing to lose without it.
        if (numberedRows)
            report.finding("arquivos", "falta o arquivo de números " + seq + " ao lado do banco",
                           "traga o " + seq + " da mesma cópia do banco (os dois andam juntos); sem ele, os números "
                           "seguem só da marca do banco");
        else
            report.ok("arquivos", "sem arquivo de números: nenhum número foi sorteado nesta planta");
    } else {
        sqlite3* db = nullptr;
        std::string result;
        if (sqlite3_open_v2(seq.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW) result += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
        if (result.empty()) result = db ? sqlite3_errmsg(db) : "não abre";
        sqlite3_close_v2(db);
        if (result == "ok") report.ok("arquivos", "arquivo de números " + seq + ": ok");
        else
            report.finding("arquivos", "o arquivo de números " + seq + " está danificado: " + result,
                           "pare as estações e restaure o banco e o " + seq + " da mesma cópia de segurança");
        checkFileMode(report, seq, "o arquivo de números");
    }
    checkFileMode(report, file, "o banco da planta");
}

void checkFileAccounts(Report& report, FileCatalog& catalog, const std::string& user) {
    const char* area = "usuário e papel";
    const bool hasUser = !catalog.rows("SELECT 1 FROM \"ENGINE$USERS\" WHERE NAME = ?1", {db::upperAscii(user)}).empty();
    const bool hasRole = !catalog.rows("SELECT 1 FROM \"ENGINE$ROLES\" WHERE NAME = 'VALTO_USER'").empty();
    const bool granted =
        !catalog.rows("SELECT 1 FROM \"ENGINE$ROLE_GRANTS\" WHERE ROLE = 'VALTO_USER' AND GRANTEE = ?1", {db::upperAscii(user)}).empty();
    if (!hasUser) report.finding(area, "o usuário " + db::upperAscii(user) + " não existe na planta", "use o arquivo de conexão gerado pelo init");
    if (!hasRole) report.finding(area, "o papel VALTO_USER não existe na planta", kRecreate);
    if (hasUser && hasRole && !granted)
        report.finding(area, "o papel VALTO_USER não foi dado ao usuário " + db::upperAscii(user),
                       "recrie o usuário com o init ou restaure a última cópia de segurança");
    if (hasUser && hasRole && granted) report.ok(area, "usuário " + db::upperAscii(user) + " com o papel VALTO_USER");
}

// ------------------------------------------------ server only

void checkServer(Report& report, ServerCatalog& catalog, const std::string& user, const Expected& expected) {
    {
        const char* area = "extensões";
        std::set<std::string> have;
        for (const auto& r : catalog.rows("SELECT extname FROM pg_extension")) have.insert(r[0]);
        for (const auto& e : pgdriver::plantExtensions())
            if (!have.count(e))
                report.finding(area, "falta a extensão " + e + " no banco da planta",
                               "como superusuário do servidor: CREATE EXTENSION " + e +
                                   (e == "orafce" ? " (apt install postgresql-15-orafce)" : " SCHEMA valto_priv"));
        report.ok(area, "extensões conferidas: " + join(pgdriver::plantExtensions()));
    }
    const char* area = "usuário e papel";
    const auto u = catalog.rows("SELECT CASE WHEN rolsuper THEN '1' ELSE '0' END, CASE WHEN rolinherit THEN '1' ELSE '0' "
                                "END, coalesce(array_to_string(rolconfig, chr(10)), '') FROM pg_roles WHERE rolname = :P1",
                                {user});
    const std::string quoted = "\"" + user + "\"";
    if (u.empty()) {
        report.finding(area, "o usuário " + user + " não existe no servidor", "use o arquivo de conexão gerado pelo init");
        return;
    }
    if (u[0][0] == "1")
        report.finding(area, "o usuário da planta " + user + " é superusuário do servidor: passa por cima do papel e "
                                                          "da sua senha",
                       "como superusuário: ALTER ROLE " + quoted + " NOSUPERUSER");
    if (u[0][1] == "1")
        report.finding(area, "o usuário da planta " + user + " herda os direitos dos seus papéis sem a senha do papel",
                       "como superusuário: ALTER ROLE " + quoted + " NOINHERIT");
    // The settings init gives the plant user, each as the server reports it.
    std::map<std::string, std::string> settings;
    {
        std::istringstream in(u[0][2]);
        for (std::string line; std::getline(in, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    for (const auto& [name, value] : pgdriver::plantUserSettings()) {
        auto it = settings.find(name);
        if (it == settings.end() || it->second != value)
            report.finding(area,
                           "o usuário " + user + " está sem " + name + " = " + value +
                               (it == settings.end() ? "" : " (tem " + it->second + ")"),
                           "como superusuário: ALTER ROLE " + quoted + " SET " + name + " = '" + value + "'");
    }
    if (catalog.rows("SELECT 1 FROM pg_roles WHERE rolname = 'valto_user'").empty()) {
        report.finding(area, "o papel valto_user não existe no servidor", kRecreate);
        return;
    }
    // The rights belong to the role; the login reaches nothing of the plant without it.
    std::vector<std::string> missing, direct;
    for (const TableDef& t : expected.tables) {
        if (plant::isSessionPrivateTable(t.qualified())) continue;
        const std::string name = db::lowerAscii(t.qualified());
        const auto r = catalog.rows(
            "SELECT CASE WHEN has_table_privilege('valto_user', c.oid, 'SELECT') AND has_table_privilege('valto_user', "
            "c.oid, 'INSERT') AND has_table_privilege('valto_user', c.oid, 'UPDATE') AND "
            "has_table_privilege('valto_user', c.oid, 'DELETE') THEN '1' ELSE '0' END, CASE WHEN "
            "has_table_privilege(u.oid, c.oid, 'SELECT') THEN '1' ELSE '0' END FROM pg_class c JOIN pg_namespace n ON "
            "n.oid = c.relnamespace, pg_roles u WHERE n.nspname = :P1 AND c.relname = :P2 AND u.rolname = :P3",
            {db::lowerAscii(t.schema), db::lowerAscii(t.name), user});
        if (r.empty()) continue;  // the objects' finding
        if (r[0][0] != "1") missing.push_back(t.qualified());
        if (r[0][1] == "1") direct.push_back(t.qualified());
    }
    for (const NamedDef& s : expected.sequences) {
        const auto r = catalog.rows(
            "SELECT CASE WHEN has_sequence_privilege('valto_user', c.oid, 'USAGE') THEN '1' ELSE '0' END FROM pg_class c "
            "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = :P1 AND c.relname = :P2",
            {db::lowerAscii(s.schema), db::lowerAscii(s.name)});
        if (!r.empty() && r[0][0] != "1") missing.push_back(s.qualified());
    }
    if (!missing.empty())
        report.finding(area, "o papel valto_user não tem os direitos da planta em " + join(missing),
                       "como superusuário, para cada esquema da planta: GRANT SELECT, INSERT, UPDATE, DELETE ON ALL "
                       "TABLES IN SCHEMA esquema TO valto_user; GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA "
                       "esquema TO valto_user");
    if (!direct.empty())
        report.finding(area, "o usuário " + user + " lê tabelas da planta sem o papel (" + join(direct) + ")",
                       "como superusuário: REVOKE ALL ON ALL TABLES IN SCHEMA esquema FROM " + quoted +
                           " (e de PUBLIC), para cada esquema da planta");
    if (missing.empty() && direct.empty())
        report.ok(area, "papel valto_user com os direitos da planta; o usuário " + user + " só os tem pelo papel");
}

std::string connectHint(const std::string& error) {
    if (error.find("ORA-01017") != std::string::npos)
        return "USER NAME ou PASSWORD do arquivo de conexão não conferem: use o arquivo gerado pelo init";
    if (error.find("ORA-01979") != std::string::npos || error.find("ORA-01924") != std::string::npos)
        return "ROLE PASSWORD do arquivo de conexão não confere: use o arquivo gerado pelo init";
    return "confira o servidor ou o arquivo da planta e o arquivo de conexão (guia do TI, seção 9)";
}

}  // namespace

int runCheck(const std::vector<std::string>& args) {
    std::string connectionFile;
    bool json = false, online = false;
    try {
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--help" || a == "-h") {
                std::cout << "uso:\n" << kCheckUsage;
                return 0;
            }
            if (a == "--json") json = true;
            else if (a == "--online") online = true;
            else if (a == "--connection") {
                if (i + 1 >= args.size()) throw UsageError("--connection sem valor");
                connectionFile = args[++i];
            } else {
                throw UsageError((!a.empty() && a[0] == '-' ? "opção desconhecida: " : "argumento a mais: ") + a);
            }
        }
        if (connectionFile.empty()) throw UsageError("falta --connection");
    } catch (const UsageError& e) {
        std::cerr << "valto-plantdb check: " << e.what() << "\nuso:\n" << kCheckUsage;
        return 2;
    }

    std::string text;
    try {
        text = session::readToolConnectionFile(connectionFile);
    } catch (const std::exception& e) {
        std::cerr << "valto-plantdb check: " << e.what() << "\n";
        return 1;
    }
    const db::ConnectParams params = session::paramsFromConnectionText(text);
    const bool server = pgdriver::isServerUrl(params.database);
    const std::string plant = server ? pgdriver::redactUrl(params.database) : params.database;
    const Expected expected = expectedObjects();
    Report report;

    // The station's own session: login, role and set-up, as a station opens it.
    session::TGlobal_Library library;
    bool connected = false;
    try {
        library.connect(text);
        connected = true;
        report.ok("usuário e papel", "o usuário " + params.user + " entra na planta com o papel VALTO_USER");
    } catch (const db::Error& e) {
        // A plant of another version is the version's finding, with its own action.
        if (e.code() != "VALTO-VERSAO")
            report.finding("usuário e papel", std::string("a estação não entra na planta: ") + e.what(), connectHint(e.what()));
    } catch (const std::exception& e) {
        report.finding("usuário e papel", std::string("a estação não entra na planta: ") + e.what(), connectHint(e.what()));
    }

    std::unique_ptr<Catalog> catalog;
    std::unique_ptr<db::Connection> admin;
    std::string fixHint;
    try {
        if (server) {
            admin = std::make_unique<db::Connection>(pgdriver::makeDriver(pgdriver::Texts::Server));
            admin->params() = params;
            admin->open();
            // The role reads the sequences' numbers; without it (a wrong role password, found
            // above) the catalog is still read and the sequences are not compared.
            try {
                auto role = params.extra.find("ROLE PASSWORD");
                db::Query q(*admin, "SET ROLE VALTO_USER IDENTIFIED BY \"" +
                                        (role == params.extra.end() ? std::string() : role->second) + "\"");
                q.exec();
            } catch (const db::Error&) {
            }
            auto c = std::make_unique<ServerCatalog>(*admin);
            checkServer(report, *c, params.user, expected);
            catalog = std::move(c);
            fixHint = "como superusuário do servidor, SELECT setval('esquema.sequência', valor)";
        } else {
            auto c = std::make_unique<FileCatalog>(params.database);
            // Rows in a table its sequence numbers: numbers were drawn.
            bool numberedRows = false;
            for (const NamedDef& s : expected.sequences) {
                const std::string table = s.schema + "." + (s.name.rfind("SQ_", 0) == 0 ? s.name.substr(3) : s.name);
                if (!c->rows("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", {table}).empty() &&
                    !c->rows("SELECT 1 FROM \"" + table + "\" LIMIT 1").empty())
                    numberedRows = true;
            }
            checkFile(report, *c, params.database, numberedRows);
            checkFileAccounts(report, *c, params.user);
            catalog = std::move(c);
            fixHint = "restaure o banco e o seu arquivo -seq da mesma cópia de segurança (os números andam com o -seq)";
        }
        checkVersion(report, *catalog);
        checkObjects(report, *catalog, expected);
    } catch (const std::exception& e) {
        report.finding("planta", std::string("não foi possível ler o catálogo da planta: ") + e.what(), connectHint(e.what()));
    }
    if (connected) {
        db::Connection& c = library.DBXConnection();
        if (catalog) checkSequences(report, *catalog, c, expected, fixHint);
        checkHistory(report, c);
        checkEcoTrace(report, c, online);
        checkStations(report, c);
    }

    if (json) report.printJson(std::cout, plant, server);
    else report.printText(std::cout, plant);
    return report.healthy() ? 0 : 1;
}

}  // namespace plantdbtool
