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
    if (driver_ && driver_->connected()) {
        if (driver_->inTransaction()) driver_->rollback();
        driver_->disconnect();
    }
}

bool Connection::isOpen() const { return driver_ && driver_->connected(); }

Driver& Connection::driver() {
    if (!driver_->connected()) throw Error("Connection is closed");
    return *driver_;
}

void Connection::begin() { driver().begin(); }
void Connection::commit() { driver().commit(); }
void Connection::rollback() { driver().rollback(); }
bool Connection::inTransaction() const { return driver_->connected() && driver_->inTransaction(); }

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
