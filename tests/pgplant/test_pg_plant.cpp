// The plant on the run's private PostgreSQL server: its schema (checked by breaking each kind
// of rule), its package routines, the plant user and its role, and valto-plantdb on a URL.
// Statement texts here are the server's own dialect: the program's Oracle texts reach the
// server through the translator's PostgreSQL output, tested with it.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cmath>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "db/connection.h"
#include "db/error.h"
#include "db/query.h"
#include "pg_plant.h"
#include "pg_server.h"
#include "pgdriver/pg_driver.h"
#include "pgdriver/pg_plant.h"
#include "pgdriver/pg_schema.h"
#include "plant_fixture.h"
#include "program_run.h"
#include "session/connection_text.h"

namespace {

using db::Value;

// Runs `sql` expecting a db::Error; returns it.
db::Error failure(const std::function<void()>& run, const std::string& what) {
    try {
        run();
    } catch (const db::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error from: " << what;
    return db::Error("");
}

class PgPlantTest : public ::testing::Test {
protected:
    // The server's superuser on the plant: every right, no role needed.
    db::Connection& admin() {
        if (!admin_.isOpen()) {
            admin_.params().database = plant.adminUrl();
            admin_.open();
        }
        return admin_;
    }

    // A session of the plant user, with the role taken (rolePassword empty: not taken).
    std::unique_ptr<db::Connection> station(const std::string& rolePassword) {
        auto c = std::make_unique<db::Connection>(pgdriver::makeDriver());
        const auto creds = plant.credentials();
        c->params().database = creds.file;
        c->params().user = creds.user;
        c->params().password = creds.password;
        c->open();
        // A routine that never ends fails the test instead of holding the run.
        db::Query(*c, "SET statement_timeout = '30s'").exec();
        if (!rolePassword.empty()) db::Query(*c, "SET ROLE VALTO_USER IDENTIFIED BY \"" + rolePassword + "\"").exec();
        return c;
    }

    static void exec(db::Connection& c, const std::string& sql, const std::vector<std::pair<std::string, Value>>& binds = {}) {
        db::Query q(c, sql);
        for (const auto& [n, v] : binds) q.bind(n, v);
        q.exec();
    }

    static Value single(db::Connection& c, const std::string& sql, const std::vector<std::pair<std::string, Value>>& binds = {}) {
        db::Query q(c, sql);
        for (const auto& [n, v] : binds) q.bind(n, v);
        q.open();
        EXPECT_EQ(q.recordCount(), 1) << sql;
        return q.recordCount() ? q.field(0) : Value();
    }

    std::string serverLog() const {
        return testsupport::readFile((std::filesystem::path(testsupport::PgServer::shared().info().folder) / "server.log").string());
    }

    testsupport::PgPlant plant;

private:
    db::Connection admin_{pgdriver::makeDriver()};
};

// Each kind of rule the plant's DDL sets, broken once: the server refuses with Oracle's code
// and names the rule.
TEST_F(PgPlantTest, SchemaRulesRefuseWithOraclesCodes) {
    auto& c = admin();
    for (const auto& sql : pgdriver::convertDdl(
             "CREATE TABLE VALTO.T_SEXO (SEXO VARCHAR2(1) CONSTRAINT CK_T_SEXO CHECK (SEXO IN ('M', 'F')))"))
        exec(c, sql);
    exec(c, "INSERT INTO valto_pec.dia (id_dia, numero_dia) VALUES (1, '0105500000000001')");
    exec(c, "INSERT INTO valto_pec.registro_abate (id_registro_abate, data_abate, codigo_empresa, id_dia) "
            "VALUES (1, '2024-03-05', 1, 1)");
    // Animals without a DIA never collide on the DIA key.
    for (int id : {2, 3})
        exec(c, "INSERT INTO valto_pec.registro_abate (id_registro_abate, data_abate, codigo_empresa) VALUES (:ID, "
                "'2024-03-05', 1)",
             {{"ID", Value::int64(id)}});
    const struct {
        const char* name;
        const char* sql;
        const char* code;
        const char* named;
    } cases[] = {
        {"primary key", "INSERT INTO valto_pec.dia (id_dia, numero_dia) VALUES (1, 'x')", "ORA-00001", "(VALTO_PEC.PK_DIA)"},
        {"unique index of a DIA per day",
         "INSERT INTO valto_pec.registro_abate (id_registro_abate, data_abate, codigo_empresa, id_dia) "
         "VALUES (9, '2024-03-05', 2, 1)",
         "ORA-00001", "(VALTO_PEC.UK_REGISTRO_ABATE_DIA_DATA)"},
        {"not null", "INSERT INTO valto_pec.dia (id_dia) VALUES (2)", "ORA-01400", "\"NUMERO_DIA\""},
        {"text too long", "INSERT INTO valto_pec.dia (id_dia, numero_dia, sexo) VALUES (3, 'y', 'MM')", "ORA-12899",
         "(maximum: 1)"},
        {"number beyond its precision", "INSERT INTO valto_pec.dia (id_dia, numero_dia, desclassificado) VALUES (4, 'z', 10)",
         "ORA-01438", "precision"},
        {"check", "INSERT INTO valto.t_sexo (sexo) VALUES ('X')", "ORA-02290", "(VALTO.CK_T_SEXO)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const db::Error e = failure([&] { exec(c, k.sql); }, k.sql);
        EXPECT_EQ(e.code(), k.code) << e.what();
        EXPECT_NE(std::string(e.what()).find(k.named), std::string::npos) << e.what();
    }
    EXPECT_EQ(single(c, "SELECT count(*) FROM valto_pec.registro_abate").toInt64(), 3);
}

// Columns read back with the types the program expects of the plant's DDL; a DATE keeps its
// time of day in whole seconds; the partial ear tag search uses its expression index.
TEST_F(PgPlantTest, ColumnsKeepTheirOracleTypesAndIndexesServeTheSearches) {
    auto& c = admin();
    exec(c, "INSERT INTO valto_pec.dia (id_dia, numero_dia, sexo, data_nascimento, idade_meses) "
            "VALUES (7, '0105503100010001', 'M', :D, 20)",
         {{"D", Value::dateTime(db::DateTime::fromParts(2022, 1, 31, 23, 59, 59.4))}});
    db::Query q(c, "SELECT id_dia, numero_dia, sexo, data_nascimento, idade_meses FROM valto_pec.dia");
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    const char* declared[] = {"NUMBER(10)", "VARCHAR2(20)", "VARCHAR2(1)", "DATE", "NUMBER(3)"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(q.declaredType(i), declared[i]) << i;
    EXPECT_TRUE(q.field(3).sameAs(Value::dateTime(db::DateTime::fromParts(2022, 1, 31, 23, 59, 59))))
        << q.field(3).debugText();
    EXPECT_EQ(q.field(4).kind(), db::Kind::Int16);

    exec(c, "SET enable_seqscan = off");
    db::Query plan(c, "EXPLAIN SELECT id_dia FROM valto_pec.dia WHERE substr(numero_dia, 10, 6) = :S");
    plan.bind("S", Value::text("010001"));
    plan.open();
    std::string text;
    for (plan.first(); !plan.eof(); plan.next()) text += plan.field(0).toText() + "\n";
    EXPECT_NE(text.find("ix_dia_sisbov"), std::string::npos) << text;
}

// The plant user logs in with no right on the plant; the role, taken with its password, holds
// them. A wrong role password is refused as Oracle refuses it, and the password shows nowhere.
TEST_F(PgPlantTest, TheRolePasswordIsCheckedOnTheServer) {
    const auto creds = plant.credentials();
    // A server that logs every statement, as a plant's administrator may set it.
    exec(admin(), "ALTER DATABASE " + plant.name() + " SET log_statement = 'all'");
    auto s = station("");
    const auto read = [&] { single(*s, "SELECT count(*) FROM valto_pec.dia"); };
    EXPECT_EQ(failure(read, "read before the role").code(), "ORA-01031");

    const std::string wrong = "Errada-" + creds.rolePassword.substr(0, 5) + "-77";
    const db::Error bad =
        failure([&] { exec(*s, "SET ROLE VALTO_USER IDENTIFIED BY \"" + wrong + "\""); }, "wrong role password");
    EXPECT_EQ(bad.code(), "ORA-01979") << bad.what();
    EXPECT_NE(std::string(bad.what()).find("'VALTO_USER'"), std::string::npos) << bad.what();
    EXPECT_EQ(std::string(bad.what()).find(wrong), std::string::npos) << bad.what();
    EXPECT_EQ(failure(read, "read after a refused role").code(), "ORA-01031");
    EXPECT_EQ(failure([&] { exec(*s, "SET ROLE VALTO_USER"); }, "no password").code(), "ORA-01979");
    EXPECT_EQ(failure([&] { exec(*s, "SET ROLE OUTRO IDENTIFIED BY \"x\""); }, "unknown role").code(), "ORA-01924");
    // Past the driver, the server's own statement does not give the login the role either.
    {
        const std::string url = creds.file;
        const char* keys[] = {"dbname", "user", "password", nullptr};
        const char* values[] = {url.c_str(), creds.user.c_str(), creds.password.c_str(), nullptr};
        PGconn* raw = PQconnectdbParams(keys, values, 1);
        ASSERT_EQ(PQstatus(raw), CONNECTION_OK) << PQerrorMessage(raw);
        PGresult* r = PQexec(raw, "SET ROLE valto_user");
        EXPECT_EQ(PQresultStatus(r), PGRES_FATAL_ERROR);
        EXPECT_STREQ(PQresultErrorField(r, PG_DIAG_SQLSTATE), "42501");
        PQclear(r);
        PQfinish(raw);
    }

    exec(*s, "SET ROLE VALTO_USER IDENTIFIED BY \"" + creds.rolePassword + "\"");
    EXPECT_EQ(single(*s, "SELECT count(*) FROM valto_pec.dia").toInt64(), 0);
    EXPECT_EQ(single(*s, "SELECT session_user::text").toText(), creds.user);
    // The membership that let the session take the role was never committed.
    EXPECT_EQ(single(admin(), "SELECT pg_has_role(:U, 'valto_user', 'MEMBER')::text", {{"U", Value::text(creds.user)}})
                  .toText(),
              "false");
    // A role statement inside a transaction leaves the transaction's work alone.
    db::Transaction tx(*s);
    // The role holds what the confirmation's transaction does: its lock on the records too.
    exec(*s, "LOCK TABLE VALTO_PEC.REGISTRO_ABATE IN EXCLUSIVE MODE");
    exec(*s, "INSERT INTO valto_pec.idade (id_idade, codigo_idade) VALUES (1, 'A')");
    EXPECT_EQ(failure([&] { exec(*s, "SET ROLE VALTO_USER IDENTIFIED BY \"" + wrong + "\""); }, "in a transaction").code(),
              "ORA-01979");
    tx.commit();
    EXPECT_EQ(single(*s, "SELECT count(*) FROM valto_pec.idade").toInt64(), 1);

    auto other = std::make_unique<db::Connection>(pgdriver::makeDriver());
    other->params().database = creds.file;
    other->params().user = creds.user;
    other->params().password = wrong;
    EXPECT_EQ(failure([&] { other->open(); }, "wrong login").code(), "ORA-01017");

    const std::string log = serverLog();
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find(wrong), std::string::npos);
    EXPECT_EQ(log.find(creds.rolePassword), std::string::npos);
    EXPECT_EQ(log.find(creds.password), std::string::npos);
}

// Stations of one plant user take the role at the same moment (a shift starting): each gets
// it, none waits on another's check for long, and none is left a member afterwards.
TEST_F(PgPlantTest, StationsTakeTheRoleAtOnce) {
    const auto creds = plant.credentials();
    std::vector<std::thread> stations;
    std::atomic<int> ok{0};
    std::vector<std::string> errors(4);
    for (int i = 0; i < 4; ++i)
        stations.emplace_back([&, i] {
            try {
                for (int k = 0; k < 5; ++k) {
                    auto s = station(creds.rolePassword);
                    db::Query q(*s, "SELECT count(*) FROM valto_pec.dia");
                    q.open();
                    ++ok;
                }
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        });
    for (auto& t : stations) t.join();
    for (const auto& e : errors) EXPECT_EQ(e, "");
    EXPECT_EQ(ok.load(), 20);
    EXPECT_EQ(single(admin(), "SELECT pg_has_role(:U, 'valto_user', 'MEMBER')::text", {{"U", Value::text(creds.user)}})
                  .toText(),
              "false");
}

// The scratch key list is each session's own: another station never sees nor empties it, and
// its rows stay across commits for the session.
TEST_F(PgPlantTest, TheScratchListIsPrivateToEachSession) {
    const auto creds = plant.credentials();
    auto a = station(creds.rolePassword);
    auto b = station(creds.rolePassword);
    {
        db::Transaction tx(*a);
        exec(*a, "INSERT INTO pg_temp.clausula_in (chave, numero) VALUES (10, 1), (10, 2)");
        tx.commit();
    }
    exec(*b, "INSERT INTO pg_temp.clausula_in (chave, numero) VALUES (10, 7)");
    exec(*b, "DELETE FROM pg_temp.clausula_in WHERE chave = 10");
    EXPECT_EQ(single(*a, "SELECT count(*) FROM pg_temp.clausula_in WHERE chave = 10").toInt64(), 2);
    EXPECT_EQ(single(*b, "SELECT count(*) FROM pg_temp.clausula_in").toInt64(), 0);
    EXPECT_EQ(single(admin(), "SELECT count(*) FROM pg_tables WHERE tablename = 'clausula_in' AND schemaname NOT LIKE "
                              "'pg_temp%'")
                  .toInt64(),
              0);
}

// The session's company and formats, as the program sets them at connect.
TEST_F(PgPlantTest, SessionKeepsItsCompanyAndFormats) {
    const auto creds = plant.credentials();
    auto a = station(creds.rolePassword);
    auto b = station(creds.rolePassword);
    EXPECT_TRUE(single(*a, "SELECT valto.pkg_valto__get_empresa()").isNull());
    exec(*a, "SELECT valto.pkg_valto__set_empresa(:E)", {{"E", Value::real(2)}});
    exec(*b, "SELECT valto.pkg_valto__set_empresa(:E)", {{"E", Value::real(1)}});
    EXPECT_EQ(single(*a, "SELECT valto.pkg_valto__get_empresa()").toInt64(), 2);
    EXPECT_EQ(single(*b, "SELECT valto.pkg_valto__get_empresa()").toInt64(), 1);
    exec(*a, "SELECT valto.pkg_valto__set_empresa(NULL)");
    EXPECT_TRUE(single(*a, "SELECT valto.pkg_valto__get_empresa()").isNull());

    exec(*a, "SELECT valto.set_nls_parameters()");
    EXPECT_EQ(single(*a, "SELECT to_char(CAST('2024-03-05 14:30:15' AS timestamp))").toText(), "05/03/2024 14:30:15");
    EXPECT_EQ(single(*a, "SELECT to_char(1234.5, 'FM9G999D00')").toText(), "1,234.50");
}

// Each package routine on the server, on one small lot: what it returns or writes.
TEST_F(PgPlantTest, PackageRoutinesGiveThePlantsAnswers) {
    auto& ad = admin();
    const char* setup[] = {
        "INSERT INTO valto_ven.entidade (id_entidade, nome) VALUES (1, 'Pecuarista do Lote'), (2, 'Dono da Ordem')",
        "INSERT INTO valto_pec.propriedade_rural (id_propriedade_rural, descricao, cidade, uf) VALUES "
        "(1, 'Fazenda Boa Vista', 'Campo Grande', 'MS'), (2, 'Sítio Sem Cidade', NULL, 'MT'), (3, 'Sem UF', 'Cuiabá', NULL)",
        "INSERT INTO valto_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_entidade_proprietario, "
        "id_propriedade_rural) VALUES (100, 1, 2, 2), (101, 1, NULL, 3)",
        "INSERT INTO valto_pec.especie_gado (id_especie_gado, descricao, sexo) VALUES (1, 'NOVILHO', 'M'), (2, 'VACA', 'F'), "
        "(3, 'BOI', 'M')",
        "INSERT INTO valto_pec.item_ordem_compra_gado (id_item_ordem_compra_gado, id_ordem_compra_gado, id_especie_gado) "
        "VALUES (1, 100, 3), (2, 100, 1)",
        "INSERT INTO valto_pec.recebimento_gado (id_recebimento_gado, id_ordem_compra_gado) VALUES (500, 100)",
        "INSERT INTO valto_pec.item_recebimento_gado (id_item_recebimento_gado, id_recebimento_gado, id_especie_gado, curral) "
        "VALUES (1, 500, 1, 'C2'), (2, 500, 2, 'C1')",
        "INSERT INTO valto_pec.destino_abate (id_destino_abate, sigla, id_destino_rebaixado) VALUES "
        "(1, 'UE', 2), (2, 'CHINA', 3), (3, 'MI', NULL), (4, 'LOOP_A', 5), (5, 'LOOP_B', 4)",
        "INSERT INTO valto_pec.destino_abate_motivo (id_destino_abate, motivo_desclassificacao, desclassifica) VALUES "
        "(1, 'QUARENTENA', 1), (2, 'QUARENTENA', 1), (2, 'OUTRO', 0), (4, 'QUARENTENA', 1), (5, 'QUARENTENA', 1)",
        "INSERT INTO valto_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, id_destino_abate, id_entidade_pecuarista, "
        "id_propriedade_rural) VALUES (10, 100, 1, 1, 1), (11, 101, 1, NULL, NULL), (12, 101, 4, NULL, NULL)",
        "INSERT INTO valto_pec.lote_abate_curral (id_lote_abate_curral, id_lote_abate, id_item_recebimento_gado, curral) "
        "VALUES (1, 10, 1, 'C2'), (2, 10, 2, 'C1'), (3, 10, 2, 'C1'), (4, 10, NULL, NULL)",
        "INSERT INTO valto_pec.gta (id_gta, id_recebimento_gado, desclassificado) VALUES (801, 500, 1), (802, NULL, 1)",
        "INSERT INTO valto_pec.gta (id_gta, id_lote_abate, desclassificado) VALUES (803, 12, 1)",
        "INSERT INTO valto_pec.historico_anomalia_gta (id_historico_anomalia_gta, id_gta, motivo_desclassificacao) "
        "VALUES (1, 801, 'QUARENTENA'), (2, 802, 'QUARENTENA'), (3, 803, 'QUARENTENA')",
        "INSERT INTO valto_pec.dia (id_dia, numero_dia, desclassificado) VALUES (9001, 'd1', 1)",
        "INSERT INTO valto_pec.historico_anomalia_dia (id_historico_anomalia_dia, id_dia, motivo_desclassificacao) "
        "VALUES (1, 9001, 'QUARENTENA')",
        "INSERT INTO valto_pec.nota_fiscal_produtor (id_nota_fiscal_produtor, id_ordem_compra_gado, "
        "numero_nota_fiscal_produtor) VALUES (1, 100, '0042'), (2, 100, '0007'), (3, 100, NULL)",
        "INSERT INTO valto_ven.layout_exp (id_layout_exp, descricao) VALUES (1, 'Etiqueta')",
    };
    for (const char* sql : setup) exec(ad, sql);

    auto s = station(plant.credentials().rolePassword);
    const struct {
        const char* call;
        Value expected;  // null: the routine returns null
    } cases[] = {
        {"valto_pec.pkg_lote_abate__currais(10)", Value::text("C1, C2")},
        {"valto_pec.pkg_lote_abate__currais(11)", Value::null()},
        {"valto_pec.pkg_lote_abate__nome_pecuarista_lote(10)", Value::text("Pecuarista do Lote")},
        {"valto_pec.pkg_lote_abate__nome_pecuarista_lote(11)", Value::null()},
        {"valto_pec.pkg_lote_abate__nome_pecuarista(100)", Value::text("Dono da Ordem")},
        {"valto_pec.pkg_lote_abate__propriedade_rural_lote(10)", Value::text("Campo Grande - MS")},
        {"valto_pec.pkg_lote_abate__propriedade_rural(100)", Value::text("Sítio Sem Cidade")},
        {"valto_pec.pkg_lote_abate__propriedade_rural(101)", Value::text("Cuiabá")},
        {"valto_pec.pkg_especie_gado__especie_gado(100, NULL, 10)", Value::text("NOVILHO, VACA")},
        {"valto_pec.pkg_especie_gado__especie_gado(100, 1)", Value::text("BOI")},
        {"valto_pec.pkg_especie_gado__especie_gado(100)", Value::text("BOI, NOVILHO")},
        {"valto_pec.pkg_especie_gado__especie_gado(101)", Value::null()},
        {"valto_pec.pkg_nota_fiscal_produtor__concatena_nota_produtor(100)", Value::text("0007, 0042")},
        // The lot's documents disqualify at UE and at CHINA: it falls to MI.
        {"valto_pec.pkg_historico_anomalia_dia__retorna_proxima_procedencia(0, 0, 10)", Value::int64(3)},
        // No document of its own; the GTA given or the DIA given bring the motive.
        {"valto_pec.pkg_historico_anomalia_dia__retorna_proxima_procedencia(0, 0, 11)", Value::null()},
        {"valto_pec.pkg_historico_anomalia_dia__retorna_proxima_procedencia(0, 802, 11)", Value::int64(3)},
        {"valto_pec.pkg_historico_anomalia_dia__retorna_proxima_procedencia(9001, 0, 11)", Value::int64(3)},
        // A chain that loops ends where it closes.
        {"valto_pec.pkg_historico_anomalia_dia__retorna_proxima_procedencia(0, 0, 12)", Value::int64(5)},
        {"valto_pec.pkg_historico_anomalia_dia__retorna_proxima_procedencia(0, 0, 999)", Value::null()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.call);
        const Value v = single(*s, std::string("SELECT ") + k.call);
        if (k.expected.isNull()) {
            EXPECT_TRUE(v.isNull()) << v.debugText();
        } else if (k.expected.isNumber()) {
            EXPECT_EQ(v.toInt64(), k.expected.toInt64()) << v.debugText();
        } else {
            EXPECT_EQ(v.toText(), k.expected.toText());
        }
    }

    exec(*s, "SELECT valto_ven.pkg_layout_exp__setar_data_utilizacao(p_id_layout_exp => :ID)", {{"ID", Value::real(1)}});
    const Value used = single(*s, "SELECT data_utilizacao FROM valto_ven.layout_exp WHERE id_layout_exp = 1");
    ASSERT_TRUE(used.isDateTime()) << used.debugText();
    EXPECT_LT(std::abs(used.toDateTime().days - db::DateTime::now().days) * 86400, 120) << used.debugText();
}

// The routines give the embedded plant's answers on the demo day, every lot, order, transport
// document and animal document of it (both plants loaded from the same demo code).
TEST(PgPlantRoutines, AnswerAsTheEmbeddedPlantOnTheDemoDay) {
    testsupport::Plant embedded(/*demo=*/true);
    auto& server = testsupport::PgServer::shared();
    const std::string database = "demo_" + std::to_string(getpid());
    plant::PlantOptions options;
    options.demo = true;
    options.user = "VALTO_D" + std::to_string(getpid());
    const auto creds = pgdriver::createServerPlant(server.url(database), options);
    db::Connection pg(pgdriver::makeDriver());
    pg.params().database = creds.file;
    pg.params().user = creds.user;
    pg.params().password = creds.password;
    pg.open();
    db::Query(pg, "SET ROLE VALTO_USER IDENTIFIED BY \"" + creds.rolePassword + "\"").exec();

    const auto ask = [](db::Connection& c, const std::string& sql, const std::vector<Value>& args) {
        db::Query q(c, sql);
        for (size_t i = 0; i < args.size(); ++i) q.bind("A" + std::to_string(i + 1), args[i]);
        q.open();
        return q.recordCount() == 1 ? q.field(0) : Value::text("<no row>");
    };
    const auto N = [](double v) { return Value::real(v); };
    struct Routine {
        const char* oracle;  // the package routine, as the program names it
        const char* server;
        int args;
    };
    const Routine routines[] = {
        {"VALTO_PEC.PKG_LOTE_ABATE.CURRAIS", "valto_pec.pkg_lote_abate__currais", 1},
        {"VALTO_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE", "valto_pec.pkg_lote_abate__nome_pecuarista_lote", 1},
        {"VALTO_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE", "valto_pec.pkg_lote_abate__propriedade_rural_lote", 1},
        {"VALTO_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA", "valto_pec.pkg_lote_abate__nome_pecuarista", 1},
        {"VALTO_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL", "valto_pec.pkg_lote_abate__propriedade_rural", 1},
        {"VALTO_PEC.PKG_NOTA_FISCAL_PRODUTOR.CONCATENA_NOTA_PRODUTOR",
         "valto_pec.pkg_nota_fiscal_produtor__concatena_nota_produtor", 1},
        {"VALTO_PEC.PKG_ESPECIE_GADO.ESPECIE_GADO", "valto_pec.pkg_especie_gado__especie_gado", 1},
        {"VALTO_PEC.PKG_ESPECIE_GADO.ESPECIE_GADO", "valto_pec.pkg_especie_gado__especie_gado", 3},
        {"VALTO_PEC.PKG_HISTORICO_ANOMALIA_DIA.RETORNA_PROXIMA_PROCEDENCIA",
         "valto_pec.pkg_historico_anomalia_dia__retorna_proxima_procedencia", 3},
    };
    std::vector<std::vector<Value>> calls1, calls3;
    for (double id : {1001, 1002, 1003, 1004, 4512, 4513, 4514, 4600, 999999}) calls1.push_back({N(id)});
    for (double lot : {1001, 1002, 1003, 1004}) {
        calls3.push_back({N(0), N(0), N(lot)});
        for (double gta : {801, 802, 803, 804, 805}) calls3.push_back({N(0), N(gta), N(lot)});
        for (int dia = 9001; dia <= 9033; ++dia) calls3.push_back({N(dia), N(0), N(lot)});
    }
    for (double order : {4512, 4513, 4514, 4600})
        for (double item = 0; item <= 12; ++item) calls3.push_back({N(order), item ? N(item) : Value::null(), Value::null()});
    int compared = 0, withValue = 0;
    for (const auto& r : routines) {
        const auto& calls = r.args == 1 ? calls1 : calls3;
        const std::string params = r.args == 1 ? ":A1" : ":A1, :A2, :A3";
        for (const auto& args : calls) {
            const Value want = ask(embedded.connection(), std::string("SELECT ") + r.oracle + "(" + params + ") R FROM DUAL", args);
            const Value got = ask(pg, std::string("SELECT ") + r.server + "(" + params + ")", args);
            std::string call = std::string(r.oracle) + "(";
            for (const auto& a : args) call += a.debugText() + " ";
            SCOPED_TRACE(call + ")");
            ++compared;
            if (want.isNull()) {
                EXPECT_TRUE(got.isNull()) << got.debugText();
            } else if (want.isNumber()) {
                ++withValue;
                EXPECT_EQ(got.toDouble(), want.toDouble()) << got.debugText();
            } else {
                ++withValue;
                EXPECT_EQ(got.toText(), want.toText());
            }
        }
    }
    // The demo day gives the routines something to say, not only nulls.
    EXPECT_GT(withValue, compared / 4) << compared;
    pg.close();
    server.admin("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
    server.admin("DROP ROLE IF EXISTS \"" + creds.user + "\"");
}

// The EcoTrace log row is written in a transaction of its own: it stays when the caller's
// transaction is rolled back, with the caller's user; a date that is not one is refused.
TEST_F(PgPlantTest, IntegrationLogSurvivesTheCallersRollback) {
    const auto creds = plant.credentials();
    auto s = station(creds.rolePassword);
    const std::string call =
        "SELECT valto_mat.pkg_integracao_log__inserir_log_ecotrace(id_integracao_recurso => :R, datahora => :D, "
        "identificador => :I, chave => :C, situacao => :S, json_envio => :E, json_retorno => :J, mensagem_retorno => :M)";
    const auto binds = [](const char* when, const char* id) {
        return std::vector<std::pair<std::string, Value>>{
            {"R", Value::real(3)},          {"D", Value::text(when)}, {"I", Value::text(id)},
            {"C", Value::real(42)},         {"S", Value::text("ERRO")}, {"E", Value::text("{\"a\": \"it's\"}")},
            {"J", Value::text("")},         {"M", Value::text("falhou")}};
    };
    {
        db::Transaction tx(*s);
        exec(*s, "INSERT INTO valto_pec.idade (id_idade) VALUES (1)");
        exec(*s, call, binds("05/03/2024   14:30:15", "ANIMAL-1"));
        tx.rollback();
    }
    exec(*s, call, binds("05/03/2024", "ANIMAL-2"));
    EXPECT_EQ(failure([&] { exec(*s, call, binds("31/02/2024 10:00", "ANIMAL-3")); }, "bad date").code(), "ORA-01830");

    EXPECT_EQ(single(*s, "SELECT count(*) FROM valto_pec.idade").toInt64(), 0);
    db::Query q(*s, "SELECT id_integracao_log_ecotrace, id_integracao_recurso, datahora, identificador, chave, situacao, "
                    "json_envio, json_retorno, mensagem_retorno, usuario, data_registro "
                    "FROM valto_mat.integracao_log_ecotrace ORDER BY id_integracao_log_ecotrace");
    q.open();
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.field(0).toInt64(), 1);
    EXPECT_EQ(q.field(1).toInt64(), 3);
    EXPECT_TRUE(q.field(2).sameAs(Value::dateTime(db::DateTime::fromParts(2024, 3, 5, 14, 30, 15)))) << q.field(2).debugText();
    EXPECT_EQ(q.field(3).toText(), "ANIMAL-1");
    EXPECT_EQ(q.field(4).toInt64(), 42);
    EXPECT_EQ(q.field(6).toText(), "{\"a\": \"it's\"}");
    EXPECT_TRUE(q.field(7).isNull());
    EXPECT_EQ(q.field(9).toText(), creds.user);
    EXPECT_TRUE(q.field(10).isDateTime());
    q.next();
    EXPECT_EQ(q.field(3).toText(), "ANIMAL-2");
    EXPECT_TRUE(q.field(2).sameAs(Value::dateTime(db::DateTime::fromParts(2024, 3, 5)))) << q.field(2).debugText();
    // The log's other connection is not the plant user's to use.
    EXPECT_EQ(failure([&] { single(*s, "SELECT valto_priv.dblink_exec('valto_log', 'SELECT 1')"); }, "dblink").code(),
              "ORA-01031");
}

// ---------------------------------------------------------------- valto-plantdb on a URL

using ToolRun = testsupport::ProgramRun;

ToolRun plantdbTool(const testsupport::TempDir& dir, const std::vector<std::string>& args) {
    return testsupport::runProgram(VALTO_PLANTDB_EXE, dir, args);
}

// init on a URL makes the database, the plant and the demo day, writes a private connection
// file for the plant user and prints no password; a second init on it is refused.
TEST(PgPlantTool, InitOnAUrlMakesThePlantAndAPrivateConnectionFile) {
    testsupport::TempDir dir;
    auto& server = testsupport::PgServer::shared();
    const std::string database = "init_" + std::to_string(getpid());
    const std::string user = "VALTO_I" + std::to_string(getpid());
    const std::string adminUrl = server.url(database);
    const std::string conn = dir.file("plant.connection");

    const ToolRun missing = plantdbTool(dir, {"init", adminUrl});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("--connection-file"), std::string::npos) << missing.err;

    // A login the server refuses: the URL's password shows nowhere, nothing is left behind.
    std::string refused = adminUrl.substr(0, adminUrl.find("&user="));
    refused.replace(0, std::string("postgresql://").size(), "postgresql://ninguem:Segr3do-99@");
    const ToolRun denied = plantdbTool(dir, {"init", "--connection-file", conn, refused});
    EXPECT_EQ(denied.status, 1);
    EXPECT_NE(denied.err.find("ninguem"), std::string::npos) << denied.err;
    EXPECT_EQ(denied.err.find("Segr3do"), std::string::npos) << denied.err;
    EXPECT_EQ(denied.out.find("Segr3do"), std::string::npos) << denied.out;
    EXPECT_FALSE(std::filesystem::exists(conn));

    // A login is the server's, not the database's: this test's own name keeps it apart.
    const ToolRun r = plantdbTool(
        dir, {"init", "--demo", "--station", "ESTACAO1", "--user", user, "--connection-file", conn, adminUrl});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(conn.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    const std::string text = testsupport::readFile(conn);
    const std::string serverName = session::connectionTextValue(text, "SERVER NAME");
    EXPECT_EQ(serverName.rfind("postgresql:///" + database + "?", 0), 0u) << serverName;
    EXPECT_EQ(serverName.find("user="), std::string::npos) << serverName;
    EXPECT_EQ(session::connectionTextValue(text, "USER NAME"), user);
    const std::string password = session::connectionTextValue(text, "PASSWORD");
    const std::string rolePassword = session::connectionTextValue(text, "ROLE PASSWORD");
    EXPECT_GE(password.size(), 20u);
    EXPECT_GE(rolePassword.size(), 20u);
    for (const std::string& secret : {password, rolePassword}) {
        EXPECT_EQ(r.out.find(secret), std::string::npos);
        EXPECT_EQ(r.err.find(secret), std::string::npos);
    }
    EXPECT_NE(r.out.find("Banco criado"), std::string::npos) << r.out;

    // The plant user reaches the demo day through the role.
    db::Connection c(pgdriver::makeDriver());
    c.params().database = serverName;
    c.params().user = user;
    c.params().password = password;
    c.open();
    db::Query(c, "SET ROLE VALTO_USER IDENTIFIED BY \"" + rolePassword + "\"").exec();
    db::Query q(c, "SELECT count(*), count(DISTINCT id_gta) FROM valto_pec.dia");
    q.open();
    EXPECT_GT(q.field(0).toInt64(), 20);
    db::Query station(c, "SELECT estacao FROM valto_pcp.parametro_balanca WHERE estacao = 'ESTACAO1' AND codigo_empresa = 1");
    station.open();
    EXPECT_EQ(station.recordCount(), 1);
    c.close();

    const ToolRun again = plantdbTool(dir, {"init", "--connection-file", dir.file("again.connection"), adminUrl});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("já contém uma planta"), std::string::npos) << again.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("again.connection")));

    // A plant user that exists already (logins are server-wide) stops the second plant, and the
    // database made for it goes again.
    const std::string second = database + "_b";
    const ToolRun taken = plantdbTool(dir, {"init", "--user", user, "--connection-file", dir.file("second.connection"),
                                            server.url(second)});
    EXPECT_EQ(taken.status, 1);
    EXPECT_NE(taken.err.find("já existe no servidor"), std::string::npos) << taken.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("second.connection")));
    PGconn* check = PQconnectdb(server.url("postgres").c_str());
    PGresult* left = PQexec(check, ("SELECT count(*) FROM pg_database WHERE datname = '" + second + "'").c_str());
    EXPECT_STREQ(PQgetvalue(left, 0, 0), "0");
    PQclear(left);
    PQfinish(check);
    // ... and the first plant's user still logs in.
    db::Connection first(pgdriver::makeDriver());
    first.params().database = serverName;
    first.params().user = user;
    first.params().password = password;
    EXPECT_NO_THROW(first.open());
    first.close();

    server.admin("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
    server.admin("DROP ROLE IF EXISTS \"" + user + "\"");
}

}  // namespace
