#include "integration/mapeamento.h"

#include <strings.h>

namespace integration {

namespace {

using T = TJSONTipoCampo;
constexpr T S = T::String;
constexpr T N = T::Numeric;
constexpr T I = T::Integer;
constexpr T D = T::Date;

// Built when the library is loaded, in this order, and freed when it is unloaded.
const TMapaDadosParaJSON kEscalaAbate = {
    {"NUMERO_ORDEM_PRODUCAO", "nr_op", S},
    {"DATA_ABATE", "dt_abate", D},
    {"CNPJ_FRIGORIFICO", "cnpj_emp_destino", S},
    {"PROPRIEDADE_RURAL", "faz_nome", S},
    {"NUMERO_CAR", "faz_num_car", S},
    {"INCRA", "faz_num_incra", S},
    {" ", "faz_num_lar_lau", S},
    {" ", "faz_num_licenca_ambiental", S},
    {" ", "faz_num_licenca_operacao", S},
    {"NIRF", "faz_num_nirf", S},
    {" ", "faz_num_sisbov", S},
    {"PROPRIEDADE_ENDERECO", "faz_endereco", S},
    {"PROPRIEDADE_CIDADE", "faz_cidade", S},
    {"PROPRIEDADE_ESTADO", "faz_estado", S},
    {"PROPRIEDADE_CEP", "faz_cep", S},
    {"ID_LOTE_ECOTRACE", "nr_lote_abate", S},
    {"SEQUENCIA", "nr_escala_abate", S},
    {"SEQUENCIA_INICIAL_LOTE", "nr_seq_abate", S},
    {"CURRAIS", "nr_currais", S},
    {"SIGLA", "mercado", S},
    {"QUANTIDADE", "qtde", I},
    {"ESPECIE", "tipo_animal", S},
    {"GTAS", "gtas", S},
    {"NOME_PRODUTOR", "prod_nome_razaosocial", S},
    {"CNPJ_PROPRIEDADE", "prod_cpf_cnpj", S},
    {"INSCRICAO_PRODUTOR", "prod_num_ie", S},
    {"NUMERO_RG", "prod_rg", S},
    {"RG_ORGAO_EMISSOR", "prod_rg_orgaoemissor", S},
    {"DATA_NASCIMENTO_FORNECEDOR", "prod_dt_nascimento", D},
    {"ENDERECO", "prod_endereco", S},
    {"CIDADE", "prod_cidade", S},
    {"UF", "prod_estado", S},
    {"CEP", "prod_cep", S},
    {"E_MAIL", "prod_email", S},
    {" ", "dt_alteracao_escala", D},
    {"NUMERO_MONITORAMENTO_TAC", "id_monitoramento", S},
};

const TMapaDadosParaJSON kNotasFiscais = {
    {"CHAVE_ACESSO", "chave", S},
    {"NUMERO_NOTA_FISCAL_PRODUTOR", "numero", S},
    {"SERIE", "serie", S},
};

const TMapaDadosParaJSON kClassificacaoAbate = {
    {"id_acabamento", "in_id_acabamento", I},
    {"id_conformacao", "in_id_conformacao", I},
    {"id_contusao", "in_flag_contusao", I},
    {"data_abate", "in_dt_abate", D},
    {"id_destino_abate", "in_id_destino_abate", I},
    {"id_destino_mercado", "in_id_destino_mercado", N},
    {"st_genero_animal", "in_st_genero_animal", S},
    {"st_forn_cpf_cnpj", "in_st_forn_cpf_cnpj", S},
    {"id_escala_abate", "in_nr_escala_abate", I},
    {"id_empresa_abate", "in_id_empresa_abate", S},
    {"st_forn_ie", "in_st_forn_ie", S},
    {"id_status_integracao", "in_id_status_integracao", I},
    {"nr_banda", "in_nr_banda", I},
    {"id_maturidade", "in_id_maturidade", I},
    {"nr_lote_abate", "in_nr_lote_abate", S},
    {"id_raca", "in_id_raca", I},
    {"nr_sequencial", "in_nr_sequencial", I},
    {"nr_sequencial_final", "in_nr_sequencial_final", I},
    {"st_sisbov", "in_st_sisbov", S},
    {"st_chip", "in_st_chip", S},
    {"peso", "in_peso", N},
    {"in_dif", "in_dif", S},
    {"cod_barra_ind", "in_cod_barra_ind", S},
};

const TMapaDadosParaJSON kAtualizaPesoResgate = {
    {"DATA_ABATE", "in_dt_abate", D},
    {"SEQUENCIA", "in_nr_sequencial", I},
    {"CARCACA", "in_nr_banda", I},
    {"PESO", "in_peso", N},
    {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", S},
};

const TMapaDadosParaJSON kAtualizaPeso = {
    {"DATA_ABATE", "in_dt_abate", D},
    {"SEQUENCIA", "in_nr_sequencial", I},
    {"CARCACA", "in_nr_banda", I},
    {"PESO", "in_peso", N},
};

const TMapaDadosParaJSON kCancelaPeso = {
    {"DATA_ABATE", "in_dt_abate", D},
    {"SEQUENCIA", "in_nr_sequencial", I},
    {"CARCACA", "in_nr_banda", I},
    {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", S},
};

const TMapaDadosParaJSON kCorrelacionamentoAbate = {
    {"data_abate", "v_dt_abate", D},
    {"st_forn_cpf_cnpj", "v_forn_cpf_cnpj", S},
    {"st_forn_ie", "v_forn_ie", S},
    {"forn_nfs", "v_forn_nfes", S},
    {"nr_lote_abate", "v_nr_lote_abate", S},
    {"nr_sequencial", "v_nr_sequencial", I},
    {"nr_sequencial_final", "v_nr_sequencial_final", I},
    {"id_escala_abate", "v_nr_escala_abate", I},
};

const TMapaDadosParaJSON kCodigoBarras = {
    {"dt_abate", "in_dt_abate", D},
    {"nr_sequencial", "in_nr_sequencial", I},
    {"nr_lote_abate", "in_nr_lote_abate", S},
    {"nr_lado", "in_nr_lado", I},
};

struct Named {
    const char* name;
    const TMapaDadosParaJSON* map;
};
const Named kMaps[] = {
    {"MapaEscalaAbate", &kEscalaAbate},
    {"MapaNotasFiscais", &kNotasFiscais},
    {"MapaClassificacaoAbate", &kClassificacaoAbate},
    {"MapaAtualizaPesoResgate", &kAtualizaPesoResgate},
    {"MapaAtualizaPeso", &kAtualizaPeso},
    {"MapaCancelaPeso", &kCancelaPeso},
    {"MapaCorrelacionamentoAbate", &kCorrelacionamentoAbate},
    {"MapaCodigoBarras", &kCodigoBarras},
};

}  // namespace

const TMapaDadosParaJSON& MapaEscalaAbate() { return kEscalaAbate; }
const TMapaDadosParaJSON& MapaNotasFiscais() { return kNotasFiscais; }
const TMapaDadosParaJSON& MapaClassificacaoAbate() { return kClassificacaoAbate; }
const TMapaDadosParaJSON& MapaAtualizaPesoResgate() { return kAtualizaPesoResgate; }
const TMapaDadosParaJSON& MapaAtualizaPeso() { return kAtualizaPeso; }
const TMapaDadosParaJSON& MapaCancelaPeso() { return kCancelaPeso; }
const TMapaDadosParaJSON& MapaCorrelacionamentoAbate() { return kCorrelacionamentoAbate; }
const TMapaDadosParaJSON& MapaCodigoBarras() { return kCodigoBarras; }

const TMapaDadosParaJSON* MapaPorNome(const std::string& nome) {
    for (const auto& m : kMaps)
        if (strcasecmp(m.name, nome.c_str()) == 0) return m.map;
    return nullptr;
}

const std::vector<std::string>& NomesDosMapas() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& m : kMaps) v.emplace_back(m.name);
        return v;
    }();
    return names;
}

}  // namespace integration
