// The engine's db::Driver: the user path (makeDriver) and the administrative path.
#include <sqlite3.h>

#include <cmath>
#include <atomic>

#include "engine/admin.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/session.h"

namespace engine {

namespace detail {

namespace {

// Holds at most one Session; admin_ skips the login, and createNew_ applies only until a connect
// succeeds.
class EngineDriver : public db::Driver {
public:
    EngineDriver(bool admin, bool createNew) : admin_(admin), createNew_(createNew) {}
    ~EngineDriver() override { disconnect(); }

    void connect(const db::ConnectParams& params) override {
        // Connecting again first ends the current session, discarding its uncommitted work.
        disconnect();
        auto s = std::make_shared<Session>();
        const auto wait = params.lockWait.count();
        // The wait is clamped to 86400000 before narrowing to int, so a large lockWait cannot
        // overflow the int.
        s->open(params.database, createNew_, admin_, wait > 86400000 ? 86400000 : static_cast<int>(wait));
        if (!admin_) s->login(params.user, params.password);
        createNew_ = false;  // a later connect opens the file made now
        // session_ is set only after open and login succeed, so a failed connect leaves the driver
        // disconnected.
        session_ = std::move(s);
    }

    void disconnect() override {
        if (!session_) return;
        // Work not committed is lost, as when a server session ends.
        if (inTransaction()) {
            // A failing rollback is swallowed so that close and reset still run, including from
            // the destructor.
            try {
                session_->finish(false);
            } catch (...) {
            }
        }
        session_->close();
        session_.reset();
    }

    bool connected() const override { return session_ != nullptr; }

    std::unique_ptr<db::DriverStatement> prepare(const std::string& sql) override { return open().prepare(sql); }

    void begin() override {
        Session& s = open();
        // When autocommit is off, SQLite already has an open transaction.
        if (!sqlite3_get_autocommit(s.handle())) throw db::Error("ORA-01453: a transaction is already in progress", "ORA-01453");
        // The write lock is taken at once: a transaction never fails half-way because
        // another station started writing after it read.
        s.execInternal("BEGIN IMMEDIATE");
    }

    void commit() override { open().finish(true); }

    void rollback() override { open().finish(false); }

    // Returns false rather than throwing when not connected, which disconnect relies on.
    bool inTransaction() const override { return session_ && !sqlite3_get_autocommit(session_->handle()); }

private:
    Session& open() {
        // Every call that needs a session goes through here, so using the driver before connect
        // raises ORA-03114.
        if (!session_) throw db::Error("ORA-03114: not connected to ORACLE", "ORA-03114");
        return *session_;
    }

    bool admin_;
    bool createNew_;
    std::shared_ptr<Session> session_;
};

}  // namespace

std::unique_ptr<db::Driver> makeEngineDriver(bool admin, bool createNew) {
    return std::make_unique<EngineDriver>(admin, createNew);
}

}  // namespace detail

namespace {
// Atomic so that installing or restoring a clock may race with serverNow on other threads; nullptr
// selects db::clock().
std::atomic<const db::Clock*> g_serverClock{nullptr};
}  // namespace

void setServerClock(const db::Clock* clock) { g_serverClock.store(clock); }

db::DateTime serverNow() {
    const db::Clock* installed = g_serverClock.load();
    const db::DateTime t = installed ? installed->now() : db::clock().now();
    // Rounds to the nearest second: a time of 43200.4 seconds into the day gives 43200, a DATE of
    // exactly noon.
    return db::DateTime(std::round(t.days * 86400.0) / 86400.0);
}

std::unique_ptr<db::Driver> makeDriver() { return detail::makeEngineDriver(false, false); }

std::unique_ptr<db::Driver> makeAdminDriver(bool createNew) { return detail::makeEngineDriver(true, createNew); }

std::string translate(const std::string& oracleSql) {
    using detail::StatementKind;
    // Renders a statement as the engine will run it, replacing each password with ********.
    const detail::Translation tr = dialect::detail::translateStatement(oracleSql);
    switch (tr.kind) {
        case StatementKind::Sql: return tr.sql;
        case StatementKind::Block: {
            std::string out = "BEGIN";
            for (const auto& s : tr.steps) {
                if (!s.call) {
                    out += " " + dialect::detail::translateStatement(s.statement).sql + ";";
                    continue;
                }
                out += " CALL " + s.procedure + "(";
                for (size_t i = 0; i < s.args.size(); ++i) {
                    const auto& a = s.args[i];
                    // Example: args (name "p", bind "x") and (no name, expression "1") give "CALL
                    // P(p => :x, 1)" for procedure P.
                    out += (i ? ", " : "") + (a.name.empty() ? "" : a.name + " => ") + (a.bind.empty() ? a.expression : ":" + a.bind);
                }
                out += ");";
            }
            return out + " END;";
        }
        case StatementKind::SetRole: return "SET ROLE " + tr.objectName + (tr.secret.empty() ? "" : " IDENTIFIED BY ********");
        case StatementKind::CreateSequence:
            return "CREATE SEQUENCE " + tr.objectName + " START WITH " + std::to_string(tr.start) + " INCREMENT BY " +
                   std::to_string(tr.increment);
        case StatementKind::DropSequence: return "DROP SEQUENCE " + tr.objectName;
        case StatementKind::CreateUser: return "CREATE USER " + tr.objectName + " IDENTIFIED BY ********";
        case StatementKind::AlterUser: return "ALTER USER " + tr.objectName + " IDENTIFIED BY ********";
        case StatementKind::CreateRole:
            return "CREATE ROLE " + tr.objectName + (tr.secret.empty() ? " NOT IDENTIFIED" : " IDENTIFIED BY ********");
        case StatementKind::Grant: return "GRANT " + tr.objectName + " TO " + tr.grantee;
        case StatementKind::Commit: return "COMMIT";
        case StatementKind::Rollback: return "ROLLBACK";
    }
    // Reached only for a kind the switch does not list, which yields an empty string.
    return {};
}

}  // namespace engine
