#include "controlpoint/etiquetas.h"

#include "db/query.h"

namespace controlpoint::sql {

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

const char* const Q_SegundaVia =
    "SELECT R.*, O.IMPRIMIR_ETIQUETA_COURO\n"
    "  FROM VALTO_PEC.REGISTRO_ABATE R\n"
    "  LEFT JOIN VALTO_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE\n"
    "  LEFT JOIN VALTO_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO\n"
    " WHERE R.DATA_ABATE = :DATA_ABATE\n"
    "   AND R.SEQUENCIA_ABATE = :SEQUENCIA_ABATE\n"
    "   AND R.CODIGO_EMPRESA = :CODIGO_EMPRESA";

}  // namespace controlpoint::sql

namespace controlpoint {

int ExcluiRegistroAbate(db::Connection& c, const db::Value& idRegistroAbate) {
    const bool propria = !c.inTransaction();
    if (propria) c.begin();
    try {
        db::Query historico(c, "delete from valto_pec.historico_anomalia where id_registro_abate = :id_registro_abate");
        historico.bindDouble("id_registro_abate", idRegistroAbate);
        historico.exec();
        db::Query registro(c, "delete from valto_pec.registro_abate where id_registro_abate = :id_registro_abate");
        registro.bindDouble("id_registro_abate", idRegistroAbate);
        registro.exec();
        const int apagados = static_cast<int>(registro.rowsAffected());
        if (propria) c.commit();
        return apagados;
    } catch (...) {
        if (propria && c.inTransaction()) c.rollback();
        throw;
    }
}

}  // namespace controlpoint
