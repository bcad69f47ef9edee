// The converter of the plant's Oracle DDL into the server's, on its own (no server).
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "pgdriver/pg_schema.h"
#include "plant/schema.h"

namespace {

// Each case must convert to exactly one statement, equal to the expected text character for
// character. The cases show the rules. Names go to lower case. NUMBER becomes numeric and VARCHAR2
// becomes varchar, dropping the CHAR length unit. DATE becomes timestamp(0) and CLOB becomes text.
// An expression in an index gets its own parentheses. NOCACHE is dropped and NVL becomes coalesce.
// Quoted literals keep their case and doubled quotes. CLAUSULA_IN becomes a schema-less temporary
// table that keeps its rows across commits, and its index is placed in pg_temp.
TEST(PgSchemaConversion, EachConstructBecomesTheServersOwn) {
    const struct {
        const char* name;
        const char* oracle;
        const char* server;
    } cases[] = {
        {"types, not null and a named key",
         "CREATE TABLE VALTO_PEC.T (ID NUMBER(10) NOT NULL, QTD NUMBER(5), PESO NUMBER(10,2), N NUMBER, "
         "NOME VARCHAR2(60), UF CHAR(2), D DATE, J CLOB, CONSTRAINT PK_T PRIMARY KEY (ID))",
         "CREATE TABLE valto_pec.t (\n    id numeric(10) NOT NULL,\n    qtd numeric(5),\n    peso numeric(10,2),\n"
         "    n numeric,\n    nome varchar(60),\n    uf char(2),\n    d timestamp(0),\n    j text,\n"
         "    CONSTRAINT pk_t PRIMARY KEY (id))"},
        {"check and unique constraints",
         "CREATE TABLE VALTO.T (SEXO VARCHAR2(1 CHAR) CONSTRAINT CK_T_SEXO CHECK (SEXO IN ('M', 'F')), "
         "A NUMBER(4), B NUMBER(4), CONSTRAINT UK_T UNIQUE (A, B), CHECK (A <> 0 OR B IS NULL))",
         "CREATE TABLE valto.t (\n    sexo varchar(1) CONSTRAINT ck_t_sexo CHECK (sexo in('M', 'F')),\n"
         "    a numeric(4),\n    b numeric(4),\n    CONSTRAINT uk_t UNIQUE (a, b),\n    CHECK (a <> 0 or b is null))"},
        {"index on columns", "CREATE INDEX VALTO_PEC.IX_A ON VALTO_PEC.T (DATA, SEQUENCIA)",
         "CREATE INDEX ix_a ON valto_pec.t (data, sequencia)"},
        {"index on an expression", "CREATE INDEX VALTO_PEC.IX_S ON VALTO_PEC.DIA (SUBSTR(NUMERO_DIA, 10, 6))",
         "CREATE INDEX ix_s ON valto_pec.dia ((substr(numero_dia, 10, 6)))"},
        {"unique index of CASE expressions",
         "CREATE UNIQUE INDEX VALTO_PEC.UK ON VALTO_PEC.R (CASE WHEN ID IS NOT NULL THEN ID END, D)",
         "CREATE UNIQUE INDEX uk ON valto_pec.r ((case when id is not null then id end), d)"},
        {"sequence", "CREATE SEQUENCE VALTO_PEC.SQ START WITH 5 INCREMENT BY 1 NOCACHE",
         "CREATE SEQUENCE valto_pec.sq START WITH 5 INCREMENT BY 1"},
        {"view with NVL and a quoted text",
         "CREATE VIEW VALTO_PEC.V AS SELECT S.ID ID_X, 'it''s' T FROM VALTO_PEC.S S WHERE NVL(S.ATIVO, 1) = 1",
         "CREATE VIEW valto_pec.v AS select s.id id_x, 'it''s' t from valto_pec.s s where coalesce(s.ativo, 1) = 1"},
        {"session-private table", "CREATE TABLE VALTO.CLAUSULA_IN (CHAVE NUMBER(10) NOT NULL, NUMERO NUMBER)",
         "CREATE TEMPORARY TABLE IF NOT EXISTS clausula_in (\n    chave numeric(10) NOT NULL,\n    numero numeric) "
         "ON COMMIT PRESERVE ROWS"},
        {"index of a session-private table", "CREATE INDEX VALTO.IX_C ON VALTO.CLAUSULA_IN (CHAVE)",
         "CREATE INDEX IF NOT EXISTS ix_c ON pg_temp.clausula_in (chave)"},
    };
    for (const auto& k : cases) {
        // Failures are labelled with the case name, since one loop runs every case.
        SCOPED_TRACE(k.name);
        const auto out = pgdriver::convertDdl(k.oracle);
        // An ASSERT returns from the whole test, so a wrong statement count also stops the
        // remaining cases, and out[0] is never read from an empty result.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], k.server);
    }
}

// Each input must throw std::runtime_error, and the message must contain the named fragment. The
// fragments cover a LONG column, a DEFAULT, a name without a schema, a quoted name, a foreign key,
// an index in another schema than its table, CYCLE, a synonym, ALTER, a bind parameter and a
// trailing TABLESPACE clause.
TEST(PgSchemaConversion, WhatItDoesNotKnowIsRefusedByName) {
    const struct {
        const char* oracle;
        const char* named;  // in the message
    } cases[] = {
        {"CREATE TABLE VALTO.T (A LONG)", "column type LONG"},
        {"CREATE TABLE VALTO.T (A NUMBER(4) DEFAULT 0)", "\"DEFAULT\""},
        {"CREATE TABLE T (A NUMBER)", "SCHEMA.NAME"},
        {"CREATE TABLE VALTO.\"t\" (A NUMBER)", "quoted names"},
        {"CREATE TABLE VALTO.T (A NUMBER, CONSTRAINT FK FOREIGN KEY (A) REFERENCES VALTO.U (A))", "only PRIMARY KEY"},
        {"CREATE INDEX VALTO.IX ON VALTO_PEC.T (A)", "another schema"},
        {"CREATE SEQUENCE VALTO.SQ CYCLE", "sequence option"},
        {"CREATE SYNONYM VALTO.S FOR VALTO.T", "only CREATE TABLE"},
        {"ALTER TABLE VALTO.T ADD (B NUMBER)", "expected CREATE"},
        {"CREATE VIEW VALTO.V AS SELECT :X FROM DUAL", "parameters"},
        {"CREATE TABLE VALTO.T (A NUMBER(4)) TABLESPACE USERS", "after the statement"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.oracle);
        try {
            pgdriver::convertDdl(k.oracle);
            // Reached only if nothing was thrown; an exception of another type leaves the test,
            // and gtest reports it as a failure.
            ADD_FAILURE() << "converted";
        } catch (const std::runtime_error& e) {
            // A substring search, so the message may say more than the fragment, as long as the
            // fragment appears in it.
            EXPECT_NE(std::string(e.what()).find(k.named), std::string::npos) << e.what();
        }
    }
}

// The plant's own DDL converts whole: seven schemas first, every table but the session's
// private ones, which the session makes for itself.
TEST(PgSchemaConversion, ThePlantsDdlConvertsWhole) {
    const auto statements = pgdriver::serverSchemaStatements();
    // More than seven statements are required, so that the seven schemas cannot be the whole
    // output.
    ASSERT_GT(statements.size(), 7u);
    // The schema statements must lead, in this fixed order, so that later statements can refer to
    // the schemas.
    const std::vector<std::string> schemas(statements.begin(), statements.begin() + 7);
    EXPECT_EQ(schemas, (std::vector<std::string>{"CREATE SCHEMA valto", "CREATE SCHEMA valto_fis", "CREATE SCHEMA valto_fro",
                                                 "CREATE SCHEMA valto_ven", "CREATE SCHEMA valto_pcp",
                                                 "CREATE SCHEMA valto_mat", "CREATE SCHEMA valto_pec"}));
    size_t tables = 0;
    for (const auto& s : statements) {
        // The session-private table appears in no statement, neither as a table nor through an
        // index.
        EXPECT_EQ(s.find("clausula_in"), std::string::npos) << s;
        // rfind at position 0 is a starts-with test; the bool adds 0 or 1.
        tables += s.rfind("CREATE TABLE ", 0) == 0;
    }
    size_t oracleTables = 0;
    for (const auto& s : plant::schemaStatements()) oracleTables += s.rfind("CREATE TABLE ", 0) == 0;
    // The counts must balance, for example 40 Oracle tables as 38 converted plus 2 private ones.
    // This checks counts only, not which tables they are.
    EXPECT_EQ(tables + plant::sessionPrivateTables().size(), oracleTables);
    const auto session = pgdriver::sessionTableStatements();
    ASSERT_FALSE(session.empty());
    // The session's own statements begin with the private table, made only if it is absent.
    EXPECT_NE(session[0].find("CREATE TEMPORARY TABLE IF NOT EXISTS clausula_in"), std::string::npos);
}

}  // namespace
