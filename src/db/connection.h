#pragma once
// The one database session of the library (the data module's DBXConnection).
#include <functional>
#include <memory>
#include <string>

#include "db/driver.h"
#include "db/trace.h"

namespace db {

class Connection {
public:
    explicit Connection(std::unique_ptr<Driver> driver);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ConnectParams& params() { return params_; }
    const ConnectParams& params() const { return params_; }

    // Opens with params(); then runs the after-connect hook (the session set-up). When the
    // hook fails the connection is closed again and the error passes on.
    void open();
    void close();
    bool isOpen() const;

    // Runs after every successful connect, before open() returns.
    void setAfterConnect(std::function<void(Connection&)> hook) { afterConnect_ = std::move(hook); }

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    void setTrace(StatementTrace* trace) { trace_ = trace; }
    StatementTrace* trace() const { return trace_; }

    Driver& driver();

private:
    std::unique_ptr<Driver> driver_;
    ConnectParams params_;
    std::function<void(Connection&)> afterConnect_;
    StatementTrace* trace_ = nullptr;
};

// Rolls back on scope exit unless commit() was called.
class Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    void rollback();

private:
    Connection& c_;
    bool open_ = true;
};

}  // namespace db
