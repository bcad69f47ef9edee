#include "pgdriver/pg_plant.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "db/connection.h"
#include "db/query.h"
#include "pgdriver/errors.h"
#include "pgdriver/pg_backup.h"
#include "pgdriver/pg_driver.h"
#include "pgdriver/pg_handles.h"
#include "pgdriver/pg_schema.h"
#include "plant/demo.h"
#include "plant/plant.h"
#include "plant/schema.h"
#include "plant/schema_version.h"
#include "plant/station_name.h"
#include "db/text.h"

namespace pgdriver {

namespace {

// The plant's role: the rights on its tables (the program runs SET ROLE VALTO_USER).
constexpr const char* kRole = "VALTO_USER";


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

// The URL's database, made when missing (on the server's maintenance database); anything else
// (no server, wrong password) is the caller's to read. `created` says whether it was made here.
std::unique_ptr<Admin> openOrCreateDatabase(const std::string& adminUrl, const std::string& database, bool& created) {
    try {
        return std::make_unique<Admin>(adminUrl, std::string());
    } catch (const std::runtime_error&) {
        Admin probe(adminUrl, "postgres");
        if (!probe.value("SELECT 1 FROM pg_database WHERE datname = $1", {database}).empty()) throw;
        probe.exec("CREATE DATABASE " + probe.identifier(database) +
                   " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
        created = true;
        return std::make_unique<Admin>(adminUrl, std::string());
    }
}

const char* const kSchemas[] = {"valto", "valto_fis", "valto_fro", "valto_ven", "valto_pcp", "valto_mat", "valto_pec"};

// Removes what a failed init or restore made: the database when it made it, else the plant's
// schemas; and the plant's login when it made it (logins are server-wide: a name that was taken
// is another plant's). Never throws: the error that brought the caller here is the one to report.
void undoMadePlant(std::unique_ptr<Admin>& admin, const std::string& adminUrl, const std::string& database,
                   const std::string& user, bool madeDatabase, bool madeUser) {
    try {
        if (madeDatabase) {
            admin.reset();
            Admin probe(adminUrl, "postgres");
            probe.exec("DROP DATABASE IF EXISTS " + probe.identifier(database) + " WITH (FORCE)");
            if (madeUser) probe.exec("DROP ROLE IF EXISTS " + probe.identifier(user));
        } else {
            std::string schemas = "valto_priv";
            for (const char* s : kSchemas) schemas += std::string(", ") + s;
            admin->exec("DROP SCHEMA IF EXISTS " + schemas + " CASCADE");
            if (madeUser) admin->exec("DROP ROLE IF EXISTS " + admin->identifier(user));
        }
    } catch (...) {
    }
}

void grantPlantRights(Admin& a);

void buildPlant(Admin& a, const plant::PlantCredentials& creds, const std::string& database) {
    const std::string role = db::lowerAscii(kRole);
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
    a.exec("INSERT INTO valto.versao_esquema (versao) VALUES ($1)", {std::to_string(plant::currentSchemaVersion())});

    grantPlantRights(a);
    a.exec("COMMIT");
}

// The plant's rights belong to the role; the login reaches the role check, its session
// set-up and nothing else. Runs again harmlessly (a restored plant gets them this way).
void grantPlantRights(Admin& a) {
    const std::string role = db::lowerAscii(kRole);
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

std::string addServerDemoDay(const std::string& adminUrl, const plant::PlantOptions& options) {
    // The demo day goes in through the plant's own driver, as any program's rows do, dated by
    // the server's clock: the day the stations will see.
    db::Connection c(makeDriver());
    c.params().database = adminUrl;
    c.open();
    db::Query today(c, "SELECT to_char(localtimestamp, 'YYYY-MM-DD\"T\"00:00:00')");
    today.open();
    plant::DemoOptions demo;
    demo.day = db::DateTime::fromIso(today.field(0).toText()).value_or(db::DateTime::now().date());
    today.close();
    demo.station = options.station.empty() ? plant::stationName() : options.station;
    demo.ecotracePort = options.ecotracePort;
    demo.ecotracePassword = options.ecotracePassword.empty() ? plant::randomPassword() : options.ecotracePassword;
    plant::addDemoDay(c, demo);
    c.close();
    return demo.ecotracePassword;
}

plant::PlantCredentials createServerPlant(const std::string& adminUrl, const plant::PlantOptions& options) {
    plant::PlantCredentials creds = plant::newPlantCredentials(stationUrl(adminUrl), db::upperAscii(options.user), options);
    const std::string database = parseUrl(adminUrl).get("dbname");

    bool created = false;
    std::unique_ptr<Admin> admin = openOrCreateDatabase(adminUrl, database, created);
    bool built = false;
    // Undoes a plant that failed half-way (the demo runs after the plant's own transaction):
    // its database when this call made it, else its schemas; and its login, a server-wide name.
    // Undoes a plant that failed half-way (the demo runs after the plant's own transaction).
    auto undo = [&] {
        if (built || created) undoMadePlant(admin, adminUrl, database, creds.user, created, built);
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

// ---------------------------------------------------------------- day two: backup, restore, upgrade

extern char** environ;

namespace pgdriver {

namespace {

namespace fs = std::filesystem;

// The server's client program: the one of the server's major version when installed (a newer
// pg_dump reads an older server, never the reverse), else the one on the PATH.
std::string clientProgram(const std::string& tool) {
    for (const char* dir : {"/usr/lib/postgresql/17/bin/", "/usr/lib/postgresql/16/bin/", "/usr/lib/postgresql/15/bin/"}) {
        const std::string path = dir + tool;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return tool;
}

// A key=value connection text of the URL without its password (which goes in PGPASSWORD).
std::string conninfoWithoutPassword(const std::string& url, std::string& password) {
    std::string out;
    for (const auto& [k, v] : parseUrl(url).set) {
        if (k == "password") {
            password = v;
            continue;
        }
        std::string q;
        for (char c : v) {
            if (c == '\\' || c == '\'') q += '\\';
            q += c;
        }
        out += (out.empty() ? "" : " ") + k + "='" + q + "'";
    }
    return out;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A private folder for the dump while it is written or read, removed with its contents.
class PrivateDir {
public:
    // Beside `near` (a dump is as large as the plant: keep it on the backup's disk), else in
    // the system's temporary folder.
    explicit PrivateDir(const std::string& near) {
        std::string tmpl = (fs::path(near).parent_path().empty() ? fs::path(".") : fs::path(near).parent_path()) /
                           ".valto-copia-XXXXXX";
        if (!::mkdtemp(tmpl.data())) {
            tmpl = (fs::temp_directory_path() / ".valto-copia-XXXXXX").string();
            if (!::mkdtemp(tmpl.data()))
                throw std::runtime_error("Não foi possível criar uma pasta temporária ao lado de " + near);
        }
        path_ = tmpl;
    }
    ~PrivateDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::string upperName(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The plant's settings of a role: only plain names and values go back into statements.
bool plainSetting(const std::string& setting) {
    const size_t eq = setting.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    for (size_t i = 0; i < eq; ++i) {
        const char c = setting[i];
        if (!(std::islower(static_cast<unsigned char>(c)) || c == '_' || c == '.' || std::isdigit(static_cast<unsigned char>(c))))
            return false;
    }
    return true;
}

class ServerChange : public plant::SchemaChange {
public:
    explicit ServerChange(Admin& a) : a_(a) {}
    bool server() const override { return true; }
    void exec(const std::string& sql) override { a_.exec(sql); }
    bool hasColumn(const std::string& table, const std::string& column) override {
        const size_t dot = table.find('.');
        return !a_.value("SELECT 1 FROM information_schema.columns WHERE table_schema = $1 AND table_name = $2 AND "
                         "column_name = $3",
                         {db::lowerAscii(table.substr(0, dot)), db::lowerAscii(table.substr(dot + 1)), db::lowerAscii(column)})
                    .empty();
    }

private:
    Admin& a_;
};

int serverVersion(Admin& a) {
    if (a.value("SELECT to_regclass('valto.versao_esquema')::text").empty()) return plant::kFirstSchemaVersion;
    const std::string v = a.value("SELECT max(versao)::int::text FROM valto.versao_esquema");
    return v.empty() ? plant::kFirstSchemaVersion : std::stoi(v);
}

void requirePlant(Admin& a, const std::string& adminUrl) {
    if (a.value("SELECT rolsuper::text FROM pg_roles WHERE rolname = current_user") != "true")
        throw std::runtime_error("O usuário administrador precisa ser superusuário do servidor");
    if (a.value("SELECT to_regnamespace('valto_pec')::text").empty())
        throw std::runtime_error("O banco de " + redactUrl(adminUrl) + " não contém uma planta");
}

}  // namespace

void runServerTool(const std::string& tool, const std::string& adminUrl, std::vector<std::string> args) {
    std::string password;
    const std::string conninfo = conninfoWithoutPassword(adminUrl, password);
    PrivateDir dir(fs::temp_directory_path().string() + "/x");
    const std::string errFile = dir.file("erros.txt");
    args.insert(args.begin(), {clientProgram(tool), "--dbname=" + conninfo});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PGPASSWORD=", 11) != 0) env.emplace_back(*e);
    if (!password.empty()) env.push_back("PGPASSWORD=" + password);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("Não foi possível executar " + tool + " (" + std::strerror(rc) +
                                 "): instale o pacote postgresql-client-15");
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    std::string err = readWhole(errFile);
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    throw std::runtime_error(tool + " falhou: " + maskSecrets(err, {password}));
}

bool isServerBackup(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(std::strlen(kServerBackupMagic), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return in && head == kServerBackupMagic;
}

ServerBackup backupServerPlant(const std::string& adminUrl, const std::string& target) {
    std::error_code ec;
    if (fs::exists(target, ec)) throw std::runtime_error("O arquivo " + target + " já existe: escolha um nome novo");
    ServerBackup out;
    out.database = parseUrl(adminUrl).get("dbname");
    {
        Admin a(adminUrl, std::string());
        requirePlant(a, adminUrl);
        out.schemaVersion = serverVersion(a);
        Result users = a.exec("SELECT usuario FROM valto_priv.papel_usuario WHERE papel = $1 ORDER BY usuario", {kRole});
        for (int i = 0; i < PQntuples(users.get()); ++i) {
            ServerPlantUser u;
            u.name = PQgetvalue(users.get(), i, 0);
            Result set = a.exec("SELECT unnest(s.setconfig) FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = s.setrole "
                                "WHERE r.rolname = $1 AND s.setdatabase = 0 ORDER BY 1",
                                {u.name});
            for (int k = 0; k < PQntuples(set.get()); ++k) u.settings.emplace_back(PQgetvalue(set.get(), k, 0));
            out.users.push_back(std::move(u));
        }
    }
    PrivateDir dir(target);
    const std::string dump = dir.file("planta.dump");
    // The plant's schemas with their rows and sequences, and the two extensions that live in
    // its private schema. Owners and rights are left out: they name roles of this server,
    // which the restore makes (or finds) and grants as init does.
    std::vector<std::string> args{"--format=custom", "--no-owner", "--no-acl", "--file=" + dump,
                                  "--extension=dblink", "--extension=pgcrypto", "--schema=valto_priv"};
    for (const char* s : kSchemas) args.push_back(std::string("--schema=") + s);
    runServerTool("pg_dump", adminUrl, args);

    std::string header = kServerBackupMagic;
    header += "versao-esquema=" + std::to_string(out.schemaVersion) + "\n";
    header += "banco=" + out.database + "\n";
    for (const auto& u : out.users) {
        header += "usuario=" + u.name + "\n";
        for (const auto& s : u.settings)
            if (s.find('\n') == std::string::npos) header += "ajuste=" + u.name + " " + s + "\n";
    }
    header += "dados\n";
    const std::string part = target + ".parcial";
    try {
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("Não foi possível criar " + part + ": " + std::strerror(errno));
        ::fchmod(fd, 0600);
        // The header, then the dump as pg_dump wrote it, in pieces (a plant's dump is large).
        auto writeAll = [fd](const char* p, size_t n) {
            while (n > 0) {
                const ssize_t w = ::write(fd, p, n);
                if (w <= 0) return false;
                p += w;
                n -= static_cast<size_t>(w);
            }
            return true;
        };
        bool ok = writeAll(header.data(), header.size());
        std::ifstream in(dump, std::ios::binary);
        char buf[1 << 16];
        while (ok && (in.read(buf, sizeof buf) || in.gcount() > 0)) ok = writeAll(buf, static_cast<size_t>(in.gcount()));
        ok = ok && in.eof() && ::fsync(fd) == 0;
        ::close(fd);
        if (!ok) throw std::runtime_error("Não foi possível gravar " + part);
        if (fs::exists(target, ec)) throw std::runtime_error("O arquivo " + target + " já existe: escolha um nome novo");
        fs::rename(part, target);
        out.bytes = static_cast<int64_t>(fs::file_size(target));
    } catch (...) {
        fs::remove(part, ec);
        throw;
    }
    return out;
}

plant::PlantCredentials restoreServerPlant(const std::string& backup, const std::string& adminUrl,
                                             const std::string& userName) {
    if (!isServerBackup(backup)) throw std::runtime_error(backup + " não é uma cópia de uma planta de servidor");
    // The backup's header, then the dump.
    std::ifstream in(backup, std::ios::binary);
    std::string line;
    std::getline(in, line);
    ServerBackup info;
    std::vector<std::string> settings;  // of the user restored
    std::vector<std::pair<std::string, std::string>> allSettings;
    bool data = false;
    while (std::getline(in, line)) {
        if (line == "dados") {
            data = true;
            break;
        }
        const size_t eq = line.find('=');
        const std::string key = line.substr(0, eq), value = eq == std::string::npos ? "" : line.substr(eq + 1);
        if (key == "versao-esquema") info.schemaVersion = std::atoi(value.c_str());
        else if (key == "usuario") info.users.push_back({value, {}});
        else if (key == "ajuste") {
            const size_t sp = value.find(' ');
            if (sp != std::string::npos) allSettings.emplace_back(value.substr(0, sp), value.substr(sp + 1));
        }
    }
    if (!data) throw std::runtime_error(backup + " está incompleta");
    if (info.schemaVersion > plant::currentSchemaVersion())
        throw std::runtime_error(plant::schemaVersionMismatch(info.schemaVersion, plant::currentSchemaVersion()));
    if (info.users.size() != 1 && userName.empty())
        throw std::runtime_error("A cópia tem " + std::to_string(info.users.size()) +
                                 " usuários da planta: escolha o nome do usuário com --user");
    const std::string original = info.users.size() == 1 ? info.users.front().name : upperName(userName);
    if (std::none_of(info.users.begin(), info.users.end(), [&](const ServerPlantUser& u) { return u.name == original; }))
        throw std::runtime_error("A cópia não tem o usuário da planta " + original);
    for (const auto& [u, s] : allSettings)
        if (u == original && plainSetting(s)) settings.push_back(s);

    plant::PlantCredentials creds;
    creds.file = stationUrl(adminUrl);
    creds.user = userName.empty() ? original : upperName(userName);
    creds.password = plant::randomPassword();
    creds.rolePassword = plant::randomPassword();
    plant::checkUserName(creds.user);
    const std::string database = parseUrl(adminUrl).get("dbname");

    PrivateDir dir(backup);
    const std::string dump = dir.file("planta.dump");
    {
        const int fd = ::open(dump.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("Não foi possível criar " + dump);
        char buf[1 << 16];
        bool ok = true;
        while (in.read(buf, sizeof buf) || in.gcount() > 0) {
            const ssize_t want = in.gcount();
            if (::write(fd, buf, static_cast<size_t>(want)) != want) ok = false;
        }
        ::close(fd);
        if (!ok) throw std::runtime_error("Não foi possível gravar " + dump);
    }

    bool created = false, userMade = false;
    std::unique_ptr<Admin> admin = openOrCreateDatabase(adminUrl, database, created);
    // Refusals first: what is there belongs to others, and nothing of it may be undone.
    try {
        Admin& a = *admin;
        if (a.value("SELECT rolsuper::text FROM pg_roles WHERE rolname = current_user") != "true")
            throw std::runtime_error("O usuário administrador precisa ser superusuário do servidor");
        if (!a.value("SELECT to_regnamespace('valto_pec')::text").empty())
            throw std::runtime_error("O banco " + database + " já contém uma planta");
        if (!a.value("SELECT 1 FROM pg_roles WHERE rolname = $1", {creds.user}).empty())
            throw std::runtime_error("O usuário " + creds.user +
                                     " já existe no servidor: restaure com outro nome (--user NOME)");
    } catch (...) {
        if (created) {
            admin.reset();
            try {
                Admin probe(adminUrl, "postgres");
                probe.exec("DROP DATABASE IF EXISTS " + probe.identifier(database) + " WITH (FORCE)");
            } catch (...) {
            }
        }
        throw;
    }
    auto undo = [&] { undoMadePlant(admin, adminUrl, database, creds.user, created, userMade); };
    try {
        Admin& a = *admin;
        // What a schema dump does not carry, made as init makes it.
        a.exec("CREATE EXTENSION IF NOT EXISTS orafce");
        a.exec("ALTER DATABASE " + a.identifier(database) + " SET search_path = oracle, pg_catalog, \"$user\", public");
        a.exec("DO $$BEGIN CREATE ROLE " + db::lowerAscii(kRole) +
               " NOLOGIN; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END$$");
        const std::string user = a.identifier(creds.user);
        a.exec("CREATE ROLE " + user + " LOGIN NOINHERIT PASSWORD " + a.literal(a.hashedPassword(creds.user, creds.password)));
        userMade = true;
        for (const std::string& s : settings) {
            const size_t eq = s.find('=');
            a.exec("ALTER ROLE " + user + " SET " + s.substr(0, eq) + " TO " + a.literal(s.substr(eq + 1)));
        }
        // The rows, in one transaction of their own; it stops at the first error.
        runServerTool("pg_restore", adminUrl, {"--no-owner", "--no-acl", "--single-transaction", "--exit-on-error", dump});
        a.exec("BEGIN");
        a.exec("SET LOCAL search_path = oracle, pg_catalog, public");
        a.exec("UPDATE valto_priv.papel SET senha = valto_priv.crypt($2, valto_priv.gen_salt('bf', 8)) WHERE papel = $1",
               {kRole, creds.rolePassword});
        if (a.value("SELECT 1 FROM valto_priv.papel WHERE papel = $1", {kRole}).empty())
            a.exec("INSERT INTO valto_priv.papel (papel, senha) VALUES ($1, valto_priv.crypt($2, valto_priv.gen_salt('bf', 8)))",
                   {kRole, creds.rolePassword});
        a.exec("DELETE FROM valto_priv.papel_usuario WHERE papel = $1 AND usuario = $2", {kRole, original});
        a.exec("INSERT INTO valto_priv.papel_usuario (papel, usuario) VALUES ($1, $2) ON CONFLICT DO NOTHING",
               {kRole, creds.user});
        grantPlantRights(a);
        a.exec("COMMIT");
        admin->close();
    } catch (...) {
        try {
            if (admin) admin->exec("ROLLBACK");
        } catch (...) {
        }
        undo();
        throw;
    }
    return creds;
}

plant::UpgradeReport upgradeServerPlant(const std::string& adminUrl) {
    Admin a(adminUrl, std::string());
    requirePlant(a, adminUrl);
    plant::UpgradeReport report;
    a.exec("BEGIN");
    try {
        a.exec("SET LOCAL search_path = oracle, pg_catalog, public");
        // One upgrade at a time; stations read on.
        a.exec("SELECT pg_advisory_xact_lock(7262001)");
        report.from = serverVersion(a);
        report.to = plant::currentSchemaVersion();
        ServerChange change(a);
        report.done = plant::upgradeSchema(change, report.from);
        if (a.value("SELECT to_regclass('valto.versao_esquema')::text").empty())
            for (const auto& ddl : plant::schemaStatements())
                if (ddl.find("VALTO.VERSAO_ESQUEMA") != std::string::npos)
                    for (const auto& sql : convertDdl(ddl)) a.exec(sql);
        a.exec("DELETE FROM valto.versao_esquema");
        a.exec("INSERT INTO valto.versao_esquema (versao) VALUES ($1)", {std::to_string(report.to)});
        grantPlantRights(a);
        a.exec("COMMIT");
    } catch (...) {
        try {
            a.exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
    return report;
}

}  // namespace pgdriver
