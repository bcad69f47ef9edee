#pragma once
// The statements of the control point's labels: the reprint lookups and the removal of a
// slaughter record whose identification label could not be printed.
#include "db/connection.h"
#include "db/value.h"

namespace controlpoint::sql {

// The day's last slaughter record of the company (largest sequence), with its purchase
// order's hide-label flag. Parameters: DATA_ABATE (date), CODIGO_EMPRESA (number).
extern const char* const Q_UltimaEtiqueta;
// The record of one slaughter sequence of the day. Parameters: DATA_ABATE (date),
// SEQUENCIA_ABATE (number), CODIGO_EMPRESA (number).
extern const char* const Q_SegundaVia;

}  // namespace controlpoint::sql

namespace controlpoint {

// Deletes a slaughter record together with its anomaly history, in one transaction, so
// that no history row outlives its record. Runs inside the caller's transaction when one
// is open; otherwise in one of its own, rolled back on failure. Returns the number of
// slaughter records deleted (0 or 1).
int ExcluiRegistroAbate(db::Connection& c, const db::Value& idRegistroAbate);

}  // namespace controlpoint
