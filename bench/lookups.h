#pragma once
// Statement texts several benchmarks run.

namespace bench {

// The DIA lookup of the ear tag step: the animal's document among the lot's DIAs (through
// the lot's pens), by its whole number or by characters 10 to 15 of it. The station's own
// text (controlpoint::sql::Q_VerificaDia) also finds a DIA through a GTA registered per lot.
inline const char* const kVerificaDia =
    "SELECT D.ID_DIA, D.SEXO, NVL(D.IDADE_MESES, TRUNC(MONTHS_BETWEEN(SYSDATE, D.DATA_NASCIMENTO))) IDADE_MESES,\n"
    "       D.ID_RACA, R.DESCRICAO DESCRICAO_RACA\n"
    "  FROM VALTO_PEC.DIA D\n"
    "  JOIN VALTO_PEC.GTA G ON G.ID_GTA = D.ID_GTA\n"
    "  LEFT JOIN VALTO_PEC.RACA R ON R.ID_RACA = D.ID_RACA\n"
    " WHERE (D.NUMERO_DIA = :DIA OR SUBSTR(D.NUMERO_DIA, 10, 6) = :DIA)\n"
    "   AND EXISTS (SELECT 1 FROM VALTO_PEC.ITEM_RECEBIMENTO_GADO I, VALTO_PEC.LOTE_ABATE_CURRAL C\n"
    "                WHERE I.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO\n"
    "                  AND C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO\n"
    "                  AND C.ID_LOTE_ABATE = :LOTE)";

}  // namespace bench
