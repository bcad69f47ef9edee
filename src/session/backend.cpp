#include "session/backend.h"

#include "db/error.h"
#include "pgdriver/pg_driver.h"
#include "engine/engine.h"

namespace session {

namespace {

class BackendDriver : public db::Driver {
public:
    void connect(const db::ConnectParams& params) override {
        disconnect();
        auto chosen = pgdriver::isServerUrl(params.database) ? pgdriver::makeDriver(pgdriver::Texts::Oracle)
                                                             : engine::makeDriver();
        chosen->connect(params);
        chosen_ = std::move(chosen);
    }
    void disconnect() override {
        if (chosen_) chosen_->disconnect();
        chosen_.reset();
    }
    bool connected() const override { return chosen_ && chosen_->connected(); }
    std::unique_ptr<db::DriverStatement> prepare(const std::string& sql) override { return open().prepare(sql); }
    void begin() override { open().begin(); }
    void commit() override { open().commit(); }
    void rollback() override { open().rollback(); }
    bool inTransaction() const override { return chosen_ && chosen_->inTransaction(); }
    bool lost() const override { return chosen_ && chosen_->lost(); }
    bool previousSessionEnded() override { return !chosen_ || chosen_->previousSessionEnded(); }
    // The same backend object connects again: statements made before keep a live driver.
    void reconnect(const db::ConnectParams& params) override {
        if (chosen_ && pgdriver::isServerUrl(params.database)) chosen_->reconnect(params);
        else connect(params);
    }

private:
    db::Driver& open() {
        if (!chosen_) throw db::Error("ORA-03114: not connected to ORACLE", "ORA-03114");
        return *chosen_;
    }
    std::unique_ptr<db::Driver> chosen_;
};

}  // namespace

std::unique_ptr<db::Driver> makeBackendDriver() { return std::make_unique<BackendDriver>(); }

}  // namespace session
