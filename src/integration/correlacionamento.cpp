#include "integration/correlacionamento.h"

#include <charconv>
#include <stdexcept>

#include "db/query.h"
#include "integration/autenticacao.h"
#include "integration/dataset.h"
#include "integration/ecotrace.h"

namespace integration {

const std::string& SqlCorrelacionamento() {
    // The lowest sequence is taken over every record of the lot (subquery S) before the
    // one record is picked; the lot's head count is the sum of its pens.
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
        "         GROUP BY L.ID_LOTE_ABATE, L.ID_ORDEM_COMPRA_GADO, L.NUMERO_LOTE, L.SEQUENCIA) LA,\n"
        "       (SELECT R.ID_LOTE_ABATE, MIN(R.SEQUENCIA_ABATE) MENOR_SEQUENCIA\n"
        "          FROM VALTO_PEC.REGISTRO_ABATE R\n"
        "         WHERE R.ID_LOTE_ABATE = :id_lote_abate_2\n"
        "         GROUP BY R.ID_LOTE_ABATE) S,\n"
        "       VALTO_PEC.REGISTRO_ABATE RA,\n"
        "       VALTO_PEC.ESPECIE_GADO EG,\n"
        "       VALTO_PEC.ORDEM_COMPRA_GADO OC,\n"
        "       VALTO_PEC.PROPRIEDADE_RURAL PR,\n"
        "       VALTO_VEN.ENTIDADE EN\n"
        " WHERE S.ID_LOTE_ABATE = LA.ID_LOTE_ABATE\n"
        "   AND RA.ID_LOTE_ABATE = LA.ID_LOTE_ABATE\n"
        "   AND RA.ID_REGISTRO_ABATE = :id_registro_abate\n"
        "   AND EG.ID_ESPECIE_GADO = RA.ID_ESPECIE\n"
        "   AND OC.ID_ORDEM_COMPRA_GADO = LA.ID_ORDEM_COMPRA_GADO\n"
        "   AND PR.ID_PROPRIEDADE_RURAL = OC.ID_PROPRIEDADE_RURAL\n"
        "   AND EN.ID_ENTIDADE = OC.ID_ENTIDADE_PROPRIETARIO";
    return sql;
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
    const int32_t porta = PortaComoInteiro(cred.PORTA);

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
    TQueryDataSet ds(q);
    return client.EnviaCorrelacionamentoAbateEcotraceMETODO(&ds);
}

}  // namespace integration
