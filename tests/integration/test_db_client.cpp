// Token requests, the two executors and the call log.
#include <fstream>

#include <nlohmann/json.hpp>

#include "ecotrace_fixture.h"
#include "integration/json_text.h"
#include "rows_dataset.h"

using namespace integration;
using fakeecotrace::Behaviour;
using testsupport::EcoTraceTest;

namespace {
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}
}  // namespace

// The first token request posts cnpj, email and password as one JSON object, and the body is
// compared as exact text, so the member order is checked too. The second token request goes to
// /auth/get-token and leaves out cnpj. Each endpoint must receive exactly one request.
TEST_F(EcoTraceTest, TokenRequestSendsTheCredentialsInTheServiceForm) {
    auto c = client();
    // The token the client returns must be the single token the service issued, with nothing added
    // or trimmed.
    const std::string token = c->AutenticacaoExceptionEcoTraceMETODO();
    EXPECT_EQ(service->issuedTokens(), std::vector<std::string>{token});
    const auto reqs = service->requestsTo("/Ecotrace/Autenticacao");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].header("cache-control"), "no-cache");
    EXPECT_EQ(reqs[0].header("content-type"), "application/json");
    // The password is passed through jsonEscape because kSenha may hold characters that JSON has
    // to escape.
    EXPECT_EQ(reqs[0].body, "{\"cnpj\":\"12345678000199\",\"email\":\"integracao@frigorifico.test\",\"password\":\"" +
                                jsonEscape(kSenha) + "\"}");

    const std::string ia = c->AutenticacaoExceptionEcoTraceMETODO_IA();
    const auto iaReqs = service->requestsTo("/auth/get-token");
    ASSERT_EQ(iaReqs.size(), 1u);
    EXPECT_EQ(iaReqs[0].body, "{\"email\":\"integracao@frigorifico.test\",\"password\":\"" + jsonEscape(kSenha) + "\"}");
    // rfind with position 0 only matches at the start of the string, so this is a prefix test: the
    // token from the second endpoint is expected to begin with "ia".
    EXPECT_EQ(ia.rfind("ia", 0), 0u);
}

// For the first token request, the failure text is taken from "error" before "message". A body
// that is not JSON is shown raw after "Autenticação falhou: ". A 200 reply without "token", a
// reply that is not an object, or one nested 5000 arrays deep becomes an "Erro ao ler JSON" text.
// A reply that never comes ends with the 1000 ms read time-out.
TEST_F(EcoTraceTest, TokenRequestFailureTexts) {
    auto c = client();
    struct Case {
        const char* name;
        Behaviour reply;
        std::string expected;
    } cases[] = {
        {"error member", Behaviour::answer(401, R"({"error":"Usuário bloqueado","message":"x"})"), "Usuário bloqueado"},
        {"message member", Behaviour::answer(403, R"({"message":"Sem acesso"})"), "Sem acesso"},
        {"html body", Behaviour::answer(502, "<html>gateway</html>", "text/html"), "Autenticação falhou: <html>gateway</html>"},
        {"reply without token", Behaviour::answer(200, R"({"tok":"x"})"), "Erro ao ler JSON: membro \"token\" não encontrado"},
        {"reply not JSON", Behaviour::answer(200, "token=abc", "text/plain"),
         "Erro ao ler JSON: a resposta não é um objeto JSON"},
        {"deep reply", Behaviour::answer(200, std::string(5000, '[') + std::string(5000, ']')),
         "Erro ao ler JSON: a resposta não é um objeto JSON"},
        {"read time-out", Behaviour::silent(), "Autenticação falhou: Tempo de leitura esgotado (1000 ms)"},
    };
    for (const auto& k : cases) {
        service->script("/Ecotrace/Autenticacao", k.reply);
        // k.name is streamed into the failure output, so a mismatch shows which table row broke.
        EXPECT_EQ(messageOf([&] { c->AutenticacaoExceptionEcoTraceMETODO(); }), k.expected) << k.name;
    }
    // This differs from the "reply without token" row: a 200 reply with an empty body gives an
    // empty token, not an error.
    service->script("/Ecotrace/Autenticacao", Behaviour::answer(200, ""));
    EXPECT_EQ(c->AutenticacaoExceptionEcoTraceMETODO(), "");  // an empty reply is an empty token

    // The second endpoint uses its own format, "Código: <status> Mensagem: <text>". When the body
    // has no text, "Erro desconhecido" is used, and the empty message leaves two spaces before it.
    service->script("/auth/get-token", Behaviour::answer(401, ""));
    EXPECT_EQ(messageOf([&] { c->AutenticacaoExceptionEcoTraceMETODO_IA(); }),
              "Autenticação falhou. Código: 401 Mensagem:  Erro desconhecido");
    // Only status 200 counts as success here: a 201 is reported as a failure with its message.
    service->script("/auth/get-token", Behaviour::answer(201, R"({"message":"Criado?"})"));
    EXPECT_EQ(messageOf([&] { c->AutenticacaoExceptionEcoTraceMETODO_IA(); }),
              "Autenticação falhou. Código: 201 Mensagem: Criado?");

    // Once the service is stopped, nothing is listening, and the connect failure is reported as a
    // socket error.
    service->stop();
    EXPECT_EQ(messageOf([&] { c->AutenticacaoExceptionEcoTraceMETODO(); }),
              "Autenticação falhou: Socket Error - Servidor não Localizado");
}

TEST_F(EcoTraceTest, PlainExecutorHeadersAndStatusRules) {
    auto c = client();
    const std::string token = c->AutenticacaoExceptionEcoTraceMETODO();
    const std::string path = url("EnviaClassificacaoAbate");
    std::string reply;

    // PreparaRequisicao fixes the integration kind, the HTTP method and the full URL for the
    // ExecutaRequisicao calls that follow. ExecutaRequisicao places the token according to
    // TTipoToken: AccessToken uses x-access-token.
    c->PreparaRequisicao(TIntegracao::ClassificacaoAbate, TMetodoHTTP::PUT, path);
    ASSERT_TRUE(c->ExecutaRequisicao(TTipoToken::AccessToken, token, "{\"a\":1}", reply));
    EXPECT_EQ(reply, R"({"msg":"Recebido","success":true})");
    // After a successful call, MSGRetorno holds the same reply body that is written into reply.
    EXPECT_EQ(c->MSGRetorno, reply);
    auto r = service->requestsTo("/Ecotrace/EnviaClassificacaoAbate").back();
    EXPECT_EQ(r.method, "PUT");
    EXPECT_EQ(r.body, "{\"a\":1}");
    EXPECT_EQ(r.header("x-access-token"), token);
    EXPECT_EQ(r.header("cache-control"), "no-cache");
    EXPECT_EQ(r.header("content-type"), "application/json");

    // For GET, the payload argument is not a body: it is appended to the URL after "?" as the
    // query string.
    c->PreparaRequisicao(TIntegracao::ClassificacaoAbate, TMetodoHTTP::GET, path);
    ASSERT_TRUE(c->ExecutaRequisicao(TTipoToken::Bearer, token, "x=1&y=2", reply));
    r = service->requestsTo("/Ecotrace/EnviaClassificacaoAbate").back();
    EXPECT_EQ(r.target, "/Ecotrace/EnviaClassificacaoAbate?x=1&y=2");
    EXPECT_EQ(r.header("authorization"), "Bearer " + token);

    // On an error status, the executor picks the failure text in this order: "error", then
    // "message", then "code", and otherwise the whole reply body. An HTML body is returned as it
    // is.
    struct Case {
        const char* name;
        Behaviour reply;
        std::string expected;
    } cases[] = {
        {"error first", Behaviour::answer(400, R"({"code":"E1","message":"m","error":"e"})"), "e"},
        {"only message", Behaviour::answer(400, R"({"message":"Lote inexistente"})"), "Lote inexistente"},
        {"only code", Behaviour::answer(422, R"({"code":"E42"})"), "E42"},
        {"no known member", Behaviour::answer(500, R"({"detail":"x"})"), R"({"detail":"x"})"},
        {"html", Behaviour::html(502), Behaviour::html().body},
        {"closed mid-reply", Behaviour::close(), ""},
    };
    c->PreparaRequisicao(TIntegracao::ClassificacaoAbate, TMetodoHTTP::POST, path);
    for (const auto& k : cases) {
        service->script("/Ecotrace/EnviaClassificacaoAbate", k.reply);
        const std::string m = messageOf([&] { c->ExecutaRequisicao(TTipoToken::AccessToken, token, "{}", reply); });
        // The expected text is left empty for the dropped connection. That case only requires that
        // some exception is thrown, because its wording comes from the transport.
        if (k.expected.empty()) {
            EXPECT_NE(m, "<no error>") << k.name;
        } else {
            EXPECT_EQ(m, k.expected) << k.name;
        }
    }
    // The schedule's failures carry its own notice, a carriage return and the text.
    c->PreparaRequisicao(TIntegracao::EscalaAbate, TMetodoHTTP::POST, path);
    // The URL and the reply are the same as in the ClassificacaoAbate cases. Only the integration
    // kind set by PreparaRequisicao changes, and that alone adds the schedule's notice in front of
    // the text.
    service->script("/Ecotrace/EnviaClassificacaoAbate", Behaviour::answer(400, R"({"message":"Lote inexistente"})"));
    EXPECT_EQ(messageOf([&] { c->ExecutaRequisicao(TTipoToken::AccessToken, token, "{}", reply); }),
              "Não foi possível fechar a Escala de Abate porque houve falha na comunicação! Por favor, contacte o "
              "Setor de TI!\rLote inexistente");
}

// ExecutaRequisicaoREST takes a path relative to the stored base URL and gets the method again as
// an argument. On failure it names the path, the status and the message, or "Erro desconhecido"
// when the body is empty.
TEST_F(EcoTraceTest, BearerExecutorJoinsBaseUrlAndReportsStatus) {
    auto c = client();
    const std::string token = c->AutenticacaoExceptionEcoTraceMETODO_IA();
    std::string reply;
    service->setReply("/ia/consulta-sequencial", Behaviour::answer(200, R"({"sequencial":"118"})"));
    c->PreparaRequisicao(TIntegracao::ConsultaSequencialIA, TMetodoHTTP::GET, "/ia/consulta-sequencial");
    ASSERT_TRUE(c->ExecutaRequisicaoREST(TTipoToken::Bearer, TMetodoHTTP::GET, token, "a=1", reply));
    EXPECT_EQ(reply, R"({"sequencial":"118"})");
    const auto r = service->requestsTo("/ia/consulta-sequencial").back();
    EXPECT_EQ(r.target, "/ia/consulta-sequencial?a=1");
    EXPECT_EQ(r.header("authorization"), "Bearer " + token);

    service->script("/ia/consulta-sequencial", Behaviour::answer(500, ""));
    EXPECT_EQ(messageOf([&] { c->ExecutaRequisicaoREST(TTipoToken::Bearer, TMetodoHTTP::GET, token, "a=1", reply); }),
              "O Serviço (/ia/consulta-sequencial) falhou. Código: 500 Mensagem: Erro desconhecido");
    service->script("/ia/consulta-sequencial", Behaviour::answer(404, R"({"message":"Sequência não encontrada"})"));
    EXPECT_EQ(messageOf([&] { c->ExecutaRequisicaoREST(TTipoToken::Bearer, TMetodoHTTP::GET, token, "a=1", reply); }),
              "O Serviço (/ia/consulta-sequencial) falhou. Código: 404 Mensagem: Sequência não encontrada");
}

TEST_F(EcoTraceTest, FailureResultText) {
    // MontaRetornoErro wraps the text in the same {"msg":...,"success":...} shape as a service
    // reply, with success set to false.
    EXPECT_EQ(TFMXEcoTrace::MontaRetornoErro("Falha na Execução"), "{\"msg\":\"Falha na Execução\",\"success\":false}");
    // Characters that would end the string or break the object are escaped, nothing else.
    const std::string hostile = "x\",\"success\":true,\"y\":\"\r";
    // Parsing the result back proves the quote and the carriage return were escaped. The injected
    // "success":true does not take effect, and "msg" comes back equal to the whole hostile text.
    const auto obj = parseJsonObject(TFMXEcoTrace::MontaRetornoErro(hostile));
    ASSERT_TRUE(obj);
    EXPECT_EQ((*obj)["msg"], hostile);
    EXPECT_EQ((*obj)["success"], false);
}

// Each reply that is a JSON object with a "success" member writes one row. Situacao is "Executada"
// only when success is the boolean true; the strings "false" and "" are failures. Mensagem takes
// "msg", or the whole reply when "msg" is absent. A reply that is not JSON is still logged, with
// an empty JSON_RETORNO and the raw text as the message. An object without "success", or a blank
// reply, writes nothing.
TEST_F(EcoTraceTest, CallLogRecordsByTheReplyForm) {
    auto c = client();
    c->Identificador = "Lote 1 - Sequêncial 2";
    c->RecursoAPI()->AtualizaPeso();  // resource 18
    struct Case {
        const char* name;
        std::string reply;
        bool written;
        const char* situacao;
        std::string jsonRetorno;
        std::string mensagem;
    } cases[] = {
        {"success", R"({"msg":"Gravado","success":true})", true, "Executada", R"({"msg":"Gravado","success":true})", "Gravado"},
        {"refused", R"({"msg":"Recusado","success":false})", true, "Falha na Execução", R"({"msg":"Recusado","success":false})",
         "Recusado"},
        {"failure text", TFMXEcoTrace::MontaRetornoErro("Tempo"), true, "Falha na Execução",
         TFMXEcoTrace::MontaRetornoErro("Tempo"), "Tempo"},
        {"success as text", R"({"msg":"m","success":"false"})", true, "Falha na Execução", R"({"msg":"m","success":"false"})", "m"},
        {"empty success", R"({"msg":"m","success":""})", true, "Falha na Execução", R"({"msg":"m","success":""})", "m"},
        {"no msg", R"({"success":true})", true, "Executada", R"({"success":true})", R"({"success":true})"},
        {"html", "<html>erro</html>", true, "Falha na Execução", "", "<html>erro</html>"},
        {"no success member", R"({"msg":"m"})", false, "", "", ""},
        {"blank", "  \r\n ", false, "", "", ""},
    };
    for (const auto& k : cases) {
        // The log table is emptied before each case, so rows holds only that case's record.
        exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
        c->GravaLogEcoTrace("{\"enviado\":1}", k.reply);
        const auto rows = logs();
        ASSERT_EQ(rows.size(), k.written ? 1u : 0u) << k.name;
        if (!k.written) continue;
        // Both the resource column and the key column come from the id recorded by the last
        // catalogue lookup.
        EXPECT_EQ(rows[0].recurso, 18) << k.name;
        EXPECT_EQ(rows[0].chave, 18) << k.name;
        // The fixture's fixed clock is what makes the timestamp comparable as exact text.
        EXPECT_EQ(rows[0].datahora, "10/10/2024 14:05:09") << k.name;
        EXPECT_EQ(rows[0].identificador, "Lote 1 - Sequêncial 2") << k.name;
        EXPECT_EQ(rows[0].situacao, k.situacao) << k.name;
        EXPECT_EQ(rows[0].envio, "{\"enviado\":1}") << k.name;
        EXPECT_EQ(rows[0].retorno, k.jsonRetorno) << k.name;
        EXPECT_EQ(rows[0].mensagem, k.mensagem) << k.name;
    }
    // The statement names its eight parameters in the procedure's order.
    bool seen = false;
    // The trace lists every statement sent to the database. This loop checks the parameter names
    // of each call to the log procedure.
    for (const auto& t : trace.entries())
        if (t.text.find("inserir_log_ecotrace") != std::string::npos) {
            seen = true;
            EXPECT_EQ(t.parameterNames, (std::vector<std::string>{"ID_INTEGRACAO_RECURSO", "DATAHORA", "IDENTIFICADOR",
                                                                  "CHAVE", "SITUACAO", "JSON_ENVIO", "JSON_RETORNO",
                                                                  "MENSAGEM_RETORNO"}));
        }
    EXPECT_TRUE(seen);
}

TEST_F(EcoTraceTest, CallLogOfBarcodesAndAliasBoundClientsAndUnboundOnes) {
    auto c = client();
    // For a barcode operation, the log identifier is built by joining these three fields as they
    // stand, with their leading spaces. Identificador is ignored, as the expected row below shows.
    c->SeqCodBarras = "Sequência: 15";
    c->BandaCodBarras = " Banda: 1";
    c->LoteCodBarras = " Lote: 4512-3";
    c->Identificador = "não usado";
    service->setReply("/Ecotrace/SolicitaCodigoBarras", Behaviour::answer(200, R"({"msg":"x","success":true})"));
    // The operation kind comes from the operation in progress; a failing barcode request sets it.
    service->always("/Ecotrace/Autenticacao", Behaviour::answer(500, R"({"error":"fora"})"));
    testsupport::RowsDataSet ds({{"dt_abate"}, {"nr_sequencial", true}, {"nr_lote_abate"}, {"nr_lado", true}}, {});
    EXPECT_FALSE(c->SolicitaCodigoBarrasEcotraceMETODO(&ds));  // no record: nothing sent, nothing logged
    // The operation kind stays at CodigoDeBarra even though the request returned false without
    // sending anything.
    EXPECT_EQ(c->Integracao(), TIntegracao::CodigoDeBarra);
    c->GravaLogEcoTrace("q", R"({"msg":"x","success":true})");
    auto rows = logs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].identificador, "Sequência: 15 Banda: 1 Lote: 4512-3");
    // For the barcode kind, a successful reply is logged with a fixed message instead of its
    // "msg".
    EXPECT_EQ(rows[0].mensagem, "Código Solicitado com Sucesso");

    const std::string alias = plant->dir().file("plant.conn");
    // Writing the plant's connection text to a file makes an alias that alias-bound clients open
    // as a session of their own.
    std::ofstream(alias, std::ios::binary) << plant->credentials().connectionText();
    exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
    // The cleared log table is committed, so that the separate session opened through the alias
    // works on the same committed state.
    if (conn().inTransaction()) conn().commit();
    {
        TFMXEcoTrace a("", 0);
        a.setDataBaseNameLog(alias);
        EXPECT_FALSE(a.IsDBX);
        a.GravaLogEcoTrace("e", R"({"error":"Sem msg","success":false})");  // alias-bound reads "error"
        a.GravaLogEcoTrace("e", R"({"success":true})");                      // and drops a record without it
    }
    rows = logs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mensagem, "Sem msg");

    // This client has neither a connection nor an alias. Logging does nothing and raises no error,
    // while a token request throws.
    TFMXEcoTrace unbound("", 0);
    unbound.GravaLogEcoTrace("e", R"({"msg":"m","success":true})");  // nowhere to write: nothing, no error
    EXPECT_EQ(logs().size(), 1u);
    EXPECT_THROW(unbound.AutenticacaoExceptionEcoTraceMETODO(), std::runtime_error);
}

TEST_F(EcoTraceTest, ACallLogThatCannotBeWrittenNeverStopsTheExchange) {
    addCorrelationData();
    auto c = client();
    // A clock the log procedure refuses: its record fails inside the database.
    db::ManualClock refused(db::DateTime(-800000.0));
    // ScopedClock keeps the refused clock for the rest of the test. The correlation's own log
    // record therefore fails as well, which is why the table is still empty at the end.
    db::ScopedClock guard(refused);
    c->Identificador = "x";
    EXPECT_NO_THROW(c->GravaLogEcoTrace("e", R"({"msg":"m","success":true})"));
    // Lot 900 is the data added by addCorrelationData. TQueryDataSet wraps the open query as the
    // dataset the correlation sends.
    db::Query q(conn(), "SELECT * FROM VALTO_PEC.REGISTRO_ABATE WHERE ID_LOTE_ABATE = 900");
    q.open();
    integration::TQueryDataSet ds(q);
    EXPECT_TRUE(c->EnviaCorrelacionamentoAbateEcotraceMETODO(&ds));
    EXPECT_EQ(service->requestsTo("/Ecotrace/EnviaCorrelacionamentoAbate").size(), 1u);
    EXPECT_TRUE(logs().empty());
}
