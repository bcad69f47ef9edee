#include "db/connection.h"

#include "db/error.h"

namespace db {

Connection::Connection(std::unique_ptr<Driver> driver) : driver_(std::move(driver)) {}

Connection::~Connection() {
    try {
        close();
    } catch (...) {
        // Nothing sensible can be done with a failing close on the way out.
    }
}

void Connection::open() {
    if (driver_->connected()) return;
    driver_->connect(params_);
    if (afterConnect_) {
        try {
            afterConnect_(*this);
        } catch (...) {
            driver_->disconnect();
            throw;
        }
    }
}

void Connection::close() {
    txOpen_ = false;
    broken_ = false;
    if (driver_ && driver_->connected()) {
        if (driver_->inTransaction()) driver_->rollback();
        driver_->disconnect();
    }
}

bool Connection::isOpen() const { return driver_ && (driver_->connected() || broken_); }

bool Connection::lost() const { return broken_ || (driver_->connected() && driver_->lost()); }

bool Connection::previousSessionEnded() { return driver_->previousSessionEnded(); }

void Connection::ensureUsable() {
    if (!lost()) {
        // A transaction the program ended through a statement of its own is over.
        if (txOpen_ && driver_->connected() && !driver_->inTransaction()) txOpen_ = false;
        return;
    }
    if (txOpen_) throw Error("ORA-03114: not connected to ORACLE [a transação foi perdida com a conexão]", "ORA-03114");
    // A set-up that loses its new connection fails this attempt; the next action tries again.
    if (reconnecting_) throw Error("ORA-03114: not connected to ORACLE", "ORA-03114");
    reconnect();
}

void Connection::reconnect() {
    // Not lost while the set-up runs its statements on the new connection.
    broken_ = false;
    reconnecting_ = true;
    try {
        driver_->reconnect(params_);
        if (afterConnect_) afterConnect_(*this);
        reconnecting_ = false;
    } catch (const Error& e) {
        reconnecting_ = false;
        broken_ = true;
        // The server still away (or refusing): the program is still without its connection,
        // whatever the connect said; its reason stays in the text.
        throw Error(std::string("ORA-03114: not connected to ORACLE [") + e.what() + "]", "ORA-03114");
    }
}

Driver& Connection::driver() {
    if (!driver_->connected()) throw Error("Connection is closed");
    return *driver_;
}

void Connection::begin() {
    ensureUsable();
    try {
        driver().begin();
    } catch (const Error&) {
        // A connection that broke while the station was idle shows it only now, and nothing
        // was begun on it: begin on a new one.
        if (!lost()) throw;
        reconnect();
        driver().begin();
    }
    txOpen_ = true;
}

void Connection::commit() {
    // Whatever the answer, the transaction is over: committed, rolled back by the server, or
    // gone with the connection (the caller finds out which, see session::commitChecked).
    txOpen_ = false;
    if (lost()) throw Error("ORA-03114: not connected to ORACLE [a transação foi perdida com a conexão]", "ORA-03114");
    driver().commit();
}

void Connection::rollback() {
    txOpen_ = false;
    if (lost()) return;  // the server rolled it back when the connection went
    driver().rollback();
}

bool Connection::inTransaction() const {
    if (!driver_->connected() && !broken_) return false;
    return txOpen_ || (!lost() && driver_->inTransaction());
}

Transaction::Transaction(Connection& c) : c_(c) { c_.begin(); }

Transaction::~Transaction() {
    if (!open_) return;
    try {
        c_.rollback();
    } catch (...) {
        // A lost connection has already rolled the work back.
    }
}

void Transaction::commit() {
    c_.commit();
    open_ = false;
}

void Transaction::rollback() {
    open_ = false;
    c_.rollback();
}

}  // namespace db
