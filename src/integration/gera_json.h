#pragma once
// Writing payloads from datasets through a column map.
#include <string>

#include "integration/dataset.h"
#include "integration/mapeamento.h"

namespace integration {

// The object of the dataset's current record, members in map order; with incluirNotas the
// array text notasFiscais (which must be a JSON array) is added last as "notas_fiscais".
// No dataset gives "". The cursor does not move. A value that cannot be read as its member
// kind asks throws db::Error (the dataset's conversion error); a notasFiscais that is not an
// array throws std::runtime_error.
std::string GeraJSONRegistro(TDataSet* dataSet, const TMapaDadosParaJSON& mapa, const std::string& notasFiscais,
                             bool incluirNotas);
// The array of all records from the first; the cursor ends past the last. No dataset
// gives "", an empty one "[]".
std::string GeraJSONLista(TDataSet* dataSet, const TMapaDadosParaJSON& mapa);

// The "yyyy-mm-dd" and "yyyy-mm-ddThh:nn:ss.zzz" forms of a date.
std::string textoDataJSON(db::DateTime d);
std::string textoDataHoraJSON(db::DateTime d);

}  // namespace integration
