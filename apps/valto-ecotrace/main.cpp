// valto-ecotrace: the EcoTrace integration seen from the plant's IT desk.
//
//   valto-ecotrace --connection CONNFILE [--ca-file FILE] token
//   valto-ecotrace --connection CONNFILE json --map NAME --sql STATEMENT [--list]
//   valto-ecotrace --connection CONNFILE [--ca-file FILE] correlate --lote ID --registro ID
//   valto-ecotrace --connection CONNFILE reconcile [--date YYYY-MM-DD] [--json]
//
// CONNFILE is the host's connection text (SERVER NAME, USER NAME, PASSWORD, DEFAULT
// COMPANY, ROLE PASSWORD), read as the library reads it. The company is the session's.
// Exit status: 0 done, 1 failed (reconcile: a correlation without its record found), 2 wrong
// usage.
#include <cctype>
#include <charconv>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/query.h"
#include "integration/correlacionamento.h"
#include "integration/dataset.h"
#include "integration/ecotrace.h"
#include "integration/gera_json.h"
#include "integration/mapeamento.h"
#include "session/connection_text.h"
#include "session/global_library.h"
#include "session/routines.h"
#include "quiet_qt.h"
#include "valto_version.h"

namespace {

const char* const kUsage =
    "uso:\n"
    "  valto-ecotrace --connection ARQUIVO [--ca-file ARQUIVO] token\n"
    "  valto-ecotrace --connection ARQUIVO json --map NOME --sql COMANDO [--list]\n"
    "  valto-ecotrace --connection ARQUIVO [--ca-file ARQUIVO] correlate --lote ID --registro ID\n"
    "  valto-ecotrace --connection ARQUIVO reconcile [--date AAAA-MM-DD] [--json]\n"
    "  valto-ecotrace --help | --version\n";

int usage(const std::string& problem = {}) {
    if (!problem.empty()) std::cerr << "valto-ecotrace: " << problem << "\n";
    std::cerr << "uso:\n"
                 "  valto-ecotrace --connection ARQUIVO [--ca-file ARQUIVO] token\n"
                 "  valto-ecotrace --connection ARQUIVO json --map NOME --sql COMANDO [--list]\n"
                 "  valto-ecotrace --connection ARQUIVO [--ca-file ARQUIVO] correlate --lote ID --registro ID\n"
                 "  valto-ecotrace --connection ARQUIVO reconcile [--date AAAA-MM-DD] [--json]\n"
                 "mapas:";
    for (const auto& n : integration::NomesDosMapas()) std::cerr << " " << n;
    std::cerr << "\n";
    return 2;
}

bool number(const std::string& text, double& out) {
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && p == text.data() + text.size();
}

int token(db::Connection& c, const std::string& caFile) {
    integration::TFMXEcoTrace client("", 0);
    client.CodigoEmpresaAutenticacao = session::GetEmpresaSessao(c).toInt32();
    client.CaFileTLS = caFile;
    client.setSQLConexao(&c);
    try {
        const std::string t = client.AutenticacaoExceptionEcoTraceMETODO();
        if (t.empty()) {
            std::cout << "O serviço respondeu sem token.\n";
            return 1;
        }
        std::cout << "Token obtido com sucesso.\n";
        return 0;
    } catch (const std::exception& e) {
        std::cout << "Falha ao obter o token: " << e.what() << "\n";
        return 1;
    }
}

// Skips blanks and comments from `i`; npos when only they remain, or when a comment is not
// closed.
size_t skipBlanks(const std::string& sql, size_t i) {
    while (i < sql.size()) {
        if (std::isspace(static_cast<unsigned char>(sql[i]))) {
            ++i;
        } else if (sql.compare(i, 2, "--") == 0) {
            i = sql.find('\n', i);
        } else if (sql.compare(i, 2, "/*") == 0) {
            const size_t end = sql.find("*/", i + 2);
            if (end == std::string::npos) return std::string::npos;
            i = end + 2;
        } else {
            return i;
        }
    }
    return std::string::npos;
}

// Whether a statement is one query: its first word, past blanks and comments, is SELECT or
// WITH, and no second statement follows a ";". `consulta` receives the query without the
// final ";" that people used to SQL*Plus write.
bool umaConsulta(const std::string& sql, std::string& consulta) {
    consulta = sql;
    size_t i = skipBlanks(sql, 0);
    if (i == std::string::npos) return false;
    std::string first;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
        first += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
    if (first != "SELECT" && first != "WITH") return false;
    while (i < sql.size()) {
        const char ch = sql[i];
        if (ch == '\'' || ch == '"') {
            const size_t end = sql.find(ch, i + 1);
            if (end == std::string::npos) return false;
            i = end + 1;
        } else if (sql.compare(i, 2, "--") == 0 || sql.compare(i, 2, "/*") == 0) {
            i = skipBlanks(sql, i);
        } else if (ch == ';') {
            consulta = sql.substr(0, i);
            return skipBlanks(sql, i + 1) == std::string::npos;
        } else {
            ++i;
        }
    }
    return true;
}

int json(db::Connection& c, const std::string& mapName, const std::string& sql, bool list) {
    const auto* mapa = integration::MapaPorNome(mapName);
    if (!mapa) return usage("mapa desconhecido: " + mapName);
    // A preview must not change the plant: only a query is run, inside a transaction that
    // is always rolled back, so not even a function with side effects keeps what it did.
    std::string consulta;
    if (!umaConsulta(sql, consulta)) return usage("--sql aceita somente uma consulta (SELECT ou WITH)");
    db::Query q(c, consulta);
    std::string saida;
    int status = 0;
    c.begin();
    try {
        q.open();
        integration::TQueryDataSet ds(q);
        if (list) {
            saida = integration::GeraJSONLista(&ds, *mapa) + "\n";
        } else if (q.eof()) {
            saida = "O comando não retornou registros.\n";
            status = 1;
        } else {
            saida = integration::GeraJSONRegistro(&ds, *mapa, "", false) + "\n";
        }
    } catch (...) {
        c.rollback();
        throw;
    }
    c.rollback();
    std::cout << saida;
    return status;
}

bool existe(db::Connection& c, const std::string& sql, const std::vector<std::pair<std::string, double>>& binds) {
    db::Query q(c, sql);
    for (const auto& [name, value] : binds) q.bind(name, db::Value::real(value));
    q.open();
    return !q.eof();
}

std::string numeroTexto(double v) {
    if (v == static_cast<double>(static_cast<long long>(v))) return std::to_string(static_cast<long long>(v));
    std::ostringstream out;
    out << v;
    return out.str();
}

int correlate(db::Connection& c, const std::string& caFile, double lote, double registro) {
    // The service takes whatever it is sent: a lot or record the plant does not have would
    // become an empty correlation that no operation of the service can take back.
    if (!existe(c, "SELECT 1 FROM VALTO_PEC.LOTE_ABATE WHERE ID_LOTE_ABATE = :L", {{"L", lote}})) {
        std::cerr << "valto-ecotrace: o lote de abate " << numeroTexto(lote) << " não existe; nada foi enviado.\n";
        return 2;
    }
    if (!existe(c, "SELECT 1 FROM VALTO_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = :R AND ID_LOTE_ABATE = :L",
                {{"R", registro}, {"L", lote}})) {
        std::cerr << "valto-ecotrace: o registro de abate " << numeroTexto(registro) << " não existe no lote "
                  << numeroTexto(lote) << "; nada foi enviado.\n";
        return 2;
    }
    const db::Value empresa = session::GetEmpresaSessao(c);
    try {
        const bool sent = integration::EnviaCorrelacionamentoEcoTrace(
            c, empresa, db::Value::real(lote), db::Value::real(registro),
            [&](integration::TFMXEcoTrace& client) { client.CaFileTLS = caFile; });
        std::cout << (sent ? "Correlacionamento enviado." : "Correlacionamento não enviado; veja o log da integração.")
                  << "\n";
        return sent ? 0 : 1;
    } catch (const std::exception& e) {
        std::cout << "Falha na Integração Ecotrace - Correlacionamento: " << e.what() << "\n";
        return 1;
    }
}

// The correlations the service holds for animals the plant does not: one line each, exit 1
// when there is any, so a scheduled check can raise an alarm.
int reconcile(db::Connection& c, const std::optional<db::DateTime>& dia, bool json) {
    const auto fantasmas = integration::CorrelacoesSemRegistro(c, dia);
    if (json) {
        nlohmann::json lista = nlohmann::json::array();
        for (const auto& f : fantasmas) {
            lista.push_back({{"id_log", f.idLog},
                             {"datahora", f.dataHora.toIso()},
                             {"identificador", f.identificador},
                             {"lote", f.lote},
                             {"sequencial", f.sequencial},
                             {"data_abate", f.dataAbate ? nlohmann::json(f.dataAbate->toIso().substr(0, 10)) : nullptr},
                             // The payload carries no ear tag, and the plant has no record to
                             // take it from.
                             {"dia_brinco", nullptr}});
        }
        std::cout << lista.dump() << "\n";
        return fantasmas.empty() ? 0 : 1;
    }
    if (fantasmas.empty()) {
        std::cout << "Nenhum correlacionamento enviado sem registro de abate.\n";
        return 0;
    }
    std::cout << fantasmas.size() << " correlacionamento(s) enviado(s) ao EcoTrace sem registro de abate na planta:\n";
    for (const auto& f : fantasmas) {
        std::cout << "log " << f.idLog << " | " << f.dataHora.toDateTimeText() << " | Lote "
                  << (f.lote.empty() ? "?" : f.lote) << " | Sequência " << f.sequencial << " | Abate "
                  << (f.dataAbate ? f.dataAbate->toDateText() : "?") << " | DIA/brinco: não consta no envio\n";
    }
    std::cout << "O serviço não tem operação que desfaça um correlacionamento: corrija-os com os operadores do "
                 "EcoTrace.\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    valtoapps::quietQtMessages();
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << kUsage << "mapas:";
            for (const auto& n : integration::NomesDosMapas()) std::cout << " " << n;
            std::cout << "\n";
            return 0;
        }
        if (a == "--version") {
            std::cout << "valto-ecotrace " << VALTO_VERSION << "\n";
            return 0;
        }
    }
    std::map<std::string, std::string> opts;
    std::vector<std::string> words;
    bool list = false;
    bool comoJson = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--list") {
            list = true;
        } else if (a == "--json") {
            comoJson = true;
        } else if (a.rfind("--", 0) == 0) {
            if (i + 1 >= args.size()) return usage("falta o valor de " + a);
            opts[a] = args[++i];
        } else {
            words.push_back(a);
        }
    }
    for (const auto& [name, value] : opts)
        if (name != "--connection" && name != "--ca-file" && name != "--map" && name != "--sql" && name != "--lote" &&
            name != "--registro" && name != "--date")
            return usage("opção desconhecida: " + name);
    if (words.size() != 1) return usage();
    if (!opts.count("--connection")) return usage("informe --connection");
    const std::string command = words[0];
    const std::string caFile = opts.count("--ca-file") ? opts["--ca-file"] : "";

    double lote = 0, registro = 0;
    if (command == "json" && (!opts.count("--map") || !opts.count("--sql"))) return usage("informe --map e --sql");
    if (command == "correlate" && (!number(opts["--lote"], lote) || !number(opts["--registro"], registro)))
        return usage("informe --lote e --registro numéricos");
    std::optional<db::DateTime> dia;
    if (command == "reconcile" && opts.count("--date")) {
        const std::string& texto = opts["--date"];
        dia = texto.size() == 10 ? db::DateTime::fromIso(texto) : std::nullopt;
        if (!dia) return usage("--date deve ser uma data AAAA-MM-DD: " + texto);
    }
    if (command != "token" && command != "json" && command != "correlate" && command != "reconcile")
        return usage("comando desconhecido: " + command);

    try {
        session::TGlobal_Library library;
        library.connect(session::readToolConnectionFile(opts["--connection"], /*fromAnsi=*/true));
        db::Connection& c = library.DBXConnection();
        if (command == "token") return token(c, caFile);
        if (command == "json") return json(c, opts["--map"], opts["--sql"], list);
        if (command == "reconcile") return reconcile(c, dia, comoJson);
        return correlate(c, caFile, lote, registro);
    } catch (const std::exception& e) {
        std::cout << "Erro: " << e.what() << "\n";
        return 1;
    }
}
