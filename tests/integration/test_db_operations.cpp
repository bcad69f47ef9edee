// The operations: attempt cycles, payloads, logs and failure texts, and the control
// point's correlation call.
#include <nlohmann/json.hpp>

#include "db/query.h"
#include "ecotrace_fixture.h"
#include "integration/correlacionamento.h"
#include "integration/http_transport.h"
#include "integration/json_text.h"
#include "rows_dataset.h"

using namespace integration;
using fakeecotrace::Behaviour;
using testsupport::EcoTraceTest;
using testsupport::RowsDataSet;
using V = db::Value;

namespace {
const std::string kCorrelacao = "/Ecotrace/EnviaCorrelacionamentoAbate";
}  // namespace

TEST_F(EcoTraceTest, CorrelationOfLot4512Sequence15) {
    addCorrelationData();
    EXPECT_TRUE(EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5001)));

    const auto tokenReqs = service->requestsTo("/Ecotrace/Autenticacao");
    const auto posts = service->requestsTo(kCorrelacao);
    ASSERT_EQ(tokenReqs.size(), 1u);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].header("x-access-token"), service->issuedTokens().at(0));
    EXPECT_EQ(posts[0].body,
              "{\"v_dt_abate\":\"2024-10-10\",\"v_forn_cpf_cnpj\":\"98765432000110\",\"v_forn_ie\":\"5544332211\","
              "\"v_forn_nfes\":\"1001\\u002C\\u00201002\",\"v_nr_lote_abate\":\"4512-3\",\"v_nr_sequencial\":15,"
              "\"v_nr_sequencial_final\":40,\"v_nr_escala_abate\":3}");

    const auto rows = logs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].identificador, "Lote 4512-3 - Sequêncial 15");
    EXPECT_EQ(rows[0].situacao, "Executada");
    EXPECT_EQ(rows[0].envio, posts[0].body);
    EXPECT_EQ(rows[0].retorno, R"({"msg":"Recebido","success":true})");
    EXPECT_EQ(rows[0].mensagem, "Recebido");
    EXPECT_EQ(rows[0].recurso, 11);
    EXPECT_EQ(rows[0].datahora, "10/10/2024 14:05:09");
}

// A supplier detail the plant lacks goes out as null; the record's lot, date and sequence
// always reach the service. Only a record the query cannot find sends the empty payload.
TEST_F(EcoTraceTest, CorrelationWithMissingSupplierDetailsStillSendsTheRecord) {
    const std::string record =
        "\"v_nr_lote_abate\":\"4512-3\",\"v_nr_sequencial\":15,\"v_nr_sequencial_final\":40,\"v_nr_escala_abate\":3}";
    const struct {
        const char* name;
        std::vector<const char*> spoil;
        double registro;
        std::string body;
        std::string identificador;
    } cases[] = {
        {"no rural property: the entity's documents",
         {"UPDATE VALTO_PEC.ORDEM_COMPRA_GADO SET ID_PROPRIEDADE_RURAL = NULL"},
         5001,
         "{\"v_dt_abate\":\"2024-10-10\",\"v_forn_cpf_cnpj\":\"11122233344\",\"v_forn_ie\":\"5544332211\","
         "\"v_forn_nfes\":\"1001\\u002C\\u00201002\"," + record,
         "Lote 4512-3 - Sequêncial 15"},
        {"no owner entity and no property",
         {"UPDATE VALTO_PEC.ORDEM_COMPRA_GADO SET ID_PROPRIEDADE_RURAL = NULL, ID_ENTIDADE_PROPRIETARIO = NULL"},
         5001,
         "{\"v_dt_abate\":\"2024-10-10\",\"v_forn_cpf_cnpj\":\"\",\"v_forn_ie\":\"\","
         "\"v_forn_nfes\":\"1001\\u002C\\u00201002\"," + record,
         "Lote 4512-3 - Sequêncial 15"},
        {"a gender that is gone", {"DELETE FROM VALTO_PEC.ESPECIE_GADO"}, 5001,
         "{\"v_dt_abate\":\"2024-10-10\",\"v_forn_cpf_cnpj\":\"98765432000110\",\"v_forn_ie\":\"5544332211\","
         "\"v_forn_nfes\":\"1001\\u002C\\u00201002\"," + record,
         "Lote 4512-3 - Sequêncial 15"},
        {"no such record", {}, 999999,
         "{\"v_dt_abate\":null,\"v_forn_cpf_cnpj\":\"\",\"v_forn_ie\":\"\",\"v_forn_nfes\":\"\","
         "\"v_nr_lote_abate\":\"\",\"v_nr_sequencial\":0,\"v_nr_sequencial_final\":0,\"v_nr_escala_abate\":0}",
         "Lote  - Sequêncial 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        addCorrelationData();
        for (const char* sql : c.spoil) exec(sql);
        EXPECT_TRUE(EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(c.registro)));
        const auto posts = service->requestsTo(kCorrelacao);
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].body, c.body);
        EXPECT_EQ(logs().at(0).identificador, c.identificador);
    }
}

TEST_F(EcoTraceTest, DeadServiceGivesThreeLoggedFailuresAndPassesTheErrorOn) {
    addCorrelationData();
    service->stop();
    try {
        EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5001));
        FAIL() << "no error passed on";
    } catch (const EcoTraceErro& e) {
        EXPECT_STREQ(e.what(), "Autenticação falhou: Socket Error - Servidor não Localizado");
    }
    const auto rows = logs();
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& r : rows) {
        EXPECT_EQ(r.situacao, "Falha na Execução");
        EXPECT_EQ(r.retorno, "{\"msg\":\"Autenticação falhou: Socket Error - Servidor não Localizado\",\"success\":false}");
        EXPECT_EQ(r.mensagem, "Autenticação falhou: Socket Error - Servidor não Localizado");
        EXPECT_EQ(r.envio.rfind("{\"v_dt_abate\":\"2024-10-10\"", 0), 0u);
        EXPECT_EQ(r.identificador, "Lote 4512-3 - Sequêncial 15");
    }
}

TEST_F(EcoTraceTest, SilentServiceMakesEachAttemptGiveUpInsteadOfHanging) {
    addCorrelationData();
    service->always("*", Behaviour::silent());
    EXPECT_THROW(EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5001)),
                 EcoTraceErro);
    const auto rows = logs();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].mensagem, "Autenticação falhou: Tempo de leitura esgotado (1000 ms)");
}

// The correlation holds the plant's write lock: a service that keeps its reply coming a
// byte at a time must not hold it for as long as it likes.
TEST_F(EcoTraceTest, TheTimeLimitStopsTheAttemptInProgressAndStartsNoOther) {
    addCorrelationData();
    service->always(kCorrelacao, Behaviour::trickle(100));
    const auto prazo = [](TFMXEcoTrace& c) { c.PrazoTotalMs = 1500; };
    try {
        EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5001), prazo);
        FAIL() << "no error passed on";
    } catch (const EcoTraceErro& e) {
        EXPECT_STREQ(e.what(), "Tempo total da integração EcoTrace esgotado (1500 ms)");
    }
    EXPECT_EQ(service->requestsTo(kCorrelacao).size(), 1u) << "no attempt starts after the time ran out";
    const auto rows = logs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].situacao, "Falha na Execução");
    EXPECT_EQ(rows[0].mensagem, "Tempo total da integração EcoTrace esgotado (1500 ms)");
}

// The time limit is measured on the process clock: a service that "takes" time moves a
// manual clock, so the limit runs out at an exact point without the test waiting for it.
TEST_F(EcoTraceTest, TheTimeLimitIsMeasuredOnTheProcessClock) {
    const std::string kToken = "/Ecotrace/Autenticacao";
    const std::string kIndisponivel = "Serviço indisponível";
    const std::string kEsgotado = "Tempo total da integração EcoTrace esgotado (1500 ms)";
    struct Case {
        const char* name;
        int tokenMs;     // how long each token request "takes"
        int resourceMs;  // how long each correlation request "takes"
        size_t resourceRequests;
        std::vector<std::string> messages;  // of the log records, in order
    } cases[] = {
        // 1000 ms, then a second attempt with 500 ms left, then no third.
        {"the resource fails slowly", 0, 1000, 2, {kIndisponivel, kIndisponivel}},
        // The token took all the time: the request is not sent and no attempt follows.
        {"the token takes all the time", 1500, 0, 0, {kEsgotado}},
        {"both fail fast", 0, 0, 3, {kIndisponivel, kIndisponivel, kIndisponivel}},
    };
    addCorrelationData();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
        service->clearRequests();
        db::ManualClock manual(db::DateTime::fromParts(2024, 10, 10, 14, 5, 9));
        db::ScopedClock guard(manual);
        service->setObserver([&](const fakeecotrace::RecordedRequest& r) {
            manual.advance(std::chrono::milliseconds(r.path == kToken ? c.tokenMs : c.resourceMs));
        });
        service->setDecider(kCorrelacao, [&](const fakeecotrace::RecordedRequest&) {
            return Behaviour::answer(503, R"({"message":")" + kIndisponivel + R"("})");
        });
        try {
            EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5001),
                                           [](TFMXEcoTrace& client) { client.PrazoTotalMs = 1500; });
            ADD_FAILURE() << "no error passed on";
        } catch (const EcoTraceErro& e) {
            EXPECT_EQ(e.what(), c.messages.back());
        }
        service->setObserver({});
        EXPECT_EQ(service->requestsTo(kCorrelacao).size(), c.resourceRequests);
        std::vector<std::string> messages;
        for (const auto& r : logs()) messages.push_back(r.mensagem);
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(EcoTraceTest, MissingResourceRowIsOneGenerationFailureAndFalse) {
    addCorrelationData();
    exec("DELETE FROM VALTO_MAT.INTEGRACAO_RECURSO WHERE NOME_RECURSO = 'EnviaCorrelacionamentoAbate'");
    EXPECT_FALSE(EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5001)));
    EXPECT_TRUE(service->requests().empty());
    const auto rows = logs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].envio, "Problema com a geração do JSON em EnviaCorrelacionamentoAbateMETODO");
    EXPECT_EQ(rows[0].retorno,
              "{\"msg\":\"EnviaCorrelacionamentoAbate , Recurso não encontrado/não cadastrado\",\"success\":\"false\"}");
    EXPECT_EQ(rows[0].situacao, "Falha na Execução");
    EXPECT_EQ(rows[0].recurso, 0);

    // An empty payload (no dataset) is logged with the generation texts.
    exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
    auto c = client();
    exec("INSERT INTO VALTO_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
         "STORED_PROCEDURE) VALUES (30, 1, 'EnviaCorrelacionamentoAbate', :P)",
         {{"P", V::text(url("EnviaCorrelacionamentoAbate"))}});
    EXPECT_FALSE(c->EnviaCorrelacionamentoAbateEcotraceMETODO(nullptr));
    ASSERT_EQ(logs().size(), 1u);
    EXPECT_EQ(logs()[0].retorno,
              "{\"msg\":\"Não foi possível gerar o JSON em EnviaCorrelacionamentoAbateMETODO.\",\"success\":\"false\"}");
}

// The port is never used, but an address without a usable one is refused before any request;
// the refusal says what is wrong, on the screen and in the call log.
TEST_F(EcoTraceTest, AnAddressWithoutAnIntegerPortFailsBeforeAnyRequestAndIsLogged) {
    const std::string semPorta = "http://127.0.0.1";
    const std::string comCaminho = service->baseUrl() + "/api";
    const struct {
        const char* name;
        std::string url;
        std::string erro;
    } cases[] = {
        {"no port", semPorta, "Endereço do serviço EcoTrace sem porta: " + semPorta},
        {"a port that is not an integer", comCaminho,
         "'" + std::to_string(service->port()) + "/api' não é um valor inteiro válido"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        addCorrelationData();
        exec("UPDATE VALTO_MAT.INTEGRACAO_API SET URL = :U", {{"U", V::text(c.url)}});
        try {
            EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5001));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.erro);
        }
        EXPECT_TRUE(service->requests().empty());
        const auto rows = logs();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].situacao, "Falha na Execução");
        EXPECT_EQ(rows[0].mensagem, c.erro);
        EXPECT_EQ(rows[0].envio, c.erro);
        EXPECT_EQ(rows[0].identificador, "Lote 4512-3 - Sequêncial 15");
        EXPECT_EQ(rows[0].recurso, 11);
    }
}

TEST_F(EcoTraceTest, RepliesThatAreNotTheServiceFormAreLoggedAsFailures) {
    addCorrelationData();
    std::string binary;
    for (int i = 1; i < 256; ++i) binary += static_cast<char>(i);
    struct Case {
        const char* name;
        Behaviour reply;
        bool logged;
        std::string mensagem;
    } cases[] = {
        {"html page", Behaviour::answer(200, "<html><body>Manutenção</body></html>", "text/html; charset=utf-8"), true,
         "<html><body>Manutenção</body></html>"},
        {"blank reply", Behaviour::answer(200, ""), false, ""},
        {"any bytes", Behaviour::answer(200, binary, "application/octet-stream"), true, ""},
        {"deep json", Behaviour::answer(200, std::string(100000, '[') + std::string(100000, ']')), true, ""},
    };
    for (const auto& k : cases) {
        exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
        service->script(kCorrelacao, k.reply);
        EXPECT_TRUE(EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5001))) << k.name;
        const auto rows = logs();
        ASSERT_EQ(rows.size(), k.logged ? 1u : 0u) << k.name;
        if (!k.logged) continue;
        EXPECT_EQ(rows[0].situacao, "Falha na Execução") << k.name;
        EXPECT_EQ(rows[0].retorno, "") << k.name;
        if (!k.mensagem.empty()) {
            EXPECT_EQ(rows[0].mensagem, k.mensagem) << k.name;
        }
    }
}

TEST_F(EcoTraceTest, BadRepliesFailTheAttemptAndAreLoggedWithoutCrashing) {
    addCorrelationData();
    struct Case {
        const char* name;
        std::string path;
        Behaviour reply;
    } cases[] = {
        // A success status past the cap is a success (the data was taken): only an error is retried.
        {"huge error reply", kCorrelacao, Behaviour::answer(500, std::string(kMaxReplyBytes + 1, 'x'))},
        {"token of the wrong type", "/Ecotrace/Autenticacao", Behaviour::answer(200, R"({"token":{"a":[1,2]}})")},
        {"null token", "/Ecotrace/Autenticacao", Behaviour::answer(200, R"({"token":null})")},
        {"connection closed", kCorrelacao, Behaviour::close()},
        {"error with only message", kCorrelacao, Behaviour::answer(400, R"({"message":"Lote inexistente"})")},
    };
    for (const auto& k : cases) {
        exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
        service->clearScripts();
        service->always(k.path, k.reply);
        EXPECT_THROW(EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5001)), EcoTraceErro)
            << k.name;
        const auto rows = logs();
        ASSERT_EQ(rows.size(), 3u) << k.name;
        for (const auto& r : rows) EXPECT_EQ(r.situacao, "Falha na Execução") << k.name;
        if (std::string(k.name) == "error with only message") {
            EXPECT_EQ(rows[0].mensagem, "Lote inexistente");
        }
    }
}

TEST_F(EcoTraceTest, HttpsServiceIsUsedOnlyWithAVerifiedCertificate) {
    addCorrelationData();
    const auto certs = fakeecotrace::makeTestCertificates(plant->dir().path().string(), "IP:127.0.0.1");
    fakeecotrace::FakeEcoTrace secure({certs.certFile, certs.keyFile, 0});
    secure.setCredentials(kCNPJ, kEmail, kSenha);
    exec("UPDATE VALTO_MAT.INTEGRACAO_API SET URL = :U", {{"U", V::text(secure.baseUrl())}});
    exec("UPDATE VALTO_MAT.INTEGRACAO_RECURSO SET STORED_PROCEDURE = :U WHERE ID_INTEGRACAO_RECURSO = 11",
         {{"U", V::text(secure.baseUrl() + kCorrelacao)}});

    // The one-second connect limit also covers the TLS handshake, which a loaded machine or a
    // sanitized build may not finish in time; what is looked at here is the verification.
    EXPECT_TRUE(EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5001),
                                               [&](TFMXEcoTrace& c) {
                                                   c.CaFileTLS = certs.caFile;
                                                   c.TimeoutConexaoMs = 10000;
                                               }));
    EXPECT_EQ(secure.requestsTo(kCorrelacao).size(), 1u);

    // Without the plant's authority the certificate cannot be verified: a failure like any other.
    exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
    EXPECT_THROW(EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5001),
                                                [](TFMXEcoTrace& c) { c.TimeoutConexaoMs = 10000; }),
                 EcoTraceErro);
    const auto rows = logs();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[0].mensagem.find("certificate"), std::string::npos) << rows[0].mensagem;
    EXPECT_EQ(secure.requestsTo(kCorrelacao).size(), 1u);
}

TEST_F(EcoTraceTest, CorrelationInsideTheConfirmationTransactionReadsTheNewRecord) {
    addCorrelationData();
    conn().begin();
    exec("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, "
         "SEQUENCIA_ABATE, ID_ESPECIE) VALUES (5002, :D, 1, 900, 16, 1)",
         {{"D", V::dateTime(db::DateTime::fromParts(2024, 10, 10))}});
    EXPECT_TRUE(EnviaCorrelacionamentoEcoTrace(conn(), V::int32(1), V::real(900), V::real(5002)));
    conn().rollback();
    const auto posts = service->requestsTo(kCorrelacao);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].body.find("\"v_nr_sequencial\":16,"), std::string::npos) << posts[0].body;
    db::Query q(conn(), "SELECT COUNT(*) N FROM VALTO_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = 5002");
    q.open();
    EXPECT_EQ(q.field("N").toInt64(), 0);
}
