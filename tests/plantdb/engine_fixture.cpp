/*
 * Shared fixture for tests that run on either the embedded engine or the plant server. TempDir
 * gives each test a unique folder, deleted when the TempDir is destroyed. run prepares a statement
 * and binds by name, then collects names, declared types, every row and the affected count. SetUp
 * builds the engine database through an admin driver and then opens the user session. useServer,
 * called after SetUp, replaces admin_, file_, the credentials and user_ with a server and
 * equivalent objects in its dialect. connectAs picks the driver by whether a server is set.
 */
#include "engine_fixture.h"

#include <cstdlib>

#include "pg_plant.h"
#include "pgdriver/pg_driver.h"
#include "engine/admin.h"
#include "engine/engine.h"

namespace enginetest {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "valto-engine-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the buffer in place, so tmpl then holds the created path; a
    // null result means nothing was created.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

Result run(db::Driver& d, const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& binds) {
    auto st = d.prepare(sql);
    for (const auto& [n, v] : binds) st->bind(n, v);
    // Column metadata is read only after execute, once the statement has run.
    st->execute();
    Result r;
    for (int i = 0; i < st->columnCount(); ++i) {
        r.names.push_back(st->columnName(i));
        r.types.push_back(st->declaredType(i));
    }
    while (st->next()) {
        std::vector<db::Value> row;
        for (int i = 0; i < st->columnCount(); ++i) row.push_back(st->column(i));
        r.rows.push_back(std::move(row));
    }
    // The affected count is read after every row has been fetched.
    r.affected = st->rowsAffected();
    return r;
}

void EngineTest::SetUp() {
    file_ = dir_.file("plant.db");
    admin_ = engine::makeAdminDriver(true);
    db::ConnectParams p;
    p.database = file_;
    admin_->connect(p);
    for (const char* sql : {
             "CREATE TABLE VALTO_PEC.LOTE (ID_LOTE NUMBER(10) PRIMARY KEY, NUMERO VARCHAR2(20), DATA DATE, "
             "PESO NUMBER(10,2), CABECAS NUMBER(4), OBS VARCHAR2(200))",
             "CREATE INDEX VALTO_PEC.IX_LOTE_NUMERO ON VALTO_PEC.LOTE (NUMERO)",
             // Durable notes for the transaction tests; the scratch list below is private to each session.
             "CREATE TABLE VALTO.ANOTACAO (CHAVE NUMBER(9), NUMERO NUMBER, DATA DATE, CARACTER VARCHAR2(100))",
             "CREATE TABLE VALTO.CLAUSULA_IN (CHAVE NUMBER(10) NOT NULL, NUMERO NUMBER, DATA DATE, CARACTER VARCHAR2(4000))",
             "CREATE SEQUENCE VALTO_PEC.SQ_LOTE START WITH 10 INCREMENT BY 5",
             "CREATE USER OPERADOR IDENTIFIED BY \"Senha-Op1\"",
             "CREATE ROLE VALTO_USER IDENTIFIED BY \"Papel#42\"",
             "GRANT VALTO_USER TO OPERADOR",
             "INSERT INTO VALTO_PEC.LOTE VALUES (1, '0001', TO_DATE('15/03/2024 08:30:00','DD/MM/YYYY HH24:MI:SS'), 1234.5, 20, 'primeiro')",
             "INSERT INTO VALTO_PEC.LOTE VALUES (2, '0002', TO_DATE('31/01/2024','DD/MM/YYYY'), 0.5, 3, NULL)",
             "INSERT INTO VALTO_PEC.LOTE VALUES (3, 'A''B', TO_DATE('29/02/2024','DD/MM/YYYY'), -12.75, 0, '')",
         })
        run(*admin_, sql);
    // The user session is opened last, after the user, role and rows exist.
    user_ = userSession();
}

void EngineTest::useServer() {
    server_ = std::make_shared<testsupport::PgPlant>();
    const plant::PlantCredentials c = server_->credentials();
    userName_ = c.user;
    password_ = c.password;
    rolePassword_ = c.rolePassword;
    // User sessions connect to url() through connectAs, while the admin uses adminUrl(). The third
    // row stores NULL outright, matching Oracle, which reads '' as NULL.
    file_ = server_->url();
    admin_ = pgdriver::makeDriver(pgdriver::Texts::Server);
    db::ConnectParams p;
    p.database = server_->adminUrl();
    admin_->connect(p);
    // DATE columns as the plant's own are on the server (timestamp(0), not orafce's DATE).
    for (const char* sql : {
             "CREATE TABLE valto_pec.lote (id_lote numeric(10) PRIMARY KEY, numero varchar2(20), data timestamp(0), "
             "peso numeric(10,2), cabecas numeric(4), obs varchar2(200))",
             "CREATE INDEX ix_lote_numero ON valto_pec.lote (numero)",
             "CREATE TABLE valto.anotacao (chave numeric(9), numero numeric, data timestamp(0), caracter varchar2(100))",
             "CREATE SEQUENCE valto_pec.sq_lote START WITH 10 INCREMENT BY 5",
             "INSERT INTO valto_pec.lote VALUES (1, '0001', '2024-03-15 08:30:00', 1234.5, 20, 'primeiro'), "
             "(2, '0002', '2024-01-31', 0.5, 3, NULL), (3, 'A''B', '2024-02-29', -12.75, 0, NULL)",
             // The plant's role holds the rights on its tables, these as the others.
             "GRANT SELECT, INSERT, UPDATE, DELETE ON valto_pec.lote, valto.anotacao TO valto_user",
             "GRANT USAGE, SELECT, UPDATE ON SEQUENCE valto_pec.sq_lote TO valto_user",
         })
        run(*admin_, sql);
    user_ = userSession();
}

std::unique_ptr<db::Driver> EngineTest::connectAs(const std::string& user, const std::string& password,
                                                  std::chrono::milliseconds wait) const {
    // The server path reads Oracle text; the admin path uses Texts::Server, so the DDL in
    // useServer is written in the server's dialect.
    auto d = server_ ? pgdriver::makeDriver(pgdriver::Texts::Oracle) : engine::makeDriver();
    db::ConnectParams p;
    // The plant's date format, as the library's session set-up leaves it.
    p.database = server_ ? file_ + "&options=-c%20orafce.nls_date_format%3DDD%2FMM%2FYYYY%5C%20HH24%3AMI%3ASS" : file_;
    p.user = user;
    p.password = password;
    p.lockWait = wait;
    d->connect(p);
    return d;
}

std::unique_ptr<db::Driver> EngineTest::userSession(bool withRole, std::chrono::milliseconds wait) const {
    auto d = connectAs(userName_, password_, wait);
    // withRole runs the statement from setRole() on the new session before it is returned.
    if (withRole) run(*d, setRole());
    return d;
}

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    // The names become suffixes of parameterised test names, which gtest allows to hold only
    // letters, digits and underscores.
    return info.param == Backend::Server ? "PlantServer" : "EmbeddedEngine";
}

}  // namespace enginetest
