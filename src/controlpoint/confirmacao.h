#pragma once
// The small rules of the confirmation: the badge stored with the slaughter record (its
// statements are in queries.h).
#include <string>

#include "controlpoint/records.h"

namespace controlpoint {

// The badge number that stands for the animal when the station prints its identification
// label: the slaughter sequence with at least four digits ("0007", "12345").
std::string CrachaDaSequencia(const Value& sequenciaAbate);

// The CRACHA stored with the animal's record: the sequence's number when the station prints
// the identification label at this point, else the badge read. A new label binds the same
// value, so its second copy prints the same label.
Value CrachaDoRegistro(const TParametros& p, const TRegistroAbate& r);

}  // namespace controlpoint
