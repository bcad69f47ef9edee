#include "server_admin.h"

#include <libpq-fe.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace bench {

// One command as the server's superuser on `url`; the first value of its first row.
std::string admin(const std::string& url, const std::string& command) {
    PGconn* c = PQconnectdb(url.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string m = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("plant server: " + m);
    }
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(c, command.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    const std::string value = ok && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    const std::string m = ok ? "" : PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("plant server: " + command + ": " + m);
    return value;
}

void makeDurable(const testsupport::PgServer& server) {
    const std::string url = server.url("postgres");
    admin(url, "ALTER SYSTEM SET fsync = on");
    admin(url, "ALTER SYSTEM SET synchronous_commit = on");
    admin(url, "ALTER SYSTEM SET full_page_writes = on");
    admin(url, "SELECT pg_reload_conf()");
    // The server reads its configuration again a moment after the signal: new sessions must see it.
    std::string state;
    for (int i = 0; i < 100; ++i) {
        state = admin(url, "SHOW fsync") + " " + admin(url, "SHOW synchronous_commit") + " " +
                admin(url, "SHOW full_page_writes");
        if (state == "on on on") return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("plant server: durability did not take (fsync, synchronous_commit, full_page_writes: " +
                             state + ")");
}

}  // namespace bench
