#pragma once
// The disqualification rules: which anomalies of an animal count at its lot's destination, the
// classification result stored with the slaughter record, and the anomaly history rows written
// with it. Plain functions over the records: no widgets, no database. What they need from the
// plant (slaughter counts, destination motive lookups) is passed in by the caller.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controlpoint/records.h"

namespace controlpoint {

// Slaughter records of the lot so far, by sex (the lot's slaughter counts by sex).
struct TContagemSexo {
    int qtdMacho = 0;
    int qtdFemea = 0;
};

// DESCLASSIFICA of the destination's row for a motive, or nothing when the destination does not
// list the motive (or the motive is inactive). A motive disqualifies when the value is 1.
using TBuscaMotivoDestino = std::function<std::optional<int>(const std::string& siglaMotivo)>;

// One row of VALTO_PEC.HISTORICO_ANOMALIA as the confirmation writes it, in order.
struct TLinhaHistorico {
    std::string motivo;     // MOTIVO_DESCLASSIFICACAO
    std::string resultado;  // RESULTADO_CLASSIFICACAO
    std::string ponto;      // PONTO_CONTROLE: "CAL" or "CUR"
    bool operator==(const TLinhaHistorico&) const = default;
};

// The GTA count of the animal's sex is used up: counting this animal, the lot would have more
// slaughtered animals of that sex than its GTAs declare. False for any sex but "M" and "F".
bool ExcedeSexoGTA(const TGta& gta, const TContagemSexo& abatidos, const Value& sexo);

// The result code of the animal: "NR", "EX" or "NE".
std::string CalculaResultadoClassificacao(const TRegistroAbate& r, const TSiglaRastreabilidade& siglas);

// The anomaly history rows of a confirmed animal, in the order they are written.
// `resultado` is the record's result (CalculaResultadoClassificacao); `motivosManuais` the checked
// entries of the manual motives list, in list order.
std::vector<TLinhaHistorico> LinhasHistoricoAnomalia(const TRegistroAbate& r, const TSiglaRastreabilidade& siglas,
                                                     const std::string& resultado,
                                                     const std::vector<std::string>& motivosManuais,
                                                     const TBuscaMotivoDestino& motivoNoDestino);

}  // namespace controlpoint
