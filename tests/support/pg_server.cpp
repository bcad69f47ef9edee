/*
 * Runs a private PostgreSQL server for the tests and hands out per-test databases cloned from a
 * template. `start` creates a temporary folder, runs initdb, writes the access rules and
 * configuration, launches a detached watchdog tied to an owner process, starts the server and
 * waits until it answers, then builds the orafce template; any failure stops it and removes the
 * folder. `shared` either reuses a server described in the file an environment variable names or
 * starts one of its own, kept in `g_shared` for the whole process. `PgDatabase` clones and drops
 * databases through that shared server, and `runLogged` spawns every external program.
 */
#include "pg_server.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pgdriver/errors.h"

// Passed to posix_spawn so every child inherits this process's environment.
extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string binDir() {
    // A set, non-empty VALTO_PG_BINDIR wins; otherwise the fixed default path.
    if (const char* d = std::getenv("VALTO_PG_BINDIR"); d && *d) return d;
    return "/usr/lib/postgresql/15/bin";
}

bool isRoot() { return geteuid() == 0; }

// The server's programs refuse to run as root: as root they run as the postgres user.
std::vector<std::string> asServerUser(std::vector<std::string> argv) {
    if (!isRoot()) return argv;
    std::vector<std::string> out{"/usr/sbin/runuser", "-u", "postgres", "--"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

// Keeps the last `max` bytes: a 5000-byte log yields "..." plus its last 3000 bytes.
std::string tail(const fs::path& file, size_t max = 3000) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    return s.size() > max ? "..." + s.substr(s.size() - max) : s;
}

// Runs argv with its output appended to `log`; returns the exit status (-1 when it could not start).
int runLogged(const std::vector<std::string>& argv, const fs::path& log, bool detach = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin is /dev/null, stdout is appended to `log` and stderr is duplicated onto it, so both
    // streams land in the same file.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new session takes the child out of this process group, so signals sent to the group do not
    // reach it.
    if (detach) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH: args[0] must be a full path.
    const int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return -1;
    // A detached child is never waited for: 0 only means it was spawned.
    if (detach) return 0;
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports -1, like one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string urlOf(const PgServerInfo& info, const std::string& database) {
    return "postgresql:///" + database + "?host=" + pgdriver::urlEncoded(info.folder) + "&port=" + std::to_string(info.port) +
           "&user=postgres";
}

// One command as the superuser on `database`; the first value of its first row ("" when none).
std::string adminOn(const PgServerInfo& info, const std::string& database, const std::string& sql) {
    PGconn* c = PQconnectdb(urlOf(info, database).c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string m = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("test server: cannot connect to " + database + ": " + m);
    }
    // Server notices are dropped rather than printed to stderr.
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    const std::string value = ok && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    const std::string m = ok ? std::string() : PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    // The connection is closed before throwing; the message carries the failed SQL and the
    // server's text.
    if (!ok) throw std::runtime_error("test server: " + sql + ": " + m);
    return value;
}

std::vector<std::string> stopCommand(const PgServerInfo& info) {
    // Immediate mode skips the shutdown checkpoint; pg_ctl waits up to 30 s.
    return asServerUser({binDir() + "/pg_ctl", "-D", info.folder + "/data", "stop", "-m", "immediate", "-w", "-t", "30"});
}

// A detached process that stops the server and removes its folder once `owner` is gone
// (or the folder was removed by a regular stop).
void startWatchdog(const PgServerInfo& info, pid_t owner) {
    // $0 is "valto-pg-watchdog", $1 the owner's pid, $2 the folder, the rest the stop command.
    // Every 0.5 s it checks that the owner still exists (kill -0 sends nothing) and that data
    // remains; then it stops a server whose data is still there and removes the folder either way.
    std::vector<std::string> argv{"/bin/sh", "-c",
                                  "owner=$1; dir=$2; shift 2\n"
                                  "while kill -0 \"$owner\" 2>/dev/null && [ -d \"$dir/data\" ]; do sleep 0.5; done\n"
                                  "if [ -d \"$dir/data\" ]; then \"$@\"; fi\n"
                                  "rm -rf \"$dir\"\n",
                                  "valto-pg-watchdog", std::to_string(owner), info.folder};
    for (const auto& a : stopCommand(info)) argv.push_back(a);
    if (runLogged(argv, "/dev/null", true) != 0) throw std::runtime_error("test server: cannot start its watchdog");
}

std::unique_ptr<PgServer> g_shared;

}  // namespace

PgServerInfo PgServer::start(pid_t owner) {
    const std::string bin = binDir();
    if (access((bin + "/initdb").c_str(), X_OK) != 0)
        throw std::runtime_error("test server: " + bin +
                                 "/initdb not found: install postgresql-15 and postgresql-15-orafce "
                                 "(scripts/install-deps.sh) or set VALTO_PG_BINDIR");
    // The socket path has a length limit of about 100 bytes: a short folder in /tmp.
    std::string tmpl = "/tmp/valto-pg.XXXXXX";
    // mkdtemp fills in the XXXXXX in place and creates the folder for this user only (0700).
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("test server: cannot create a folder in /tmp");
    PgServerInfo info;
    info.folder = tmpl;
    const fs::path folder(info.folder);
    try {
        if (isRoot()) {
            const passwd* pw = getpwnam("postgres");
            if (!pw) throw std::runtime_error("test server: there is no postgres user (install postgresql-15)");
            // initdb and the server run as postgres, so that user must own the folder it writes
            // into.
            if (chown(info.folder.c_str(), pw->pw_uid, pw->pw_gid) != 0)
                throw std::runtime_error("test server: cannot hand " + info.folder + " to the postgres user");
        }
        // The server's log goes into its own folder, written by the server's user.
        const fs::path log = folder / "server.log";
        const std::vector<std::string> initdb{bin + "/initdb", "-D", info.folder + "/data", "--auth=trust", "--no-locale",
                                              "-E", "UTF8", "-U", "postgres", "--no-sync", "--no-instructions"};
        // Named by this process's pid; removed whether initdb succeeds or not, its tail going into
        // the error.
        const fs::path initLog = fs::temp_directory_path() / ("valto-pg-initdb-" + std::to_string(getpid()) + ".log");
        if (runLogged(asServerUser(initdb), initLog) != 0) {
            const std::string t = tail(initLog);
            fs::remove(initLog);
            throw std::runtime_error("test server: initdb failed:\n" + t);
        }
        fs::remove(initLog);
        {
            // The superuser of the tests needs no password; every other login does, so the
            // tests can see a wrong password refused.
            std::ofstream hba(folder / "data" / "pg_hba.conf", std::ios::trunc);
            // The whole file is replaced: only Unix-socket logins, postgres without a password,
            // every other role by password.
            hba << "local all postgres trust\nlocal all all scram-sha-256\n";
            if (!hba) throw std::runtime_error("test server: cannot write its pg_hba.conf");
        }
        {
            // Appended, so these settings come after the defaults and override them.
            std::ofstream conf(folder / "data" / "postgresql.conf", std::ios::app);
            conf << "\n# Private test server: no network, nothing worth a sync.\n"
                 << "listen_addresses = ''\n"
                 << "unix_socket_directories = '" << info.folder << "'\n"
                 << "port = " << info.port << "\n"
                 << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
                 << "max_connections = 100\nshared_buffers = 32MB\n"
                 << "log_min_messages = warning\n";
            if (!conf) throw std::runtime_error("test server: cannot write its configuration");
        }
        // Started before the server itself, so an owner that dies during startup still leaves
        // nothing running.
        startWatchdog(info, owner);
        const std::vector<std::string> pgctl{bin + "/pg_ctl", "-D", info.folder + "/data", "-l", log.string(), "-w", "-t", "60", "start"};
        const fs::path ctlLog = fs::temp_directory_path() / ("valto-pg-ctl-" + std::to_string(getpid()) + ".log");
        const int rc = runLogged(asServerUser(pgctl), ctlLog);
        const std::string ctlOut = tail(ctlLog);
        fs::remove(ctlLog);
        if (rc != 0) throw std::runtime_error("test server: the server did not start:\n" + ctlOut + "\n" + tail(log));
        // Ready means accepting connections on our socket, not only a process that runs.
        const std::string conninfo = urlOf(info, "postgres");
        bool ready = false;
        // Up to 200 pings 50 ms apart, about 10 s.
        for (int i = 0; i < 200 && !ready; ++i) {
            ready = PQping(conninfo.c_str()) == PQPING_OK;
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ready) throw std::runtime_error("test server: no answer on " + info.folder + ":\n" + tail(log));
        // The template that PgDatabase clones by default, with orafce already created in it.
        adminOn(info, "postgres", std::string("CREATE DATABASE ") + kTemplate);
        adminOn(info, kTemplate, "CREATE EXTENSION orafce");
    } catch (...) {
        // Any failure stops whatever got started and removes the folder before the error goes on.
        stop(info);
        throw;
    }
    return info;
}

void PgServer::stop(const PgServerInfo& info) {
    // An empty folder means no server was ever set up.
    if (info.folder.empty()) return;
    const fs::path folder(info.folder);
    std::error_code ec;
    // pg_ctl runs only when a postmaster.pid shows a running server; errors go into `ec` and are
    // ignored.
    if (fs::exists(folder / "data" / "postmaster.pid", ec)) runLogged(stopCommand(info), "/dev/null");
    fs::remove_all(folder, ec);
}

void PgServer::writeInfo(const std::string& file, const PgServerInfo& info) {
    // Written to a side file and renamed into place, so a reader sees either the whole file or
    // none.
    const std::string tmp = file + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << info.folder << "\n" << info.port << "\n";
        if (!out) throw std::runtime_error("test server: cannot write " + tmp);
    }
    fs::rename(tmp, file);
}

bool PgServer::readInfo(const std::string& file, PgServerInfo& info) {
    std::ifstream in(file);
    if (!in) return false;
    PgServerInfo read;
    // The file holds the folder on one line, then the port; a missing part or an empty folder
    // fails and leaves `info` untouched.
    if (!std::getline(in, read.folder) || !(in >> read.port) || read.folder.empty()) return false;
    info = read;
    return true;
}

PgServer& PgServer::shared() {
    // The first call decides for the whole process; later calls return the same server.
    if (g_shared) return *g_shared;
    PgServerInfo info;
    const char* file = std::getenv("VALTO_PG_SERVER");
    if (!file || !*file) file = std::getenv("VALTO_TEST_PLANT_SERVER");
    // A server from the file is reused only while its postmaster.pid still exists; otherwise this
    // process starts its own.
    if (file && *file && readInfo(file, info) && fs::exists(fs::path(info.folder) / "data" / "postmaster.pid")) {
        // Not owned: this process never stops it.
        g_shared = std::make_unique<PgServer>(info, false);
    } else {
        g_shared = std::make_unique<PgServer>(start(getpid()), true);
        // Resetting at normal exit runs the destructor, which stops an owned server; other exits
        // are left to the watchdog.
        std::atexit([] { g_shared.reset(); });
    }
    return *g_shared;
}

PgServer::~PgServer() {
    if (owned_) stop(info_);
}

std::string PgServer::url(const std::string& database) const { return urlOf(info_, database); }

void PgServer::restart() const {
    const fs::path log = fs::path(info_.folder) / "server.log";
    const std::vector<std::string> pgctl{binDir() + "/pg_ctl", "-D", info_.folder + "/data", "-l", log.string(), "-w", "-t", "60",
                                         "-m", "fast", "restart"};
    if (runLogged(asServerUser(pgctl), "/dev/null") != 0)
        throw std::runtime_error("test server: the server did not restart:\n" + tail(log));
    const std::string conninfo = urlOf(info_, "postgres");
    // Same wait as after a start: up to 200 pings 50 ms apart.
    for (int i = 0; i < 200; ++i) {
        if (PQping(conninfo.c_str()) == PQPING_OK) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("test server: no answer after its restart:\n" + tail(log));
}

void PgServer::admin(const std::string& sql) const { adminOn(info_, "postgres", sql); }

std::string PgServer::value(const std::string& database, const std::string& sql) const {
    return adminOn(info_, database, sql);
}

PgDatabase::PgDatabase(const std::string& templateName) {
    static int counter = 0;
    // The pid and a per-process counter keep names apart across test processes, e.g. pid 4321's
    // second database is "test_4321_2".
    name_ = "test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    PgServer::shared().admin("CREATE DATABASE " + name_ + " TEMPLATE " + templateName);
}

PgDatabase::~PgDatabase() {
    try {
        // FORCE ends sessions still connected, and IF EXISTS tolerates a database already gone.
        PgServer::shared().admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (...) {
        // A database left behind goes with the server's folder.
    }
}

}  // namespace testsupport
