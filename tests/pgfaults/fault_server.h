#pragma once
// What the fault suites do to their private server, as its superuser and its administrator.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "pg_server.h"

namespace pgfaults {

// pg_ctl on the server's folder (stop, start, ...), waiting for it to finish.
inline void pgctl(const testsupport::PgServer& server, const std::string& args) {
    const std::string cmd = "runuser -u postgres -- /usr/lib/postgresql/15/bin/pg_ctl -D " + server.info().folder +
                            "/data -l " + server.info().folder + "/server.log -w -t 30 " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Every commit from now on waits for a standby that is not there (on), or for none (off).
// The server takes the setting a moment after the reload; a station's session before its
// next statement.
inline void commitsWaitForAStandby(const testsupport::PgServer& server, const std::string& database, bool on) {
    auto admin = [&](const std::string& sql) { return server.value(database, sql); };
    admin(on ? "ALTER SYSTEM SET synchronous_standby_names = 'ausente'" : "ALTER SYSTEM RESET synchronous_standby_names");
    // The tests' server commits without waiting for anything unless told.
    admin(on ? "ALTER SYSTEM SET synchronous_commit = on" : "ALTER SYSTEM RESET synchronous_commit");
    admin("SELECT pg_reload_conf()");
    const std::string want = on ? "ausente" : "";
    for (int i = 0; i < 100 && admin("SHOW synchronous_standby_names") != want; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(admin("SHOW synchronous_standby_names"), want);
}

}  // namespace pgfaults
