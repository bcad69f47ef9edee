#include "pg_plant.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "pgdriver/pg_plant.h"
#include "pgdriver/pg_schema.h"

namespace testsupport {

namespace {

// Names the plant's definition: a changed schema or routine makes a new template.
std::string definitionHash() {
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const std::string& s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    };
    for (const auto& s : pgdriver::serverSchemaStatements()) add(s);
    for (const auto& s : pgdriver::serverRoutineStatements()) add(s);
    char buf[20];
    std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(h & 0xffffffffull));
    return buf;
}

struct Template {
    std::string database;
    plant::PlantCredentials creds;
};

// One template per plant definition and test server, shared by every test process of the run
// (ctest runs each test in a process of its own): the first process makes it, under a lock
// the others wait for.
const Template& plantTemplate() {
    static const Template t = [] {
        const std::string hash = definitionHash();
        Template out;
        std::string lowerHash = hash;
        for (char& c : lowerHash) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.database = "plant_tpl_" + lowerHash;
        plant::PlantOptions options;
        // Fixed passwords are fine on the private test server; the tests read them from here.
        options.user = "VALTO_T" + hash;  // upper case: the name Oracle and the plant keep
        options.password = "Teste-" + hash;
        options.rolePassword = "Papel-" + hash;
        PgServer& server = PgServer::shared();
        PGconn* lock = PQconnectdb(server.url("postgres").c_str());
        PQsetNoticeProcessor(lock, [](void*, const char*) {}, nullptr);
        auto sql = [lock](const std::string& text) {
            PGresult* r = PQexec(lock, text.c_str());
            const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK;
            const std::string value = ok && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
            const std::string m = ok ? "" : PQresultErrorMessage(r);
            PQclear(r);
            if (!ok) throw std::runtime_error("test plant: " + text + ": " + m);
            return value;
        };
        try {
            if (PQstatus(lock) != CONNECTION_OK) throw std::runtime_error(std::string("test plant: ") + PQerrorMessage(lock));
            sql("SELECT pg_advisory_lock(815015)");
            if (sql("SELECT count(*) FROM pg_database WHERE datname = '" + out.database + "'") == "0") {
                // A process that died half-way left at most its login behind.
                sql("DROP ROLE IF EXISTS \"" + options.user + "\"");
                out.creds = pgdriver::createServerPlant(server.url(out.database), options);
            } else {
                out.creds.user = options.user;
                out.creds.password = options.password;
                out.creds.rolePassword = options.rolePassword;
                out.creds.defaultCompany = 1;
            }
        } catch (...) {
            PQfinish(lock);
            throw;
        }
        PQfinish(lock);
        return out;
    }();
    return t;
}

}  // namespace

PgPlant::PgPlant(bool demo, const std::string& station) : db_(plantTemplate().database) {
    if (!demo) return;
    plant::PlantOptions options;
    options.station = station;
    ecotracePassword_ = pgdriver::addServerDemoDay(adminUrl(), options);
}

std::string PgPlant::url() const { return pgdriver::stationUrl(db_.url()); }

plant::PlantCredentials PgPlant::credentials() const {
    plant::PlantCredentials c = plantTemplate().creds;
    c.file = url();
    c.ecotracePassword = ecotracePassword_;
    return c;
}

}  // namespace testsupport
