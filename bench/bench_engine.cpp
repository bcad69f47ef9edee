// The cost of the Oracle dialect layer on a repeated statement: a lookup by indexed key
// through the engine (cached translation and prepared statement, bind, step, read) against
// the same lookup prepared once directly on SQLite.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "db/driver.h"
#include "engine/admin.h"
#include "engine/engine.h"

namespace {

// The table's row count; keyFor maps any lookup counter into the keys 1 to kRows, so every lookup
// finds a row.
constexpr int kRows = 100000;

// A plant file in a fresh temporary directory, filled once through the admin driver with the
// table, a user and role to log in with, and kRows rows; the destructor removes the whole
// directory.
struct Plant {
    std::filesystem::path dir;
    std::string file;

    Plant() {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the string is built first
        // and passed as writable data.
        std::string tmpl = (std::filesystem::temp_directory_path() / "valto-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        file = (dir / "plant.db").string();
        auto admin = engine::makeAdminDriver(true);
        db::ConnectParams p;
        p.database = file;
        admin->connect(p);
        auto exec = [&](const std::string& sql) {
            auto st = admin->prepare(sql);
            st->execute();
        };
        // The user, the role and the grant are what userSession logs in with and sets, so the
        // engine runs its lookups as an ordinary session.
        exec("CREATE TABLE VALTO_PEC.BENCH (ID NUMBER(10) PRIMARY KEY, NOME VARCHAR2(40), VALOR NUMBER(10,2), DATA DATE)");
        exec("CREATE USER BENCH IDENTIFIED BY \"bench-pw\"");
        exec("CREATE ROLE VALTO_USER IDENTIFIED BY \"role-pw\"");
        exec("GRANT VALTO_USER TO BENCH");
        // One transaction around all 100000 inserts, rather than a commit per row.
        admin->begin();
        auto ins = admin->prepare("INSERT INTO VALTO_PEC.BENCH (ID, NOME, VALOR, DATA) VALUES (:ID, :NOME, :VALOR, :DATA)");
        for (int i = 1; i <= kRows; ++i) {
            ins->bind("ID", db::Value::int32(i));
            ins->bind("NOME", db::Value::text("ANIMAL " + std::to_string(i)));
            ins->bind("VALOR", db::Value::real(i * 0.25));
            // The date value repeats every 365 rows: row 1 gets 45001.0, row 365 gets 45000.0, row
            // 366 gets 45001.0 again.
            ins->bind("DATA", db::Value::dateTime(db::DateTime(45000.0 + i % 365)));
            ins->execute();
            // Clears the statement so the next row's binds can be executed on the same prepared
            // statement.
            ins->reset();
        }
        // Releases the insert statement object before the transaction is committed.
        ins.reset();
        admin->commit();
    }
    ~Plant() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Built on first call, so the file is filled once, by whichever benchmark runs first, and removed
// at program exit.
Plant& plant() {
    static Plant p;
    return p;
}

// 7919 is prime and does not divide 100000, so successive counters visit every key once per 100000
// lookups in scattered order: i = 0 gives 1, i = 1 gives 7920, i = 13 gives 2948.
int keyFor(int64_t i) { return static_cast<int>((i * 7919) % kRows) + 1; }

const char* kOracleSql = "SELECT NOME, VALOR, DATA FROM VALTO_PEC.BENCH WHERE ID = :ID";
// The direct query names the table as the single quoted identifier "VALTO_PEC.BENCH" and binds by
// position ?1, against the dialect's named :ID.
const char* kSqliteSql = "SELECT NOME, VALOR, DATA FROM \"VALTO_PEC.BENCH\" WHERE ID = ?1";

// Each engine benchmark opens its own session, logged in as BENCH with the VALTO_USER role set.
std::unique_ptr<db::Driver> userSession() {
    auto d = engine::makeDriver();
    db::ConnectParams p;
    p.database = plant().file;
    p.user = "BENCH";
    p.password = "bench-pw";
    d->connect(p);
    auto role = d->prepare("SET ROLE VALTO_USER IDENTIFIED BY \"role-pw\"");
    role->execute();
    return d;
}

// What the access layer does per statement object: prepare (from the cache), bind, run,
// read the row, release.
void BM_EngineLookup(benchmark::State& state) {
    auto d = userSession();
    int64_t i = 0;
    for (auto _ : state) {
        // Prepared anew on each iteration, so the statement cache lookup and the object's release
        // are inside the timed loop.
        auto st = d->prepare(kOracleSql);
        st->bind("ID", db::Value::int32(keyFor(i++)));
        st->execute();
        if (!st->next()) state.SkipWithError("row missing");
        benchmark::DoNotOptimize(st->column(0));
        benchmark::DoNotOptimize(st->column(1));
        benchmark::DoNotOptimize(st->column(2));
    }
}
BENCHMARK(BM_EngineLookup);

// One engine statement kept and re-executed.
void BM_EngineLookupReused(benchmark::State& state) {
    auto d = userSession();
    auto st = d->prepare(kOracleSql);
    int64_t i = 0;
    for (auto _ : state) {
        // The kept statement must be reset before it is rebound and run again.
        st->reset();
        st->bind("ID", db::Value::int32(keyFor(i++)));
        st->execute();
        if (!st->next()) state.SkipWithError("row missing");
        benchmark::DoNotOptimize(st->column(0));
        benchmark::DoNotOptimize(st->column(1));
        benchmark::DoNotOptimize(st->column(2));
    }
}
BENCHMARK(BM_EngineLookupReused);

// The same lookup straight on SQLite: prepared once, reset, bind, step, read.
void BM_SqliteLookup(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(plant().file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A negative cache_size is in KiB, so 32768 KiB of page cache.
    sqlite3_exec(db, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);  // as the engine's sessions
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v3(db, kSqliteSql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    int64_t i = 0;
    for (auto _ : state) {
        sqlite3_reset(st);
        // Index 1 is the ?1 parameter of kSqliteSql.
        sqlite3_bind_int64(st, 1, keyFor(i++));
        if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("row missing");
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // The name is copied into a std::string, with its length from sqlite3_column_bytes taken
        // after sqlite3_column_text, so the direct path also pays for materializing the text.
        std::string nome(p, static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        benchmark::DoNotOptimize(nome);
        benchmark::DoNotOptimize(sqlite3_column_double(st, 1));
        benchmark::DoNotOptimize(sqlite3_column_double(st, 2));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteLookup);

// The same two inside one open transaction: no per-statement lock round trip, so the
// layer's own cost stands out.
void BM_EngineLookupInTransaction(benchmark::State& state) {
    auto d = userSession();
    // Nothing is written, so the closing rollback only ends the transaction opened here.
    d->begin();
    int64_t i = 0;
    for (auto _ : state) {
        auto st = d->prepare(kOracleSql);
        st->bind("ID", db::Value::int32(keyFor(i++)));
        st->execute();
        if (!st->next()) state.SkipWithError("row missing");
        benchmark::DoNotOptimize(st->column(0));
        benchmark::DoNotOptimize(st->column(1));
        benchmark::DoNotOptimize(st->column(2));
    }
    d->rollback();
}
BENCHMARK(BM_EngineLookupInTransaction);

void BM_SqliteLookupInTransaction(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(plant().file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);  // as the engine's sessions
    // IMMEDIATE takes the write lock at once, so the whole loop runs inside one held transaction.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v3(db, kSqliteSql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    int64_t i = 0;
    for (auto _ : state) {
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, keyFor(i++));
        if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("row missing");
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        std::string nome(p, static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        benchmark::DoNotOptimize(nome);
        benchmark::DoNotOptimize(sqlite3_column_double(st, 1));
        benchmark::DoNotOptimize(sqlite3_column_double(st, 2));
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteLookupInTransaction);

// Only this thread's processor time, in nanoseconds, so time spent waiting for a processor is not
// counted.
double threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

// Engine and direct SQLite in alternating blocks of lookups in one run, so that the load
// of the machine falls on both alike; reports CPU time per lookup and their ratio.
void ratioBenchmark(benchmark::State& state, bool inTransaction) {
    auto d = userSession();
    sqlite3* db = nullptr;
    sqlite3_open_v2(plant().file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v3(db, kSqliteSql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    // 40 iterations of 2000 lookups per side give 80000 timed lookups each.
    const int block = 2000;
    double engineNs = 0, sqliteNs = 0;
    int64_t lookups = 0, i = 0;
    for (auto _ : state) {
        if (inTransaction) d->begin();
        double t0 = threadCpuNs();
        for (int k = 0; k < block; ++k) {
            auto st = d->prepare(kOracleSql);
            // Both halves use keys from the same i, so in each iteration engine and SQLite read
            // the same 2000 rows.
            st->bind("ID", db::Value::int32(keyFor(i + k)));
            st->execute();
            st->next();
            benchmark::DoNotOptimize(st->column(0));
            benchmark::DoNotOptimize(st->column(1));
            benchmark::DoNotOptimize(st->column(2));
        }
        engineNs += threadCpuNs() - t0;
        // The engine's transaction ends before the direct connection opens its own, so the two
        // connections never hold transactions on the file at the same time.
        if (inTransaction) d->rollback();
        if (inTransaction) sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        t0 = threadCpuNs();
        for (int k = 0; k < block; ++k) {
            sqlite3_reset(raw);
            sqlite3_bind_int64(raw, 1, keyFor(i + k));
            sqlite3_step(raw);
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
            std::string nome(p, static_cast<size_t>(sqlite3_column_bytes(raw, 0)));
            benchmark::DoNotOptimize(nome);
            benchmark::DoNotOptimize(sqlite3_column_double(raw, 1));
            benchmark::DoNotOptimize(sqlite3_column_double(raw, 2));
        }
        sqliteNs += threadCpuNs() - t0;
        // Resetting after the block ends the statement's last step, so the direct connection holds
        // no open read between iterations.
        sqlite3_reset(raw);
        if (inTransaction) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        i += block;
        lookups += block;
    }
    sqlite3_finalize(raw);
    sqlite3_close(db);
    // Per-lookup averages over all blocks; ratio is total engine time over total SQLite time, e.g.
    // 6 ms against 2 ms gives 3.
    state.counters["engine_ns"] = engineNs / static_cast<double>(lookups);
    state.counters["sqlite_ns"] = sqliteNs / static_cast<double>(lookups);
    state.counters["ratio"] = engineNs / sqliteNs;
}

void BM_RatioAutocommit(benchmark::State& state) { ratioBenchmark(state, false); }
// A fixed 40 iterations keeps the alternating blocks equal in number for both sides.
BENCHMARK(BM_RatioAutocommit)->Iterations(40);

void BM_RatioInTransaction(benchmark::State& state) { ratioBenchmark(state, true); }
BENCHMARK(BM_RatioInTransaction)->Iterations(40);

}  // namespace

// Supplies main, which runs every benchmark registered in this file.
BENCHMARK_MAIN();
