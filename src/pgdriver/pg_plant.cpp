#include "pgdriver/pg_plant.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "db/connection.h"
#include "db/query.h"
#include "pgdriver/errors.h"
#include "pgdriver/pg_driver.h"
#include "pgdriver/pg_schema.h"
#include "plantdb/demo.h"
#include "plantdb/plant.h"
#include "plantdb/schema.h"
#include "plantdb/station_name.h"

namespace pgdriver {

namespace {

// The plant's role: the rights on its tables (the program runs SET ROLE VALTO_USER).
constexpr const char* kRole = "VALTO_USER";

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct ConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnDeleter>;

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The options of a libpq URL (or key=value text), as libpq reads them.
struct UrlOptions {
    std::vector<std::pair<std::string, std::string>> set;  // keyword, value (only those given)
    std::string get(const std::string& key) const {
        for (const auto& [k, v] : set)
            if (k == key) return v;
        return {};
    }
};

UrlOptions parseUrl(const std::string& url) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(url.c_str(), &err);
    if (!opts) {
        std::string m = err ? err : "sem memória";
        PQfreemem(err);
        while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
        throw std::runtime_error("Endereço do servidor inválido (" + redactUrl(url) + "): " + m);
    }
    UrlOptions out;
    for (PQconninfoOption* o = opts; o->keyword; ++o)
        if (o->val) out.set.emplace_back(o->keyword, o->val);
    PQconninfoFree(opts);
    return out;
}

// One administrative connection; errors carry the server's text with the URL's secrets masked.
class Admin {
public:
    Admin(const std::string& url, const std::string& database) : url_(url) {
        for (auto [k, v] : parseUrl(url).set)
            if (k == "password") secrets_.push_back(v);
        const char* keys[] = {"dbname", "dbname", "connect_timeout", "application_name", nullptr};
        const char* values[] = {url.c_str(), database.empty() ? nullptr : database.c_str(), "10", "valto-plantdb",
                                nullptr};
        if (database.empty()) keys[1] = "connect_timeout", values[1] = "10";
        conn_.reset(PQconnectdbParams(keys, values, 1));
        if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) {
            const std::string m = conn_ ? PQerrorMessage(conn_.get()) : "sem memória";
            missingDatabase_ = m.find("does not exist") != std::string::npos;
            throw std::runtime_error("Não foi possível conectar ao servidor " + redactUrl(url) + ": " + mask(m));
        }
        // The server's notices (an object skipped as already there or not there) are not the
        // operator's to read.
        PQsetNoticeProcessor(conn_.get(), [](void*, const char*) {}, nullptr);
    }

    bool missingDatabase() const { return missingDatabase_; }

    Result exec(const std::string& sql, const std::vector<std::string>& params = {}) {
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p.c_str());
        // Statements without values go as simple queries (CREATE DATABASE wants one alone).
        Result r(params.empty() ? PQexec(conn_.get(), sql.c_str())
                                : PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(values.size()), nullptr,
                                               values.data(), nullptr, nullptr, 0));
        const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            std::string m = r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn_.get());
            while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
            // The statement's head names what failed; bound values and a login's stored
            // password (its verifier) never show.
            std::string head = sql.substr(0, sql.find('\n'));
            head = head.substr(0, std::min(head.find(" PASSWORD"), size_t{100}));
            throw std::runtime_error("Servidor: " + mask(m) + " [" + head + "]");
        }
        return r;
    }

    std::string value(const std::string& sql, const std::vector<std::string>& params = {}) {
        Result r = exec(sql, params);
        return PQntuples(r.get()) > 0 && !PQgetisnull(r.get(), 0, 0) ? PQgetvalue(r.get(), 0, 0) : std::string();
    }

    std::string identifier(const std::string& name) {
        char* q = PQescapeIdentifier(conn_.get(), name.c_str(), name.size());
        if (!q) throw std::runtime_error("Nome inválido: " + name);
        std::string out = q;
        PQfreemem(q);
        return out;
    }

    std::string literal(const std::string& text) {
        char* q = PQescapeLiteral(conn_.get(), text.c_str(), text.size());
        if (!q) throw std::runtime_error("Texto inválido");
        std::string out = q;
        PQfreemem(q);
        return out;
    }

    // The login password as the server stores it (SCRAM), so the clear text never travels
    // in a statement the server could log.
    std::string hashedPassword(const std::string& user, const std::string& password) {
        char* h = PQencryptPasswordConn(conn_.get(), password.c_str(), user.c_str(), "scram-sha-256");
        if (!h) throw std::runtime_error("Não foi possível cifrar a senha: " + mask(PQerrorMessage(conn_.get())));
        std::string out = h;
        PQfreemem(h);
        return out;
    }

    void close() { conn_.reset(); }

private:
    std::string mask(const std::string& text) const { return maskSecrets(text, secrets_); }

    std::string url_;
    Conn conn_;
    std::vector<std::string> secrets_;
    bool missingDatabase_ = false;
};

const char* const kSchemas[] = {"valto", "valto_fis", "valto_fro", "valto_ven", "valto_pcp", "valto_mat", "valto_pec"};

void buildPlant(Admin& a, const plantdb::PlantCredentials& creds, const std::string& database) {
    const std::string role = lower(kRole);
    const std::string user = a.identifier(creds.user);
    a.exec("BEGIN");
    // orafce's functions before the server's own, also for every later session of the database.
    a.exec("CREATE EXTENSION IF NOT EXISTS orafce");
    a.exec("ALTER DATABASE " + a.identifier(database) + " SET search_path = oracle, pg_catalog, \"$user\", public");
    a.exec("SET LOCAL search_path = oracle, pg_catalog, public");
    // What no plant login may reach: the role passwords and the other connection of the log.
    a.exec("CREATE SCHEMA valto_priv");
    a.exec("REVOKE ALL ON SCHEMA valto_priv FROM PUBLIC");
    a.exec("CREATE EXTENSION dblink SCHEMA valto_priv");
    a.exec("CREATE EXTENSION pgcrypto SCHEMA valto_priv");
    a.exec("CREATE TABLE valto_priv.papel (papel varchar(30) PRIMARY KEY, senha varchar(200))");
    a.exec("CREATE TABLE valto_priv.papel_usuario (papel varchar(30), usuario varchar(30), PRIMARY KEY (papel, usuario))");
    for (const auto& sql : serverSchemaStatements()) a.exec(sql);
    for (const auto& sql : serverRoutineStatements()) a.exec(sql);

    // Roles are the server's, shared by its databases: the plant role may exist already
    // (another plant on the server); another creating it at this moment is no failure.
    a.exec("DO $$BEGIN CREATE ROLE " + role + " NOLOGIN; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END$$");
    if (!a.value("SELECT 1 FROM pg_roles WHERE rolname = $1", {creds.user}).empty())
        throw std::runtime_error("O usuário " + creds.user + " já existe no servidor");
    a.exec("CREATE ROLE " + user + " LOGIN NOINHERIT PASSWORD " + a.literal(a.hashedPassword(creds.user, creds.password)));
    for (const auto& [name, value] : plantUserSettings())
        a.exec("ALTER ROLE " + user + " SET " + name + " = " + a.literal(value));
    a.exec("INSERT INTO valto_priv.papel (papel, senha) VALUES ($1, valto_priv.crypt($2, valto_priv.gen_salt('bf', 8)))",
           {kRole, creds.rolePassword});
    a.exec("INSERT INTO valto_priv.papel_usuario (papel, usuario) VALUES ($1, $2)", {kRole, creds.user});

    // The plant's rights belong to the role; the login reaches the role check, its session
    // set-up and nothing else.
    for (const char* s : kSchemas) {
        const std::string schema = s;
        a.exec("GRANT USAGE ON SCHEMA " + schema + " TO " + role);
        a.exec("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " + schema + " TO " + role);
        a.exec("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA " + schema + " TO " + role);
        a.exec("REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA " + schema + " FROM PUBLIC");
        a.exec("GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA " + schema + " TO " + role);
    }
    a.exec("REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA valto_priv FROM PUBLIC");
    a.exec("GRANT USAGE ON SCHEMA valto TO PUBLIC");
    a.exec("GRANT EXECUTE ON FUNCTION valto.habilitar_papel(varchar, varchar), valto.encerrar_papel(), "
           "valto.abrir_sessao() TO PUBLIC");
    a.exec("COMMIT");
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& plantUserSettings() {
    static const std::vector<std::pair<std::string, std::string>> settings{
        // The role password reaches the server as a bound value: a server that logs its
        // statements (log_statement, log_min_duration_statement, errors) would write bound
        // values beside them. The plant user's sessions never do.
        {"log_parameter_max_length", "0"},
        {"log_parameter_max_length_on_error", "0"},
        // A station that vanishes inside its confirmation (frozen, cut off without a reset)
        // must not keep the confirmation's lock from the other stations: the server ends its
        // session after this long idle inside a transaction, well above the EcoTrace wait a
        // confirmation spends there. No statement of a station runs without end either; the
        // station gives up on an answer a little after this limit.
        {"idle_in_transaction_session_timeout", "30s"},
        {"statement_timeout", "30s"},
    };
    return settings;
}

const std::vector<std::string>& plantExtensions() {
    static const std::vector<std::string> extensions{"orafce", "dblink", "pgcrypto"};
    return extensions;
}

std::string stationUrl(const std::string& url) {
    const UrlOptions o = parseUrl(url);
    const std::string database = o.get("dbname");
    if (database.empty()) throw std::runtime_error("O endereço " + redactUrl(url) + " não nomeia o banco da planta");
    std::string out = "postgresql:///" + urlEncoded(database);
    char sep = '?';
    for (const auto& [k, v] : o.set) {
        if (k == "dbname" || k == "user" || k == "password" || k == "passfile" || k == "sslpassword") continue;
        out += sep + k + "=" + urlEncoded(v);
        sep = '&';
    }
    return out;
}

std::string addServerDemoDay(const std::string& adminUrl, const plantdb::PlantOptions& options) {
    // The demo day goes in through the plant's own driver, as any program's rows do, dated by
    // the server's clock: the day the stations will see.
    db::Connection c(makeDriver());
    c.params().database = adminUrl;
    c.open();
    db::Query today(c, "SELECT to_char(localtimestamp, 'YYYY-MM-DD\"T\"00:00:00')");
    today.open();
    plantdb::DemoOptions demo;
    demo.day = db::DateTime::fromIso(today.field(0).toText()).value_or(db::DateTime::now().date());
    today.close();
    demo.station = options.station.empty() ? plantdb::stationName() : options.station;
    demo.ecotracePort = options.ecotracePort;
    demo.ecotracePassword = options.ecotracePassword.empty() ? plantdb::randomPassword() : options.ecotracePassword;
    plantdb::addDemoDay(c, demo);
    c.close();
    return demo.ecotracePassword;
}

plantdb::PlantCredentials createServerPlant(const std::string& adminUrl, const plantdb::PlantOptions& options) {
    plantdb::PlantCredentials creds;
    creds.file = stationUrl(adminUrl);
    creds.user = upper(options.user);
    creds.password = options.password.empty() ? plantdb::randomPassword() : options.password;
    creds.rolePassword = options.rolePassword.empty() ? plantdb::randomPassword() : options.rolePassword;
    creds.defaultCompany = 1;
    plantdb::checkUserName(creds.user);
    plantdb::checkPassword(creds.password, "o usuário");
    plantdb::checkPassword(creds.rolePassword, "o papel VALTO_USER");
    const std::string database = parseUrl(adminUrl).get("dbname");

    bool created = false;
    std::unique_ptr<Admin> admin;
    try {
        admin = std::make_unique<Admin>(adminUrl, std::string());
    } catch (const std::runtime_error&) {
        // A missing database is made (on the server's maintenance database); anything else
        // (no server, wrong password) is the caller's to read.
        Admin probe(adminUrl, "postgres");
        if (!probe.value("SELECT 1 FROM pg_database WHERE datname = $1", {database}).empty()) throw;
        probe.exec("CREATE DATABASE " + probe.identifier(database) +
                   " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
        created = true;
        admin = std::make_unique<Admin>(adminUrl, std::string());
    }
    bool built = false;
    // Undoes a plant that failed half-way (the demo runs after the plant's own transaction):
    // its database when this call made it, else its schemas; and its login, a server-wide name.
    auto undo = [&] {
        if (!built && !created) return;
        try {
            if (created) {
                admin.reset();
                Admin probe(adminUrl, "postgres");
                probe.exec("DROP DATABASE IF EXISTS " + probe.identifier(database) + " WITH (FORCE)");
                // The login only when this call made it: a name that was taken is another plant's.
                if (built) probe.exec("DROP ROLE IF EXISTS " + probe.identifier(creds.user));
            } else {
                std::string schemas = "valto_priv";
                for (const char* s : kSchemas) schemas += std::string(", ") + s;
                admin->exec("DROP SCHEMA IF EXISTS " + schemas + " CASCADE");
                admin->exec("DROP ROLE IF EXISTS " + admin->identifier(creds.user));
            }
        } catch (...) {
            // Nothing more to undo with: the error that brought us here is the one to report.
        }
    };
    try {
        if (admin->value("SELECT rolsuper::text FROM pg_roles WHERE rolname = current_user") != "true")
            throw std::runtime_error("O usuário administrador precisa ser superusuário do servidor (a planta cria "
                                     "papéis e grava o log de integração numa conexão própria)");
        if (!admin->value("SELECT to_regnamespace('valto_pec')::text").empty())
            throw std::runtime_error("O banco " + database + " já contém uma planta");
        try {
            buildPlant(*admin, creds, database);
            built = true;
        } catch (...) {
            try {
                admin->exec("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
        if (options.demo) creds.ecotracePassword = addServerDemoDay(adminUrl, options);
        admin->close();
    } catch (...) {
        undo();
        throw;
    }
    return creds;
}

}  // namespace pgdriver
