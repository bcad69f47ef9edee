#include "session/global_library.h"

#include <cstdlib>

#include "db/error.h"
#include "db/query.h"
#include "plant/schema_version.h"
#include "session/backend.h"
#include "session/connection_text.h"
#include "session/routines.h"
#include "session/station_log.h"

namespace session {

namespace {
TGlobal_Library* g_library = nullptr;
}

TGlobal_Library* globalLibrary() { return g_library; }
void setGlobalLibrary(TGlobal_Library* lib) { g_library = lib; }

db::Connection& DBXConnection() {
    if (!g_library) throw db::Error("A biblioteca não está inicializada");
    return g_library->DBXConnection();
}

double empresaFromText(const std::string& text) {
    // The platform's text-to-number conversion: blanks are not allowed, either decimal
    // separator is; anything else gives 0.
    if (text.empty() || text.find_first_of(" \t") != std::string::npos) return 0;
    std::string t = text;
    for (char& c : t)
        if (c == ',') c = '.';
    if (t.find_first_not_of("+-0123456789.eE") != std::string::npos) return 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return (end && *end == '\0') ? v : 0;
}

TGlobal_Library::TGlobal_Library() : connection_(std::make_unique<db::Connection>(makeBackendDriver())) {
    connection_->setAfterConnect([this](db::Connection& c) { setUpSession(c); });
}

TGlobal_Library::~TGlobal_Library() { EsqueceClausulaIn(*connection_); }

void TGlobal_Library::connect(const std::string& connectionTextUtf8) {
    connection_->params() = paramsFromConnectionText(connectionTextUtf8);
    empresa_.reset();
    const auto& p = connection_->params();
    stationlog::addSecret(p.password);
    if (auto role = p.extra.find("ROLE PASSWORD"); role != p.extra.end()) stationlog::addSecret(role->second);
    // A new session starts with an empty scratch list (an open one keeps its own).
    if (!connection_->isOpen()) EsqueceClausulaIn(*connection_);
    connecting_ = true;
    try {
        connection_->open();
    } catch (...) {
        connecting_ = false;
        throw;
    }
    connecting_ = false;
}

void TGlobal_Library::setUpSession(db::Connection& c) {
    const auto& extra = c.params().extra;
    const auto role = extra.find("ROLE PASSWORD");
    const std::string rolePassword = role == extra.end() ? std::string() : role->second;
    // The password goes into the statement text (the role statement takes no binds), so it
    // is quoted, and a quote inside it could end the quoting: refuse it instead of sending it.
    if (rolePassword.find('"') != std::string::npos)
        throw db::Error("ORA-01979: missing or invalid password for role 'VALTO_USER'", "ORA-01979");
    db::Query q(c, "SET ROLE VALTO_USER IDENTIFIED BY \"" + rolePassword + "\"");
    q.exec();
    // A plant of another schema version would fail later, statement by statement, in ways
    // nobody can read: refuse it here, for the station and every tool alike.
    plant::requireCurrentSchemaVersion(c);
    q.setSql("BEGIN VALTO.SET_NLS_PARAMETERS; END;");
    q.exec();
    const auto empresaPadrao = extra.find("DEFAULT COMPANY");
    q.setSql("BEGIN VALTO.PKG_VALTO.SET_EMPRESA(:empresa); END;");
    q.bindDouble("empresa", empresa_ ? *empresa_
                                     : empresaFromText(empresaPadrao == extra.end() ? std::string() : empresaPadrao->second));
    q.exec();
    // A session made again after a lost connection gets the scratch list the screen's lists
    // were read from (the genders of the age class on screen).
    RestauraClausulaIn(c);
    // Any set-up but the first one's is a connection made again after a loss.
    if (!connecting_) {
        stationlog::connectionLost("");
        stationlog::connectionRegained();
    }
}

void TGlobal_Library::setEmpresa(double empresa) {
    db::Query q(*connection_, "BEGIN VALTO.PKG_VALTO.SET_EMPRESA(:empresa); END;");
    q.bindDouble("empresa", empresa);
    q.exec();
    empresa_ = empresa;
}

}  // namespace session
