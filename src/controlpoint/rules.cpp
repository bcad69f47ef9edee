#include "controlpoint/records.h"

namespace controlpoint {

bool ehSiglaRastreabilidade(const TSiglaRastreabilidade& s, const std::string& text) {
    // Before the first lot the three codes are empty, and an empty field is no code.
    if (text.empty()) return false;
    return text == s.SB || text == s.NR || text == s.SB_EX;
}

void ResetAnimal(TRegistroAbate& r, TOperacao& op, const TSiglaRastreabilidade& siglas,
                 const std::string& vDIAOld, const Value& limpaBrincoPrimeiroPonto) {
    r.idRegistroAbate = Value::null();
    r.resultadoClassificacao = Value::null();
    r.idLinhaAbate = Value::null();
    r.DIA.idDIA = Value::null();
    for (TAnomaliaItem* item : {&r.anomalias.DIA, &r.anomalias.sexo, &r.anomalias.idade, &r.anomalias.raca,
                                &r.anomalias.cronologia, &r.anomalias.sexoRecebimento})
        item->desclassificado = false;
    r.anomalias.desclassificadoPreAbate = false;
    // The pre-slaughter motives belong to the animal that was read: a list left over would
    // be written again into the history of the next animal with motives of its own.
    r.anomalias.preAbate.clear();
    r.anomalias.desclassificadoCanaleta = false;
    op.leuBrinco = false;
    // A run of animals without ear tag keeps its attributes from one animal to the next.
    if (!ehSiglaRastreabilidade(siglas, vDIAOld) || igual(limpaBrincoPrimeiroPonto, 1)) {
        r.numeroBrinco = Value::null();
        r.sexo = TSexo{Value::null()};
        r.idade = TIdade{Value::null(), Value::null(), Value::null(), Value::null(), Value::null()};
        r.raca = TRaca{Value::null(), Value::null()};
        r.DIA.sexo = TSexo{Value::null()};
        r.DIA.idade = TIdade{Value::null(), Value::null(), Value::null(), Value::null(), Value::null()};
        r.DIA.Raca = TRaca{Value::null(), Value::null()};
    }
}

void definirMotivosFixos(TAnomalia& a) {
    a.DIA.siglaMotivo = kMotivoDIA;
    a.sexo.siglaMotivo = kMotivoSexo;
    a.idade.siglaMotivo = kMotivoIdade;
    a.raca.siglaMotivo = kMotivoRaca;
    a.sexoRecebimento.siglaMotivo = kMotivoSexoRecebimento;
}

bool loteEncerrado(const TRegistroAbate& r) {
    return r.quantidadeCbAbatidaLote.toDouble() >= r.quantidadeCbLote.toDouble();
}

bool temTexto(const Value& v) { return !v.toText().empty(); }

bool igual(const Value& v, int n) {
    if (v.isEmpty()) return false;
    if (v.isNumber() || v.kind() == db::Kind::Boolean) return v.toDouble() == n;
    if (v.isText()) {
        try {
            return v.toDouble() == n;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

bool igual(const Value& v, const char* text) { return !v.isEmpty() && v.toText() == text; }

}  // namespace controlpoint
