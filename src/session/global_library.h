#pragma once
// The library's data module: the one database connection and the session set-up that
// follows every connect (role, language settings, company).
#include <memory>
#include <optional>

#include "db/connection.h"

namespace session {

class TGlobal_Library {
public:
    TGlobal_Library();
    ~TGlobal_Library();

    db::Connection& DBXConnection() { return *connection_; }

    // Opens the session from the host's text (lines NAME=VALUE). Throws the database's
    // error; the connection stays closed then.
    void connect(const std::string& connectionTextUtf8);
    // Switches the company of the open session.
    void setEmpresa(double empresa);

private:
    void setUpSession(db::Connection& c);
    std::unique_ptr<db::Connection> connection_;
    // The company SetEmpresa switched to: a session opened again after a lost connection
    // gets it back, not the connection text's default.
    std::optional<double> empresa_;
    bool connecting_ = false;  // inside connect(): the first set-up, not a reconnection
};

// The data module of the library while it is loaded; null before load and after LibExit.
TGlobal_Library* globalLibrary();
void setGlobalLibrary(TGlobal_Library* lib);
// The connection of the data module; throws db::Error when there is none.
db::Connection& DBXConnection();

// "DEFAULT COMPANY" text to the company number: absent, empty or not a number gives 0.
double empresaFromText(const std::string& text);

}  // namespace session
