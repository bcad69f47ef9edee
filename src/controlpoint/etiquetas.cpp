#include "controlpoint/etiquetas.h"

#include "controlpoint/queries.h"
#include "db/query.h"

namespace controlpoint {

int ExcluiRegistroAbate(db::Connection& c, const db::Value& idRegistroAbate) {
    const bool propria = !c.inTransaction();
    if (propria) c.begin();
    try {
        db::Query historico(c, sql::Q_ExcluiHistoricoAnomalia);
        historico.bindDouble("id_registro_abate", idRegistroAbate);
        historico.exec();
        db::Query registro(c, sql::Q_ExcluiRegistroAbate);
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
