// The operations that send several records or other payloads than the correlation.
#include <nlohmann/json.hpp>

#include "db/query.h"
#include "ecotrace_fixture.h"
#include "rows_dataset.h"

using namespace integration;
using fakeecotrace::Behaviour;
using fakeecotrace::RecordedRequest;
using testsupport::EcoTraceTest;
using testsupport::RowsDataSet;
using V = db::Value;

namespace {
V day(int y, int m, int d) { return V::dateTime(db::DateTime::fromParts(y, m, d)); }

std::string barcodeReply(int seq, bool msgAsText, bool withCarcass) {
    nlohmann::json rec = {{"cod_barra", "78912345" + std::to_string(seq)},
                          {"dt_abate", "2024-10-10T03:00:00.000Z"},
                          {"nr_sequencial", seq},
                          {"nr_lote_abate", "4512-3"},
                          {"tipo_selo", "SIF"},
                          {"pesoVivo", 450.5},
                          {"pesoPagadoria", 245},
                          {"nr_lado", 1}};
    if (withCarcass) rec["pesoCarcaca"] = 250.25;
    nlohmann::json reply = {{"success", true}};
    reply["msg"] = msgAsText ? nlohmann::json(rec.dump()) : rec;
    return reply.dump();
}
}  // namespace

TEST_F(EcoTraceTest, ClassificationSendsEachRecordWithItsOwnToken) {
    RowsDataSet ds({{"id_acabamento", true}, {"data_abate"}, {"nr_lote_abate"}, {"nr_sequencial", true}, {"peso"}},
                   {{V::int8(1), day(2024, 10, 10), V::text("4512-3"), V::int32(14), V::real(251.456)},
                    {V::int8(2), day(2024, 10, 10), V::text("4512-3"), V::int32(15), V::real(260)},
                    {V::int8(3), day(2024, 10, 10), V::text("4512-3"), V::int32(16), V::real(270.004)}});
    service->setDecider("/Ecotrace/EnviaClassificacaoAbate", [](const RecordedRequest& r) {
        return r.body.find("\"in_nr_sequencial\":15") != std::string::npos
                   ? Behaviour::answer(500, R"({"error":"Falha interna"})")
                   : Behaviour::answer(200, R"({"msg":"Classificado","success":true})");
    });
    auto c = client();
    EXPECT_TRUE(c->EnviaClassificaoAbateEcotraceMETODO(&ds));
    EXPECT_TRUE(ds.eof());
    const auto posts = service->requestsTo("/Ecotrace/EnviaClassificacaoAbate");
    ASSERT_EQ(posts.size(), 5u);  // 14, then 15 three times, then 16
    EXPECT_NE(posts[4].body.find("\"in_nr_sequencial\":16"), std::string::npos);
    EXPECT_NE(posts[0].body.find("\"in_peso\":\"251.46\""), std::string::npos);
    const auto tokens = service->issuedTokens();
    ASSERT_EQ(tokens.size(), 5u);
    for (size_t i = 0; i < posts.size(); ++i) EXPECT_EQ(posts[i].header("x-access-token"), tokens[i]);
    const auto rows = logs();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].mensagem, "Falha interna");
    EXPECT_EQ(rows[4].situacao, "Executada");

    RowsDataSet none({{"id_acabamento"}}, {});
    EXPECT_FALSE(c->EnviaClassificaoAbateEcotraceMETODO(&none));
    EXPECT_FALSE(c->EnviaClassificaoAbateEcotraceMETODO(nullptr));
}

TEST_F(EcoTraceTest, BarcodeRequestsStoreTheirRecordsAndSurviveAFailingOne) {
    RowsDataSet ds({{"dt_abate"}, {"nr_sequencial", true}, {"nr_lote_abate"}, {"nr_lado", true}, {"ID_CARCACA_PESAGEM"}},
                   {{day(2024, 10, 10), V::int32(15), V::text("4512-3"), V::int8(1), V::real(7001)},
                    {day(2024, 10, 10), V::int32(16), V::text("4512-3"), V::int8(1), V::real(7002)},
                    {day(2024, 10, 10), V::int32(17), V::text("4512 3&x=1"), V::int8(2), V::real(7003)}});
    ds.last();  // the request starts from the first record whatever the current one
    service->setDecider("/Ecotrace/SolicitaCodigoBarras", [](const RecordedRequest& r) {
        if (r.target.find("in_nr_sequencial=16") != std::string::npos)
            return Behaviour::answer(404, R"({"message":"Carcaça não pesada"})");
        const bool first = r.target.find("in_nr_sequencial=15") != std::string::npos;
        return Behaviour::answer(200, barcodeReply(first ? 15 : 17, !first, first));
    });
    auto c = client();
    EXPECT_TRUE(c->SolicitaCodigoBarrasEcotraceMETODO(&ds));
    const auto gets = service->requestsTo("/Ecotrace/SolicitaCodigoBarras");
    ASSERT_EQ(gets.size(), 5u);
    EXPECT_EQ(gets[0].method, "GET");
    EXPECT_EQ(gets[0].target,
              "/Ecotrace/SolicitaCodigoBarras?in_dt_abate=2024-10-10&in_nr_sequencial=15&in_nr_lote_abate=4512-3&in_nr_lado=1");
    // A value that would change the query is percent-encoded.
    EXPECT_EQ(gets[4].target,
              "/Ecotrace/SolicitaCodigoBarras?in_dt_abate=2024-10-10&in_nr_sequencial=17&in_nr_lote_abate=4512%203%26x%3D1"
              "&in_nr_lado=2");

    db::Query q(conn(),
                "SELECT ID_CARCACA_PESAGEM, CODIGO_BARRA, DATA_ABATE, SEQUENCIAL, NUMERO_LOTE_ABATE, TIPO_SELO, PESO_VIVO, "
                "PESO_CARCACA, PESO_PAGADORIA, NUMERO_LADO FROM VALTO_PEC.CARCACA_PESAGEM_ECOTRACE ORDER BY 1");
    q.open();
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.field("ID_CARCACA_PESAGEM").toInt64(), 7001);
    EXPECT_EQ(q.field("CODIGO_BARRA").toText(), "7891234515");
    EXPECT_EQ(q.field("DATA_ABATE").toDateTime(), db::DateTime::fromParts(2024, 10, 10));
    EXPECT_EQ(q.field("SEQUENCIAL").toInt64(), 15);
    EXPECT_DOUBLE_EQ(q.field("PESO_VIVO").toDouble(), 450.5);
    EXPECT_DOUBLE_EQ(q.field("PESO_CARCACA").toDouble(), 250.25);
    EXPECT_DOUBLE_EQ(q.field("PESO_PAGADORIA").toDouble(), 245);
    q.next();
    EXPECT_EQ(q.field("ID_CARCACA_PESAGEM").toInt64(), 7003);
    EXPECT_DOUBLE_EQ(q.field("PESO_CARCACA").toDouble(), 0);  // absent from the reply

    const auto rows = logs();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].identificador, "Sequência: 15 Banda: 1 Lote: 4512-3");
    EXPECT_EQ(rows[0].mensagem, "Código Solicitado com Sucesso");
    EXPECT_EQ(rows[0].envio, "in_dt_abate=2024-10-10&in_nr_sequencial=15&in_nr_lote_abate=4512-3&in_nr_lado=1");
    EXPECT_EQ(rows[1].mensagem, "Carcaça não pesada");
    EXPECT_EQ(rows[1].envio, "in_dt_abate=2024-10-10&in_nr_sequencial=16&in_nr_lote_abate=4512-3&in_nr_lado=1");
    EXPECT_EQ(rows[1].identificador, "Sequência: 16 Banda: 1 Lote: 4512-3");
    EXPECT_EQ(rows[4].situacao, "Executada");
}

TEST_F(EcoTraceTest, BarcodeReplyThatCannotBeStoredIsLoggedAndNotAskedAgain) {
    RowsDataSet ds({{"dt_abate"}, {"nr_sequencial", true}, {"nr_lote_abate"}, {"nr_lado", true}, {"ID_CARCACA_PESAGEM"}},
                   {{day(2024, 10, 10), V::int32(15), V::text("4512-3"), V::int8(1), V::real(7001)},
                    {day(2024, 10, 10), V::int32(16), V::text("4512-3"), V::int8(1), V::real(7002)}});
    const std::string noSeal = R"({"msg":{"cod_barra":"1","dt_abate":"2024-10-10"},"success":true})";
    service->setDecider("/Ecotrace/SolicitaCodigoBarras", [&](const RecordedRequest& r) {
        return r.target.find("in_nr_sequencial=15") != std::string::npos ? Behaviour::answer(200, noSeal)
                                                                          : Behaviour::answer(200, barcodeReply(16, false, true));
    });
    auto c = client();
    EXPECT_TRUE(c->SolicitaCodigoBarrasEcotraceMETODO(&ds));
    // The service issued a code for 15: one request only, its reply kept in the log.
    ASSERT_EQ(service->requestsTo("/Ecotrace/SolicitaCodigoBarras").size(), 2u);
    const auto rows = logs();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].envio, noSeal);  // the reply had arrived: it is what the record shows as sent
    EXPECT_EQ(rows[0].mensagem, "Membro \"nr_sequencial\" não encontrado na resposta");
    EXPECT_EQ(rows[1].identificador, "Sequência: 16 Banda: 1 Lote: 4512-3");
    EXPECT_EQ(rows[1].situacao, "Executada");

    // A carcass id that storing would lack is found out before the service is asked.
    exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
    auto semCodigoPedido = [&](RowsDataSet semId, const char* caso) {
        EXPECT_FALSE(c->SolicitaCodigoBarrasEcotraceMETODO(&semId)) << caso;
        EXPECT_EQ(service->requestsTo("/Ecotrace/SolicitaCodigoBarras").size(), 2u) << caso << ": no new code asked";
        ASSERT_EQ(logs().size(), 1u) << caso;
        EXPECT_EQ(logs()[0].envio, "Ocorreu uma exceção na rotina de \"SolicitaCodigoBarrasEcotraceMETODO\". ") << caso;
        exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
    };
    semCodigoPedido(RowsDataSet({{"dt_abate"}, {"nr_sequencial", true}, {"nr_lote_abate"}, {"nr_lado", true}},
                                {{day(2024, 10, 10), V::int32(17), V::text("4512-3"), V::int8(1)}}),
                    "no carcass column");
    semCodigoPedido(RowsDataSet({{"dt_abate"}, {"nr_sequencial", true}, {"nr_lote_abate"}, {"nr_lado", true},
                                 {"ID_CARCACA_PESAGEM"}},
                                {{day(2024, 10, 10), V::int32(17), V::text("4512-3"), V::int8(1), V::null()}}),
                    "a null carcass id");

    // A record that cannot be written stops the whole request with its own log text.
    exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
    RowsDataSet bad({{"dt_abate"}, {"nr_sequencial"}}, {{V::text("ontem"), V::int32(1)}});
    EXPECT_FALSE(c->SolicitaCodigoBarrasEcotraceMETODO(&bad));
    ASSERT_EQ(logs().size(), 1u);
    EXPECT_EQ(logs()[0].envio, "Ocorreu uma exceção na rotina de \"SolicitaCodigoBarrasEcotraceMETODO\". ");
}

TEST_F(EcoTraceTest, ScheduleWithTwoLotsAndOneInvoice) {
    RowsDataSet lots({{"NUMERO_ORDEM_PRODUCAO"}, {"DATA_ABATE"}, {"PROPRIEDADE_RURAL"}, {"ID_LOTE_ECOTRACE"}, {"QUANTIDADE", true}},
                     {{V::text("4512"), day(2024, 10, 10), V::text("Fazenda São João"), V::text("4512-3"), V::int16(40)},
                      {V::text("4513"), day(2024, 10, 10), V::text("Sítio Ébano"), V::text("4513-1"), V::int16(20)}});
    RowsDataSet invoices({{"CHAVE_ACESSO"}, {"NUMERO_NOTA_FISCAL_PRODUTOR"}, {"SERIE"}},
                         {{V::text("35241012345678000199550010000010011000010010"), V::text("1001"), V::text("1")}});
    auto c = client();
    EXPECT_TRUE(c->EscalaAbateEcotraceMETODO(&lots, &invoices));
    const auto posts = service->requestsTo("/Ecotrace/EscalaAbate");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].body.find("\"faz_nome\":\"Fazenda São João\""), std::string::npos) << posts[0].body;
    EXPECT_EQ(posts[0].body.find("\\u00E3"), std::string::npos);
    const auto body = nlohmann::json::parse(posts[0].body);
    ASSERT_EQ(body.size(), 2u);
    for (const auto& lot : body) {
        ASSERT_EQ(lot["notas_fiscais"].size(), 1u);
        EXPECT_EQ(lot["notas_fiscais"][0]["numero"], "1001");
        EXPECT_EQ(lot["dt_alteracao_escala"], nullptr);
    }
    EXPECT_EQ(body[1]["faz_nome"], "Sítio Ébano");
    EXPECT_EQ(body[1]["qtde"], 20);
    EXPECT_EQ(logs().at(0).envio, posts[0].body);

    exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
    RowsDataSet empty({{"NUMERO_ORDEM_PRODUCAO"}}, {});
    EXPECT_FALSE(c->EscalaAbateEcotraceMETODO(&empty, &invoices));
    ASSERT_EQ(logs().size(), 1u);
    EXPECT_EQ(logs()[0].envio, "Problema com a geração do JSON em EscalaAbateEcotraceMETODO");
    EXPECT_EQ(logs()[0].retorno,
              "{\"msg\":\"Não foi possível gerar o JSON em EscalaAbateEcotraceMETODO.\",\"success\":false}");

    exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
    service->always("/Ecotrace/EscalaAbate", Behaviour::answer(400, R"({"message":"Escala fechada"})"));
    EXPECT_FALSE(c->EscalaAbateEcotraceMETODO(&lots, &invoices));
    ASSERT_EQ(logs().size(), 3u);
    EXPECT_EQ(logs()[0].retorno,
              "{\"msg\":\"Não foi possível fechar a Escala de Abate porque houve falha na comunicação! Por favor, "
              "contacte o Setor de TI!\\rEscala fechada\",\"success\":false}");
    EXPECT_EQ(logs()[0].mensagem,
              "Não foi possível fechar a Escala de Abate porque houve falha na comunicação! Por favor, contacte o "
              "Setor de TI!\rEscala fechada");
}

TEST_F(EcoTraceTest, WeightOperationsSendTheirRecord) {
    RowsDataSet ds({{"DATA_ABATE"}, {"SEQUENCIA", true}, {"CARCACA", true}, {"PESO"}, {"ID_LOTE_ECOTRACE"}},
                   {{day(2024, 10, 10), V::int32(14), V::int8(1), V::real(250.5), V::text("4512-3")},
                    {day(2024, 10, 10), V::int32(15), V::int8(2), V::real(251.456), V::text("4512-3")}});
    auto c = client();
    ds.first();
    EXPECT_TRUE(c->CancelaPesoEcotraceMETODO(&ds));  // always the last record
    EXPECT_EQ(service->requestsTo("/Ecotrace/CancelaPeso").at(0).body,
              "{\"in_dt_abate\":\"2024-10-10\",\"in_nr_sequencial\":15,\"in_nr_banda\":2,\"in_nr_lote_abate\":\"4512-3\"}");
    ds.first();
    EXPECT_TRUE(c->AtualizaPesoEcotraceMETODO(&ds));  // the current record
    EXPECT_EQ(service->requestsTo("/Ecotrace/AtualizaPeso").at(0).body,
              "{\"in_dt_abate\":\"2024-10-10\",\"in_nr_sequencial\":14,\"in_nr_banda\":1,\"in_peso\":\"250.50\"}");
    ds.next();
    EXPECT_TRUE(c->AtualizaPesoResgateEcotraceMETODO(&ds));
    EXPECT_EQ(service->requestsTo("/Ecotrace/AtualizaPesoResgate").at(0).body,
              "{\"in_dt_abate\":\"2024-10-10\",\"in_nr_sequencial\":15,\"in_nr_banda\":2,\"in_peso\":\"251.46\","
              "\"in_nr_lote_abate\":\"4512-3\"}");
    EXPECT_FALSE(c->AtualizaPesoEcotraceMETODO(nullptr));
    EXPECT_EQ(logs().back().envio, "Problema com a geração do JSON em AtualizaPesoMETODO");

    exec("DELETE FROM VALTO_MAT.INTEGRACAO_RECURSO WHERE NOME_RECURSO = 'CancelaPeso'");
    EXPECT_THROW(c->CancelaPesoEcotraceMETODO(&ds), std::runtime_error);  // passed on, nothing logged
}

TEST_F(EcoTraceTest, DeadWeightCancellation) {
    auto c = client();
    EXPECT_TRUE(c->CancelaPesoMortoEcotraceMETODO());
    const auto posts = service->requestsTo("/Ecotrace/CancelaPesoMorto");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, "");
    EXPECT_TRUE(logs().empty());

    service->always("/Ecotrace/Autenticacao", Behaviour::answer(401, R"({"error":"Credenciais inválidas"})"));
    TFMXEcoTrace fresh("", 0);
    fresh.CodigoEmpresaAutenticacao = 1;
    fresh.setSQLConexao(&conn());
    EXPECT_FALSE(fresh.CancelaPesoMortoEcotraceMETODO());
    const auto rows = logs();
    ASSERT_EQ(rows.size(), 3u);  // no last reply to log after the three token failures
    EXPECT_EQ(rows[0].envio, "Não foi possível autenticar o serviço. Verifique as credenciais cadastradas. ");
    EXPECT_EQ(rows[0].retorno, "{\"msg\": \"Credenciais inválidas\", \"success\": false}");
    EXPECT_EQ(rows[0].situacao, "Falha na Execução");
    EXPECT_EQ(rows[0].recurso, 16);

    service->clearScripts();
    service->always("/Ecotrace/CancelaPesoMorto", Behaviour::answer(500, R"({"error":"Peso já cancelado"})"));
    EXPECT_THROW(fresh.CancelaPesoMortoEcotraceMETODO(), EcoTraceErro);
}

TEST_F(EcoTraceTest, SequenceQuery) {
    service->setReply("/ia/consulta-sequencial", Behaviour::answer(200, R"({"sequencial":"118","success":true})"));
    auto c = client();
    std::string reply = "antigo";
    EXPECT_TRUE(c->ConsultaSequencialMETODO_IA(db::DateTime::fromParts(2024, 10, 10), "118", 2, reply));
    EXPECT_EQ(reply, R"({"sequencial":"118","success":true})");
    const auto gets = service->requestsTo("/ia/consulta-sequencial");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].target, "/ia/consulta-sequencial?sequenceNr=118&sideNr=2&slaughterDt=2024-10-10");
    EXPECT_EQ(gets[0].header("authorization").rfind("Bearer ia", 0), 0u);
    EXPECT_EQ(logs().at(0).recurso, 19);

    exec("DELETE FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE");
    service->always("/ia/consulta-sequencial", Behaviour::answer(500, ""));
    EXPECT_FALSE(c->ConsultaSequencialMETODO_IA(db::DateTime::fromParts(2024, 10, 10), "118", 2, reply));
    EXPECT_EQ(reply, "");
    const auto rows = logs();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].mensagem, "O Serviço (/ia/consulta-sequencial) falhou. Código: 500 Mensagem: Erro desconhecido");
}
