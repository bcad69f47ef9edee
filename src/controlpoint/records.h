#pragma once
// The control point's records: everything the form knows about its parameters, the
// current lot and the animal being registered. Plain values, zeroed at creation.
#include <optional>
#include <string>
#include <vector>

#include "db/value.h"

namespace controlpoint {

using db::Value;

struct TParametros {
    Value defaultCompany;
    Value pontoLeituraCracha;
    Value metodoIdentificaAnimalAbate;
    Value idLayoutEtqIdentificaAbate;
    std::string portaImpressora;
    Value modoDesclassificacaoRastreab;
    Value motivoDesclassificacaoCanaleta;
    Value utilizaSeqLoteAutomatica;
    Value buscaSequenciaRastreabilidade;
    Value permiteAlterarSeq;
    Value limpa_brinco_primeiro_ponto;
    Value tipo_leitor;
    Value estacao;
    Value tipo_sequencia_abate;
    Value obriga_raca_primeiro_ponto;
    Value informa_genero_primeiro_ponto;
    Value tolerancia_mes;
    Value utiliza_tolerancia_descl_idade;
    Value layout_etiqueta_ativo;
    Value exibi_quadro_sequencia_gerada;
    Value informar_veiculo_ponto1;
    Value ponto_desclass_cronologia;
    Value novo_layout;
    Value NaoAlteraClassifPontoAnt;
    std::string portaImpressoraCouro;
    Value layout_etiqueta_couro;
    Value imprimir_etiqueta_couro_p1;
    Value layout_etiqueta_couro_ativo;
    Value novo_layout_etiqueta_couro;
};

struct TSiglaRastreabilidade {
    std::string NR;
    std::string SB_EX;
    std::string SB;
};

struct TDestino {
    Value siglaDestinoAbate;
    Value exigenciaCronologia;
    Value mesMinimoCronologia;
    Value mesMaximoCronologia;
    Value motivoDesclassCronologia;
    Value siglaDestinoRebaixada;
};

struct TSexo {
    Value value;
};

struct TIdade {
    Value idFaixa;
    Value codigoFaixa;
    Value meses;
    Value faixaInicial;
    Value faixaFinal;
};

struct TRaca {
    Value idRaca;
    Value descricao;
};

struct TEspecieGado {
    Value idEspecieGado;
    Value descricao;
};

struct TDia {
    Value idDIA;
    TSexo sexo;
    TIdade idade;
    TRaca Raca;
};

struct TGta {
    int qtdMacho = 0;
    int qtdFemea = 0;
    Value faixa1_m, faixa1_f, faixa2_m, faixa2_f, faixa3_m, faixa3_f, faixa4_m, faixa4_f, faixa5_m, faixa5_f;
    double qtdDIAGTA = 0;
};

struct TAnomaliaItem {
    std::string siglaMotivo;
    bool validar = false;
    bool desclassificado = false;
    std::string resultadoClassificacao;

    // An item disqualifies only when the destination asks for it and the animal shows it.
    bool conta() const { return validar && desclassificado; }
};

using TListaPreAbate = std::vector<TAnomaliaItem>;

struct TAnomalia {
    std::string formaClassificacao;
    TListaPreAbate preAbate;
    TAnomaliaItem DIA;
    TAnomaliaItem sexo;
    TAnomaliaItem idade;
    TAnomaliaItem raca;
    TAnomaliaItem cronologia;
    bool validarPreAbate = false;
    bool desclassificadoPreAbate = false;
    bool desclassificadoCanaleta = false;
    TAnomaliaItem sexoRecebimento;
};

struct TTipificacao {
    Value idTipificacao;
    Value descricao;
};

struct TQualidade {
    Value idQualidade;
    Value descricao;
};

struct TRegistroAbate {
    Value idRegistroAbate;
    Value idOrdemCompraGado;
    Value idLoteAbate;
    TDestino destino;
    Value numeroLoteAbate;
    Value quantidadeCbLote;
    Value quantidadeCbAbatidaLote;
    Value sequenciaLote;
    Value sequenciaAbate;
    Value numeroCracha;
    Value numeroBrinco;
    Value resultadoClassificacao;
    TSexo sexo;
    TIdade idade;
    TRaca raca;
    TEspecieGado especie;
    TDia DIA;
    TGta Gta;
    TAnomalia anomalias;
    Value idLinhaAbate;
    Value id_recebimento_gado;
    Value qtdeMachoRecebimento;
    Value qtdeFemeaRecebimento;
    Value tagRFID;
    TTipificacao Tipificacao;
    TQualidade Qualidade;
    int ImprimirEtiquetaCouro = 0;
};

struct TOperacao {
    int atalhoAcionado = 0;
    bool selecionouLoteAbate = false;
    int brincoManual = 0;
    bool leuBrinco = false;
    bool leuCracha = false;
    bool erroLeituraRFID = false;
};

// Screen steps: the virtual-key codes of the function keys, plus the three special steps.
enum Passo : int {
    PassoInicio = 0,
    PassoProximoAnimal = 1,
    PassoEnter = -1,
    VK_F1 = 112,
    VK_F2 = 113,
    VK_F3 = 114,
    VK_F4 = 115,
    VK_F5 = 116,
    VK_F6 = 117,
    VK_F7 = 118,
    VK_F8 = 119,
    VK_F9 = 120,
    VK_F10 = 121,
    VK_F11 = 122,
    VK_F12 = 123,
};

// Fixed motive codes of the anomaly items.
inline constexpr const char* kMotivoDIA = "B#D.I.A.";
inline constexpr const char* kMotivoSexo = "S#D.I.A.";
inline constexpr const char* kMotivoIdade = "I#D.I.A.";
inline constexpr const char* kMotivoRaca = "R#D.I.A.";
inline constexpr const char* kMotivoSexoRecebimento = "S#RECEB";

// --- Rules over the records (no widgets, no database) ---

// The text is one of the lot's three current traceability codes (exact, case counts).
bool ehSiglaRastreabilidade(const TSiglaRastreabilidade& s, const std::string& text);

// The per-animal reset that precedes every ear tag reading.
void ResetAnimal(TRegistroAbate& r, TOperacao& op, const TSiglaRastreabilidade& siglas,
                 const std::string& vDIAOld, const Value& limpaBrincoPrimeiroPonto);

// The fixed motive codes, set at every parameter load.
void definirMotivosFixos(TAnomalia& a);

// A lot is closed when its slaughtered count reached its head count.
bool loteEncerrado(const TRegistroAbate& r);

// The slaughter date typed by the operator (Ctrl+Shift+D): day/month/year with a year of four
// digits or of two, read as the plant's other screens read it (00-49 is 20yy, 50-99 is 19yy).
// nullopt when the text is no such date.
std::optional<db::DateTime> DataAbateDigitada(const std::string& texto);

// The value as text is not empty (how the control point tests "a lot is selected").
bool temTexto(const Value& v);

// A variant compared with an integer the way the control point's tests do: numbers and
// texts holding a number compare by value; null, unassigned and other texts never match.
bool igual(const Value& v, int n);
bool igual(const Value& v, const char* text);

}  // namespace controlpoint
