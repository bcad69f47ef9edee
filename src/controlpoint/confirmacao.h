#pragma once
// The statements and small rules of the confirmation: the slaughter record and its anomaly
// history.
#include <string>

#include "controlpoint/records.h"

namespace controlpoint {

namespace sql {
// Taken first in the saving transaction: two stations never check the DIA and draw the
// slaughter sequence (MAX + 1) at the same time. The embedded plant holds its write lock from
// the transaction's start anyway; a database server needs the lock (valid on Oracle and
// PostgreSQL as written), readers go on while it is held.
extern const char* const Q_TravaRegistros;
// The record of a DIA already stored on a slaughter date, with its sequence as at least 3
// digits (a day past 999 animals shows all of them).
extern const char* const Q_VerificaRegistroDia;
// The slaughter record (an anonymous block holding one INSERT).
extern const char* const Q_InsereRegistro;
// One anomaly history row, written only when the record has no row of that motive and
// control point yet (a null control point counts as "CAL").
extern const char* const Q_AuxiliarUpd;
}  // namespace sql

// The badge number that stands for the animal when the station prints its identification
// label: the slaughter sequence with at least four digits ("0007", "12345").
std::string CrachaDaSequencia(const Value& sequenciaAbate);

// The CRACHA stored with the animal's record: the sequence's number when the station prints
// the identification label at this point, else the badge read. A new label binds the same
// value, so its second copy prints the same label.
Value CrachaDoRegistro(const TParametros& p, const TRegistroAbate& r);

}  // namespace controlpoint
