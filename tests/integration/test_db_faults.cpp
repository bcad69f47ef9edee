// A hostile or careless service and a careless operator of the IT tool: tokens that would
// add headers, empty tokens, secrets echoed in other spellings, replies past the cap,
// statements that would change the plant from a preview.

#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "db/query.h"
#include "ecotrace_fixture.h"
#include "ecotrace_tool.h"
#include "integration/correlacionamento.h"
#include "integration/http_transport.h"
#include "raw_http_listener.h"

using namespace integration;
using fakeecotrace::Behaviour;
using fakeecotrace::RecordedRequest;
using testsupport::EcoTraceTest;
using testsupport::tool;
using testsupport::ToolRun;
using V = db::Value;

namespace {

const std::string kCorrelacao = "/Ecotrace/EnviaCorrelacionamentoAbate";
const char* const kTokenComControle = "Autenticação falhou: o token recebido contém caracteres de controle";

template <class F>
std::string messageOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

bool anyHeader(const std::vector<RecordedRequest>& reqs, const std::string& lowerName) {
    for (const auto& r : reqs)
        if (r.headers.count(lowerName)) return true;
    return false;
}

}  // namespace

class FaultsTest : public EcoTraceTest {
protected:
    void SetUp() override {
        EcoTraceTest::SetUp();
        addCorrelationData();
        if (conn().inTransaction()) conn().commit();
        connFile = plant->dir().file("plant.conn");
        std::ofstream(connFile, std::ios::binary) << plant->credentials().connectionText();
    }
    void senha(const std::string& s) {
        exec("UPDATE VALTO_MAT.INTEGRACAO_API SET SENHA = :S WHERE ID_INTEGRACAO_API = 1", {{"S", V::text(s)}});
        service->setCredentials(kCNPJ, kEmail, s);
    }
    bool correlaciona() {
        try {
            return EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5001));
        } catch (const std::exception& e) {
            errors.push_back(e.what());
            return false;
        }
    }
    std::string connFile;
};

// A token holding a line break is a failed token request on every path that asks for one:
// nothing is sent with it, and each failure is logged like any other.
TEST_F(FaultsTest, TokenWithControlCharactersIsAFailedTokenRequest) {
    const std::string evil = R"({"token":"abc\r\nX-Injetado: 1"})";
    for (const char* token : {R"({"token":"abc\r\nX-Injetado: 1"})", R"({"token":"abc\u0000def"})",
                              R"({"token":"abc\u007f"})"}) {
        SCOPED_TRACE(token);
        exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
        service->clearRequests();
        service->always("/Ecotrace/Autenticacao", Behaviour::answer(200, token));
        EXPECT_FALSE(correlaciona());
        EXPECT_EQ(errors.back(), kTokenComControle);
        EXPECT_TRUE(service->requestsTo(kCorrelacao).empty());
        const auto rows = logs();
        ASSERT_EQ(rows.size(), 3u);
        for (const auto& r : rows) {
            EXPECT_EQ(r.situacao, "Falha na Execução");
            EXPECT_EQ(r.mensagem, kTokenComControle);
        }
    }

    // The token request that logs its own failures: three records and no token.
    exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
    auto c = client();
    EXPECT_EQ(c->AutenticacaoEcoTraceMETODO(), "");
    const auto rows = logs();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].mensagem, kTokenComControle);
    // The last correlation's three token requests and these three.
    EXPECT_EQ(service->requestsTo("/Ecotrace/Autenticacao").size(), 3u + 3u);

    // The second service's token request.
    service->always("/auth/get-token", Behaviour::answer(200, evil));
    exec("UPDATE VALTO_MAT.INTEGRACAO_API SET URL = :U WHERE ID_INTEGRACAO_API = 1", {{"U", V::text(service->baseUrl())}});
    EXPECT_EQ(messageOf([&] { c->AutenticacaoExceptionEcoTraceMETODO_IA(); }), kTokenComControle);

    // A token handed straight to either executor never reaches the wire either.
    std::string reply;
    c->PreparaRequisicao(TIntegracao::Correlacionamento, TMetodoHTTP::POST, url("EnviaCorrelacionamentoAbate"));
    EXPECT_NE(messageOf([&] { c->ExecutaRequisicao(TTipoToken::AccessToken, "a\r\nX-Injetado: 1", "{}", reply); }),
              "<no error>");
    EXPECT_NE(messageOf([&] {
                  c->ExecutaRequisicaoREST(TTipoToken::Bearer, TMetodoHTTP::GET, "a\nX-Injetado: 1", "x=1", reply);
              }),
              "<no error>");
    EXPECT_FALSE(anyHeader(service->requests(), "x-injetado"));
    EXPECT_TRUE(service->requestsTo(kCorrelacao).empty());
}

TEST_F(FaultsTest, EmptyTokenIsSentAsAnEmptyHeader) {
    // The stand-in service's parser drops empty headers: the exact bytes show what was sent.
    testsupport::RawHttpListener raw;
    auto c = client();
    std::string reply;
    c->PreparaRequisicao(TIntegracao::Correlacionamento, TMetodoHTTP::POST, raw.url());
    EXPECT_TRUE(c->ExecutaRequisicao(TTipoToken::AccessToken, "", "{}", reply));
    EXPECT_NE(raw.head().find("\r\nx-access-token:\r\n"), std::string::npos) << raw.head();
}

// The password travels escaped in some replies: whatever the spelling, it reaches neither the
// tool's output nor the call log. A short one (fewer than six characters) is a secret where it
// stands whole, as a JSON string; inside other text it could be a lot number or a word.
TEST_F(FaultsTest, SecretsAreMaskedInEverySpellingAndLength) {
    const struct {
        const char* name;
        std::string password;
        std::string echoed;  // the password as the service writes it back
        bool whole;          // echoed as a whole JSON string, not inside a text
    } cases[] = {
        {"JSON-escaped characters", "S3nh@#Forte/2024", R"(S3nh@\u0023Forte\/2024)", false},
        {"lower-case escapes", "S3nh@#Forte/2024", R"(S3nh@\u0023Forte/2024)", false},
        {"escaped twice", "S3nh@#Forte/2024", R"(S3nh@\\u0023Forte\\/2024)", false},
        {"percent-encoded", "S3nh@#Forte/2024", "S3nh%40%23Forte%2F2024", false},
        {"plain", "S3nh@#Forte/2024", "S3nh@#Forte/2024", false},
        {"short password", "Pw1!#", "Pw1!#", true},
        {"short password escaped", "Pw1!#", R"(Pw1!\u0023)", true},
        {"accented password escaped", "Ação#1", R"(A\u00e7\u00e3o\u00231)", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        senha(k.password);
        exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
        errors.clear();
        // Neither "error" nor "message": the reply itself becomes the failure text.
        const std::string resposta = k.whole ? "{\"detalhe\":{\"senha\":\"" + k.echoed + "\"}}"
                                             : "{\"detalhe\":\"senha " + k.echoed + " recusada\"}";
        const std::string mascarada = k.whole ? "{\"detalhe\":{\"senha\":\"********\"}}"
                                              : "{\"detalhe\":\"senha ******** recusada\"}";
        service->always("/Ecotrace/Autenticacao", Behaviour::answer(401, resposta));
        const ToolRun t = tool({"--connection", connFile, "token"});
        EXPECT_EQ(t.status, 1);
        EXPECT_EQ(t.output, "Falha ao obter o token: Autenticação falhou: " + mascarada + "\n");
        correlaciona();
        const auto rows = logs();
        ASSERT_EQ(rows.size(), 3u);
        for (const auto& r : rows) EXPECT_NE(r.mensagem.find(mascarada), std::string::npos) << r.mensagem;
        const std::string visible = everythingVisible() + t.output;
        EXPECT_EQ(visible.find(k.echoed), std::string::npos);
        EXPECT_EQ(visible.find(k.password), std::string::npos);
    }
}

// The service took the data (2xx) but answered more than the cap: the request is not sent
// again, the operation succeeds and the log says the reply was cut.
TEST_F(FaultsTest, OversizedSuccessReplyIsNotSentAgain) {
    service->always(kCorrelacao, Behaviour::answer(200, std::string(kMaxReplyBytes + 4096, 'x')));
    EXPECT_TRUE(correlaciona());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(service->requestsTo(kCorrelacao).size(), 1u);
    const auto rows = logs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].situacao, "Executada");
    EXPECT_EQ(rows[0].mensagem,
              "Resposta do serviço maior que 4 MB: lida até o limite e cortada; o serviço aceitou a requisição.");

    // An error status stays a failure whatever its size.
    exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
    service->clearRequests();
    service->always(kCorrelacao, Behaviour::answer(500, std::string(kMaxReplyBytes + 4096, 'x')));
    EXPECT_FALSE(correlaciona());
    // Sent again after each failure, three times in all, unless the operation's total time ran
    // out first: a loaded machine can take that long to read and log replies of this size.
    const size_t sent = service->requestsTo(kCorrelacao).size();
    EXPECT_GE(sent, 1u);
    EXPECT_LE(sent, 3u);
    const auto failed = logs();
    EXPECT_EQ(failed.size(), sent);
    for (const auto& row : failed) EXPECT_EQ(row.situacao, "Falha na Execução");
}

// The preview of a payload runs one query and changes nothing.
TEST_F(FaultsTest, JsonPreviewRunsOnlyAQueryAndChangesNothing) {
    auto count = [&] {
        db::Query q(conn(), "SELECT COUNT(*) N FROM VALTO_PEC.REGISTRO_ABATE");
        q.open();
        return q.field(0).toInt64();
    };
    const int64_t before = count();
    ASSERT_EQ(before, 2);
    const std::string map = "MapaCorrelacionamentoAbate";
    for (const std::string sql : {
             "DELETE FROM VALTO_PEC.REGISTRO_ABATE",
             "delete VALTO_PEC.REGISTRO_ABATE",
             "UPDATE VALTO_PEC.REGISTRO_ABATE SET SEQUENCIA_ABATE = 0",
             "BEGIN DELETE FROM VALTO_PEC.REGISTRO_ABATE; END;",
             "SELECT 1 X FROM DUAL; DELETE FROM VALTO_PEC.REGISTRO_ABATE",
             "/* SELECT */ DELETE FROM VALTO_PEC.REGISTRO_ABATE",
             "-- SELECT\nDROP TABLE VALTO_PEC.REGISTRO_ABATE",
             "",
         }) {
        const ToolRun r = tool({"--connection", connFile, "json", "--map", map, "--sql", sql});
        EXPECT_EQ(r.status, 2) << sql << "\n" << r.output;
        EXPECT_NE(r.output.find("--sql aceita somente uma consulta (SELECT ou WITH)"), std::string::npos) << r.output;
        EXPECT_EQ(count(), before) << sql;
    }
    for (const std::string sql : {
             "/* prévia */ select SEQUENCIA_ABATE nr_sequencial FROM VALTO_PEC.REGISTRO_ABATE WHERE ';' = ';'",
             "-- prévia\n  SELECT SEQUENCIA_ABATE nr_sequencial FROM VALTO_PEC.REGISTRO_ABATE;  ",
         }) {
        const ToolRun r = tool({"--connection", connFile, "json", "--map", map, "--sql", sql, "--list"});
        EXPECT_EQ(r.status, 0) << sql << "\n" << r.output;
        EXPECT_NE(r.output.find("\"v_nr_sequencial\":1"), std::string::npos) << r.output;
    }
    EXPECT_EQ(count(), before);
}
