// valto-plantdb: creates plant databases and runs statements on them through the same session
// the library opens (role, language settings, company).
//
//   valto-plantdb init [--demo] [--station NAME] [--ecotrace-port PORT] [--connection-file PATH] [--user NAME] TARGET
//   valto-plantdb sql --connection CONNFILE [--json] [--param NAME=TYPE:VALUE]... STATEMENT...
//   valto-plantdb station add|list|show ... --connection CONNFILE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/number_text.h"
#include "db/query.h"
#include "db/value.h"
#include "pgdriver/pg_driver.h"
#include "pgdriver/pg_plant.h"
#include "engine/create_plant.h"
#include "session/connection_text.h"
#include "session/global_library.h"
#include "session/param_text.h"
#include "check.h"
#include "quiet_qt.h"
#include "day2.h"
#include "stations.h"
#include "valto_version.h"

namespace {

// The top-level usage, printed by --help and after every UsageError caught in main.
const char* const kUsage =
    "uso:\n"
    "  valto-plantdb init [--demo] [--station NOME] [--ecotrace-port PORTA] [--connection-file ARQUIVO]\n"
    "                     [--user NOME] DESTINO\n"
    "      cria a planta: DESTINO é um arquivo de banco ou o endereço postgresql:// de um superusuário do\n"
    "      servidor (o banco é criado quando falta). Grava o arquivo de conexão ARQUIVO (modo 0600; para\n"
    "      um arquivo de banco, DESTINO.connection quando não informado; obrigatório para um servidor);\n"
    "      --user nomeia o usuário da planta (padrão VALTO; os usuários de um servidor valem para o\n"
    "      servidor inteiro, então uma segunda planta no mesmo servidor precisa de outro nome);\n"
    "      --station cadastra os parâmetros dessa estação (com --demo, a estação do dia de demonstração);\n"
    "      a senha EcoTrace da demonstração vem de VALTO_ECOTRACE_PASSWORD, senão é sorteada\n"
    "  valto-plantdb sql --connection ARQUIVO [--json] [--param NOME=TIPO:VALOR]... COMANDO...\n"
    "      executa os comandos numa sessão e numa transação; TIPO é int, float, text,\n"
    "      date (AAAA-MM-DD ou AAAA-MM-DDTHH:MM:SS) ou null\n"
    "  valto-plantdb station add NOME --connection ARQUIVO [--like OUTRA] [--reader1 COMn] [--reader2 COMn]\n"
    "                     [--printer FILA|tcp://HOST:PORTA|DISPOSITIVO] [--hide-printer ...]\n"
    "  valto-plantdb station list --connection ARQUIVO\n"
    "  valto-plantdb station show NOME --connection ARQUIVO\n"
    "      cadastra, lista e mostra os parâmetros das estações (leitores e impressoras)\n"
    "  valto-plantdb check --connection ARQUIVO [--online] [--json]   (valto-plantdb check --help)\n"
    "      confere a saúde da planta e diz o que fazer a cada problema\n"
    "  valto-plantdb backup (--connection ARQUIVO | --server URL) [--json] COPIA\n"
    "  valto-plantdb restore COPIA --to DESTINO [--connection-file NOVO] [--user NOME] [--json]\n"
    "      cópia da planta num arquivo (com as estações funcionando) e uma planta nova a partir dela\n"
    "  valto-plantdb copy --connection ARQUIVO --to URL --connection-file NOVO [--user NOME] [--json]\n"
    "      leva a planta de um arquivo de banco para um servidor PostgreSQL\n"
    "  valto-plantdb upgrade (--connection ARQUIVO | --server URL) [--json]\n"
    "      leva a planta à versão destes programas\n"
    "  (valto-plantdb COMANDO --help explica cada um)\n"
    "  valto-plantdb --help | --version\n";

// Thrown by init, sql and station for bad arguments. main catches it and prints the message
// followed by kUsage.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------- init

// Writes the text to a new file readable by its owner only; refuses an existing file.
void writePrivateFile(const std::string& path, const std::string& text) {
    // O_EXCL makes creation fail if the path exists, even when it appears after an earlier
    // existence check.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("não foi possível criar " + path + ": " + std::strerror(errno));
    ::fchmod(fd, 0600);  // whatever the umask
    // write may store fewer bytes than asked, so the loop continues from where the last call
    // stopped. Any error or zero-byte write removes the file.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            throw std::runtime_error("não foi possível gravar " + path);
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        ::unlink(path.c_str());
        throw std::runtime_error("não foi possível gravar " + path);
    }
}

// Replaces the contents of a file made by writePrivateFile, keeping its mode.
void rewritePrivateFile(const std::string& path, const std::string& text) {
    // There is no O_CREAT, so the file must already exist, normally made empty by
    // writePrivateFile. O_NOFOLLOW refuses a symbolic link put in its place, and O_TRUNC drops the
    // old contents.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw std::runtime_error("não foi possível gravar " + path + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("não foi possível gravar " + path);
        }
        done += static_cast<size_t>(n);
    }
    // On failure here the file is left in place; runInit's caller removes it.
    if (::fsync(fd) != 0 || ::close(fd) != 0) throw std::runtime_error("não foi possível gravar " + path);
}

// The plant file as the connection file names it: relative to the connection file's folder
// (where the tools and the station look for it) when it lies in or below that folder, so
// the two can be moved together; absolute otherwise.
std::string serverNameFor(const std::string& plantFile, const std::string& connectionFile) {
    namespace fs = std::filesystem;
    // Both paths are made absolute and normalized before comparing. With a connection file in
    // /data and the plant at /data/plants/x.db, the result is plants/x.db. A plant in /other gives
    // a path starting with "..", so its absolute path is returned.
    const fs::path plant = fs::absolute(plantFile).lexically_normal();
    const fs::path folder = fs::absolute(connectionFile).parent_path().lexically_normal();
    const fs::path relative = plant.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..") return plant.string();
    return relative.string();
}

// Parses the options and one target, then creates the connection file empty, creates the plant,
// and fills the connection file in. The order lets each failure undo what came before it. With
// --station and no --demo, it also registers that station's row through a library session.
int runInit(const std::vector<std::string>& args) {
    plant::PlantOptions options;
    std::string file;
    std::string connectionFile;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--demo") {
            options.demo = true;
        } else if (a == "--station" || a == "--ecotrace-port" || a == "--connection-file" || a == "--user") {
            // An empty value is accepted for --station and --user; only --connection-file refuses
            // it below.
            if (i + 1 >= args.size()) throw UsageError(a + " sem valor");
            const std::string v = args[++i];
            if (a == "--connection-file") {
                if (v.empty()) throw UsageError("--connection-file sem valor");
                connectionFile = v;
            } else if (a == "--user") {
                options.user = v;
            } else if (a == "--station") {
                options.station = v;
            } else {
                char* end = nullptr;
                // The whole string must be digits in 1..65535: "80x" leaves *end on 'x', and "0"
                // is out of range, so both are refused.
                const long port = std::strtol(v.c_str(), &end, 10);
                if (v.empty() || *end || port < 1 || port > 65535) throw UsageError("porta inválida: " + v);
                options.ecotracePort = static_cast<int>(port);
            }
        } else if (!a.empty() && a[0] == '-') {
            throw UsageError("opção desconhecida: " + a);
        } else if (file.empty()) {
            file = a;
        } else {
            throw UsageError("mais de um arquivo: " + a);
        }
    }
    if (file.empty()) throw UsageError("falta o arquivo do banco");
    // Read only when set; without it the options keep their default password.
    if (const char* pw = std::getenv("VALTO_ECOTRACE_PASSWORD")) options.ecotracePassword = pw;
    const bool server = pgdriver::isServerUrl(file);
    // The plant's place in messages: a URL without its administrator's password.
    const std::string shown = server ? pgdriver::redactUrl(file) : file;
    if (connectionFile.empty()) {
        if (server) throw UsageError("para um servidor, --connection-file é obrigatório");
        // A file plant named plant.db gets plant.db.connection beside it. A server has no file
        // name to derive one from.
        connectionFile = file + ".connection";
    }

    std::error_code ec;
    if (std::filesystem::exists(connectionFile, ec))
        throw std::runtime_error("O arquivo " + connectionFile + " já existe");
    // Made before the plant, so a connection file that cannot be written costs no plant.
    writePrivateFile(connectionFile, "");
    plant::PlantCredentials creds;
    try {
        // Any exception from plant creation removes the empty connection file, then propagates
        // unchanged.
        creds = server ? pgdriver::createServerPlant(file, options) : engine::createPlant(file, options);
    } catch (...) {
        std::filesystem::remove(connectionFile, ec);
        throw;
    }
    // A file plant is recorded relative to the connection file when it lies in or below that
    // folder. A server plant keeps the creds.file that createServerPlant returned.
    if (!server) creds.file = serverNameFor(file, connectionFile);
    try {
        // If the connection file cannot be filled in, a new file plant is deleted too, so nothing
        // is left that cannot be opened. A server plant is left in place.
        rewritePrivateFile(connectionFile, creds.connectionText());
    } catch (...) {
        std::filesystem::remove(connectionFile, ec);
        if (!server) std::filesystem::remove(file, ec);
        throw;
    }
    std::cout << "Banco criado: " << (server ? pgdriver::redactUrl(creds.file) : shown)
              << (options.demo ? " (com o dia de abate de demonstração)" : "") << "\nConexão: " << connectionFile << "\n";
    // The demo has its station already; a plant without it gets the station's row here, so the
    // station opens with its settings instead of without any.
    if (!options.station.empty() && !options.demo) {
        // This connects through the connection file just written, so the station is added through
        // the same session setup the tools use.
        session::TGlobal_Library library;
        library.connect(session::readToolConnectionFile(connectionFile));
        plantdbtool::StationRequest r;
        r.name = options.station;
        plantdbtool::addStation(library.DBXConnection(), r);
        std::cout << "Estação cadastrada: " << r.name << "\n";
    }
    return 0;
}

// ---------------------------------------------------------------- sql

// The length of the well-formed UTF-8 sequence at s[i], or 0 when the bytes there are not
// one (stray continuation bytes, overlong forms, surrogates, beyond U+10FFFF, truncated).
size_t utf8Length(const std::string& s, size_t i) {
    // For example, 0xE0 needs a second byte of at least 0xA0, which rejects overlong forms. 0xED
    // caps the second byte at 0x9F, which excludes surrogates. 0xF4 caps it at 0x8F, which keeps
    // the code point at or below U+10FFFF. Lead bytes 0x80–0xC1 and 0xF5 upward return 0.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    // The length check comes first, so a sequence cut off at the end of the string is rejected
    // without reading past it.
    if (i + n > s.size() || b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    return n;
}

// A JSON string; bytes that are not UTF-8 (a value stored in another code page) become
// U+FFFD, so the output is always valid JSON.
void jsonString(std::ostream& out, const std::string& s) {
    out << '"';
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const size_t n = utf8Length(s, i);
            if (n == 0) {
                out << "\\ufffd";
                ++i;
            } else {
                out << s.substr(i, n);
                i += n;
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"': out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out << buf;
                } else {
                    out << static_cast<char>(c);
                }
        }
    }
    out << '"';
}

// The Boolean test comes before the numeric ones so that a Boolean is written as true or false. A
// non-finite double becomes null, since JSON has no NaN or infinity. Dates become ISO strings.
void jsonValue(std::ostream& out, const db::Value& v) {
    if (v.isEmpty()) {
        out << "null";
    } else if (v.kind() == db::Kind::Boolean) {
        out << (v.toBool() ? "true" : "false");
    } else if (v.isInteger()) {
        out << v.toInt64();
    } else if (v.isNumber()) {
        const double d = v.toDouble();
        if (std::isfinite(d)) out << db::plainNumberText(d); else out << "null";
    } else if (v.isDateTime()) {
        jsonString(out, v.toDateTime().toIso());
    } else {
        jsonString(out, v.toText());
    }
}

std::string cellText(const db::Value& v) {
    if (v.isEmpty()) return "(null)";
    if (v.isDateTime()) {
        std::string t = v.toDateTime().toIso();
        // A value at midnight shows only its first ten characters, the date, in the table.
        return t.size() > 10 && t.substr(10) == "T00:00:00" ? t.substr(0, 10) : t;
    }
    // Integers fall through to toText; other numbers use plainNumberText.
    if (v.isNumber() && !v.isInteger()) return db::plainNumberText(v.toDouble());
    return v.toText();
}

// Display width of UTF-8 text: one column per code point.
size_t width(const std::string& s) {
    // This counts every byte that is not a continuation byte (10xxxxxx): "é" takes two bytes but
    // counts as one column.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// All rows are read first, because each column's width is the widest of its header and cells.
// Newlines, carriage returns and tabs in cells become spaces, so each row stays on one line. The
// last column is never padded. The footer gives the row count, singular for exactly one.
void printTable(std::ostream& out, db::Query& q) {
    const int n = q.fieldCount();
    std::vector<std::string> header(n);
    std::vector<size_t> w(n);
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < n; ++i) {
        header[i] = q.fieldName(i);
        w[i] = width(header[i]);
    }
    for (q.first(); !q.eof(); q.next()) {
        std::vector<std::string> row(n);
        for (int i = 0; i < n; ++i) {
            row[i] = cellText(q.field(i));
            for (char& c : row[i])
                if (c == '\n' || c == '\r' || c == '\t') c = ' ';
            w[i] = std::max(w[i], width(row[i]));
        }
        rows.push_back(std::move(row));
    }
    auto line = [&](const std::vector<std::string>& cells) {
        for (int i = 0; i < n; ++i) {
            out << (i ? " | " : "") << cells[i];
            if (i + 1 < n) out << std::string(w[i] - width(cells[i]), ' ');
        }
        out << '\n';
    };
    line(header);
    // With widths 2 and 4 the rule line is "---+-----": each column's dashes, joined by "-+-" so
    // it lines up with " | ".
    for (int i = 0; i < n; ++i) out << (i ? "-+-" : "") << std::string(w[i], '-');
    out << '\n';
    for (const auto& r : rows) line(r);
    out << "(" << rows.size() << (rows.size() == 1 ? " linha)\n" : " linhas)\n");
}

// The output is a JSON array with one object per row, keyed by field name; a query with no rows
// gives []. Every row's values go through jsonValue.
void printJson(std::ostream& out, db::Query& q) {
    out << '[';
    bool firstRow = true;
    for (q.first(); !q.eof(); q.next()) {
        out << (firstRow ? "{" : ",{");
        firstRow = false;
        for (int i = 0; i < q.fieldCount(); ++i) {
            if (i) out << ',';
            jsonString(out, q.fieldName(i));
            out << ':';
            jsonValue(out, q.field(i));
        }
        out << '}';
    }
    out << "]\n";
}

// Declared ahead because isQuery and changesRows use it before its definition.
std::string firstWord(const std::string& sql);

// True for a statement that only reads: its first word, past blanks and comments, is
// SELECT or WITH.
bool isQuery(const std::string& sql) {
    const std::string word = firstWord(sql);
    return word == "SELECT" || word == "WITH";
}

// Only these four statements get a count of changed rows in the text output.
bool changesRows(const std::string& sql) {
    const std::string word = firstWord(sql);
    return word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "MERGE";
}

// The first word of a statement past blanks and comments, in capitals.
std::string firstWord(const std::string& sql) {
    size_t i = 0;
    for (;;) {
        while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
        // compare with i equal to the size compares an empty string, so a statement of blanks only
        // ends the loop with an empty word.
        if (sql.compare(i, 2, "--") == 0) {
            i = sql.find('\n', i);
            if (i == std::string::npos) return {};
        } else if (sql.compare(i, 2, "/*") == 0) {
            i = sql.find("*/", i + 2);
            if (i == std::string::npos) return {};
            i += 2;
        } else {
            break;
        }
    }
    size_t e = i;
    while (e < sql.size() && std::isalpha(static_cast<unsigned char>(sql[e]))) ++e;
    std::string word = sql.substr(i, e - i);
    for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return word;
}

// Every --param is bound by name to every statement. "--" ends the options, so any later argument,
// even one starting with "--", is a statement. A lone "-" or "--" followed by nothing else is also
// treated as text, not as an option.
int runSql(const std::vector<std::string>& args) {
    std::string connectionFile;
    bool json = false;
    std::vector<std::pair<std::string, db::Value>> params;
    std::vector<std::string> statements;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--connection" || a == "--param") {
            if (i + 1 >= args.size()) throw UsageError(a + " sem valor");
            if (a == "--connection") {
                connectionFile = args[++i];
            } else {
                try {
                    auto p = session::lerParametroTexto(args[++i]);
                    params.emplace_back(p.nome, p.valor);
                } catch (const session::ParametroInvalido& e) {
                    throw UsageError(e.what());
                }
            }
        } else if (a == "--") {
            statements.insert(statements.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (a.size() > 2 && a.rfind("--", 0) == 0) {
            throw UsageError("opção desconhecida: " + a);
        } else {
            statements.push_back(a);
        }
    }
    if (connectionFile.empty()) throw UsageError("falta --connection");
    if (statements.empty()) throw UsageError("nenhum comando");

    session::TGlobal_Library library;
    library.connect(session::readToolConnectionFile(connectionFile));
    db::Connection& c = library.DBXConnection();
    // Queries alone take no write lock, so the tool can look at a plant while stations write.
    std::optional<db::Transaction> tx;
    // A single non-query makes every statement run inside one transaction. isQuery gives false for
    // an empty first word, so an unclosed comment also opens one.
    if (!std::all_of(statements.begin(), statements.end(), isQuery)) tx.emplace(c);
    std::ostringstream out;  // printed only when every statement succeeded
    for (const auto& sql : statements) {
        db::Query q(c, sql);
        for (const auto& [name, value] : params) q.bind(name, value);
        q.open();
        // No fields means the statement produced no result set, as with INSERT or CREATE; only
        // row-changing statements report a count.
        if (q.fieldCount() == 0) {
            // What a change did is the first thing one checks after it.
            if (!json && changesRows(sql)) {
                const int64_t n = q.rowsAffected();
                out << n << (n == 1 ? " linha alterada\n" : " linhas alteradas\n");
            }
            continue;
        }
        if (json) printJson(out, q); else printTable(out, q);
    }
    // The commit is reached only when every statement ran without throwing. Output is printed
    // after it, so a failure prints no partial results.
    if (tx) tx->commit();
    std::cout << out.str();
    return 0;
}

// ---------------------------------------------------------------- station

int runStation(const std::vector<std::string>& args) {
    // The subcommand is checked before any option, so "station foo" is refused even with valid
    // options.
    if (args.empty()) throw UsageError("falta o subcomando de station (add, list ou show)");
    const std::string sub = args.front();
    if (sub != "add" && sub != "list" && sub != "show") throw UsageError("subcomando desconhecido: station " + sub);
    std::string connectionFile, name;
    plantdbtool::StationRequest r;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--connection" || a == "--like" || a == "--reader1" || a == "--reader2" || a == "--printer" ||
            a == "--hide-printer" || a == "--company") {
            if (i + 1 >= args.size()) throw UsageError(a + " sem valor");
            // list and show take only --connection; the station options are refused for them.
            if (sub != "add" && a != "--connection") throw UsageError("opção desconhecida em station " + sub + ": " + a);
            const std::string v = args[++i];
            if (a == "--connection") connectionFile = v;
            else if (a == "--like") r.like = v;
            else if (a == "--reader1") r.reader1 = v;
            else if (a == "--reader2") r.reader2 = v;
            else if (a == "--printer") r.printer = v;
            else if (a == "--hide-printer") r.hidePrinter = v;
            else {
                char* end = nullptr;
                // A company must be a whole positive number, such as 3; "3a", "0" and "" are
                // refused.
                r.company = static_cast<int>(std::strtol(v.c_str(), &end, 10));
                if (v.empty() || *end || r.company <= 0) throw UsageError("empresa inválida: " + v);
            }
        } else if (!a.empty() && a[0] == '-') {
            throw UsageError("opção desconhecida: " + a);
        } else if (name.empty() && sub != "list") {
            name = a;
        } else {
            throw UsageError("argumento a mais: " + a);
        }
    }
    if (connectionFile.empty()) throw UsageError("falta --connection");
    if (sub != "list" && name.empty()) throw UsageError("falta o nome da estação");
    session::TGlobal_Library library;
    library.connect(session::readToolConnectionFile(connectionFile));
    db::Connection& c = library.DBXConnection();
    if (sub == "list") {
        plantdbtool::listStations(c, std::cout);
        return 0;
    }
    if (sub == "show") {
        // showStation returns false for a station that is not registered, which this turns into
        // exit 1 with a message.
        if (plantdbtool::showStation(c, name, std::cout)) return 0;
        std::cerr << "valto-plantdb: a estação " << name << " não está cadastrada\n";
        return 1;
    }
    r.name = name;
    plantdbtool::addStation(c, r);
    std::cout << "Estação cadastrada: " << name << "\n";
    // The saved row is printed after add, so the settings stored for the station can be seen at
    // once.
    plantdbtool::showStation(c, name, std::cout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before any command, so every subcommand runs with it already in effect.
    valtoapps::quietQtMessages();
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.empty()) throw UsageError("falta o comando");
        const std::string command = args.front();
        // Each command receives the arguments after its own name.
        args.erase(args.begin());
        if (command == "init") return runInit(args);
        if (command == "sql") return runSql(args);
        if (command == "station") return runStation(args);
        // The day-two commands catch their own errors and return 0, 1 or 2 themselves. init, sql
        // and station throw, and the handlers below catch them.
        if (command == "check") return plantdbtool::runCheck(args);
        if (command == "backup") return plantdbtool::runBackup(args);
        if (command == "restore") return plantdbtool::runRestore(args);
        if (command == "copy") return plantdbtool::runCopy(args);
        if (command == "upgrade") return plantdbtool::runUpgrade(args);
        if (command == "--help" || command == "-h" || command == "help") {
            std::cout << kUsage;
            return 0;
        }
        if (command == "--version") {
            std::cout << "valto-plantdb " << VALTO_VERSION << "\n";
            return 0;
        }
        throw UsageError("comando desconhecido: " + command);
    } catch (const UsageError& e) {
        // A usage error from init, sql or station exits 1 here, with the full top-level usage.
        std::cerr << "valto-plantdb: " << e.what() << "\n" << kUsage;
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "valto-plantdb: " << e.what() << "\n";
        return 1;
    }
}
