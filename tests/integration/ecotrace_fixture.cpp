#include "ecotrace_fixture.h"

#include "db/query.h"
#include "engine/clock.h"

namespace testsupport {

using V = db::Value;

void EcoTraceTest::SetUp() {
    // The tests set the process clock for the client's log and time limit; the embedded
    // engine's server keeps the machine's time, as a plant's server does.
    engine::setServerClock(&db::systemClock());
    plant = std::make_unique<Plant>();
    service = std::make_unique<fakeecotrace::FakeEcoTrace>();
    service->setCredentials(kCNPJ, kEmail, kSenha);
    conn().setTrace(&trace);
    exec("INSERT INTO VALTO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, CGC) VALUES (1, 'Frigorífico Teste', :CGC)",
         {{"CGC", V::text("12.345.678/0001-99")}});
    exec("INSERT INTO VALTO_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, USUARIO, SENHA, URL) "
         "VALUES (1, 'EcoTrace', :USUARIO, :SENHA, :URL)",
         {{"USUARIO", V::text(kEmail)}, {"SENHA", V::text(kSenha)}, {"URL", V::text(service->baseUrl())}});
    const char* names[] = {"EnviaCorrelacionamentoAbate", "EnviaClassificacaoAbate", "SolicitaCodigoBarras",
                           "EscalaAbate", "CancelaPeso", "CancelaPesoMorto", "AtualizaPesoResgate", "AtualizaPeso"};
    int id = 11;
    for (const char* n : names)
        exec("INSERT INTO VALTO_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
             "STORED_PROCEDURE) VALUES (:ID, 1, :NOME, :PATH)",
             {{"ID", V::int32(id++)}, {"NOME", V::text(n)}, {"PATH", V::text(url(n))}});
    exec("INSERT INTO VALTO_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
         "STORED_PROCEDURE) VALUES (19, 1, 'ConsultaSequencial', '/ia/consulta-sequencial')");
    trace.clear();
}

void EcoTraceTest::TearDown() {
    if (plant) conn().setTrace(nullptr);
    if (service) service->stop();
    engine::setServerClock(nullptr);
}

void EcoTraceTest::exec(const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& binds) {
    db::Query q(conn(), sql);
    for (const auto& [name, value] : binds) q.bind(name, value);
    q.exec();
}

std::vector<LogRow> EcoTraceTest::logs() {
    db::Query q(conn(),
                "SELECT ID_INTEGRACAO_RECURSO, DATAHORA, IDENTIFICADOR, CHAVE, SITUACAO, JSON_ENVIO, JSON_RETORNO, "
                "MENSAGEM_RETORNO FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE ORDER BY ID_INTEGRACAO_LOG_ECOTRACE");
    q.open();
    std::vector<LogRow> rows;
    for (; !q.eof(); q.next()) {
        LogRow r;
        r.recurso = q.field(0).isEmpty() ? 0 : q.field(0).toInt64();
        r.datahora = q.field(1).toText();
        r.identificador = q.field(2).toText();
        r.chave = q.field(3).isEmpty() ? 0 : q.field(3).toInt64();
        r.situacao = q.field(4).toText();
        r.envio = q.field(5).toText();
        r.retorno = q.field(6).toText();
        r.mensagem = q.field(7).toText();
        rows.push_back(r);
    }
    return rows;
}

std::unique_ptr<integration::TFMXEcoTrace> EcoTraceTest::client() {
    auto c = std::make_unique<integration::TFMXEcoTrace>("ignorado", 0);
    c->CodigoEmpresaAutenticacao = 1;
    c->setSQLConexao(&conn());
    return c;
}

void EcoTraceTest::addCorrelationData() {
    const V day = V::dateTime(db::DateTime::fromParts(2024, 10, 10));
    exec("INSERT INTO VALTO_VEN.ENTIDADE (ID_ENTIDADE, NOME, CPF_CNPJ, RG_INSCRICAO) "
         "VALUES (10, 'Pecuarista Um', '11122233344', '5544332211')");
    exec("INSERT INTO VALTO_PEC.PROPRIEDADE_RURAL (ID_PROPRIEDADE_RURAL, DESCRICAO, ID_ENTIDADE, CNPJ_PROPRIEDADE, "
         "INSCRICAO_PRODUTOR) VALUES (20, 'Fazenda Boa Vista', 10, '98765432000110', NULL)");
    exec("INSERT INTO VALTO_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, DATA_ABATE, "
         "ID_ENTIDADE_PROPRIETARIO, ID_PROPRIEDADE_RURAL, QUANTIDADE_CABECAS) VALUES (4512, 1, :D, 10, 20, 40)",
         {{"D", day}});
    exec("INSERT INTO VALTO_PEC.NOTA_FISCAL_PRODUTOR (ID_NOTA_FISCAL_PRODUTOR, ID_ORDEM_COMPRA_GADO, "
         "NUMERO_NOTA_FISCAL_PRODUTOR, SERIE) VALUES (1, 4512, '1001', '1')");
    exec("INSERT INTO VALTO_PEC.NOTA_FISCAL_PRODUTOR (ID_NOTA_FISCAL_PRODUTOR, ID_ORDEM_COMPRA_GADO, "
         "NUMERO_NOTA_FISCAL_PRODUTOR, SERIE) VALUES (2, 4512, '1002', '1')");
    exec("INSERT INTO VALTO_PEC.LOTE_ABATE (ID_LOTE_ABATE, ID_ORDEM_COMPRA_GADO, NUMERO_LOTE, DATA, SEQUENCIA) "
         "VALUES (900, 4512, 1, :D, 3)",
         {{"D", day}});
    exec("INSERT INTO VALTO_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, CURRAL, QUANTIDADE) "
         "VALUES (1, 900, 'C01', 25)");
    exec("INSERT INTO VALTO_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, CURRAL, QUANTIDADE) "
         "VALUES (2, 900, 'C02', 15)");
    exec("INSERT INTO VALTO_PEC.ESPECIE_GADO (ID_ESPECIE_GADO, DESCRICAO, SEXO) VALUES (1, 'BOI', 'M')");
    for (auto [id, seq] : {std::pair{5000, 1}, std::pair{5001, 15}})
        exec("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, "
             "SEQUENCIA_ABATE, ID_ESPECIE) VALUES (:ID, :D, 1, 900, :SEQ, 1)",
             {{"ID", V::int32(id)}, {"D", day}, {"SEQ", V::int32(seq)}});
    trace.clear();
}

std::string EcoTraceTest::everythingVisible() {
    std::string all;
    for (const auto& r : logs()) all += r.identificador + "|" + r.envio + "|" + r.retorno + "|" + r.mensagem + "\n";
    for (const auto& t : trace.entries()) {
        all += t.text + "\n";
        for (const auto& p : t.parameterNames) all += p + ",";
    }
    for (const auto& e : errors) all += e + "\n";
    return all;
}

}  // namespace testsupport
