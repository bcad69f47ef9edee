// Credentials and the resource catalogue, read from the plant.
#include <fstream>

#include "ecotrace_fixture.h"
#include "integration/autenticacao.h"
#include "integration/ecotrace.h"
#include "integration/recursos_api.h"

using namespace integration;
using testsupport::EcoTraceTest;

// SeparaURL works on the text after "//"; if there is none, it drops the first character. It stops
// the host at the first ":", and with no ":" the whole rest is the host and the port is empty.
// Both outputs are preset to "?" so the test shows that each one is always overwritten.
TEST(SeparaURL, HostAndPortOfStoredUrls) {
    struct Case {
        std::string url, host, porta;
    } cases[] = {
        {"http://ecotrace.example:8080", "ecotrace.example", "8080"},
        {"https://ecotrace.example:8443/api/v1/ecotrace", "ecotrace.example", "8443/api/v"},
        {"http://ecotrace.example/api", "ecotrace.example/api", ""},
        {"xecotrace.example:81", "ecotrace.example", "81"},  // no "//": the first character goes
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string host = "?", porta = "?";
        TFMXAutenticacao::SeparaURL(c.url, host, porta);
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(porta, c.porta) << c.url;
    }
    // LimpaCNPJ removes the dots, slash and dash, leaving only the fourteen digits.
    EXPECT_EQ(TFMXAutenticacao::LimpaCNPJ("12.345.678/0001-99"), "12345678000199");
}

// With id 0 the API row is found by name. A non-zero id selects that row whatever the name. CNPJ
// comes from the company number, and PORTA is cut from the stored URL.
TEST_F(EcoTraceTest, CredentialsByNameInAnyLetterCaseOrById) {
    TFMXAutenticacao byName(conn(), 1, "ECOTRACE", 0);
    EXPECT_EQ(byName.EMAIL, kEmail);
    EXPECT_EQ(byName.SENHA, kSenha);
    EXPECT_EQ(byName.CNPJ, kCNPJ);
    EXPECT_EQ(byName.BASEURL, service->baseUrl());
    EXPECT_EQ(byName.HOST, "127.0.0.1");
    EXPECT_EQ(byName.PORTA, std::to_string(service->port()));
    EXPECT_TRUE(byName.IsDBX());
    EXPECT_EQ(byName.SQLCONNECTION(), &conn());
    EXPECT_EQ(byName.DBNAME(), "");

    TFMXAutenticacao mixedCase(conn(), 1, "EcoTrace", 0);  // the name is compared upper-cased
    // A name that does not match leaves every field empty instead of throwing.
    EXPECT_EQ(mixedCase.EMAIL, "");
    EXPECT_EQ(mixedCase.BASEURL, "");

    exec("INSERT INTO VALTO_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, USUARIO, SENHA, URL) "
         "VALUES (7, 'OUTRA', 'u7', 'p7', ' http://h7:77 ')");
    TFMXAutenticacao byId(conn(), 2, "ECOTRACE", 7);
    EXPECT_EQ(byId.EMAIL, "u7");
    EXPECT_EQ(byId.BASEURL, " http://h7:77 ");  // exactly as stored
    EXPECT_EQ(byId.PORTA, "77 ");
    EXPECT_EQ(byId.CNPJ, "");  // no company 2

    // The connection and the alias exclude each other: setting one clears the other, and IsDBX
    // tells which one is in use.
    byName.setDBNAME("outro.conn");
    EXPECT_FALSE(byName.IsDBX());
    EXPECT_EQ(byName.SQLCONNECTION(), nullptr);
    byName.setSQLCONNECTION(&conn());
    EXPECT_TRUE(byName.IsDBX());
    EXPECT_EQ(byName.DBNAME(), "");
}

TEST_F(EcoTraceTest, AliasBoundFormsOpenTheirOwnSessionAndRefuseABlankUrl) {
    const std::string alias = plant->dir().file("plant.conn");
    std::ofstream(alias, std::ios::binary) << plant->credentials().connectionText();

    TFMXAutenticacao cred(alias, 1, "ECOTRACE", 0);
    EXPECT_EQ(cred.EMAIL, kEmail);
    EXPECT_EQ(cred.DBNAME(), alias);
    EXPECT_FALSE(cred.IsDBX());
    TFMXRecursosAPI cat(alias, "ECOTRACE", 0);
    EXPECT_EQ(cat.EscalaAbate(), url("EscalaAbate"));
    EXPECT_FALSE(cat.IsDBX);

    // A URL of three spaces counts as blank for the alias-bound forms.
    exec("UPDATE VALTO_MAT.INTEGRACAO_API SET URL = '   ' WHERE ID_INTEGRACAO_API = 1");
    try {
        TFMXAutenticacao blank(alias, 1, "ECOTRACE", 0);
        FAIL() << "a blank URL was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Atenção! URL não informada na API ECOTRACE");
    }
    TFMXAutenticacao connectionBound(conn(), 1, "ECOTRACE", 0);  // does not check the URL
    // Three spaces contain no "//", so SeparaURL drops the first character and the host becomes
    // two spaces.
    EXPECT_EQ(connectionBound.HOST, "  ");
    // An alias file that does not exist makes the constructor throw.
    EXPECT_THROW(TFMXAutenticacao(plant->dir().file("nao-existe.conn"), 1, "ECOTRACE", 0), std::runtime_error);
}

// Each lookup stores the id of the resource row it found in ULTIMOIDINTEGRACAO. The returned value
// is trimmed, as row 50 shows.
TEST_F(EcoTraceTest, CatalogueLooksUpByNameOrIdAndRecordsTheLastId) {
    TFMXRecursosAPI byName(conn(), "ECOTRACE", 0);
    EXPECT_EQ(byName.EnviaCorrelacionamentoAbate(), url("EnviaCorrelacionamentoAbate"));
    EXPECT_EQ(byName.ULTIMOIDINTEGRACAO, 11);
    EXPECT_EQ(byName.ConsultaSequencialIA(), "/ia/consulta-sequencial");
    EXPECT_EQ(byName.ULTIMOIDINTEGRACAO, 19);

    exec("INSERT INTO VALTO_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, URL) VALUES (5, 'OUTRA', 'http://h:1')");
    exec("INSERT INTO VALTO_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
         "STORED_PROCEDURE) VALUES (50, 5, 'EscalaAbate', '  http://h:1/escala  ')");
    exec("INSERT INTO VALTO_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
         "STORED_PROCEDURE) VALUES (51, 5, 'CancelaPeso', '   ')");
    TFMXRecursosAPI byId(conn(), "ECOTRACE", 5);
    EXPECT_EQ(byId.EscalaAbate(), "http://h:1/escala");
    EXPECT_EQ(byId.ULTIMOIDINTEGRACAO, 50);

    struct Case {
        std::function<std::string()> lookup;
        std::string message;
        int lastId;
    } cases[] = {
        {[&] { return byId.CancelaPeso(); }, "CancelaPeso , Recurso não encontrado/não cadastrado", 51},
        {[&] { return byId.AtualizaPeso(); }, "AtualizaPeso , Recurso não encontrado/não cadastrado", 0},
        {[&] { return byName.BuscaRecurso("enviacorrelacionamentoabate"); },
         "enviacorrelacionamentoabate , Recurso não encontrado/não cadastrado", 0},
    };
    for (const auto& c : cases) {
        try {
            c.lookup();
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // The third case looks up through byName and the others through byId, so each row is
        // checked against the catalogue it used.
        EXPECT_EQ((&c == &cases[2] ? byName : byId).ULTIMOIDINTEGRACAO, c.lastId) << c.message;
    }
}

// The client builds its catalogue when it is bound to a connection or an alias, using the
// IdApiIntegracao in force at that moment. Setting the id afterwards only matters at the next
// binding.
TEST_F(EcoTraceTest, ClientCatalogueFollowsTheIdSetBeforeBinding) {
    exec("INSERT INTO VALTO_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, URL) VALUES (5, 'SEGUNDA', 'http://h:1')");
    exec("INSERT INTO VALTO_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
         "STORED_PROCEDURE) VALUES (60, 5, 'ConsultaSequencial', '/segunda/consulta')");
    TFMXEcoTrace c("", 0);
    // Before any binding there is no catalogue at all.
    EXPECT_EQ(c.RecursoAPI(), nullptr);
    c.IdApiIntegracao = 5;
    c.setSQLConexao(&conn());
    ASSERT_NE(c.RecursoAPI(), nullptr);
    EXPECT_TRUE(c.IsDBX);
    EXPECT_EQ(c.RecursoAPI()->ConsultaSequencialIA(), "/segunda/consulta");

    c.IdApiIntegracao = 0;  // too late for the catalogue already built...
    EXPECT_EQ(c.RecursoAPI()->ConsultaSequencialIA(), "/segunda/consulta");
    const std::string alias = plant->dir().file("plant.conn");
    std::ofstream(alias, std::ios::binary) << plant->credentials().connectionText();
    c.setDataBaseNameLog(alias);  // ...but a new binding builds a new one
    EXPECT_FALSE(c.IsDBX);
    EXPECT_EQ(c.SQLConexao(), nullptr);
    // The alias binding takes place with the id now 0, so the new catalogue looks up by name and
    // finds the resource of API 1.
    EXPECT_EQ(c.RecursoAPI()->ConsultaSequencialIA(), "/ia/consulta-sequencial");
}
