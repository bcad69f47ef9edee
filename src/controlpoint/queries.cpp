/*
 * Holds the station's SQL as named constants, lists every one of them by name in a catalogue, and
 * reads lot rows, traceability codes, GTA totals, destination rules and slaughter sequence numbers
 * into the records. Statements take named binds such as ":LOTE", which the callers set through
 * db::Query before opening. The lot list, the schedule and the single-lot read share their columns
 * through macros, so lerCamposLote can read a row of any of them. CalculaSequenciaAbate chooses
 * between the lot's block in the day's schedule and the day's next number.
 */
#include "controlpoint/queries.h"

#include "session/routines.h"

namespace controlpoint::sql {

// Gives the id of the API integration registered under that name; no row means no such integration
// is set up.
const char* const Q_TestaMetodo = "select id_integracao_api from valto_mat.integracao_api where nome = 'ECOTRACE'";

// One row of parameters for the bound company. Both layouts are joined outer, so a missing or
// unknown layout leaves its ACTIVE and NOVO columns null while the parameters row still comes
// back. TOLERANCIA_MES and NAO_ALTERA_CLASSIF_PONTO_ANT read 0 when unset.
const char* const Q_Parametros =
    "/*PRG #8445*/\n"
    "SELECT P.UTILIZA_SEQ_ESCALA_ABATE, P.PERMITE_ALTERAR_SEQ_ABATE, P.PONTO_LEITURA_CRACHA_RASTREAB,\n"
    "       P.METODO_IDENTIFICA_ANIMAL_ABATE, P.ID_LAYOUT_ETQ_IDENTIFICA_ABATE, P.MODO_DESCLASSIFICACAO_RASTREAB,\n"
    "       P.MOTIVO_DESCLASSIFICA_CANALETA, P.LIMPA_BRINCO_PRIMEIRO_PONTO, P.OBRIGA_RACA_PRIMEIRO_PONTO,\n"
    "       P.INFORMA_GENERO_PRIMEIRO_PONTO, nvl(P.TOLERANCIA_MES,0) TOLERANCIA_MES,\n"
    "       P.UTILIZA_TOLERANCIA_DESCL_IDADE, L.ATIVO LAYOUT_ATIVO, L.NOVO_LAYOUT,\n"
    "       LC.ATIVO LAYOUT_ATIVO_COURO, LC.NOVO_LAYOUT NOVO_LAYOUT_COURO,\n"
    "       P.INFORMAR_VEICULO_PONTO1, P.EXIBIR_QUADRO_PONTO1, P.PONTO_DESCLASS_CRONOLOGIA,\n"
    "       nvl(P.NAO_ALTERA_CLASSIF_PONTO_ANT,0) NAO_ALTERA_CLASSIF_PONTO_ANT,\n"
    "       p.imprimir_etiqueta_couro_p1, p.id_layout_etiqueta_couro, p.porta_impressao_ponto1_couro\n"
    "  FROM VALTO_PEC.PARAMETROS P\n"
    "  LEFT JOIN VALTO_VEN.LAYOUT_EXP L ON P.ID_LAYOUT_ETQ_IDENTIFICA_ABATE = L.ID_LAYOUT_EXP\n"
    "  LEFT JOIN VALTO_VEN.LAYOUT_EXP LC ON P.id_layout_etiqueta_couro = LC.ID_LAYOUT_EXP\n"
    " WHERE P.CODIGO_EMPRESA = :EMPRESA";

// The reader type set for this station's scale under the bound company; no row when the station
// has no scale parameters.
const char* const Q_TipoLeitor =
    "select tipo_leitor from valto_pcp.parametro_balanca\n"
    " where estacao = :estacao and codigo_empresa = :codigo_empresa";

// Only motives shown at the chute, with a null ATIVO counted as active. Descriptions are cut to 20
// characters.
const char* const Q_MotivoDesclassificacao =
    "SELECT SIGLA, SUBSTR(DESCRICAO, 1, 20) DESCRICAO\n"
    "  FROM VALTO_PEC.MOTIVO_DESCLASSIFICACAO\n"
    " WHERE VISIB_CALHA = 1 AND NVL(ATIVO,1) = 1";

// Legend lines of the form "code - description", in order of each class's first month.
const char* const Q_LegendaIdade =
    "SELECT CODIGO_IDADE || ' - ' || DESCRICAO LEGENDA FROM VALTO_PEC.IDADE ORDER BY MESES_INICIO";

// The day's records of the company, newest record id first. Age classes are joined inner, so a
// record without one is left out. The destination code comes from the chute's origin when set,
// else from the lot's own destination.
const char* const Q_SequenciaGerada =
    "SELECT RA.SEQUENCIA_ABATE, L.SEQUENCIA NUMERO_LOTE, RA.NUMERO_BRINCO,\n"
    "       NVL(D.SIGLA, '') SIGLA, RA.ID_REGISTRO_ABATE, RA.ID_LOTE_ABATE, RA.IDADE_MESES,\n"
    "       I.DESCRICAO IDADE_DESCRICAO, RA.SEXO\n"
    "  FROM VALTO_PEC.REGISTRO_ABATE RA\n"
    "  JOIN VALTO_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = RA.ID_LOTE_ABATE\n"
    "  JOIN VALTO_PEC.IDADE I ON I.ID_IDADE = RA.ID_IDADE\n"
    "  LEFT JOIN VALTO_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = NVL(RA.PROCEDENCIA_CALHA, L.ID_DESTINO_ABATE)\n"
    " WHERE RA.CODIGO_EMPRESA = :CODIGO_EMPRESA AND RA.DATA_ABATE = :DATA_ABATE\n"
    " ORDER BY RA.ID_REGISTRO_ABATE DESC";

// The columns every lot statement gives about the lot's destination and hide labels. The
// downgraded destination is where the lot's anomalies send it; without one, its own.
#define LOT_DESTINATION_COLUMNS                                                                        \
    "       D.SIGLA SIGLA_DESTINO, D.DESTINO_UTILIZA_CRONOLOGIA, D.FORMA_CLASSIFICACAO_CRONOLOGIA,\n"  \
    "       D.EXIGENCIA_CRONOLOGIA, D.MES_MININO_CRONOLOGIA, D.MES_MAXIMO_CRONOLOGIA,\n"              \
    "       D.MOTIVO_DESCLASS_CRONOLOGIA,\n"                                                          \
    "       VALTO_PEC.PKG_HISTORICO_ANOMALIA_DIA.RETORNA_PROXIMA_PROCEDENCIA(0, 0, L.ID_LOTE_ABATE)\n" \
    "         ID_DESTINO_ABATE_REBAIXADO,\n"                                                          \
    "       NVL((SELECT DR.SIGLA FROM VALTO_PEC.DESTINO_ABATE DR\n"                                  \
    "             WHERE DR.ID_DESTINO_ABATE =\n"                                                      \
    "                   VALTO_PEC.PKG_HISTORICO_ANOMALIA_DIA.RETORNA_PROXIMA_PROCEDENCIA(0, 0, L.ID_LOTE_ABATE)),\n" \
    "           D.SIGLA) SIGLA_DESTINO_REBAIXADA,\n"                                                  \
    "       DECODE(NVL(P.IMPRIMIR_ETIQUETA_COURO_P1, 0), 0, 0, NVL(O.IMPRIMIR_ETIQUETA_COURO, 0))\n"  \
    "         IMPRIMIR_ETIQUETA_COURO\n"

// Heads of the lot's pens, all or of one sex of the received category.
#define LOT_HEADS(EXTRA_JOIN, EXTRA_COND)                                                             \
    "(SELECT SUM(LC.QUANTIDADE) FROM VALTO_PEC.LOTE_ABATE_CURRAL LC\n"                                \
    "   JOIN VALTO_PEC.ITEM_RECEBIMENTO_GADO IR ON IR.ID_ITEM_RECEBIMENTO_GADO = LC.ID_ITEM_RECEBIMENTO_GADO\n" \
    EXTRA_JOIN                                                                                         \
    "  WHERE LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE" EXTRA_COND ")"

// Joins the species so only pens of that sex are summed; the NVL turns a lot with no such pens
// into 0 rather than null.
#define LOT_HEADS_SEX(SEX)                                                                        \
    "NVL(" LOT_HEADS("   JOIN VALTO_PEC.ESPECIE_GADO E ON E.ID_ESPECIE_GADO = IR.ID_ESPECIE_GADO\n", \
                     " AND E.SEXO = '" SEX "'") ", 0)"

// The day's lots of the company, in schedule order. QUANTIDADE_CABECAS counts only pen items whose
// reception belongs to the lot's own purchase order, and it stays null when there are none. The
// rancher falls back from the lot's to the order's, and then to the agent's name only when the
// order has no owner entity. PARAMETROS is joined inner here, so a lot whose company has no
// parameters row is not listed; the hide-label flag is 0 unless both the parameter and the order
// ask for it.
const char* const Q_PesquisaLote =
    "SELECT L.ID_LOTE_ABATE, L.SEQUENCIA SEQUENCIA_LOTE, L.NUMERO_LOTE, L.RASTREADO,\n"
    "       DECODE(L.RASTREADO, 1, 'RASTR.', '') DESCRICAO_RASTREADO,\n"
    "       SUBSTR(VALTO_PEC.PKG_LOTE_ABATE.CURRAIS(L.ID_LOTE_ABATE), 1, 40) CURRAL,\n"
    "       " LOT_HEADS("   JOIN VALTO_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = IR.ID_RECEBIMENTO_GADO\n",
                        " AND R.ID_ORDEM_COMPRA_GADO = O.ID_ORDEM_COMPRA_GADO") " QUANTIDADE_CABECAS,\n"
    "       " LOT_HEADS_SEX("M") " QTDE_MACHO,\n"
    "       " LOT_HEADS_SEX("F") " QTDE_FEMEA,\n"
    "       (SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE RA\n"
    "         WHERE RA.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND RA.DATA_ABATE = :DATA_ABATE) QUANTIDADE_CABECAS_ABATIDAS,\n"
    "       O.ID_ORDEM_COMPRA_GADO,\n"
    "       SUBSTR(NVL(NVL(VALTO_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE(L.ID_LOTE_ABATE),\n"
    "                      VALTO_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA(O.ID_ORDEM_COMPRA_GADO)),\n"
    "                  DECODE(O.ID_ENTIDADE_PROPRIETARIO, NULL, AG.NOME, NULL)), 1, 200) PECUARISTA,\n"
    "       NVL(VALTO_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE(L.ID_LOTE_ABATE),\n"
    "           VALTO_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL(O.ID_ORDEM_COMPRA_GADO)) PROCEDENCIA,\n"
    "       PR.DESCRICAO PROPRIEDADE_RURAL,\n"
    LOT_DESTINATION_COLUMNS
    "       , (SELECT COUNT(DISTINCT IR.ID_ESPECIE_GADO) FROM VALTO_PEC.LOTE_ABATE_CURRAL LC\n"
    "           JOIN VALTO_PEC.ITEM_RECEBIMENTO_GADO IR ON IR.ID_ITEM_RECEBIMENTO_GADO = LC.ID_ITEM_RECEBIMENTO_GADO\n"
    "          WHERE LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE) QUANTIDADE_ESPECIE,\n"
    "       SUBSTR(VALTO_PEC.PKG_ESPECIE_GADO.ESPECIE_GADO(O.ID_ORDEM_COMPRA_GADO, NULL, L.ID_LOTE_ABATE), 1, 200) ESPECIE\n"
    "  FROM VALTO_PEC.LOTE_ABATE L\n"
    "  JOIN VALTO_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO\n"
    "  JOIN VALTO_PEC.PARAMETROS P ON P.CODIGO_EMPRESA = O.CODIGO_EMPRESA\n"
    "  LEFT JOIN VALTO_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = L.ID_DESTINO_ABATE\n"
    "  LEFT JOIN VALTO_VEN.ENTIDADE AG ON AG.ID_ENTIDADE = O.ID_ENTIDADE_AGENTE\n"
    "  LEFT JOIN VALTO_PEC.PROPRIEDADE_RURAL PR ON PR.ID_PROPRIEDADE_RURAL = O.ID_PROPRIEDADE_RURAL\n"
    " WHERE L.DATA = :DATA_ABATE AND O.CODIGO_EMPRESA = :EMPRESA\n"
    " ORDER BY L.SEQUENCIA, L.NUMERO_LOTE";

// The schedule: each lot holds a block of sequence numbers, counted from 1 over the day's
// lots in schedule order; the lot whose block holds the next number is the one to slaughter.
const char* const Q_LoteAbateAutomaticoEscala =
    "SELECT * FROM (\n"
    "SELECT X.*, X.MAXIMA_SEQ_LOTE - X.QUANTIDADE_CABECAS + 1 MINIMA_SEQ,\n"
    "       (SELECT NVL(MAX(RA.SEQUENCIA_ABATE), 0) + 1 FROM VALTO_PEC.REGISTRO_ABATE RA\n"
    "         WHERE RA.DATA_ABATE = :DATA_ABATE\n"
    "           AND (RA.CODIGO_EMPRESA = :EMPRESA_SEQUENCIA OR :EMPRESA_SEQUENCIA = 0)) SEQUENCIA_LIDA\n"
    "  FROM (\n"
    "SELECT L.ID_LOTE_ABATE, L.SEQUENCIA SEQUENCIA_LOTE, L.NUMERO_LOTE, O.ID_ORDEM_COMPRA_GADO,\n"
    "       NVL(" LOT_HEADS("", "") ", 0) QUANTIDADE_CABECAS,\n"
    "       " LOT_HEADS_SEX("M") " QTDE_MACHO,\n"
    "       " LOT_HEADS_SEX("F") " QTDE_FEMEA,\n"
    "       SUM(NVL(" LOT_HEADS("", "") ", 0)) OVER (ORDER BY L.SEQUENCIA, L.NUMERO_LOTE, L.ID_LOTE_ABATE\n"
    "           ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) MAXIMA_SEQ_LOTE,\n"
    "       (SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE RA\n"
    "         WHERE RA.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND RA.DATA_ABATE = :DATA_ABATE) QUANTIDADE_CABECAS_ABATIDAS,\n"
    LOT_DESTINATION_COLUMNS
    "  FROM VALTO_PEC.LOTE_ABATE L\n"
    "  JOIN VALTO_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO\n"
    "  LEFT JOIN VALTO_PEC.PARAMETROS P ON P.CODIGO_EMPRESA = O.CODIGO_EMPRESA\n"
    "  LEFT JOIN VALTO_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = L.ID_DESTINO_ABATE\n"
    " WHERE L.DATA = :DATA_ABATE AND O.CODIGO_EMPRESA = :EMPRESA) X) Y\n"
    " WHERE Y.SEQUENCIA_LIDA BETWEEN Y.MINIMA_SEQ AND Y.MAXIMA_SEQ_LOTE\n"
    " ORDER BY Y.SEQUENCIA_LOTE, Y.NUMERO_LOTE";

// One lot by id, with the columns lerCamposLote expects. Unlike the list and the schedule, its
// slaughtered count takes the lot's records of every date, not only the slaughter date.
const char* const Q_LoteAbate =
    "SELECT L.ID_LOTE_ABATE, L.SEQUENCIA SEQUENCIA_LOTE, L.NUMERO_LOTE, O.ID_ORDEM_COMPRA_GADO,\n"
    "       NVL(" LOT_HEADS("", "") ", 0) QUANTIDADE_CABECAS,\n"
    "       (SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE RA\n"
    "         WHERE RA.ID_LOTE_ABATE = L.ID_LOTE_ABATE) QUANTIDADE_CABECAS_ABATIDAS,\n"
    "       " LOT_HEADS_SEX("M") " QTDE_MACHO,\n"
    "       " LOT_HEADS_SEX("F") " QTDE_FEMEA,\n"
    LOT_DESTINATION_COLUMNS
    "  FROM VALTO_PEC.LOTE_ABATE L\n"
    "  JOIN VALTO_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO\n"
    "  LEFT JOIN VALTO_PEC.PARAMETROS P ON P.CODIGO_EMPRESA = O.CODIGO_EMPRESA\n"
    "  LEFT JOIN VALTO_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = L.ID_DESTINO_ABATE\n"
    " WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE";

#undef LOT_HEADS_SEX
#undef LOT_HEADS
#undef LOT_DESTINATION_COLUMNS

// The traceability codes configured for the lot's destination, one row per code;
// CarregaSiglasRastreabilidade maps the SIGLA of each row to its identification.
const char* const Q_SiglaRastreabilidade =
    "SELECT V.SIGLA, V.IDENTIFICACAO_SIGLA\n"
    "  FROM VALTO_PEC.V_SIGLA_IDENT_RASTREABILIDADE V, VALTO_PEC.LOTE_ABATE L\n"
    " WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE AND V.ID_DESTINO_PROCEDENCIA = L.ID_DESTINO_ABATE";

// Distinct GTAs of the receptions whose items lie in the lot's pens.
const char* const Q_Gta =
    "SELECT SUM(G.FAIXA1_M) FAIXA1_M, SUM(G.FAIXA1_F) FAIXA1_F, SUM(G.FAIXA2_M) FAIXA2_M,\n"
    "       SUM(G.FAIXA2_F) FAIXA2_F, SUM(G.FAIXA3_M) FAIXA3_M, SUM(G.FAIXA3_F) FAIXA3_F,\n"
    "       SUM(G.FAIXA4_M) FAIXA4_M, SUM(G.FAIXA4_F) FAIXA4_F, SUM(G.FAIXA5_M) FAIXA5_M,\n"
    "       SUM(G.FAIXA5_F) FAIXA5_F,\n"
    "       SUM(NVL(G.FAIXA1_M,0) + NVL(G.FAIXA2_M,0) + NVL(G.FAIXA3_M,0) + NVL(G.FAIXA4_M,0) + NVL(G.FAIXA5_M,0)) QTD_MACHO,\n"
    "       SUM(NVL(G.FAIXA1_F,0) + NVL(G.FAIXA2_F,0) + NVL(G.FAIXA3_F,0) + NVL(G.FAIXA4_F,0) + NVL(G.FAIXA5_F,0)) QTD_FEMEA,\n"
    "       (SELECT COUNT(*) FROM VALTO_PEC.DIA DI\n"
    "         WHERE DI.ID_GTA IN (SELECT G2.ID_GTA FROM VALTO_PEC.GTA G2\n"
    "                              WHERE G2.ID_RECEBIMENTO_GADO IN\n"
    "                                    (SELECT IR.ID_RECEBIMENTO_GADO FROM VALTO_PEC.LOTE_ABATE_CURRAL LC\n"
    "                                       JOIN VALTO_PEC.ITEM_RECEBIMENTO_GADO IR\n"
    "                                         ON IR.ID_ITEM_RECEBIMENTO_GADO = LC.ID_ITEM_RECEBIMENTO_GADO\n"
    "                                      WHERE LC.ID_LOTE_ABATE = :ID_LOTE_ABATE))) QUANTIDADE_DIA\n"
    "  FROM VALTO_PEC.GTA G\n"
    " WHERE G.ID_GTA IN (SELECT G2.ID_GTA FROM VALTO_PEC.GTA G2\n"
    "                     WHERE G2.ID_RECEBIMENTO_GADO IN\n"
    "                           (SELECT IR.ID_RECEBIMENTO_GADO FROM VALTO_PEC.LOTE_ABATE_CURRAL LC\n"
    "                              JOIN VALTO_PEC.ITEM_RECEBIMENTO_GADO IR\n"
    "                                ON IR.ID_ITEM_RECEBIMENTO_GADO = LC.ID_ITEM_RECEBIMENTO_GADO\n"
    "                             WHERE LC.ID_LOTE_ABATE = :ID_LOTE_ABATE))";

// Whether a motive disqualifies at a destination, both given by code. No row comes back when the
// pair is not configured or the motive is inactive; a null ATIVO counts as active.
const char* const Q_MotivoDesclassifica =
    "SELECT DM.DESCLASSIFICA\n"
    "  FROM VALTO_PEC.DESTINO_ABATE_MOTIVO DM\n"
    "  JOIN VALTO_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = DM.ID_DESTINO_ABATE\n"
    "  JOIN VALTO_PEC.MOTIVO_DESCLASSIFICACAO M ON M.SIGLA = DM.MOTIVO_DESCLASSIFICACAO\n"
    " WHERE D.SIGLA = :SIGLA_DESTINO AND M.SIGLA = :SIGLA_MOTIVO AND NVL(M.ATIVO,1) = 1";

// The lot's block in the company's schedule of the day and the highest sequence already
// given in it. The day's lots are those dated that day, as in the lot list and the schedule
// (a purchase order may be dated another day than the lots it is slaughtered in).
const char* const Q_SeqLote =
    "SELECT Y.MAXIMA_SEQ_LOTE - Y.QUANTIDADE + 1 MINIMA_SEQ, Y.MAXIMA_SEQ_LOTE,\n"
    "       (SELECT NVL(MAX(RA.SEQUENCIA_ABATE), 0) FROM VALTO_PEC.REGISTRO_ABATE RA\n"
    "         WHERE RA.ID_LOTE_ABATE = Y.ID_LOTE_ABATE) SEQ_LIDA_LOTE\n"
    "  FROM (SELECT L.ID_LOTE_ABATE,\n"
    "               NVL((SELECT SUM(LC.QUANTIDADE) FROM VALTO_PEC.LOTE_ABATE_CURRAL LC\n"
    "                     WHERE LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE), 0) QUANTIDADE,\n"
    "               SUM(NVL((SELECT SUM(LC.QUANTIDADE) FROM VALTO_PEC.LOTE_ABATE_CURRAL LC\n"
    "                         WHERE LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE), 0))\n"
    "                 OVER (ORDER BY L.SEQUENCIA, L.NUMERO_LOTE, L.ID_LOTE_ABATE\n"
    "                       ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) MAXIMA_SEQ_LOTE\n"
    "          FROM VALTO_PEC.LOTE_ABATE L\n"
    "          JOIN VALTO_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO\n"
    "         WHERE O.CODIGO_EMPRESA = :CODIGO_EMPRESA AND L.DATA = :DATA) Y\n"
    " WHERE Y.ID_LOTE_ABATE = :ID_LOTE_ABATE";

// The date's highest sequence, 0 for an empty day, so the caller's +1 starts at 1. Binding
// CODIGO_EMPRESA as 0 counts the records of every company.
const char* const Q_SeqGlobal =
    "SELECT NVL(MAX(SEQUENCIA_ABATE),0) SEQUENCIA FROM VALTO_PEC.REGISTRO_ABATE\n"
    " WHERE DATA_ABATE = :DATA AND (CODIGO_EMPRESA = :CODIGO_EMPRESA OR :CODIGO_EMPRESA = 0)";

// The reception stamps of the equipment that brought the lot's animals, one row per stamp with its
// lowest reception id, in stamp order.
const char* const Q_Carimbo =
    "SELECT E.CARIMBO_RECEPCAO, LC.ID_LOTE_ABATE, MIN(R.ID_RECEBIMENTO_GADO) ID_RECEBIMENTO_GADO\n"
    "  FROM VALTO_PEC.LOTE_ABATE_CURRAL LC\n"
    "  JOIN VALTO_PEC.ITEM_RECEBIMENTO_GADO IR ON IR.ID_ITEM_RECEBIMENTO_GADO = LC.ID_ITEM_RECEBIMENTO_GADO\n"
    "  JOIN VALTO_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = IR.ID_RECEBIMENTO_GADO\n"
    "  JOIN VALTO_FRO.EQUIPAMENTO E ON E.CODIGO_EQUIPAMENTO = R.EQUIPAMENTO_CODIGO\n"
    " WHERE LC.ID_LOTE_ABATE = :id_lote_abate\n"
    " GROUP BY E.CARIMBO_RECEPCAO, LC.ID_LOTE_ABATE\n"
    " ORDER BY E.CARIMBO_RECEPCAO";

// The id of the age class with the code, bound under the name id_dade.
const char* const Q_ExisteCodigoIdade = "SELECT ID_IDADE FROM VALTO_PEC.IDADE WHERE CODIGO_IDADE = :id_dade";

// MES = 0: the class with the code; MES = 1: the class whose range holds the months.
const char* const Q_Idade =
    "SELECT ID_IDADE, CODIGO_IDADE, DESCRICAO, MESES_INICIO, MESES_FIM FROM VALTO_PEC.IDADE\n"
    " WHERE (:MES = 0 AND CODIGO_IDADE = :CODIGO_IDADE)\n"
    "    OR (:MES = 1 AND :IDADE_MESES BETWEEN MESES_INICIO AND MESES_FIM)";

// Gender groups allowed for an age class: those that list it, and those that list none.
const char* const Q_ValidaIdadeGenero =
    "SELECT DISTINCT E.ID_GENERO FROM VALTO_PEC.ESPECIE_GADO E\n"
    " WHERE (E.ID_ESPECIE_GADO = :ID_ESPECIE_GADO OR :ID_ESPECIE_GADO = 0)\n"
    "   AND (EXISTS (SELECT 1 FROM VALTO_PEC.GENERO_IDADE GI\n"
    "                 WHERE GI.ID_GENERO = E.ID_GENERO AND (GI.ID_IDADE = :ID_IDADE OR :ID_IDADE = 0))\n"
    "        OR NOT EXISTS (SELECT 1 FROM VALTO_PEC.GENERO_IDADE GI WHERE GI.ID_GENERO = E.ID_GENERO))";

// The breed's slaughter line. The second branch runs only when the breed has no line or is
// unknown, and then gives every line marked PADRAO = 1, so the result holds the breed's line or
// the defaults, never both.
const char* const Q_LinhaAbate =
    "SELECT LA.ID_LINHA_ABATE FROM VALTO_PEC.RACA R, VALTO_PEC.LINHA_ABATE LA\n"
    " WHERE R.ID_RACA = :id_raca AND LA.ID_LINHA_ABATE = R.ID_LINHA_ABATE\n"
    "UNION ALL\n"
    "SELECT LA.ID_LINHA_ABATE FROM VALTO_PEC.LINHA_ABATE LA\n"
    " WHERE LA.PADRAO = 1\n"
    "   AND NOT EXISTS (SELECT 1 FROM VALTO_PEC.RACA R, VALTO_PEC.LINHA_ABATE L2\n"
    "                    WHERE R.ID_RACA = :id_raca AND L2.ID_LINHA_ABATE = R.ID_LINHA_ABATE)";

// Only active typifications, by description.
const char* const Q_Tipificacao =
    "SELECT ID_TIPIFICACAO_CARCACA, DESCRICAO FROM VALTO_PEC.TIPIFICACAO_CARCACA WHERE ATIVO = 1 ORDER BY DESCRICAO";

// Every quality, active or not, by description.
const char* const Q_Qualidade = "SELECT ID_QUALIDADE_CARCACA, DESCRICAO FROM VALTO_PEC.QUALIDADE_CARCACA ORDER BY DESCRICAO";

// Every breed with its code, by description.
const char* const Q_Raca = "SELECT ID_RACA, DESCRICAO, CODIGO_RACA FROM VALTO_PEC.RACA ORDER BY DESCRICAO";

// Active genders of the sex ("X": any) whose group is allowed for the age class (scratch list
// 10); from every gender when the purchase order's company slaughters genders it did not
// negotiate, else only from the order's items.
const char* const Q_Genero =
    "SELECT E.ID_ESPECIE_GADO, E.DESCRICAO, E.SEXO, E.ID_GENERO\n"
    "  FROM VALTO_PEC.ESPECIE_GADO E\n"
    " WHERE E.ATIVO = 1\n"
    "   AND (E.SEXO = :sexo OR :sexo = 'X')\n"
    "   AND E.ID_GENERO IN (SELECT C.NUMERO FROM VALTO.CLAUSULA_IN C WHERE C.CHAVE = 10)\n"
    "   AND (NVL((SELECT P.ABATE_GENERO_NAO_NEGOCIADO FROM VALTO_PEC.PARAMETROS P, VALTO_PEC.LOTE_ABATE L,\n"
    "                    VALTO_PEC.ORDEM_COMPRA_GADO O\n"
    "              WHERE L.ID_LOTE_ABATE = :id_lote_abate AND O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO\n"
    "                AND P.CODIGO_EMPRESA = O.CODIGO_EMPRESA), 0) = 1\n"
    "        OR E.ID_ESPECIE_GADO IN (SELECT I.ID_ESPECIE_GADO FROM VALTO_PEC.ITEM_ORDEM_COMPRA_GADO I,\n"
    "                                        VALTO_PEC.LOTE_ABATE L\n"
    "                                  WHERE L.ID_LOTE_ABATE = :id_lote_abate\n"
    "                                    AND I.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO))\n"
    " ORDER BY E.DESCRICAO";

// Heads already recorded in the lot, by sex, over every date. The NVLs give 0 and 0 for a lot with
// no records.
const char* const Q_FaixaAnimaisAbatidos =
    "SELECT NVL(SUM(DECODE(RA.SEXO, 'M', 1, 0)), 0) QTD_MACHO, NVL(SUM(DECODE(RA.SEXO, 'F', 1, 0)), 0) QTD_FEMEA\n"
    "  FROM VALTO_PEC.REGISTRO_ABATE RA\n"
    " WHERE RA.ID_LOTE_ABATE = :ID_LOTE_ABATE";

// One row when the company has a weighing classification for the species; none otherwise.
const char* const Q_ExisteClassificacaoPesagem =
    "SELECT 1 EXISTE FROM VALTO_PEC.CLASSIFICACAO_PESAGEM\n"
    " WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA AND ID_ESPECIE_GADO = :ID_ESPECIE_GADO";

// The sex of one species, read as SEXO_GENERO.
const char* const Q_SexoGenero =
    "SELECT SEXO SEXO_GENERO FROM VALTO_PEC.ESPECIE_GADO WHERE ID_ESPECIE_GADO = :ID_ESPECIE_GADO";

// The lot's DIA for a number (whole, or its serial characters 10 to 15). A DIA belongs to
// the lot through the lot's pens, or, where the purchase order's company registers its
// GTAs per lot (CADASTRAR_GTA_LOTE_ABATE = 1), through the GTA's own lot.
#define DIA_DO_LOTE(ALIAS_D, ALIAS_G)                                                                      \
    "   AND ((NVL((SELECT P.CADASTRAR_GTA_LOTE_ABATE FROM VALTO_PEC.PARAMETROS P, VALTO_PEC.LOTE_ABATE L,\n"  \
    "                     VALTO_PEC.ORDEM_COMPRA_GADO O\n"                                                 \
    "               WHERE L.ID_LOTE_ABATE = :LOTE AND O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO\n"  \
    "                 AND P.CODIGO_EMPRESA = O.CODIGO_EMPRESA), 0) = 0\n"                                \
    "         AND EXISTS (SELECT 1 FROM VALTO_PEC.ITEM_RECEBIMENTO_GADO I, VALTO_PEC.LOTE_ABATE_CURRAL C\n" \
    "                      WHERE I.ID_RECEBIMENTO_GADO = " ALIAS_G ".ID_RECEBIMENTO_GADO\n"              \
    "                        AND C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO\n"              \
    "                        AND C.ID_LOTE_ABATE = :LOTE))\n"                                           \
    "     OR (NVL((SELECT P.CADASTRAR_GTA_LOTE_ABATE FROM VALTO_PEC.PARAMETROS P, VALTO_PEC.LOTE_ABATE L,\n" \
    "                     VALTO_PEC.ORDEM_COMPRA_GADO O\n"                                                 \
    "               WHERE L.ID_LOTE_ABATE = :LOTE AND O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO\n"  \
    "                 AND P.CODIGO_EMPRESA = O.CODIGO_EMPRESA), 0) = 1\n"                                \
    "         AND " ALIAS_G ".ID_LOTE_ABATE = :LOTE))\n"

// A full number or a six-character serial matches, the serial being characters 10 to 15 of the
// stored number. The age is the stored months, or else the whole months since birth at query time.
// The breed is joined outer, so a DIA without one still matches. Ordering by id puts the
// first-registered DIA first. DIA_DO_LOTE binds :LOTE in several places, all under the same name.
const char* const Q_VerificaDia =
    "SELECT D.ID_DIA, D.SEXO,\n"
    "       NVL(D.IDADE_MESES, TRUNC(MONTHS_BETWEEN(SYSDATE, D.DATA_NASCIMENTO))) IDADE_MESES,\n"
    "       D.ID_RACA, R.DESCRICAO DESCRICAO_RACA\n"
    "  FROM VALTO_PEC.DIA D\n"
    "  JOIN VALTO_PEC.GTA G ON G.ID_GTA = D.ID_GTA\n"
    "  LEFT JOIN VALTO_PEC.RACA R ON R.ID_RACA = D.ID_RACA\n"
    " WHERE (D.NUMERO_DIA = :DIA OR SUBSTR(D.NUMERO_DIA, 10, 6) = :DIA)\n"
    DIA_DO_LOTE("D", "G")
    " ORDER BY D.ID_DIA";

#undef DIA_DO_LOTE

// The confirmation's saving transaction.
const char* const Q_TravaRegistros = "LOCK TABLE VALTO_PEC.REGISTRO_ABATE IN EXCLUSIVE MODE";

// The sequence comes padded with zeros to at least three digits: 7 reads "007", 1234 stays "1234".
const char* const Q_VerificaRegistroDia =
    "SELECT ID_REGISTRO_ABATE, LPAD(SEQUENCIA_ABATE, GREATEST(3, LENGTH(SEQUENCIA_ABATE)), 0) SEQUENCIA_ABATE\n"
    "  FROM VALTO_PEC.REGISTRO_ABATE\n"
    " WHERE DATA_ABATE = :DATA_ABATE\n"
    "   AND ID_DIA = :ID_DIA";

// Every column, the record id included, comes from the binds; the caller supplies the id, and no
// database sequence is used here.
const char* const Q_InsereRegistro =
    "BEGIN\n"
    "  INSERT INTO VALTO_PEC.REGISTRO_ABATE\n"
    "    (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, CRACHA, NUMERO_BRINCO, ID_DIA, ID_LOTE_ABATE,\n"
    "     SEQUENCIA_ABATE, SEXO, ID_IDADE, IDADE_MESES, ID_RACA, RESULTADO_CLASSIFICACAO, MANUAL,\n"
    "     ID_LINHA_ABATE, ID_ESPECIE, ID_RECEBIMENTO_GADO, TAG_RFID, ID_TIPIFICACAO, ID_QUALIDADE)\n"
    "  VALUES\n"
    "    (:ID_REGISTRO_ABATE, :DATA_ABATE, :CODIGO_EMPRESA, :CRACHA, :NUMERO_BRINCO, :ID_DIA, :ID_LOTE_ABATE,\n"
    "     :SEQUENCIA_ABATE, :SEXO, :ID_IDADE, :IDADE_MESES, :ID_RACA, :RESULTADO_CLASSIFICACAO, :MANUAL,\n"
    "     :ID_LINHA_ABATE, :ID_ESPECIE, :ID_RECEBIMENTO_GADO, :TAG_RFID, :ID_TIPIFICACAO, :ID_QUALIDADE);\n"
    "END;";

// The history row is added only when no row exists for the same record, motive and control point.
// A null point is read as 'CAL' both in the insert and in the check, so repeating the call adds
// nothing.
const char* const Q_AuxiliarUpd =
    "BEGIN\n"
    "  INSERT INTO VALTO_PEC.HISTORICO_ANOMALIA\n"
    "    (ID_HISTORICO_ANOMALIA, ID_REGISTRO_ABATE, RESULTADO_CLASSIFICACAO, MOTIVO_DESCLASSIFICACAO, PONTO_CONTROLE)\n"
    "  SELECT VALTO_PEC.SQ_HISTORICO_ANOMALIA.NEXTVAL, :ID_REGISTRO_ABATE, :RESULTADO_CLASSIFICACAO,\n"
    "         :MOTIVO_DESCLASSIFICACAO, NVL(:PONTO_CONTROLE, 'CAL')\n"
    "    FROM DUAL\n"
    "   WHERE NOT EXISTS (SELECT 1 FROM VALTO_PEC.HISTORICO_ANOMALIA H\n"
    "                      WHERE H.ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE\n"
    "                        AND H.MOTIVO_DESCLASSIFICACAO = :MOTIVO_DESCLASSIFICACAO\n"
    "                        AND H.PONTO_CONTROLE = NVL(:PONTO_CONTROLE, 'CAL'));\n"
    "END;";


// ---------------------------------------------------------------- identification

// Partial numbers: the DIAs not yet slaughtered whose 14- or 16-character number holds the
// six characters in its serial position, with the slaughter date of their purchase order;
// only the latest date is returned, with the number of matches of that date.
const char* const Q_14Digitos =
    "SELECT * FROM (\n"
    "SELECT X.NUMERO_DIA, X.DATA_ABATE, COUNT(*) OVER (PARTITION BY X.DATA_ABATE) QTDE_DATA\n"
    "  FROM (SELECT D.NUMERO_DIA, O.DATA_ABATE\n"
    "          FROM VALTO_PEC.DIA D\n"
    "          JOIN VALTO_PEC.GTA G ON G.ID_GTA = D.ID_GTA\n"
    "          JOIN VALTO_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO\n"
    "          JOIN VALTO_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = R.ID_ORDEM_COMPRA_GADO\n"
    "         WHERE SUBSTR(D.NUMERO_DIA, 8, 6) = :SISBOV AND LENGTH(D.NUMERO_DIA) = 14\n"
    "           AND NOT EXISTS (SELECT 1 FROM VALTO_PEC.REGISTRO_ABATE RA WHERE RA.ID_DIA = D.ID_DIA)\n"
    "        UNION ALL\n"
    "        SELECT D.NUMERO_DIA, O.DATA_ABATE\n"
    "          FROM VALTO_PEC.DIA D\n"
    "          JOIN VALTO_PEC.GTA G ON G.ID_GTA = D.ID_GTA\n"
    "          JOIN VALTO_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO\n"
    "          JOIN VALTO_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = R.ID_ORDEM_COMPRA_GADO\n"
    "         WHERE SUBSTR(D.NUMERO_DIA, 10, 6) = :SISBOV AND LENGTH(D.NUMERO_DIA) = 16\n"
    "           AND NOT EXISTS (SELECT 1 FROM VALTO_PEC.REGISTRO_ABATE RA WHERE RA.ID_DIA = D.ID_DIA)) X\n"
    " ORDER BY X.DATA_ABATE DESC, X.NUMERO_DIA)\n"
    " WHERE ROWNUM = 1";

// Partial numbers among the DIAs not yet slaughtered of the company's purchase orders of
// the slaughter date.
const char* const Q_SISBOV =
    "SELECT D.NUMERO_DIA, COUNT(*) OVER () QUANTIDADE\n"
    "  FROM VALTO_PEC.DIA D\n"
    "  JOIN VALTO_PEC.GTA G ON G.ID_GTA = D.ID_GTA\n"
    "  JOIN VALTO_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO\n"
    "  JOIN VALTO_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = R.ID_ORDEM_COMPRA_GADO\n"
    " WHERE SUBSTR(D.NUMERO_DIA, 10, 6) = :SISBOV\n"
    "   AND O.CODIGO_EMPRESA = :EMPRESA AND O.DATA_ABATE = :DATA_ABATE\n"
    "   AND NOT EXISTS (SELECT 1 FROM VALTO_PEC.REGISTRO_ABATE RA WHERE RA.ID_DIA = D.ID_DIA)\n"
    " ORDER BY D.NUMERO_DIA";

// The same among the DIAs not yet slaughtered of the lot's pens.
const char* const Q_SISBOVLote =
    "SELECT D.NUMERO_DIA\n"
    "  FROM VALTO_PEC.DIA D\n"
    "  JOIN VALTO_PEC.GTA G ON G.ID_GTA = D.ID_GTA\n"
    " WHERE SUBSTR(D.NUMERO_DIA, 10, 6) = :SISBOV\n"
    "   AND NOT EXISTS (SELECT 1 FROM VALTO_PEC.REGISTRO_ABATE RA WHERE RA.ID_DIA = D.ID_DIA)\n"
    "   AND EXISTS (SELECT 1 FROM VALTO_PEC.ITEM_RECEBIMENTO_GADO I, VALTO_PEC.LOTE_ABATE_CURRAL C\n"
    "                WHERE I.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO\n"
    "                  AND C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO\n"
    "                  AND C.ID_LOTE_ABATE = :LOTE)\n"
    " ORDER BY D.NUMERO_DIA";

// The pen registration of the lot's DIA.
const char* const Q_VerificaDiaCurral =
    "SELECT RC.SEXO, I.CODIGO_IDADE, RC.ID_IDADE, RC.IDADE_MESES, RC.ID_RACA\n"
    "  FROM VALTO_PEC.REGISTRO_CURRAL RC\n"
    "  JOIN VALTO_PEC.DIA D ON D.ID_DIA = RC.ID_DIA\n"
    "  LEFT JOIN VALTO_PEC.IDADE I ON I.ID_IDADE = RC.ID_IDADE\n"
    " WHERE (D.NUMERO_DIA = :DIA OR SUBSTR(D.NUMERO_DIA, 10, 6) = :DIA)\n"
    "   AND RC.ID_LOTE_ABATE = :LOTE\n"
    " ORDER BY RC.ID_REGISTRO_CURRAL DESC";

// Slaughter records of the date: with TIPO 'DIA' those of the DIA, with TIPO 'BRINCO'
// those of the lot with the number, where the lot's traceability codes never count. The
// codes are the ones the station uses for the lot (its defaults when the destination lists
// none), so a second animal without ear tag is never taken for the first one. A code left
// empty is null and matches nothing (NOT EXISTS keeps the IN's null from hiding the row).
const char* const Q_RegistroAbate =
    "SELECT RA.ID_REGISTRO_ABATE FROM VALTO_PEC.REGISTRO_ABATE RA\n"
    " WHERE :TIPO = 'DIA' AND RA.DATA_ABATE = :DATA_ABATE AND RA.ID_DIA = :ID_DIA\n"
    "UNION ALL\n"
    "SELECT RA.ID_REGISTRO_ABATE FROM VALTO_PEC.REGISTRO_ABATE RA\n"
    " WHERE :TIPO = 'BRINCO' AND RA.ID_LOTE_ABATE = :ID_LOTE_ABATE AND RA.NUMERO_BRINCO = :NUMERO_BRINCO\n"
    "   AND RA.DATA_ABATE = :DATA_ABATE\n"
    "   AND NOT EXISTS (SELECT 1 FROM DUAL\n"
    "                    WHERE RA.NUMERO_BRINCO IN (:SIGLA_NR, :SIGLA_SB, :SIGLA_SB_EX))";

// The motives recorded before slaughter against the DIA's GTA (one of the lot's) or the DIA
// itself, when its document is marked, that disqualify at the destination.
const char* const Q_Desclassificacao =
    "SELECT X.MOTIVO, X.RESULTADO_CLASSIFICACAO, M.DESCRICAO\n"
    "  FROM (SELECT H.MOTIVO_DESCLASSIFICACAO MOTIVO, H.RESULTADO_CLASSIFICACAO\n"
    "          FROM VALTO_PEC.HISTORICO_ANOMALIA_GTA H\n"
    "          JOIN VALTO_PEC.GTA G ON G.ID_GTA = H.ID_GTA\n"
    "          JOIN VALTO_PEC.DIA D ON D.ID_GTA = G.ID_GTA\n"
    "         WHERE D.ID_DIA = :DIA AND G.DESCLASSIFICADO = 1\n"
    "           AND G.ID_RECEBIMENTO_GADO IN (SELECT I.ID_RECEBIMENTO_GADO\n"
    "                                           FROM VALTO_PEC.ITEM_RECEBIMENTO_GADO I, VALTO_PEC.LOTE_ABATE_CURRAL C\n"
    "                                          WHERE C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO\n"
    "                                            AND C.ID_LOTE_ABATE = :ID_LOTE_ABATE)\n"
    "        UNION\n"
    "        SELECT H.MOTIVO_DESCLASSIFICACAO MOTIVO, H.RESULTADO_CLASSIFICACAO\n"
    "          FROM VALTO_PEC.HISTORICO_ANOMALIA_DIA H\n"
    "          JOIN VALTO_PEC.DIA D ON D.ID_DIA = H.ID_DIA\n"
    "         WHERE D.ID_DIA = :DIA AND D.DESCLASSIFICADO = 1) X\n"
    "  JOIN VALTO_PEC.MOTIVO_DESCLASSIFICACAO M ON M.SIGLA = X.MOTIVO\n"
    "  JOIN VALTO_PEC.DESTINO_ABATE_MOTIVO DM ON DM.MOTIVO_DESCLASSIFICACAO = X.MOTIVO\n"
    "  JOIN VALTO_PEC.DESTINO_ABATE DS ON DS.ID_DESTINO_ABATE = DM.ID_DESTINO_ABATE\n"
    " WHERE DS.SIGLA = :SIGLA_DESTINO AND DM.DESCLASSIFICA = 1\n"
    " ORDER BY X.MOTIVO, X.RESULTADO_CLASSIFICACAO";

// A badge is used once per slaughter date, whatever the company.
const char* const Q_VerificaCracha =
    "SELECT ID_REGISTRO_ABATE FROM VALTO_PEC.REGISTRO_ABATE WHERE CRACHA = :BRINCO AND DATA_ABATE = :DATA";

// Any record of the lot carrying the tag, whatever its date.
const char* const Q_VerificaIdentificadorRFIDLote =
    "SELECT ID_REGISTRO_ABATE FROM VALTO_PEC.REGISTRO_ABATE WHERE ID_LOTE_ABATE = :LOTE AND TAG_RFID = :TAG_RFID";

// The id of the breed with the code; no row when the code is unknown.
const char* const Q_RacaPorCodigo = "SELECT ID_RACA FROM VALTO_PEC.RACA WHERE CODIGO_RACA = :CODIGO_RACA";

// ---------------------------------------------------------------- labels

// The lot and its purchase order are joined outer: a stored record can always be
// reprinted; without a purchase order its hide-label flag reads as null, which the hide
// label takes as "no hide labels".
const char* const Q_UltimaEtiqueta =
    "SELECT R.*, O.IMPRIMIR_ETIQUETA_COURO\n"
    "  FROM VALTO_PEC.REGISTRO_ABATE R\n"
    "  LEFT JOIN VALTO_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE\n"
    "  LEFT JOIN VALTO_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO\n"
    " WHERE R.DATA_ABATE = :DATA_ABATE\n"
    "   AND R.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
    "   AND R.SEQUENCIA_ABATE = (SELECT MAX(X.SEQUENCIA_ABATE)\n"
    "                              FROM VALTO_PEC.REGISTRO_ABATE X\n"
    "                             WHERE X.DATA_ABATE = :DATA_ABATE\n"
    "                               AND X.CODIGO_EMPRESA = :CODIGO_EMPRESA)";

// The record of one sequence number on the date for the company, joined outer to its lot and
// purchase order in the same way as the last label.
const char* const Q_SegundaVia =
    "SELECT R.*, O.IMPRIMIR_ETIQUETA_COURO\n"
    "  FROM VALTO_PEC.REGISTRO_ABATE R\n"
    "  LEFT JOIN VALTO_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE\n"
    "  LEFT JOIN VALTO_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO\n"
    " WHERE R.DATA_ABATE = :DATA_ABATE\n"
    "   AND R.SEQUENCIA_ABATE = :SEQUENCIA_ABATE\n"
    "   AND R.CODIGO_EMPRESA = :CODIGO_EMPRESA";

// The removal of a slaughter record whose identification label could not be printed: its
// anomaly history first, so that no history row outlives its record.
const char* const Q_ExcluiHistoricoAnomalia =
    "delete from valto_pec.historico_anomalia where id_registro_abate = :id_registro_abate";
// Run after Q_ExcluiHistoricoAnomalia for the same id, so that the history rows go first.
const char* const Q_ExcluiRegistroAbate =
    "delete from valto_pec.registro_abate where id_registro_abate = :id_registro_abate";

// ---------------------------------------------------------------- peripherals

// The GRF packages (stored graphics) the label layout needs.
const char* const Q_Grf =
    "SELECT LG.ID_PACOTE_GRF FROM VALTO_VEN.LAYOUT_EXP_GRF LG\n"
    "  JOIN VALTO_PCP.PACOTE_GRF PG ON PG.ID_PACOTE_GRF = LG.ID_PACOTE_GRF\n"
    " WHERE LG.ID_LAYOUT_EXP = :ID_LAYOUT_EXP";

// ---------------------------------------------------------------- the catalogue

std::span<const Statement> statements() {
// Stringizes the identifier, so each entry pairs a constant's name with its own text, as in
// {"Q_Grf", Q_Grf}.
#define STATEMENT(NAME) {#NAME, NAME}
    // Built once, on the first call. Every statement defined above appears here exactly once, and
    // a new statement must be added here to be found in the catalogue.
    static const Statement table[] = {
        STATEMENT(Q_TestaMetodo),
        STATEMENT(Q_Parametros),
        STATEMENT(Q_TipoLeitor),
        STATEMENT(Q_MotivoDesclassificacao),
        STATEMENT(Q_LegendaIdade),
        STATEMENT(Q_SequenciaGerada),
        STATEMENT(Q_PesquisaLote),
        STATEMENT(Q_LoteAbateAutomaticoEscala),
        STATEMENT(Q_LoteAbate),
        STATEMENT(Q_SiglaRastreabilidade),
        STATEMENT(Q_Gta),
        STATEMENT(Q_MotivoDesclassifica),
        STATEMENT(Q_SeqLote),
        STATEMENT(Q_SeqGlobal),
        STATEMENT(Q_Carimbo),
        STATEMENT(Q_ExisteCodigoIdade),
        STATEMENT(Q_Idade),
        STATEMENT(Q_ValidaIdadeGenero),
        STATEMENT(Q_LinhaAbate),
        STATEMENT(Q_Tipificacao),
        STATEMENT(Q_Qualidade),
        STATEMENT(Q_Raca),
        STATEMENT(Q_Genero),
        STATEMENT(Q_FaixaAnimaisAbatidos),
        STATEMENT(Q_ExisteClassificacaoPesagem),
        STATEMENT(Q_SexoGenero),
        STATEMENT(Q_VerificaDia),
        STATEMENT(Q_TravaRegistros),
        STATEMENT(Q_VerificaRegistroDia),
        STATEMENT(Q_InsereRegistro),
        STATEMENT(Q_AuxiliarUpd),
        STATEMENT(Q_14Digitos),
        STATEMENT(Q_SISBOV),
        STATEMENT(Q_SISBOVLote),
        STATEMENT(Q_VerificaDiaCurral),
        STATEMENT(Q_RegistroAbate),
        STATEMENT(Q_Desclassificacao),
        STATEMENT(Q_VerificaCracha),
        STATEMENT(Q_VerificaIdentificadorRFIDLote),
        STATEMENT(Q_RacaPorCodigo),
        STATEMENT(Q_UltimaEtiqueta),
        STATEMENT(Q_SegundaVia),
        STATEMENT(Q_ExcluiHistoricoAnomalia),
        STATEMENT(Q_ExcluiRegistroAbate),
        STATEMENT(Q_Grf),
    };
#undef STATEMENT
    // The span views the static array, so it stays valid for the life of the program.
    return table;
}

}  // namespace controlpoint::sql

namespace controlpoint {

// Reads a row of Q_PesquisaLote, Q_LoteAbateAutomaticoEscala or Q_LoteAbate. The lot id is taken
// only when the row carries it, and is otherwise left as the record held it.
void lerCamposLote(const db::Query& q, TRegistroAbate& r) {
    r.idOrdemCompraGado = q.field("ID_ORDEM_COMPRA_GADO");
    r.ImprimirEtiquetaCouro = q.field("IMPRIMIR_ETIQUETA_COURO").toInt32();
    if (q.hasField("ID_LOTE_ABATE")) r.idLoteAbate = q.field("ID_LOTE_ABATE");
    r.numeroLoteAbate = q.field("NUMERO_LOTE");
    r.quantidadeCbLote = q.field("QUANTIDADE_CABECAS");
    r.quantidadeCbAbatidaLote = q.field("QUANTIDADE_CABECAS_ABATIDAS");
    r.sequenciaLote = q.field("SEQUENCIA_LOTE");
    // Both destination codes take SIGLA_DESTINO_REBAIXADA, which the SQL makes the downgraded
    // destination's code, or the lot's own code when there is no downgrade.
    r.destino.siglaDestinoAbate = q.field("SIGLA_DESTINO_REBAIXADA");
    r.destino.siglaDestinoRebaixada = q.field("SIGLA_DESTINO_REBAIXADA");
    r.destino.exigenciaCronologia = q.field("EXIGENCIA_CRONOLOGIA");
    // The column name MES_MININO_CRONOLOGIA is spelled as the statements produce it.
    r.destino.mesMinimoCronologia = q.field("MES_MININO_CRONOLOGIA");
    r.destino.mesMaximoCronologia = q.field("MES_MAXIMO_CRONOLOGIA");
    r.destino.motivoDesclassCronologia = q.field("MOTIVO_DESCLASS_CRONOLOGIA");
    r.qtdeMachoRecebimento = q.field("QTDE_MACHO");
    r.qtdeFemeaRecebimento = q.field("QTDE_FEMEA");
}

// With no codes listed for the lot's destination, the station's defaults are used. Otherwise only
// the codes found in the rows are set: the others keep what s held, and rows with any other SIGLA
// are ignored.
void CarregaSiglasRastreabilidade(db::Connection& c, const Value& idLoteAbate, TSiglaRastreabilidade& s) {
    db::Query q(c, sql::Q_SiglaRastreabilidade);
    q.bindDouble("ID_LOTE_ABATE", idLoteAbate);
    q.open();
    if (q.eof()) {
        s.NR = "NR";
        s.SB = "SB";
        s.SB_EX = "SB-EX";
        return;
    }
    for (; !q.eof(); q.next()) {
        const std::string sigla = q.field("SIGLA").toText();
        const std::string ident = q.field("IDENTIFICACAO_SIGLA").toText();
        if (sigla == "NR") s.NR = ident;
        else if (sigla == "SB") s.SB = ident;
        else if (sigla == "SB-EX") s.SB_EX = ident;
    }
}

// The statement sums without grouping, so it gives one row even for a lot without GTAs, in which
// case the sums are null. The band columns are kept as values, so a null survives, while the
// totals and the DIA count are turned into numbers.
void CarregaQuantidadesGTA(db::Connection& c, const Value& idLoteAbate, TGta& gta) {
    db::Query q(c, sql::Q_Gta);
    q.bindDouble("ID_LOTE_ABATE", idLoteAbate);
    q.open();
    gta.qtdMacho = q.field("QTD_MACHO").toInt32();
    gta.qtdFemea = q.field("QTD_FEMEA").toInt32();
    gta.faixa1_m = q.field("FAIXA1_M");
    gta.faixa1_f = q.field("FAIXA1_F");
    gta.faixa2_m = q.field("FAIXA2_M");
    gta.faixa2_f = q.field("FAIXA2_F");
    gta.faixa3_m = q.field("FAIXA3_M");
    gta.faixa3_f = q.field("FAIXA3_F");
    gta.faixa4_m = q.field("FAIXA4_M");
    gta.faixa4_f = q.field("FAIXA4_F");
    gta.faixa5_m = q.field("FAIXA5_M");
    gta.faixa5_f = q.field("FAIXA5_F");
    gta.qtdDIAGTA = q.field("QUANTIDADE_DIA").toDouble();
}

// Every check is turned off first, so a record without a lot or a destination code checks nothing
// but the pre-slaughter rules. One query is then rebound for each motive and closed after each
// read so it can be opened again.
void DefineValidacoesDestino(db::Connection& c, TRegistroAbate& r) {
    TAnomalia& a = r.anomalias;
    a.validarPreAbate = true;
    for (TAnomaliaItem* item : {&a.DIA, &a.sexo, &a.idade, &a.raca, &a.cronologia, &a.sexoRecebimento})
        item->validar = false;
    if (r.idLoteAbate.isEmpty() || !temTexto(r.destino.siglaDestinoAbate)) return;

    db::Query q(c, sql::Q_MotivoDesclassifica);
    auto desclassifica = [&](const std::string& motivo) {
        q.bindText("SIGLA_DESTINO", r.destino.siglaDestinoAbate);
        q.bindText("SIGLA_MOTIVO", motivo);
        q.open();
        // A missing row, a null, or any value other than 1 means the motive does not disqualify.
        const bool sim = !q.eof() && igual(q.field("DESCLASSIFICA"), 1);
        q.close();
        return sim;
    };
    a.DIA.validar = desclassifica(kMotivoDIA);
    a.sexo.validar = desclassifica(kMotivoSexo);
    a.sexoRecebimento.validar = desclassifica(kMotivoSexoRecebimento);
    a.idade.validar = desclassifica(kMotivoIdade);
    a.raca.validar = desclassifica(kMotivoRaca);
    // The chronology check is set only when the destination names a motive; otherwise it stays
    // off.
    if (!r.destino.motivoDesclassCronologia.isEmpty())
        a.cronologia.validar = desclassifica(r.destino.motivoDesclassCronologia.toText());
    // Classification is by DIA when a DIA anomaly disqualifies at the destination, otherwise by
    // GTA.
    a.formaClassificacao = a.DIA.validar ? "DIA" : "GTA";
}

TBuscaMotivoDestino MotivoNoDestino(db::Connection& c, const Value& siglaDestino) {
    // The connection is captured by reference and must outlive the returned function, while the
    // destination code is copied into it. Each call opens its own query.
    return [&c, siglaDestino](const std::string& motivo) -> std::optional<int> {
        db::Query q(c, sql::Q_MotivoDesclassifica);
        q.bindText("SIGLA_DESTINO", siglaDestino);
        q.bindText("SIGLA_MOTIVO", motivo);
        q.open();
        // Nothing means the pair is not configured, which the caller can tell apart from a
        // configured 0.
        if (q.eof()) return std::nullopt;
        // A row without a value does not disqualify.
        return q.field("DESCLASSIFICA").isEmpty() ? 0 : q.field("DESCLASSIFICA").toInt32();
    };
}

Value CalculaSequenciaAbate(db::Connection& c, const TParametros& p, const TRegistroAbate& r, db::DateTime dataAbate) {
    // The per-lot count needs tipo_sequencia_abate "E" together with a nonzero
    // buscaSequenciaRastreabilidade, held as a number or as numeric text.
    const bool porEmpresa = igual(p.tipo_sequencia_abate, "E");
    bool porLote = false;
    try {
        porLote = p.buscaSequenciaRastreabilidade.isNumber() && p.buscaSequenciaRastreabilidade.toDouble() != 0;
        if (p.buscaSequenciaRastreabilidade.isText()) porLote = p.buscaSequenciaRastreabilidade.toDouble() != 0;
    } catch (const std::exception&) {
        porLote = false;  // a configuration text that is no number turns the per-lot count off
    }
    double sequencia = 0;
    if (porLote && porEmpresa) {
        db::Query q(c, sql::Q_SeqLote);
        q.bindDate("DATA", dataAbate);
        q.bindDouble("CODIGO_EMPRESA", p.defaultCompany);
        q.bindDouble("ID_LOTE_ABATE", r.idLoteAbate);
        q.open();
        if (!q.eof()) {
            const double lida = q.field("SEQ_LIDA_LOTE").toDouble();
            // For a lot whose block runs from 11 to 20: with no records yet SEQ_LIDA_LOTE is 0 and
            // the result is 11; with 14 as the highest so far, it is 15.
            sequencia = lida != 0 ? lida + 1 : q.field("MINIMA_SEQ").toDouble();
        }
    }
    // A lot outside the day's schedule (the slaughter date changed after it was chosen) has
    // no block: it takes the day's next number, never 0.
    if (sequencia < 1) {
        db::Query q(c, sql::Q_SeqGlobal);
        q.bindDate("DATA", dataAbate);
        // Bound as 0 when the count is not per company, which makes Q_SeqGlobal take every
        // company's records.
        q.bindDouble("CODIGO_EMPRESA", porEmpresa ? p.defaultCompany.toDouble() : 0.0);
        q.open();
        // A day without records reads 0 and so gives 1; the day's highest number is 37 gives 38.
        sequencia = q.eof() ? 1 : q.field("SEQUENCIA").toDouble() + 1;
    }
    // Returned as a real value, whichever path produced it.
    return Value::real(sequencia);
}

}  // namespace controlpoint
