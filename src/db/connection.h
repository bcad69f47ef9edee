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

    // The program's transaction. A connection lost inside it fails it: every statement until
    // rollback() (or commit(), which fails) reads ORA-03114, and nothing runs outside it in
    // its place.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    // A server's connection breaks (restart, failover, a session ended by the server, no
    // answer in time). The next statement outside a transaction connects again with the same
    // parameters and the whole after-connect set-up; a read that finds the connection broken
    // is sent once more on the new one, and so is a begin().
    bool lost() const;
    // Connects again now if the connection was lost (outside a transaction); a failure to
    // connect passes on, and the next statement tries again.
    void ensureUsable();
    // False while what the lost session last did may still be running on the server.
    bool previousSessionEnded();

    void setTrace(StatementTrace* trace) { trace_ = trace; }
    StatementTrace* trace() const { return trace_; }

    Driver& driver();

private:
    void reconnect();

    std::unique_ptr<Driver> driver_;
    ConnectParams params_;
    bool txOpen_ = false;   // begin() .. commit()/rollback()
    bool broken_ = false;   // lost, and the last attempt to connect again failed
    bool reconnecting_ = false;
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
