#include "integration/correlacionamento.h"

#include <charconv>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "db/query.h"
#include "integration/autenticacao.h"
#include "integration/dataset.h"
#include "integration/ecotrace.h"
#include "integration/alias.h"
#include "integration/json_text.h"
#include "integration/recursos_api.h"
#include "session/station_log.h"

namespace integration {

const std::string& SqlCorrelacionamento() {
    // The lowest sequence is taken over every record of the lot (subquery S) before the
    // one record is picked; the lot's head count is the sum of its pens. The supplier's
    // details (its order, rural property and entity) and the gender are joined outer: a
    // detail the plant lacks goes out as null, and the record's lot, date and sequence
    // still reach the service.
    static const std::string sql =
        "SELECT RA.DATA_ABATE data_abate,\n"
        "       NVL(PR.CNPJ_PROPRIEDADE, EN.CPF_CNPJ) st_forn_cpf_cnpj,\n"
        "       NVL(PR.INSCRICAO_PRODUTOR, EN.RG_INSCRICAO) st_forn_ie,\n"
        "       VALTO_PEC.PKG_NOTA_FISCAL_PRODUTOR.CONCATENA_NOTA_PRODUTOR(LA.ID_ORDEM_COMPRA_GADO) forn_nfs,\n"
        "       LA.ID_ORDEM_COMPRA_GADO || '-' || LA.SEQUENCIA nr_lote_abate,\n"
        "       RA.SEQUENCIA_ABATE nr_sequencial,\n"
        "       S.MENOR_SEQUENCIA + LA.QUANTIDADE - 1 nr_sequencial_final,\n"
        "       LA.SEQUENCIA id_escala_abate,\n"
        "       RA.ID_REGISTRO_ABATE id_registro_abate\n"
        "  FROM (SELECT L.ID_LOTE_ABATE, L.ID_ORDEM_COMPRA_GADO, L.NUMERO_LOTE, L.SEQUENCIA,\n"
        "               SUM(C.QUANTIDADE) QUANTIDADE\n"
        "          FROM VALTO_PEC.LOTE_ABATE L, VALTO_PEC.LOTE_ABATE_CURRAL C\n"
        "         WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE\n"
        "           AND L.ID_LOTE_ABATE = :id_lote_abate_1\n"
        "         GROUP BY L.ID_LOTE_ABATE, L.ID_ORDEM_COMPRA_GADO, L.NUMERO_LOTE, L.SEQUENCIA) LA\n"
        "  JOIN (SELECT R.ID_LOTE_ABATE, MIN(R.SEQUENCIA_ABATE) MENOR_SEQUENCIA\n"
        "          FROM VALTO_PEC.REGISTRO_ABATE R\n"
        "         WHERE R.ID_LOTE_ABATE = :id_lote_abate_2\n"
        "         GROUP BY R.ID_LOTE_ABATE) S ON S.ID_LOTE_ABATE = LA.ID_LOTE_ABATE\n"
        "  JOIN VALTO_PEC.REGISTRO_ABATE RA ON RA.ID_LOTE_ABATE = LA.ID_LOTE_ABATE\n"
        "  LEFT JOIN VALTO_PEC.ESPECIE_GADO EG ON EG.ID_ESPECIE_GADO = RA.ID_ESPECIE\n"
        "  LEFT JOIN VALTO_PEC.ORDEM_COMPRA_GADO OC ON OC.ID_ORDEM_COMPRA_GADO = LA.ID_ORDEM_COMPRA_GADO\n"
        "  LEFT JOIN VALTO_PEC.PROPRIEDADE_RURAL PR ON PR.ID_PROPRIEDADE_RURAL = OC.ID_PROPRIEDADE_RURAL\n"
        "  LEFT JOIN VALTO_VEN.ENTIDADE EN ON EN.ID_ENTIDADE = OC.ID_ENTIDADE_PROPRIETARIO\n"
        " WHERE RA.ID_REGISTRO_ABATE = :id_registro_abate";
    return sql;
}

namespace {

// The executed correlation calls, by the resource they were made to.
const char* const kSqlCorrelacoesExecutadas =
    "SELECT G.ID_INTEGRACAO_LOG_ECOTRACE, G.DATAHORA, G.IDENTIFICADOR, G.JSON_ENVIO\n"
    "  FROM VALTO_MAT.INTEGRACAO_LOG_ECOTRACE G\n"
    "  JOIN VALTO_MAT.INTEGRACAO_RECURSO R ON R.ID_INTEGRACAO_RECURSO = G.ID_INTEGRACAO_RECURSO\n"
    " WHERE R.NOME_RECURSO = 'EnviaCorrelacionamentoAbate'\n"
    "   AND G.SITUACAO = 'Executada'\n"
    "   AND G.DATAHORA >= :DE AND G.DATAHORA < :ATE\n"
    " ORDER BY G.DATAHORA, G.ID_INTEGRACAO_LOG_ECOTRACE";

// The record a correlation payload names: its lot as the service knows it (order and the
// lot's sequence), its slaughter date and sequence.
const char* const kSqlRegistroDaCorrelacao =
    "SELECT RA.ID_REGISTRO_ABATE\n"
    "  FROM VALTO_PEC.REGISTRO_ABATE RA\n"
    "  JOIN VALTO_PEC.LOTE_ABATE LA ON LA.ID_LOTE_ABATE = RA.ID_LOTE_ABATE\n"
    " WHERE RA.DATA_ABATE = :DATA_ABATE\n"
    "   AND RA.SEQUENCIA_ABATE = :SEQUENCIA\n"
    "   AND LA.ID_ORDEM_COMPRA_GADO || '-' || LA.SEQUENCIA = :LOTE";

}  // namespace

std::vector<CorrelacaoFantasma> CorrelacoesSemRegistro(db::Connection& c, std::optional<db::DateTime> dia) {
    std::vector<CorrelacaoFantasma> enviadas;
    {
        db::Query q(c, kSqlCorrelacoesExecutadas);
        // Without a day, every call the log can hold.
        const db::DateTime de = dia ? dia->date() : db::DateTime::fromParts(1900, 1, 1);
        const db::DateTime ate = dia ? db::DateTime(de.days + 1) : db::DateTime::fromParts(9999, 12, 31);
        q.bindDate("DE", de);
        q.bindDate("ATE", ate);
        q.open();
        for (; !q.eof(); q.next()) {
            CorrelacaoFantasma f;
            f.idLog = q.field("ID_INTEGRACAO_LOG_ECOTRACE").toInt64();
            f.dataHora = q.field("DATAHORA").toDateTime();
            f.identificador = q.field("IDENTIFICADOR").toText();
            if (const auto obj = parseJsonObject(q.field("JSON_ENVIO").toText())) {
                if (const auto it = obj->find("v_nr_lote_abate"); it != obj->end()) f.lote = jsonMemberText(*it);
                if (const auto it = obj->find("v_nr_sequencial"); it != obj->end() && it->is_number_integer())
                    f.sequencial = it->get<int64_t>();
                if (const auto it = obj->find("v_dt_abate"); it != obj->end() && it->is_string())
                    f.dataAbate = db::DateTime::fromIso(it->get<std::string>());
            }
            enviadas.push_back(std::move(f));
        }
    }
    std::vector<CorrelacaoFantasma> fantasmas;
    db::Query r(c, kSqlRegistroDaCorrelacao);
    for (CorrelacaoFantasma& f : enviadas) {
        bool existe = false;
        if (f.dataAbate && !f.lote.empty()) {
            r.bindDate("DATA_ABATE", db::Value::dateTime(*f.dataAbate));
            r.bindDouble("SEQUENCIA", db::Value::real(static_cast<double>(f.sequencial)));
            r.bindText("LOTE", f.lote);
            r.open();
            existe = !r.eof();
            r.close();
        }
        if (!existe) fantasmas.push_back(std::move(f));
    }
    return fantasmas;
}

std::string IdentificadorCorrelacionamento(const std::string& lote, int32_t sequencial) {
    return "Lote " + lote + " - Sequêncial " + std::to_string(sequencial);
}

int32_t PortaComoInteiro(const std::string& porta) {
    int32_t v = 0;
    const char* b = porta.data();
    const char* e = b + porta.size();
    if (b != e && *b == '+') ++b;
    const auto [p, ec] = std::from_chars(b, e, v);
    if (porta.empty() || ec != std::errc() || p != e) throw std::runtime_error("'" + porta + "' não é um valor inteiro válido");
    return v;
}

bool EnviaCorrelacionamentoEcoTrace(db::Connection& DBXConnection, const db::Value& defaultCompany,
                                    const db::Value& idLoteAbate, const db::Value& idRegistroAbate,
                                    const std::function<void(TFMXEcoTrace&)>& configura) {
    const int32_t empresa = defaultCompany.toInt32();
    TFMXAutenticacao cred(DBXConnection, empresa, "ECOTRACE", 0);
    session::stationlog::addSecret(cred.SENHA);
    // The port is never used, but an address without one is refused as before; the
    // refusal names what is wrong and is logged, so the plant sees why nothing was sent.
    std::string enderecoRecusado;
    int32_t porta = 0;
    if (Trim(cred.PORTA).empty()) {
        enderecoRecusado = "Endereço do serviço EcoTrace sem porta: " + cred.BASEURL;
    } else {
        try {
            porta = PortaComoInteiro(cred.PORTA);
        } catch (const std::runtime_error& e) {
            enderecoRecusado = e.what();
        }
    }

    TFMXEcoTrace client(cred.HOST, porta);
    client.CodigoEmpresaAutenticacao = empresa;
    client.setSQLConexao(&DBXConnection);
    client.PrazoTotalMs = kPrazoCorrelacionamentoMs;
    if (configura) configura(client);

    db::Query q(DBXConnection, SqlCorrelacionamento());
    q.bindDouble("id_lote_abate_1", idLoteAbate);
    q.bindDouble("id_lote_abate_2", idLoteAbate);
    q.bindDouble("id_registro_abate", idRegistroAbate);
    q.open();
    q.first();
    client.Identificador = IdentificadorCorrelacionamento(q.field("nr_lote_abate").toText(), q.field("nr_sequencial").toInt32());
    if (!enderecoRecusado.empty()) {
        std::string recurso;
        try {
            if (TFMXRecursosAPI* r = client.RecursoAPI()) recurso = r->EnviaCorrelacionamentoAbate();
        } catch (const std::exception&) {
            // Without its resource row the record is logged without the resource's id.
        }
        client.PreparaRequisicao(TIntegracao::Correlacionamento, TMetodoHTTP::POST, recurso);
        client.GravaLogEcoTrace(enderecoRecusado, TFMXEcoTrace::MontaRetornoErro(enderecoRecusado));
        session::stationlog::write("ECOTRACE", "correlacionamento " + client.Identificador + ": falhou: " + enderecoRecusado);
        throw EcoTraceErro(enderecoRecusado);
    }
    TQueryDataSet ds(q);
    const std::string chamada = "correlacionamento " + client.Identificador + " em " + cred.BASEURL;
    try {
        const bool enviado = client.EnviaCorrelacionamentoAbateEcotraceMETODO(&ds);
        session::stationlog::write("ECOTRACE", chamada + (enviado ? ": executada" : ": não enviada"));
        return enviado;
    } catch (const std::exception& e) {
        session::stationlog::write("ECOTRACE", chamada + ": falhou: " + e.what());
        throw;
    }
}

}  // namespace integration
