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
