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

// The lot's slaughter records by sex, fetched by the caller only when a rule needs them.
using TContaAbatidos = std::function<TContagemSexo()>;

// --- The item rules. Each sets the `desclassificado` flag of its item(s) in `r.anomalias`
// from the animal's values in `r`; `validar` is never touched (it belongs to the lot).
// `modo` is the station's disqualification mode: the plants run mode 2, which judges sex, age
// and breed against the DIA. In any other mode those three comparisons do not run and the
// items keep what the ear tag reading gave them (see desclassificacao.cpp).

// Sex item: against the GTA counts when the lot's destination does not judge by DIA,
// otherwise (mode 2) against the DIA's sex. Then, only for an animal without DIA, the
// received-sex item against the lot's received heads.
void RegraSexo(TRegistroAbate& r, const Value& modo, const TContaAbatidos& abatidos);

// Received-sex item alone: counting this animal, the lot would have more slaughtered animals
// of its sex than it received. Any sex but "M" and "F" leaves the item as it is.
void RegraSexoRecebimento(TRegistroAbate& r, const TContagemSexo& abatidos);

// Age item (mode 2): the entered age class against the DIA's, exactly or, with the age
// tolerance on, the animal's months against the entered class widened by `tolerancia_mes`.
void RegraIdade(TRegistroAbate& r, const TParametros& p);

// Chronology item: only when this control point judges chronology ("CAL") and the
// destination demands it with a motive; the entered class's first month against the limit.
void RegraCronologia(TRegistroAbate& r, const TParametros& p);

// Breed item (mode 2): the breed against the DIA's breed.
void RegraRaca(TRegistroAbate& r, const Value& modo);

// An ear tag (or traceability code) without DIA: the DIA, sex, age and breed items are set.
void MarcaSemDIA(TAnomalia& a);

// The pre-slaughter motives of the animal's documents, in the order found.
void MarcaPreAbate(TAnomalia& a, TListaPreAbate motivos);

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
