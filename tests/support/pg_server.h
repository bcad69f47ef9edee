#pragma once
// A private PostgreSQL 15 server (with orafce) for the tests, and a fresh database per test.
//
// The server lives in a temporary folder of its own (data and socket; no TCP port), with
// trust authentication, the C collation and durability switched off: it holds nothing worth
// a sync. As root the server runs as the postgres user (it refuses root).
//
// One server serves a whole ctest run: the fixture test "pgserver.start" starts it and
// writes where it is into the file VALTO_PG_SERVER names, "pgserver.stop" stops it. A test
// binary run on its own starts its own server on first use and stops it at exit. Either way
// a watchdog process stops the server when its owner (ctest, or the test binary) is gone,
// however that ended, so no server outlives the tests.
#include <sys/types.h>

#include <memory>
#include <string>

namespace testsupport {

struct PgServerInfo {
    std::string folder;  // data in folder/data, the socket in folder itself
    int port = 5432;
};

class PgServer {
public:
    // The server of this test run (see above). Throws std::runtime_error with the server's
    // log when it cannot start.
    static PgServer& shared();

    // Starts a server watched on behalf of process `owner`; returns where it is. The template
    // database (orafce created) is ready when it returns.
    static PgServerInfo start(pid_t owner);
    // Stops the server and removes its folder.
    static void stop(const PgServerInfo& info);

    static void writeInfo(const std::string& file, const PgServerInfo& info);
    static bool readInfo(const std::string& file, PgServerInfo& info);

    explicit PgServer(PgServerInfo info, bool owned) : info_(std::move(info)), owned_(owned) {}
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    const PgServerInfo& info() const { return info_; }
    // A libpq URL of `database` as the server's superuser (no password: trust).
    std::string url(const std::string& database) const;
    // Runs one command on the maintenance database; throws std::runtime_error with the server's text.
    void admin(const std::string& sql) const;
    // Runs one command on `database` as the superuser; the first value of its first row ("" when
    // none). Throws std::runtime_error with the server's text.
    std::string value(const std::string& database, const std::string& sql) const;
    // True when this process started the server (a test binary run alone, the durability
    // campaign), so it may restart it without disturbing other tests.
    bool owned() const { return owned_; }
    // Restarts the server (fast shutdown: every session is ended); returns once it accepts
    // connections again. Throws std::runtime_error when it does not come back.
    void restart() const;

    static constexpr const char* kTemplate = "valto_template";

private:
    PgServerInfo info_;
    bool owned_;
};

// A database of its own for one test, cloned from the template (or another template of the
// server's, such as a plant's); dropped when it goes.
class PgDatabase {
public:
    explicit PgDatabase(const std::string& templateName = PgServer::kTemplate);
    ~PgDatabase();
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    const std::string& name() const { return name_; }
    std::string url() const { return PgServer::shared().url(name_); }

private:
    std::string name_;
};

}  // namespace testsupport
