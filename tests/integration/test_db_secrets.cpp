// The integration password and the tokens never reach the call log, the statement trace or
// an error text, even when the service echoes them back.
#include <nlohmann/json.hpp>

#include "ecotrace_fixture.h"
#include "integration/correlacionamento.h"

using namespace integration;
using fakeecotrace::Behaviour;
using fakeecotrace::RecordedRequest;
using testsupport::EcoTraceTest;
using V = db::Value;

TEST_F(EcoTraceTest, SecretsStayOutOfLogsTraceAndErrors) {
    addCorrelationData();
    auto run = [&] {
        try {
            EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5001));
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    };
    run();  // a good exchange
    // A resource that echoes the token it was given, then one that fails quoting it.
    service->setDecider("/Ecotrace/EnviaCorrelacionamentoAbate", [](const RecordedRequest& r) {
        return Behaviour::answer(200, nlohmann::json{{"msg", "token " + r.header("x-access-token")}, {"success", true}}.dump());
    });
    run();
    service->setDecider("/Ecotrace/EnviaCorrelacionamentoAbate", [](const RecordedRequest& r) {
        return Behaviour::answer(403, nlohmann::json{{"error", "token " + r.header("x-access-token") + " vencido"}}.dump());
    });
    run();
    // A token service that quotes the password it refused.
    service->always("/Ecotrace/Autenticacao",
                    Behaviour::answer(401, nlohmann::json{{"error", std::string("senha ") + kSenha + " incorreta"}}.dump()));
    run();
    auto c = client();
    EXPECT_EQ(c->AutenticacaoEcoTraceMETODO(), "");  // logs its failures, gives an empty token

    ASSERT_GE(service->issuedTokens().size(), 3u);
    EXPECT_EQ(errors, (std::vector<std::string>{"token ******** vencido", "senha ******** incorreta"}));
    const std::string visible = everythingVisible();
    EXPECT_NE(visible.find("incorreta"), std::string::npos);  // the failures were recorded...
    EXPECT_EQ(visible.find(kSenha), std::string::npos);        // ...without the password
    for (const auto& token : service->issuedTokens()) EXPECT_EQ(visible.find(token), std::string::npos) << token;
}

// A short integration password ("4512", "true") is also a lot number or a JSON word: the log
// keeps the text sent and the reply exactly, reads the outcome from the reply as it came,
// and masks the password only where it stands as one.
TEST_F(EcoTraceTest, AShortPasswordIsMaskedOnlyWhereItIsThePassword) {
    for (const char* senha : {"4512", "true"}) {
        SCOPED_TRACE(senha);
        TearDown();
        SetUp();
        addCorrelationData();
        exec("UPDATE VALTO_MAT.INTEGRACAO_API SET SENHA = :S", {{"S", V::text(senha)}});
        service->setCredentials(kCNPJ, kEmail, senha);
        const std::string resposta = R"({"msg":"Lote 4512-3 recebido","success":true})";
        service->always("/Ecotrace/EnviaCorrelacionamentoAbate", Behaviour::answer(200, resposta));
        EXPECT_TRUE(EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5001)));
        const auto posts = service->requestsTo("/Ecotrace/EnviaCorrelacionamentoAbate");
        ASSERT_EQ(posts.size(), 1u);
        auto rows = logs();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].situacao, "Executada");
        EXPECT_EQ(rows[0].envio, posts[0].body);
        EXPECT_NE(rows[0].envio.find("\"4512-3\""), std::string::npos);
        EXPECT_EQ(rows[0].retorno, resposta);
        EXPECT_EQ(rows[0].mensagem, "Lote 4512-3 recebido");

        // A token service that quotes the password it refused as a JSON string.
        service->always("/Ecotrace/Autenticacao",
                        Behaviour::answer(401, nlohmann::json{{"detalhe", {{"password", senha}}}}.dump()));
        errors.clear();
        try {
            EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5001));
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], R"(Autenticação falhou: {"detalhe":{"password":"********"}})");
        rows = logs();
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[3].mensagem, errors[0]);
        EXPECT_NE(rows[3].retorno.find(R"(\"password\":\"********\")"), std::string::npos) << rows[3].retorno;
    }
}
