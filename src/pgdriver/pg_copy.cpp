/*
 * Copies every table of a plant file into a newly created server plant through COPY, then checks
 * each table by reading it back. As rows stream from the reader, each one is encoded twice: as
 * COPY text, and as a canonical text hashed with FNV-1a. The per-row hashes are summed, so the
 * order in which the server returns rows does not matter. After the plant's objects are made, all
 * copying and checking runs in one transaction on one Server connection. It commits only when
 * counts and checksums match and the reader reports the file unchanged. Any failure runs undo,
 * which drops what the copy made.
 */
#include "pgdriver/pg_copy.h"

#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "db/datetime.h"
#include "pgdriver/errors.h"
#include "pgdriver/pg_driver.h"
#include "pgdriver/pg_handles.h"
#include "pgdriver/pg_plant.h"
#include "plant/plant_rows.h"
#include "plant/schema_version.h"
#include "db/text.h"

namespace pgdriver {

namespace {


// Names are lowercased and quoted, the form the server gives unquoted names; through serverName,
// VALTO.CLIENTE becomes "valto"."cliente".
std::string ident(const std::string& name) { return "\"" + db::lowerAscii(name) + "\""; }

// "SCHEMA.TABLE" as the server's qualified name.
std::string serverName(const std::string& qualified) {
    const size_t dot = qualified.find('.');
    return ident(qualified.substr(0, dot)) + "." + ident(qualified.substr(dot + 1));
}

class Server {
public:
    // With expand_dbname set to 1, the whole URL can go in dbname. The connect gives up after 10
    // seconds, and its error shows the URL redacted and secrets masked.
    Server(const std::string& url, const std::vector<std::string>& secrets) : secrets_(secrets) {
        const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
        const char* values[] = {url.c_str(), "10", "valto-plantdb copy", nullptr};
        conn_.reset(PQconnectdbParams(keys, values, 1));
        if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK)
            throw std::runtime_error("Não foi possível conectar ao servidor " + redactUrl(url) + ": " +
                                     mask(conn_ ? PQerrorMessage(conn_.get()) : "sem memória"));
        // The empty notice processor drops server notices, such as those from TRUNCATE or DROP ...
        // IF EXISTS, instead of letting libpq print them to stderr.
        PQsetNoticeProcessor(conn_.get(), [](void*, const char*) {}, nullptr);
    }
    PGconn* get() const { return conn_.get(); }
    // Any status but `want` throws; COPY callers pass PGRES_COPY_IN or PGRES_COPY_OUT, and
    // row-returning queries pass PGRES_TUPLES_OK.
    Result exec(const std::string& sql, ExecStatusType want = PGRES_COMMAND_OK) {
        Result r(PQexec(conn_.get(), sql.c_str()));
        if (!r || PQresultStatus(r.get()) != want) fail(r.get(), sql);
        return r;
    }
    [[noreturn]] void fail(PGresult* r, const std::string& what) {
        // The result's own message is preferred, falling back to the connection's. The message
        // loses its trailing newline, and the statement is shown only up to its first 100
        // characters.
        std::string m = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_.get());
        if (m.empty()) m = PQerrorMessage(conn_.get());
        while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
        throw std::runtime_error("Servidor: " + mask(m) + " [" + what.substr(0, 100) + "]");
    }
    std::string mask(const std::string& text) const { return maskSecrets(text, secrets_); }

private:
    Conn conn_;
    std::vector<std::string> secrets_;
};

// The kind decides both how a value is written for COPY and how it is normalised for the checksum.
enum class Kind { Number, Date, Text, PaddedText };

Kind kindOf(const std::string& declType) {
    if (declType == "DATE") return Kind::Date;
    // CHAR values come back blank-padded, so their trailing spaces are ignored. The VARCHAR prefix
    // also covers VARCHAR2, and any declared type not matched here is treated as a number.
    if (declType.rfind("CHAR(", 0) == 0 || declType == "CHAR") return Kind::PaddedText;
    if (declType.rfind("VARCHAR", 0) == 0 || declType.rfind("CLOB", 0) == 0 || declType.rfind("TEXT", 0) == 0)
        return Kind::Text;
    return Kind::Number;
}

std::string numberText(double d) {
    // Whole values below 1e15 print as integers, so 3.0 gives "3". Others use to_chars's shortest
    // text that reads back to the same double, so 0.1 gives "0.1".
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<int64_t>(d));
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// A number's text as both sides can agree on: integers as written, others by their double.
std::string canonicalNumber(const std::string& text) {
    // Only digits with an optional leading minus count as an integer, and "-0" becomes "0". The
    // server's "12.50" goes through strtod and numberText to "12.5", the same text the file's 12.5
    // gives, so a column's scale padding never changes the checksum.
    bool integer = !text.empty();
    for (size_t i = 0; i < text.size(); ++i)
        integer = integer && (std::isdigit(static_cast<unsigned char>(text[i])) || (i == 0 && text[i] == '-'));
    if (integer) return text == "-0" ? "0" : text;
    return numberText(std::strtod(text.c_str(), nullptr));
}

std::string dateText(const db::DateTime& d) {
    std::string iso = d.toIso();
    // The character between date and time, at index 10, becomes a space. This matches the
    // 'YYYY-MM-DD HH24:MI:SS' that readBack asks to_char for.
    iso[10] = ' ';
    return iso;
}

// The field as the server's COPY text and as the canonical text of the checksum.
void field(const db::Value& v, Kind kind, std::string& copy, std::string& canon) {
    // An empty value and an empty text are both sent as COPY's \N and hashed as one NUL, so the
    // read-back null matches either.
    if (v.isEmpty() || (v.kind() == db::Kind::Text && v.toText().empty())) {
        copy += "\\N";
        canon += '\0';
        return;
    }
    std::string text;
    switch (kind) {
        case Kind::Date:
            // A date column holding a number gets the DateTime made from that double.
            text = v.isDateTime() ? dateText(v.toDateTime()) : dateText(db::DateTime(v.toDouble()));
            break;
        case Kind::Number:
            if (v.isInteger()) text = std::to_string(v.toInt64());
            else if (v.isNumber()) text = numberText(v.toDouble());
            else text = v.toText();  // a text in a number column: the server judges it
            break;
        default: text = v.toText();
    }
    // Padded text is hashed without trailing spaces: "AB" and the server's "AB  " agree. All
    // spaces hash as "", since npos + 1 wraps to 0.
    canon += kind == Kind::Number ? canonicalNumber(text) : kind == Kind::PaddedText ? text.substr(0, text.find_last_not_of(' ') + 1) : text;
    // Backslash, tab, newline and carriage return are escaped as COPY's text format needs; every
    // other byte goes as it is.
    for (char c : text) {
        switch (c) {
            case '\\': copy += "\\\\"; break;
            case '\t': copy += "\\t"; break;
            case '\n': copy += "\\n"; break;
            case '\r': copy += "\\r"; break;
            default: copy += c;
        }
    }
}

// A Portuguese row count for progress and error lines, singular only for exactly one.
std::string lines(int64_t n) { return std::to_string(n) + (n == 1 ? " linha" : " linhas"); }

uint64_t fnv1a(const std::string& s) {
    // FNV-1a's 64-bit offset basis and prime.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// One line of COPY's text output split into its decoded fields (nullopt-like: `isNull`).
void splitCopyLine(const char* p, size_t n, std::vector<std::string>& fields, std::vector<bool>& isNull) {
    fields.clear();
    isNull.clear();
    std::string cur;
    // raw is set only by the escape \N. A stored text "\N", which travels as "\\N", decodes to
    // backslash-N and is not taken for null.
    bool raw = false;
    auto finish = [&] {
        const bool null = raw && cur == "\\N";
        fields.push_back(null ? std::string() : cur);
        isNull.push_back(null);
        cur.clear();
        raw = false;
    };
    size_t i = 0;
    // The line's newline terminator is dropped. The last field is finished after the loop, so an
    // empty line gives one empty, non-null field.
    if (n && p[n - 1] == '\n') --n;
    for (; i < n; ++i) {
        const char c = p[i];
        if (c == '\t') {
            finish();
        } else if (c == '\\' && i + 1 < n) {
            const char e = p[++i];
            switch (e) {
                case 'N': cur += "\\N", raw = true; break;
                case 't': cur += '\t'; break;
                case 'n': cur += '\n'; break;
                case 'r': cur += '\r'; break;
                case 'b': cur += '\b'; break;
                case 'f': cur += '\f'; break;
                case 'v': cur += '\v'; break;
                // Any other escaped character stands for itself, so "\\" gives one backslash.
                default: cur += e;
            }
        } else {
            cur += c;
        }
    }
    finish();
}

CopiedTable readBack(Server& s, const plant::PlantRows::Table& t, const std::vector<Kind>& kinds) {
    CopiedTable out;
    out.name = t.name;
    std::string cols;
    for (const auto& c : t.columns) {
        if (!cols.empty()) cols += ", ";
        // Dates as the file's text; everything else as the server writes it.
        cols += kindOf(c.declType) == Kind::Date ? "to_char(" + ident(c.name) + ", 'YYYY-MM-DD HH24:MI:SS')" : ident(c.name);
    }
    s.exec("COPY (SELECT " + cols + " FROM " + serverName(t.name) + ") TO STDOUT", PGRES_COPY_OUT);
    std::vector<std::string> fields;
    std::vector<bool> nulls;
    std::string canon;
    char* buf = nullptr;
    int n;
    // PQgetCopyData in blocking mode returns each row's length, -1 when the COPY is done, or -2 on
    // error; each row's buffer is freed before the next.
    while ((n = PQgetCopyData(s.get(), &buf, 0)) > 0) {
        splitCopyLine(buf, static_cast<size_t>(n), fields, nulls);
        PQfreemem(buf);
        canon.clear();
        // Columns beyond `kinds` are ignored. The 0x1f separator and the NUL for null repeat
        // exactly what the sending loop builds, so equal rows give equal canonical texts.
        for (size_t i = 0; i < fields.size() && i < kinds.size(); ++i) {
            if (i) canon += '\x1f';
            if (nulls[i]) canon += '\0';
            else if (kinds[i] == Kind::Number) canon += canonicalNumber(fields[i]);
            else if (kinds[i] == Kind::PaddedText) canon += fields[i].substr(0, fields[i].find_last_not_of(' ') + 1);
            else canon += fields[i];
        }
        // The sum wraps modulo 2^64 and does not depend on row order.
        out.checksum += fnv1a(canon);
        ++out.rows;
    }
    Result r(PQgetResult(s.get()));
    // Ending with -2, or with a final status other than PGRES_COMMAND_OK, fails the copy.
    if (n != -1 || !r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) s.fail(r.get(), "COPY " + t.name + " TO");
    while (PGresult* extra = PQgetResult(s.get())) PQclear(extra);
    return out;
}

}  // namespace

PlantCopy copyPlantFileToServer(plant::PlantRows& reader, const std::string& adminUrl, const std::string& user,
                                const std::function<void(const std::string&)>& progress) {
    auto say = [&](const std::string& line) {
        if (progress) progress(line);
    };
    // The file must be at exactly the current schema version; there is no conversion.
    if (reader.schemaVersion() != plant::currentSchemaVersion())
        throw std::runtime_error(plant::schemaVersionMismatch(reader.schemaVersion(), plant::currentSchemaVersion()));

    // The admin URL's password is collected so that every error text can mask it.
    std::vector<std::string> secrets;
    {
        char* err = nullptr;
        PQconninfoOption* opts = PQconninfoParse(adminUrl.c_str(), &err);
        PQfreemem(err);
        for (PQconninfoOption* o = opts; o && o->keyword; ++o)
            if (o->val && std::strcmp(o->keyword, "password") == 0) secrets.emplace_back(o->val);
        PQconninfoFree(opts);
    }
    // The database name is needed only if undo has to drop the database this copy created.
    std::string database;
    {
        char* err = nullptr;
        PQconninfoOption* opts = PQconninfoParse(adminUrl.c_str(), &err);
        PQfreemem(err);
        for (PQconninfoOption* o = opts; o && o->keyword; ++o)
            if (o->val && std::strcmp(o->keyword, "dbname") == 0) database = o->val;
        PQconninfoFree(opts);
    }
    // Whether the database is there before: a copy that fails drops only what it made.
    bool databaseExisted = true;
    // Only a "does not exist" failure marks the database as missing; any other connect failure is
    // thrown before anything has been made.
    try {
        Server probe(adminUrl, secrets);
    } catch (const std::runtime_error& e) {
        if (std::string(e.what()).find("does not exist") == std::string::npos) throw;
        databaseExisted = false;
    }

    PlantCopy out;
    plant::PlantOptions options;
    options.user = user;
    say("criando os objetos da planta no servidor");
    // From here on, undo can run; it drops the role named in these credentials.
    out.credentials = createServerPlant(adminUrl, options);

    auto undo = [&] {
        try {
            if (!databaseExisted) {
                // The later plain "postgres" replaces the database the expanded URL names. The
                // drop thus runs from another database on the same server, since a database cannot
                // be dropped from inside itself.
                const char* keys[] = {"dbname", "dbname", nullptr};
                const char* values[] = {adminUrl.c_str(), "postgres", nullptr};
                Conn c(PQconnectdbParams(keys, values, 1));
                if (c && PQstatus(c.get()) == CONNECTION_OK) {
                    char* q = PQescapeIdentifier(c.get(), database.c_str(), database.size());
                    // WITH (FORCE) ends other sessions on the database first. Results are cleared
                    // unchecked, since undo must not throw over the original error.
                    PQclear(PQexec(c.get(), ("DROP DATABASE IF EXISTS " + std::string(q) + " WITH (FORCE)").c_str()));
                    PQfreemem(q);
                    q = PQescapeIdentifier(c.get(), out.credentials.user.c_str(), out.credentials.user.size());
                    PQclear(PQexec(c.get(), ("DROP ROLE IF EXISTS " + std::string(q)).c_str()));
                    PQfreemem(q);
                }
            } else {
                Server s(adminUrl, secrets);
                // Only the plant's schemas and user are dropped from a database that existed
                // before the copy.
                s.exec("DROP SCHEMA IF EXISTS valto_priv, valto, valto_fis, valto_fro, valto_ven, valto_pcp, valto_mat, "
                       "valto_pec CASCADE");
                char* q = PQescapeIdentifier(s.get(), out.credentials.user.c_str(), out.credentials.user.size());
                s.exec("DROP ROLE IF EXISTS " + std::string(q));
                PQfreemem(q);
            }
        } catch (...) {
        }
    };

    try {
        Server s(adminUrl, secrets);
        // Truncating, copying, setting sequences and checking all run in this one transaction, so
        // nothing is visible to others before COMMIT.
        s.exec("BEGIN");
        // SET LOCAL settings last only until the transaction ends; orafce's oracle schema comes
        // first in the path.
        s.exec("SET LOCAL search_path = oracle, pg_catalog, public");
        s.exec("SET LOCAL synchronous_commit = on");
        std::vector<std::pair<uint64_t, int64_t>> sent;
        for (const auto& t : reader.tables()) {
            // The TRUNCATE is inside the transaction, so a failed copy also undoes it.
            s.exec("TRUNCATE " + serverName(t.name));
            std::string cols;
            std::vector<plant::PlantRows::Column> columns = t.columns;
            std::vector<Kind> kinds;
            for (const auto& c : columns) {
                cols += (cols.empty() ? "" : ", ") + ident(c.name);
                kinds.push_back(kindOf(c.declType));
            }
            s.exec("COPY " + serverName(t.name) + " (" + cols + ") FROM STDIN", PGRES_COPY_IN);
            std::string buffer, canon;
            uint64_t checksum = 0;
            int64_t rows = 0;
            reader.forEachRow(t, [&](const std::vector<db::Value>& values) {
                canon.clear();
                for (size_t i = 0; i < values.size(); ++i) {
                    if (i) buffer += '\t', canon += '\x1f';
                    field(values[i], kinds[i], buffer, canon);
                }
                buffer += '\n';
                checksum += fnv1a(canon);
                ++rows;
                // Data is sent in chunks of about 1 MiB, which keeps memory bounded whatever the
                // table's size.
                if (buffer.size() >= (1u << 20)) {
                    if (PQputCopyData(s.get(), buffer.data(), static_cast<int>(buffer.size())) != 1)
                        s.fail(nullptr, "COPY " + t.name);
                    buffer.clear();
                }
            });
            if (!buffer.empty() && PQputCopyData(s.get(), buffer.data(), static_cast<int>(buffer.size())) != 1)
                s.fail(nullptr, "COPY " + t.name);
            if (PQputCopyEnd(s.get(), nullptr) != 1) s.fail(nullptr, "COPY " + t.name);
            Result r(PQgetResult(s.get()));
            if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) s.fail(r.get(), "COPY " + t.name);
            while (PGresult* extra = PQgetResult(s.get())) PQclear(extra);
            // Results are stored in the order of reader.tables(), and the check loop below reads
            // them back by the same index.
            sent.emplace_back(checksum, rows);
            say(t.name + ": " + lines(rows));
        }
        for (const auto& [name, next] : reader.sequences()) {
            const size_t dot = name.find('.');
            if (dot == std::string::npos) continue;
            // With false, the next nextval returns `next` itself: 101 gives 101. Names without a
            // dot are skipped and not counted.
            s.exec("SELECT setval('" + serverName(name) + "', " + std::to_string(next) + ", false)", PGRES_TUPLES_OK);
            ++out.sequences;
        }
        say("conferindo contagens e somas de verificação");
        size_t i = 0;
        for (const auto& t : reader.tables()) {
            std::vector<Kind> kinds;
            for (const auto& c : t.columns) kinds.push_back(kindOf(c.declType));
            // The read-back runs in the same transaction, so it sees the rows just copied but not
            // yet committed.
            CopiedTable back = readBack(s, t, kinds);
            if (back.rows != sent[i].second || back.checksum != sent[i].first)
                throw std::runtime_error("A tabela " + t.name + " não confere no servidor: " + lines(sent[i].second) +
                                         " no arquivo, " + lines(back.rows) + " no servidor" +
                                         (back.rows == sent[i].second ? " (valores diferentes)" : "") +
                                         "; nada foi gravado no servidor");
            out.tables.push_back(back);
            ++i;
        }
        // A file written during the copy fails it even when every table matched.
        if (!reader.finishUnchanged())
            throw std::runtime_error("Outra sessão gravou no banco da planta durante a cópia: pare as estações e rode "
                                     "de novo (nada foi gravado no servidor)");
        s.exec("COMMIT");
    } catch (...) {
        undo();
        throw;
    }
    return out;
}

}  // namespace pgdriver
