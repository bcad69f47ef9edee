/*
 * Builds a new plant database file. It fills in and checks the credentials, then opens an owner
 * session that creates the file. In one transaction it runs the schema statements, the VALTO_USER
 * role, the user, its grant and the schema version row. It then stamps the file's user version
 * and, when asked, adds a demo day dated by the server clock. Any failure after the file is opened
 * removes it together with its side files. The helpers make random passwords and check the names
 * and passwords that are written into statement text.
 */
#include "plantdb/plant.h"

#include <cctype>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "db/query.h"
#include "plantdb/admin.h"
#include "plantdb/demo.h"
#include "plantdb/plant_file.h"
#include "plantdb/schema.h"
#include "plantdb/schema_version.h"
#include "plantdb/station_name.h"

namespace plantdb {

namespace {

void exec(db::Connection& c, const std::string& sql) {
    db::Query q(c, sql);
    q.exec();
}

// Reads SYSDATE through the given session, so the demo day follows the engine's server clock
// rather than the station's own clock.
db::DateTime serverClock(db::Connection& c) {
    db::Query q(c, "SELECT SYSDATE \"Data\" FROM DUAL");
    q.open();
    return q.field("Data").toDateTime();
}

}  // namespace

std::string randomPassword() {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::random_device rd;
    // sizeof counts the terminating NUL, so the last index is sizeof alphabet - 2. That gives 57
    // symbols; I, O, l, 0 and 1 are left out of the alphabet.
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::string s;
    for (int i = 0; i < 24; ++i) s += alphabet[pick(rd)];
    return s;
}

void checkUserName(const std::string& user) {
    // The rule for an unquoted identifier: 1 to 30 characters, a letter first, then letters,
    // digits, _, $ or #. VALTO_1 passes; 1VALTO and VALTO-1 are refused.
    bool ok = !user.empty() && user.size() <= 30 && std::isalpha(static_cast<unsigned char>(user[0]));
    for (char c : user) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#');
    if (!ok) throw std::runtime_error("Nome de usuário inválido: " + user);
}

void checkPassword(const std::string& password, const char* what) {
    bool ok = !password.empty() && password.size() <= 30;
    // A double quote would end the "..." the password is written in, and bytes below 32 are
    // control characters; bytes 128 and up pass.
    for (char c : password) ok = ok && c != '"' && static_cast<unsigned char>(c) >= 32;
    if (!ok) throw std::runtime_error(std::string("Senha inválida para ") + what);
}

std::string PlantCredentials::connectionText() const {
    return "SERVER NAME=" + file + "\r\nUSER NAME=" + user + "\r\nPASSWORD=" + password +
           "\r\nDEFAULT COMPANY=" + std::to_string(defaultCompany) + "\r\nROLE PASSWORD=" + rolePassword + "\r\n";
}

PlantCredentials createPlant(const std::string& file, const PlantOptions& options) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // With an error_code, exists does not throw; an error while checking counts as a file that is
    // absent.
    if (fs::exists(file, ec)) throw std::runtime_error("O arquivo " + file + " já existe");

    PlantCredentials creds;
    creds.file = file;
    creds.user = options.user;
    // Empty options mean generated passwords; the checks below then run on the final values,
    // generated or given.
    creds.password = options.password.empty() ? randomPassword() : options.password;
    creds.rolePassword = options.rolePassword.empty() ? randomPassword() : options.rolePassword;
    creds.defaultCompany = 1;
    checkUserName(creds.user);
    checkPassword(creds.password, "o usuário");
    checkPassword(creds.rolePassword, "o papel VALTO_USER");

    // The owner's session on the new file: no login, every right; it creates the file.
    auto owner = std::make_unique<db::Connection>(makeAdminDriver(/*createNew=*/true));
    // The database file must be set before open, which creates it through the admin driver.
    owner->params().database = file;
    owner->open();
    try {
        {
            // One transaction: one sync of the file instead of one per object.
            db::Transaction tx(*owner);
            // Order matters: the schema first, then the role, the user, the user's grant of the
            // role, and the version row, all committed together.
            for (const auto& statement : schemaStatements()) exec(*owner, statement);
            exec(*owner, "CREATE ROLE VALTO_USER IDENTIFIED BY \"" + creds.rolePassword + "\"");
            exec(*owner, "CREATE USER " + creds.user + " IDENTIFIED BY \"" + creds.password + "\"");
            exec(*owner, "GRANT VALTO_USER TO " + creds.user);
            exec(*owner, "INSERT INTO VALTO.VERSAO_ESQUEMA (VERSAO) VALUES (" + std::to_string(currentSchemaVersion()) + ")");
            tx.commit();
        }
        // This is set after the commit and outside the transaction; a failure here still goes to
        // the cleanup below.
        setFileUserVersion(file, currentSchemaVersion());
        if (options.demo) {
            DemoOptions demo;
            // The demo day is taken from the owner session's SYSDATE, so a server clock set with
            // setServerClock moves it too.
            demo.day = serverClock(*owner).date();
            demo.station = options.station.empty() ? stationName() : options.station;
            demo.ecotracePort = options.ecotracePort;
            demo.ecotracePassword = options.ecotracePassword.empty() ? randomPassword() : options.ecotracePassword;
            addDemoDay(*owner, demo);
            creds.ecotracePassword = demo.ecotracePassword;
        }
        // The session is closed inside the try, so a failure while closing also removes the file.
        owner->close();
    } catch (...) {
        // The session is released before the files are removed. ec absorbs removal errors, such as
        // a side file that never existed. The bare throw passes on the original exception.
        owner.reset();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file + suffix, ec);
        throw;
    }
    return creds;
}

}  // namespace plantdb
