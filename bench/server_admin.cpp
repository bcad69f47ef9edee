/*
 * Makes the benchmarks' PostgreSQL server durable by setting fsync, synchronous commit and full
 * page writes through ALTER SYSTEM on its postgres database and reloading the configuration, then
 * waits until SHOW reports all three on, or throws.
 */
#include "server_admin.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace bench {

void makeDurable(const testsupport::PgServer& server) {
    auto admin = [&](const std::string& sql) { return server.value("postgres", sql); };
    admin("ALTER SYSTEM SET fsync = on");
    admin("ALTER SYSTEM SET synchronous_commit = on");
    admin("ALTER SYSTEM SET full_page_writes = on");
    admin("SELECT pg_reload_conf()");
    // The server reads its configuration again a moment after the signal: new sessions must see it.
    std::string state;
    // Polls up to 100 times, 50 ms apart (about five seconds), comparing the three values joined
    // by single spaces; the last state read goes into the error message.
    for (int i = 0; i < 100; ++i) {
        state = admin("SHOW fsync") + " " + admin("SHOW synchronous_commit") + " " + admin("SHOW full_page_writes");
        if (state == "on on on") return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("plant server: durability did not take (fsync, synchronous_commit, full_page_writes: " +
                             state + ")");
}

}  // namespace bench
