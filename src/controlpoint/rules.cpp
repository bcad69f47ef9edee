#include "controlpoint/records.h"

#include <cstdio>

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

std::optional<db::DateTime> DataAbateDigitada(const std::string& texto) {
    int partes[3] = {0, 0, 0};
    size_t digitos[3] = {0, 0, 0};
    int k = 0;
    for (char ch : texto) {
        if (ch == '/') {
            if (++k > 2) return std::nullopt;
        } else if (ch >= '0' && ch <= '9') {
            if (++digitos[k] > 4) return std::nullopt;
            partes[k] = partes[k] * 10 + (ch - '0');
        } else {
            return std::nullopt;
        }
    }
    if (k != 2 || digitos[0] < 1 || digitos[0] > 2 || digitos[1] < 1 || digitos[1] > 2) return std::nullopt;
    int ano = partes[2];
    if (digitos[2] == 2) ano += ano < 50 ? 2000 : 1900;
    else if (digitos[2] != 4) return std::nullopt;
    char data[16];
    std::snprintf(data, sizeof data, "%02d/%02d/%04d", partes[0], partes[1], ano);
    return db::DateTime::fromDateText(data);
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
