#include "pgdriver/pg_driver.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_map>

#include "db/error.h"
#include "db/trace.h"
#include "pgdriver/binds.h"
#include "pgdriver/errors.h"
#include "pgdriver/pg_driver_parts.h"
#include "pgdriver/pg_session.h"
#include "dialect/translator.h"
#include "db/text.h"

namespace pgdriver {

namespace {

// Type identifiers of the server's built-in types (pg_type.oid; fixed across versions).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701,
              kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700;

// A statement text beyond this many is run without being kept: a program that builds
// texts at run time must not make the server hold prepared statements without end.
constexpr size_t kMaxPrepared = 1000;

// The URLs, value texts and prepared texts of pg_driver_parts.h, used below.
using namespace detail;

class PgDriver;


// Holds a PGresult for a scope.
struct ResultPtr {
    PGresult* r = nullptr;
    ResultPtr() = default;
    explicit ResultPtr(PGresult* p) : r(p) {}
    ~ResultPtr() { PQclear(r); }
    ResultPtr(const ResultPtr&) = delete;
    ResultPtr& operator=(const ResultPtr&) = delete;
    ResultPtr(ResultPtr&& o) noexcept : r(o.r) { o.r = nullptr; }
    ResultPtr& operator=(ResultPtr&& o) noexcept {
        if (this != &o) {
            PQclear(r);
            r = o.r;
            o.r = nullptr;
        }
        return *this;
    }
    PGresult* release() {
        PGresult* p = r;
        r = nullptr;
        return p;
    }
};

class PgDriver : public db::Driver {
public:
    explicit PgDriver(Texts texts) : texts_(texts) {}
    ~PgDriver() override { disconnect(); }

    void connect(const db::ConnectParams& params) override {
        // The lost session not yet known to have ended: the one just lost, or the one an
        // earlier attempt connected again without ending. Until it ends, nothing it did can
        // be looked up as settled.
        const int previous = lostPid_ > 0 ? lostPid_ : (previousEnded_ ? 0 : previousPid_);
        bool previousGone = previous <= 0;
        disconnect();
        lostPid_ = previous;
        secrets_.clear();
        secrets_.push_back(params.password);
        for (auto [b, e] : secretRanges(params.database)) {
            secrets_.push_back(params.database.substr(b, e - b));
            secrets_.push_back(percentDecoded(params.database.substr(b, e - b)));
        }
        checkUrl(params.database);
        // Every wait is bounded: the connect, and on TCP a peer that vanished without a reset
        // (keep-alives, and the time unacknowledged data may wait). They come before the URL,
        // which may set its own; libpq ignores the TCP ones on a local socket.
        std::vector<const char*> keys{"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                                      "keepalives_count", "tcp_user_timeout", "dbname", "application_name"};
        std::vector<const char*> values{"10", "1", "10", "5", "3", "30000", params.database.c_str(), "valto"};
        // A plant's login is an Oracle name: unquoted, it is the same name in any case.
        const std::string user = texts_ == Texts::Oracle ? oracleUserName(params.user) : params.user;
        if (!user.empty()) keys.push_back("user"), values.push_back(user.c_str());
        if (!params.password.empty()) keys.push_back("password"), values.push_back(params.password.c_str());
        keys.push_back(nullptr);
        values.push_back(nullptr);
        PGconn* c = PQconnectdbParams(keys.data(), values.data(), 1);
        if (!c) throw db::Error("ORA-12541: TNS:no listener (sem memória para a conexão)", "ORA-12541");
        if (PQstatus(c) != CONNECTION_OK) {
            const std::string m = mask(PQerrorMessage(c));
            PQfinish(c);
            throw connectError(m);
        }
        conn_ = c;
        ++generation_;
        try {
            // The set-up's own answers wait no longer than a connect may.
            answerWaitMs_ = 10000;
            // The session's statement limit (the plant user's, or the URL's options) bounds
            // the wait for an answer, with a margin for the answer's way back: a server that
            // stops answering (a stopped backend, a commit held by its standby) makes the
            // station fail the action instead of freezing.
            const long long statementMs = std::strtoll(PQgetvalue(run("SELECT CAST(setting AS BIGINT) FROM pg_settings "
                                                                      "WHERE name = 'statement_timeout'").r, 0, 0),
                                                       nullptr, 10);
            if (params.answerWait.count() > 0) answerWaitMs_ = params.answerWait.count();
            else if (statementMs > 0) answerWaitMs_ = statementMs + std::max<long long>(1000, statementMs / 4);
            // A plant session on a server without a statement limit still never waits for ever;
            // an administrator's work (creating or filling a plant) may take its time.
            else answerWaitMs_ = texts_ == Texts::Oracle ? 60000 : 0;
            // The session lost before this one may still run on the server (a stopped or
            // stuck backend, a commit waiting for its standby): end it, so its locks go and
            // what it did is settled before anything looks at it.
            previousEnded_ = true;
            previousPid_ = previous;
            if (previous > 0) previousEnded_ = endSession(previous);
            previousGone = previousEnded_;
            lostPid_ = 0;
            // orafce's functions come first (its to_date keeps the time, its substr is the
            // one the plant's indexes use); a missing schema in the path is skipped.
            // No wait is the shortest the server has: its 0 waits for ever.
            const long long wait = std::max<long long>(1, params.lockWait.count());
            lockWaitMs_ = wait;
            run("SET search_path = oracle, pg_catalog, \"$user\", public");
            run("SET DateStyle = ISO, YMD");
            run("SET client_encoding = 'UTF8'");
            // D and G of number formats are '.' and ',' whatever the server's locale: the
            // translated TO_CHAR and TO_NUMBER put Oracle's NLS characters in their place.
            run("SET lc_numeric = 'C'");
            // A write waits this long for another station's lock, then fails as the plant's busy error.
            run("SET lock_timeout = " + std::to_string(wait));
            // A plant session makes its private tables (the scratch key lists) before its first statement.
            run(kOpenSessionSql);
            // orafce's DATE: date-times bound as it subtract to days and add days as Oracle's do.
            ResultPtr date(exec("SELECT t.oid FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
                                         "WHERE n.nspname = 'oracle' AND t.typname = 'date'"));
            dateOid_ = PQresultStatus(date.r) == PGRES_TUPLES_OK && PQntuples(date.r) == 1
                           ? static_cast<Oid>(std::strtoul(PQgetvalue(date.r, 0, 0), nullptr, 10))
                           : kTimestamp;
            if (texts_ == Texts::Oracle) loadDateColumns();
            ResultPtr types(exec("SELECT oid, typname FROM pg_type WHERE typname IN ('varchar2', 'nvarchar2')"));
            if (PQresultStatus(types.r) == PGRES_TUPLES_OK)
                for (int i = 0; i < PQntuples(types.r); ++i)
                    oracleTypes_[static_cast<Oid>(std::strtoul(PQgetvalue(types.r, i, 0), nullptr, 10))] =
                        std::strcmp(PQgetvalue(types.r, i, 1), "varchar2") == 0 ? "VARCHAR2" : "NVARCHAR2";
        } catch (...) {
            disconnect();
            // A set-up that failed leaves the lost session for the next attempt to end.
            if (!previousGone) lostPid_ = previous;
            throw;
        }
    }

    void disconnect() override {
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
        lost_ = false;
        lostPid_ = 0;
        cache_.clear();
        oracleTypes_.clear();
        schema_ = dialect::detail::SchemaTypes{};
        counter_ = 0;
    }

    bool connected() const override { return conn_ != nullptr; }
    bool lost() const override { return lost_; }
    bool previousSessionEnded() override {
        if (!previousEnded_ && previousPid_ > 0 && conn_ && !lost_) previousEnded_ = endSession(previousPid_);
        return previousEnded_;
    }

    std::unique_ptr<db::DriverStatement> prepare(const std::string& sql) override;

    void begin() override {
        // A connection that broke unnoticed shows no transaction status: it is lost, not busy.
        if (PQstatus(open()) != CONNECTION_OK || PQtransactionStatus(conn_) == PQTRANS_UNKNOWN) {
            markLost();
            throw db::Error("ORA-03113: end-of-file on communication channel [08006: " + mask(PQerrorMessage(conn_)) + "]",
                            "ORA-03113");
        }
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE)
            throw db::Error("ORA-01453: a transaction is already in progress", "ORA-01453");
        run("BEGIN");
    }

    void commit() override {
        if (PQtransactionStatus(open()) == PQTRANS_IDLE) return;
        ResultPtr r = run("COMMIT");
        // A transaction the server had already failed ends in a rollback, never a silent "done".
        if (std::strcmp(PQcmdStatus(r.r), "ROLLBACK") == 0)
            throw db::Error("ORA-02091: transaction rolled back", "ORA-02091");
    }

    void rollback() override {
        // A lost connection took its transaction with it.
        if (lost_ || !conn_) return;
        if (PQtransactionStatus(open()) == PQTRANS_IDLE) return;
        run("ROLLBACK");
    }

    bool inTransaction() const override {
        if (!conn_ || lost_) return false;
        const PGTransactionStatusType s = PQtransactionStatus(conn_);
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
    }

    PGconn* open() {
        if (!conn_ || lost_) throw db::Error("ORA-03114: not connected to ORACLE", "ORA-03114");
        return conn_;
    }

    // Runs an internal command without parameters; throws the mapped error.
    ResultPtr run(const std::string& sql) {
        ResultPtr r = exec(sql);
        check(r.r);
        return r;
    }

    // The column names that hold a date (the server's timestamp, or orafce's DATE) in every
    // table and view of the plant that has them, as Oracle names them.
    void loadDateColumns() {
        ResultPtr r(exec("SELECT a.attname, bool_and(COALESCE(NULLIF(t.typbasetype, 0), t.oid) IN (1082, 1114, 1184)) "
                         "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                         "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_type t ON t.oid = a.atttypid "
                         "WHERE n.nspname IN ('valto', 'valto_pec', 'valto_pcp', 'valto_ven', 'valto_mat', 'valto_fis', "
                         "'valto_fro') AND c.relkind IN ('r', 'v', 'm', 'p', 'f') AND a.attnum > 0 AND NOT a.attisdropped "
                         "GROUP BY a.attname"));
        if (PQresultStatus(r.r) != PGRES_TUPLES_OK) return;
        for (int i = 0; i < PQntuples(r.r); ++i)
            if (PQgetvalue(r.r, i, 1)[0] == 't') schema_.dates.insert(oracleColumnName(PQgetvalue(r.r, i, 0)));
    }

    // PQexec and its kin, each waiting for its answer no longer than the session's answer
    // wait. The result is what PQexec would give (null when nothing could be sent).
    ResultPtr exec(const std::string& sql) {
        PGconn* c = open();
        return answer(c, PQsendQuery(c, sql.c_str()));
    }
    ResultPtr execParams(const std::string& sql, int n, const Oid* types, const char* const* values) {
        PGconn* c = open();
        return answer(c, PQsendQueryParams(c, sql.c_str(), n, types, values, nullptr, nullptr, 0));
    }
    ResultPtr execPrepared(const std::string& name, int n, const char* const* values) {
        PGconn* c = open();
        return answer(c, PQsendQueryPrepared(c, name.c_str(), n, values, nullptr, nullptr, 0));
    }
    ResultPtr prepareNamed(const std::string& name, const std::string& sql, int n, const Oid* types) {
        PGconn* c = open();
        return answer(c, PQsendPrepare(c, name.c_str(), sql.c_str(), n, types));
    }
    // Undoing after a failure: nothing to undo on a lost connection, and its own failure is
    // not the one to report.
    void quietly(const std::string& sql) {
        if (!conn_ || lost_) return;
        try {
            ResultPtr r = exec(sql);
        } catch (const db::Error&) {
        }
    }

    // Throws the db::Error of a failed result (or a lost connection).
    void check(const PGresult* r) {
        const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY) return;
        throw errorOf(r);
    }

    // The connection is gone (or given up): the transaction with it. Kept, not freed, until
    // the next connect: callers still hold it; every use in between fails with ORA-03114.
    void markLost() {
        if (lost_ || !conn_) return;
        lost_ = true;
        lostPid_ = PQbackendPID(conn_);
    }

    // Waits for the whole answer to what was just sent (sent: what PQsend* returned).
    ResultPtr answer(PGconn* c, int sent) {
        if (!sent) {
            if (PQstatus(c) != CONNECTION_OK) markLost();
            return ResultPtr();
        }
        using Clock = std::chrono::steady_clock;
        const long long waitMs = answerWaitMs_;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        // Waits for the socket; false when the answer's time ran out.
        auto await = [&](short events) {
            int timeout = -1;
            if (waitMs > 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) return false;
                timeout = static_cast<int>(std::min<long long>(left, 1000000));
            }
            pollfd p{PQsocket(c), events, 0};
            const int n = ::poll(&p, 1, timeout);
            return n != 0;
        };
        bool broken = false;
        for (int f = PQflush(c); f > 0; f = PQflush(c)) {
            if (!await(POLLIN | POLLOUT)) timedOut(c, waitMs);
            if (!PQconsumeInput(c)) {
                broken = true;
                break;
            }
        }
        ResultPtr kept;
        for (;;) {
            while (!broken && PQisBusy(c)) {
                if (!await(POLLIN)) timedOut(c, waitMs);
                if (!PQconsumeInput(c)) broken = true;
            }
            PGresult* r = PQgetResult(c);
            if (!r) break;
            // As PQexec: the first failure is the answer, else the last result.
            if (kept.r && PQresultStatus(kept.r) == PGRES_FATAL_ERROR) PQclear(r);
            else kept = ResultPtr(r);
            if (PQstatus(c) == CONNECTION_BAD) break;
        }
        const char* state = kept.r ? PQresultErrorField(kept.r, PG_DIAG_SQLSTATE) : nullptr;
        if (PQstatus(c) == CONNECTION_BAD || (state && (std::strncmp(state, "08", 2) == 0 || std::strcmp(state, "57P01") == 0 ||
                                                        std::strcmp(state, "57P02") == 0 || std::strcmp(state, "57P03") == 0)))
            markLost();
        return kept;
    }

    // No answer within the wait: the server is asked to cancel (a commit held by an absent
    // standby then ends as committed), and the connection is given up.
    [[noreturn]] void timedOut(PGconn* c, long long waitMs) {
        if (PGcancel* cancel = PQgetCancel(c)) {
            char buf[256];
            PQcancel(cancel, buf, sizeof buf);
            PQfreeCancel(cancel);
        }
        markLost();
        throw db::Error("ORA-03113: end-of-file on communication channel [sem resposta do servidor em " +
                            std::to_string((waitMs + 999) / 1000) + " s]",
                        "ORA-03113");
    }

    // Ends the plant user's earlier session `pid` and waits a little for it to go; true when
    // it is gone.
    bool endSession(int pid) {
        const std::string p = std::to_string(pid);
        const char* values[] = {p.c_str()};
        try {
            ResultPtr r = execParams("SELECT pg_terminate_backend(pid, 3000) FROM pg_stat_activity WHERE pid = CAST($1 AS INTEGER)",
                                     1, nullptr, values);
            ResultPtr left = execParams("SELECT count(*) FROM pg_stat_activity WHERE pid = CAST($1 AS INTEGER)", 1, nullptr, values);
            check(left.r);
            return std::strcmp(PQgetvalue(left.r, 0, 0), "0") == 0;
        } catch (const db::Error&) {
            return false;
        }
    }

    // A URL libpq cannot read fails here, naming the part at fault, never with the password.
    void checkUrl(const std::string& url) const {
        if (!isServerUrl(url)) return;
        char* err = nullptr;
        PQconninfoOption* opts = PQconninfoParse(url.c_str(), &err);
        std::string fault;
        if (!opts) {
            fault = err ? err : "sem memória";
            PQfreemem(err);
        } else {
            for (PQconninfoOption* o = opts; o->keyword && fault.empty(); ++o) {
                if (!o->val) continue;
                const std::string k = o->keyword;
                const std::string v = o->val;
                // Numbers libpq reads only when it connects, to fail there as "no listener".
                if (k == "port" || k == "connect_timeout" || k == "keepalives_idle" || k == "keepalives_interval" ||
                    k == "keepalives_count" || k == "tcp_user_timeout") {
                    bool ok = !v.empty();
                    for (char ch : v) ok = ok && ((ch >= '0' && ch <= '9') || (k == "port" && ch == ','));
                    if (!ok) fault = "invalid integer value \"" + v + "\" for connection option \"" + k + "\"";
                }
            }
            PQconninfoFree(opts);
        }
        if (fault.empty()) return;
        while (!fault.empty() && (fault.back() == '\n' || fault.back() == ' ')) fault.pop_back();
        throw db::Error("ORA-12154: TNS:could not resolve the connect identifier specified [URL do servidor inválida: " +
                            mask(fault) + " em " + redactUrl(url) + "]",
                        "ORA-12154");
    }

    db::Error errorOf(const PGresult* r) {
        auto field = [r](int code) {
            const char* v = r ? PQresultErrorField(r, code) : nullptr;
            return std::string(v ? v : "");
        };
        ServerError e;
        e.sqlstate = field(PG_DIAG_SQLSTATE);
        e.message = field(PG_DIAG_MESSAGE_PRIMARY);
        if (e.message.empty() || lost_) {
            if (e.message.empty()) e.message = conn_ ? PQerrorMessage(conn_) : "";
            while (!e.message.empty() && (e.message.back() == '\n' || e.message.back() == ' ')) e.message.pop_back();
            if (e.sqlstate.empty() && conn_ && PQstatus(conn_) != CONNECTION_OK) e.sqlstate = "08006";
        }
        e.detail = field(PG_DIAG_MESSAGE_DETAIL);
        e.schema = field(PG_DIAG_SCHEMA_NAME);
        e.table = field(PG_DIAG_TABLE_NAME);
        e.column = field(PG_DIAG_COLUMN_NAME);
        e.constraint = field(PG_DIAG_CONSTRAINT_NAME);
        e.message = mask(e.message);
        // However the server said it (its shutdown, a crash of another session, a dropped
        // socket), a connection that broke is end-of-file to the program.
        if (lost_)
            return db::Error("ORA-03113: end-of-file on communication channel [" + (e.sqlstate.empty() ? "08006" : e.sqlstate) +
                                 ": " + e.message + "]",
                             "ORA-03113");
        const db::Error mapped = oracleError(e);
        return db::Error(mask(mapped.what()), mapped.code());
    }

    std::string mask(const std::string& text) const { return maskSecrets(text, secrets_); }

    // The kept entry of a text, or a new one of the statement's own when the cache is full.
    // With date-time binds, the text's translation for them.
    std::shared_ptr<Prepared> entry(const std::string& sql, const std::set<std::string>& dateBinds = {}) {
        std::string key = sql;
        for (const std::string& b : dateBinds) key += '\0' + b;
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        auto p = std::make_shared<Prepared>(preparedFor(sql, texts_, schema_, dateBinds));
        if (cache_.size() >= kMaxPrepared) p->kept = false;
        else cache_.emplace(key, p);
        return p;
    }

    // Changes at every connect: a statement made before it must find its text again, since
    // the server forgot what was prepared on the old connection.
    uint64_t generation() const { return generation_; }

    std::string nextName() { return "valto_" + std::to_string(++counter_); }

    // The declared type of a result column, as the embedded plant reports its columns:
    // Oracle's names for stored columns, "" for computed ones.
    std::string declaredType(const PGresult* r, int i) const {
        if (PQftable(r, i) == InvalidOid) return {};
        const Oid t = PQftype(r, i);
        const int mod = PQfmod(r, i);
        switch (t) {
            case kNumeric: {
                if (mod < 4) return "NUMBER";
                const int precision = ((mod - 4) >> 16) & 0xffff;
                const int scale = (((mod - 4) & 0x7ff) ^ 1024) - 1024;
                return "NUMBER(" + std::to_string(precision) + (scale ? "," + std::to_string(scale) : std::string()) + ")";
            }
            case kVarchar: return mod >= 4 ? "VARCHAR2(" + std::to_string(mod - 4) + ")" : "VARCHAR2";
            case kBpchar: return mod >= 4 ? "CHAR(" + std::to_string(mod - 4) + ")" : "CHAR";
            case kText: return "CLOB";
            case kDate:
            case kTimestamp:
            case kTimestampTz: return "DATE";
            case kInt2: return "SMALLINT";
            case kInt4: return "INTEGER";
            case kInt8: return "NUMBER(19)";
            case kFloat4: return "BINARY_FLOAT";
            case kFloat8: return "BINARY_DOUBLE";
            case kBytea: return "BLOB";
            case kBool: return "BOOLEAN";
            default: break;
        }
        auto it = oracleTypes_.find(t);
        if (it != oracleTypes_.end()) return mod >= 4 ? it->second + "(" + std::to_string(mod - 4) + ")" : it->second;
        return "UNKNOWN";
    }

private:
    db::Error connectError(const std::string& m) const {
        if (m.find("too many connections") != std::string::npos || m.find("too many clients") != std::string::npos ||
            m.find("connection slots are reserved") != std::string::npos)
            return db::Error("ORA-00020: maximum number of sessions exceeded [" + m + "]", "ORA-00020");
        if (m.find("authentication failed") != std::string::npos || m.find("no password supplied") != std::string::npos)
            return db::Error("ORA-01017: invalid username/password; logon denied [" + m + "]", "ORA-01017");
        if ((m.find("database \"") != std::string::npos && m.find("does not exist") != std::string::npos) ||
            m.find("invalid") != std::string::npos || m.find("missing") != std::string::npos)
            return db::Error("ORA-12154: TNS:could not resolve the connect identifier specified [" + m + "]", "ORA-12154");
        return db::Error("ORA-12541: TNS:no listener [" + m + "]", "ORA-12541");
    }

public:
    // The session's wait for another station's lock, in ms (SET lock_timeout).
    long long lockWaitMs() const { return lockWaitMs_; }
    // The type date-time parameters are sent as.
    Oid dateType() const { return dateOid_; }

private:
    Texts texts_;
    long long lockWaitMs_ = 0;
    long long answerWaitMs_ = 0;  // 0: no limit
    bool lost_ = false;
    int lostPid_ = 0;
    bool previousEnded_ = true;
    int previousPid_ = 0;
    Oid dateOid_ = kTimestamp;
    PGconn* conn_ = nullptr;
    std::vector<std::string> secrets_;
    std::unordered_map<std::string, std::shared_ptr<Prepared>> cache_;
    // The plant's DATE columns, for the translator's date arithmetic.
    dialect::detail::SchemaTypes schema_;
    uint64_t generation_ = 0;
    std::unordered_map<Oid, std::string> oracleTypes_;
    long counter_ = 0;
};

class PgStatement : public db::DriverStatement {
public:
    PgStatement(PgDriver& d, const std::string& sql) : d_(d), sql_(sql), p_(d.entry(sql)), generation_(d.generation()) {
        values_.resize(p_->names.size());
    }

    ~PgStatement() override = default;

    const std::vector<std::string>& parameterNames() const override { return p_->names; }

    void bind(const std::string& name, const db::Value& value) override {
        values_[indexOf(name)] = value.isText() && value.toText().empty() ? db::Value::null() : value;
    }

    db::Value parameter(const std::string& name) const override { return values_[indexOf(name)]; }

    void execute() override {
        reset();
        PGconn* c = d_.open();
        if (generation_ != d_.generation()) {
            p_ = d_.entry(sql_);
            generation_ = d_.generation();
        }
        if (p_->translated) {
            std::set<std::string> dates;
            for (size_t i = 0; i < values_.size(); ++i)
                if (values_[i].isDateTime()) dates.insert(p_->names[i]);
            std::string key;
            for (const std::string& b : dates) key += (key.empty() ? "" : ",") + b;
            if (key != p_->dateBinds) p_ = d_.entry(sql_, dates);
        }
        // A block is one statement: outside a transaction its steps run in one of their own.
        // So does a table lock, which the server takes inside a transaction only: outside
        // one it waits for the table and ends with the statement, as on the plant engine.
        const bool own = (p_->parts.size() > 1 || (p_->parts.size() == 1 && startsWithNoCase(p_->parts[0].sql, "lock "))) &&
                         PQtransactionStatus(c) == PQTRANS_IDLE;
        if (own) d_.run("BEGIN");
        // Oracle undoes only the failed statement, never the transaction around it.
        const bool savepoint = PQtransactionStatus(c) == PQTRANS_INTRANS;
        if (savepoint) d_.run("SAVEPOINT valto_statement");
        try {
            for (ServerText& part : p_->parts) result_ = runOnServer(c, part, savepoint);
        } catch (const db::Error& e) {
            undo(c, savepoint, own);
            throw sequenceError(e);
        } catch (...) {
            undo(c, savepoint, own);
            throw;
        }
        // A statement that ended the transaction itself (COMMIT, ROLLBACK) took the savepoint with it.
        if (savepoint && PQtransactionStatus(c) == PQTRANS_INTRANS) d_.run("RELEASE SAVEPOINT valto_statement");
        if (own) d_.commit();
        const char* tuples = PQcmdTuples(result_.r);
        affected_ = tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
        row_ = -1;
    }

    bool next() override {
        if (!result_.r || PQresultStatus(result_.r) != PGRES_TUPLES_OK) return false;
        if (row_ + 1 >= PQntuples(result_.r)) {
            row_ = PQntuples(result_.r);
            return false;
        }
        ++row_;
        return true;
    }

    int columnCount() const override { return result_.r ? PQnfields(result_.r) : 0; }

    std::string columnName(int index) const override {
        checkColumn(index);
        if (!p_->translated) return PQfname(result_.r, index);
        const auto& names = p_->columns;
        if (names.size() == static_cast<size_t>(PQnfields(result_.r)) && !names[static_cast<size_t>(index)].empty())
            return names[static_cast<size_t>(index)];
        return oracleColumnName(PQfname(result_.r, index));
    }

    std::string declaredType(int index) const override {
        checkColumn(index);
        return d_.declaredType(result_.r, index);
    }

    db::Value column(int i) const override {
        checkColumn(i);
        if (row_ < 0 || row_ >= PQntuples(result_.r)) throw db::Error("ORA-01002: fetch out of sequence", "ORA-01002");
        if (PQgetisnull(result_.r, row_, i)) return db::Value::null();
        const char* v = PQgetvalue(result_.r, row_, i);
        switch (PQftype(result_.r, i)) {
            case kNumeric:
            case kInt2:
            case kInt4:
            case kInt8:
            case kFloat4:
            case kFloat8: return parseNumber(v);
            case kBool: return db::Value::boolean(v[0] == 't');
            case kDate:
            case kTimestamp:
            case kTimestampTz: return parseTimestamp(v);
            default:
                // Oracle has no empty text: what reads back empty is null.
                if (!*v) return db::Value::null();
                return db::Value::text(std::string(v, static_cast<size_t>(PQgetlength(result_.r, row_, i))));
        }
    }

    int64_t rowsAffected() const override { return affected_; }

    void reset() override {
        result_ = ResultPtr();
        row_ = -1;
        affected_ = 0;
    }

private:
    // Leaves the transaction as it was before the failed statement (a lost connection has
    // nothing left to undo).
    void undo(PGconn* c, bool savepoint, bool own) {
        if (d_.lost()) return;
        if (savepoint && PQtransactionStatus(c) == PQTRANS_INERROR) {
            d_.quietly("ROLLBACK TO SAVEPOINT valto_statement");
            d_.quietly("RELEASE SAVEPOINT valto_statement");
        }
        if (own) d_.quietly("ROLLBACK");
    }

    // A sequence the server does not have is a missing relation to it, ORA-02289 to Oracle.
    db::Error sequenceError(const db::Error& e) const {
        if (e.code() != "ORA-00942") return e;
        const std::string what = e.what();
        for (const std::string& seq : p_->sequences)
            if (what.find("does not exist: " + seq + " ") != std::string::npos)
                return db::Error("ORA-02289: sequence does not exist: " + seq + what.substr(std::min(what.find(" ["), what.size())),
                                 "ORA-02289");
        return e;
    }

    size_t indexOf(const std::string& name) const {
        std::string key = name.size() && name[0] == ':' ? name.substr(1) : name;
        for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const auto& names = p_->names;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == key) return i;
        throw db::Error("ORA-01036: illegal variable name/number: " + name, "ORA-01036");
    }

    void checkColumn(int i) const {
        if (!result_.r || i < 0 || i >= PQnfields(result_.r))
            throw db::Error("ORA-01007: variable not in select list: " + std::to_string(i), "ORA-01007");
    }

    // The values of a part's parameters, in its numbering.
    std::vector<db::Value> valuesOf(const ServerText& part) const {
        std::vector<db::Value> out;
        out.reserve(part.names.size());
        for (const std::string& n : part.names) out.push_back(values_[indexOf(n)]);
        return out;
    }

    // The type each parameter is declared with when the text is prepared: numbers as numeric,
    // date-times as timestamps, texts and nulls left to the server to infer from their place.
    std::vector<Oid> parameterTypes(const std::vector<db::Value>& values) const {
        std::vector<Oid> types(values.size(), 0);
        for (size_t i = 0; i < values.size(); ++i) {
            const db::Value& v = values[i];
            if (v.isDateTime()) types[i] = p_->translated ? d_.dateType() : kTimestamp;
            else if (v.isNumber() || v.kind() == db::Kind::Boolean) types[i] = kNumeric;
        }
        return types;
    }

    // SELECT ... FOR UPDATE WAIT n waits n seconds for the rows instead of the session's wait.
    struct LockWait {
        PgDriver& d;
        PGconn* c;
        bool set = false;
        LockWait(PgDriver& driver, PGconn* conn, long seconds) : d(driver), c(conn) {
            if (seconds < 0) return;
            d.run("SET lock_timeout = " + std::to_string(std::max(1LL, static_cast<long long>(seconds) * 1000)));
            set = true;
        }
        ~LockWait() {
            // In a failed transaction the savepoint's rollback undoes the setting itself.
            if (set && !d.lost() && PQtransactionStatus(c) != PQTRANS_INERROR)
                d.quietly("SET lock_timeout = " + std::to_string(d.lockWaitMs()));
        }
    };

    ResultPtr runOnServer(PGconn* c, ServerText& part, bool savepoint) {
        const std::vector<db::Value> values = valuesOf(part);
        std::vector<std::string> texts(values.size());
        std::vector<const char*> ptrs(values.size(), nullptr);
        for (size_t i = 0; i < values.size(); ++i) {
            const db::Value& v = values[i];
            if (v.isEmpty()) continue;
            if (v.isDateTime()) texts[i] = timestampText(v.toDateTime());
            else if (v.isNumber() || v.kind() == db::Kind::Boolean) texts[i] = numberText(v);
            else texts[i] = v.toText();
            ptrs[i] = texts[i].c_str();
        }
        const int n = static_cast<int>(values.size());
        LockWait wait(d_, c, p_->lockWaitSeconds);
        if (!p_->kept) {
            const std::vector<Oid> types = parameterTypes(values);
            ResultPtr r = d_.execParams(part.sql, n, types.data(), ptrs.data());
            d_.check(r.r);
            return r;
        }
        const std::string kinds = bindKinds(values);
        const std::string* name = preparedFor(part, kinds);
        if (!name) name = &(part.prepared[kinds] = prepareOnServer(c, part, values, savepoint));
        ResultPtr r = d_.execPrepared(*name, n, ptrs.data());
        d_.check(r.r);
        return r;
    }

    // What a prepared statement's parameter types are made from: each value's kind, null apart.
    static std::string bindKinds(const std::vector<db::Value>& values) {
        std::string kinds;
        for (const db::Value& v : values)
            kinds += v.isEmpty() ? 'n' : v.isDateTime() ? 'd' : v.isNumber() || v.kind() == db::Kind::Boolean ? '9' : 't';
        return kinds;
    }

    // The statement already prepared for values of these kinds, or null. A null fits a
    // parameter of any type, so one prepared for the other values' kinds serves it: a text
    // gets a statement per pattern of kinds, not per pattern of nulls.
    static const std::string* preparedFor(const ServerText& part, const std::string& kinds) {
        if (auto it = part.prepared.find(kinds); it != part.prepared.end()) return &it->second;
        for (const auto& [made, name] : part.prepared) {
            bool fits = made.size() == kinds.size();
            for (size_t i = 0; fits && i < kinds.size(); ++i) fits = kinds[i] == 'n' || kinds[i] == made[i];
            if (fits) return &name;
        }
        return nullptr;
    }

    // Prepares the part for values of these kinds and returns the server's name of it.
    std::string prepareOnServer(PGconn*, const ServerText& part, const std::vector<db::Value>& values, bool savepoint) {
        std::vector<Oid> types = parameterTypes(values);
        const std::string name = d_.nextName();
        ResultPtr r = d_.prepareNamed(name, part.sql, static_cast<int>(types.size()), types.data());
        auto failedWith = [&r](std::initializer_list<const char*> states) {
            const char* state = PQresultErrorField(r.r, PG_DIAG_SQLSTATE);
            for (const char* s : states)
                if (state && std::strcmp(state, s) == 0) return true;
            return false;
        };
        auto again = [&] {
            if (savepoint) {
                ResultPtr undo = d_.exec("ROLLBACK TO SAVEPOINT valto_statement");
                d_.check(undo.r);
            }
            r = d_.prepareNamed(name, part.sql, static_cast<int>(types.size()), types.data());
        };
        // Types the untyped parameters whose values `which` picks as `type`; false when none is.
        auto retype = [&](bool (*which)(const db::Value&), Oid type) {
            bool changed = false;
            for (size_t i = 0; i < types.size() && i < values.size(); ++i)
                if (types[i] == 0 && which(values[i])) types[i] = type, changed = true;
            return changed;
        };
        // A number in a place that wants an integer (a length, a position) has no implicit
        // cast from numeric there: let the server type the parameters from their places.
        if (std::any_of(types.begin(), types.end(), [](Oid t) { return t != 0; }) &&
            failedWith({"42883", "42804", "42725"})) {
            std::fill(types.begin(), types.end(), 0);
            again();
        }
        // Each round types one more kind of place the server could not type, until it can.
        for (bool changed = true; changed && r.r && PQresultStatus(r.r) != PGRES_COMMAND_OK;) {
            changed = false;
            // A text bound in two places the server types differently (a select list and a
            // comparison with a VARCHAR2 column: "text versus character varying"), or in a
            // place that gives it no type at all (an argument of CONCAT, which Oracle's ||
            // becomes): a text it is, and so is a null, Oracle's bind of no type.
            if (failedWith({"42P08", "42P18"}))
                changed = retype([](const db::Value& v) { return v.isText() || v.isEmpty(); }, kVarchar);
            // A null where the server cannot choose among a function's forms (TO_CHAR of a
            // null date or number): there is no form for a text, and each gives null for a
            // null, so a number it is.
            else if (failedWith({"42725"}))
                changed = retype([](const db::Value& v) { return v.isEmpty(); }, kNumeric);
            if (changed) again();
        }
        d_.check(r.r);
        return name;
    }

    PgDriver& d_;
    std::string sql_;
    std::shared_ptr<Prepared> p_;
    uint64_t generation_;
    std::vector<db::Value> values_;
    ResultPtr result_;
    int row_ = -1;
    int64_t affected_ = 0;
};

// SET ROLE: the password is checked on the server as a bound value, never sent in a text
// (see pg_session.h); the role is taken in the same transaction as the check.
class SetRoleStatement : public db::DriverStatement {
public:
    SetRoleStatement(PgDriver& d, RoleRequest r) : d_(d), r_(std::move(r)) {}

    const std::vector<std::string>& parameterNames() const override { return names_; }
    void bind(const std::string& name, const db::Value&) override {
        throw db::Error("ORA-01036: illegal variable name/number: " + name, "ORA-01036");
    }
    void execute() override {
        PGconn* c = d_.open();
        if (r_.none) {
            d_.run("RESET ROLE");
            return;
        }
        const bool own = PQtransactionStatus(c) == PQTRANS_IDLE;
        d_.run(own ? "BEGIN" : "SAVEPOINT valto_statement");
        try {
            const char* values[] = {r_.role.c_str(), r_.identified ? r_.password.c_str() : nullptr};
            ResultPtr check = d_.execParams("SELECT valto.habilitar_papel($1, $2)", 2, nullptr, values);
            d_.check(check.r);
            std::string role = r_.role;
            for (char& ch : role) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            d_.run("SET ROLE \"" + role + "\"");
            d_.run("SELECT valto.encerrar_papel()");
            d_.run(own ? "COMMIT" : "RELEASE SAVEPOINT valto_statement");
        } catch (...) {
            if (own) {
                d_.quietly("ROLLBACK");
            } else {
                d_.quietly("ROLLBACK TO SAVEPOINT valto_statement");
                d_.quietly("RELEASE SAVEPOINT valto_statement");
            }
            throw;
        }
    }
    bool next() override { return false; }
    int columnCount() const override { return 0; }
    std::string columnName(int index) const override { throw noColumn(index); }
    std::string declaredType(int index) const override { throw noColumn(index); }
    db::Value column(int index) const override { throw noColumn(index); }
    int64_t rowsAffected() const override { return 0; }
    void reset() override {}

private:
    static db::Error noColumn(int i) {
        return db::Error("ORA-01007: variable not in select list: " + std::to_string(i), "ORA-01007");
    }
    PgDriver& d_;
    RoleRequest r_;
    std::vector<std::string> names_;
};

std::unique_ptr<db::DriverStatement> PgDriver::prepare(const std::string& sql) {
    open();
    if (auto role = parseSetRole(sql)) return std::make_unique<SetRoleStatement>(*this, std::move(*role));
    return std::make_unique<PgStatement>(*this, sql);
}

}  // namespace

std::unique_ptr<db::Driver> makeDriver(Texts texts) { return std::make_unique<PgDriver>(texts); }

}  // namespace pgdriver
