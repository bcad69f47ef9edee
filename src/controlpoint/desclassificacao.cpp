#include "controlpoint/desclassificacao.h"

#include <cmath>
#include <set>
#include <utility>

namespace controlpoint {

namespace {

// A record value as a number, or nothing when it is null, unassigned or a text that holds no
// number: the rules treat an unreadable value as unknown, never as zero.
std::optional<double> numero(const Value& v) {
    if (v.isEmpty()) return std::nullopt;
    if (v.isNumber()) return v.toDouble();
    if (v.isText()) {
        try {
            return v.toDouble();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool modoDIA(const Value& modo) { return igual(modo, 2); }

// Two codes of the lot's destination compare as the plant stores them; an empty code (no lot
// chosen yet) never matches.
bool ehCodigo(const std::string& brinco, const std::string& codigo) { return !codigo.empty() && brinco == codigo; }

}  // namespace

bool ExcedeSexoGTA(const TGta& gta, const TContagemSexo& abatidos, const Value& sexo) {
    const std::string s = sexo.toText();
    if (s == "M") return gta.qtdMacho < abatidos.qtdMacho + 1;
    if (s == "F") return gta.qtdFemea < abatidos.qtdFemea + 1;
    return false;
}

void RegraSexoRecebimento(TRegistroAbate& r, const TContagemSexo& abatidos) {
    const std::string s = r.sexo.value.toText();
    // A lot without received heads of the sex (null) has received none of it.
    const double machos = numero(r.qtdeMachoRecebimento).value_or(0);
    const double femeas = numero(r.qtdeFemeaRecebimento).value_or(0);
    if (s == "M") r.anomalias.sexoRecebimento.desclassificado = machos < abatidos.qtdMacho + 1;
    else if (s == "F") r.anomalias.sexoRecebimento.desclassificado = femeas < abatidos.qtdFemea + 1;
}

void RegraSexo(TRegistroAbate& r, const Value& modo, const TContaAbatidos& abatidos) {
    TAnomalia& a = r.anomalias;
    // The counts are read at most once per run, and only by the rules that need them.
    std::optional<TContagemSexo> contagem;
    auto conta = [&]() -> const TContagemSexo& {
        if (!contagem) contagem = abatidos ? abatidos() : TContagemSexo{};
        return *contagem;
    };
    if (a.formaClassificacao != "DIA") {
        a.sexo.desclassificado = ExcedeSexoGTA(r.Gta, conta(), r.sexo.value);
    } else if (modoDIA(modo)) {
        a.sexo.desclassificado = !r.DIA.sexo.value.isEmpty() && r.sexo.value.toText() != r.DIA.sexo.value.toText();
    }
    // Other modes: the DIA comparison is not made and the item keeps its state (see the
    // note at RegraIdade).
    if (r.DIA.idDIA.isEmpty()) RegraSexoRecebimento(r, conta());
}

// In a mode other than 2 the field handlers and the confirmation never re-run the DIA
// comparisons, while reader codes and the steps still call the validations. Changing the items
// there would make an animal's result depend on whether the operator typed a value or scanned
// it; so outside mode 2 the sex (by DIA), age and breed items keep what the ear tag reading
// set: false with a DIA, true without one.
void RegraIdade(TRegistroAbate& r, const TParametros& p) {
    if (!modoDIA(p.modoDesclassificacaoRastreab)) return;
    TAnomaliaItem& item = r.anomalias.idade;
    const TIdade& idade = r.idade;
    const TIdade& dia = r.DIA.idade;
    if (dia.idFaixa.isEmpty()) {
        item.desclassificado = false;
        return;
    }
    if (igual(p.utiliza_tolerancia_descl_idade, 0)) {
        const auto informada = numero(idade.idFaixa);
        item.desclassificado = !informada || *informada != numero(dia.idFaixa).value_or(NAN);
        return;
    }
    // With the tolerance the animal's own months decide: they may lie up to `tolerancia_mes`
    // outside the entered class. A class that does not exist, or months that are unknown,
    // cannot be shown to agree with the DIA.
    const double tolerancia = numero(p.tolerancia_mes).value_or(0);
    const auto meses = numero(idade.meses);
    const auto inicio = numero(idade.faixaInicial);
    const auto fim = numero(idade.faixaFinal);
    if (!meses || !inicio || !fim) {
        item.desclassificado = true;
        return;
    }
    item.desclassificado = *meses < *inicio - tolerancia || *meses > *fim + tolerancia;
}

void RegraCronologia(TRegistroAbate& r, const TParametros& p) {
    const TDestino& d = r.destino;
    if (!igual(p.ponto_desclass_cronologia, "CAL") || !igual(d.exigenciaCronologia, 1) ||
        d.motivoDesclassCronologia.isEmpty() || d.motivoDesclassCronologia.toText().empty())
        return;
    TAnomaliaItem& item = r.anomalias.cronologia;
    const auto inicio = numero(r.idade.faixaInicial);
    const auto limite = numero(d.mesMaximoCronologia);
    // An unknown class or a destination without a limit is not known to be beyond it.
    if (inicio && limite && *inicio >= *limite) {
        item.desclassificado = true;
        item.siglaMotivo = d.motivoDesclassCronologia.toText();
    } else {
        item.desclassificado = false;
        item.siglaMotivo.clear();
    }
}

void RegraRaca(TRegistroAbate& r, const Value& modo) {
    if (!modoDIA(modo)) return;
    const auto dia = numero(r.DIA.Raca.idRaca);
    if (!dia) {
        r.anomalias.raca.desclassificado = false;
        return;
    }
    const auto raca = numero(r.raca.idRaca);
    r.anomalias.raca.desclassificado = !raca || *raca != *dia;
}

void MarcaSemDIA(TAnomalia& a) {
    for (TAnomaliaItem* item : {&a.DIA, &a.sexo, &a.idade, &a.raca}) item->desclassificado = true;
}

void MarcaPreAbate(TAnomalia& a, TListaPreAbate motivos) {
    a.desclassificadoPreAbate = !motivos.empty();
    a.preAbate = std::move(motivos);
}

std::string CalculaResultadoClassificacao(const TRegistroAbate& r, const TSiglaRastreabilidade& siglas) {
    const std::string brinco = r.numeroBrinco.toText();
    if (ehCodigo(brinco, siglas.SB) || ehCodigo(brinco, siglas.NR)) return "NR";
    if (ehCodigo(brinco, siglas.SB_EX)) return "EX";
    const TAnomalia& a = r.anomalias;
    if ((a.validarPreAbate && a.desclassificadoPreAbate) || a.DIA.conta() || a.sexo.conta() || a.idade.conta() ||
        a.raca.conta() || a.cronologia.conta())
        return "NE";
    return "EX";
}

std::vector<TLinhaHistorico> LinhasHistoricoAnomalia(const TRegistroAbate& r, const TSiglaRastreabilidade& siglas,
                                                     const std::string& resultado,
                                                     const std::vector<std::string>& motivosManuais,
                                                     const TBuscaMotivoDestino& motivoNoDestino) {
    const TAnomalia& a = r.anomalias;
    const std::string brinco = r.numeroBrinco.toText();
    const bool codigo = ehSiglaRastreabilidade(siglas, brinco);
    auto desclassifica = [&](const std::string& motivo) {
        if (!motivoNoDestino) return false;
        const auto v = motivoNoDestino(motivo);
        return v && *v == 1;
    };

    std::vector<TLinhaHistorico> linhas;
    // The table keeps one row per record, motive and control point, the first one written.
    std::set<std::pair<std::string, std::string>> escritas;
    auto linha = [&](const std::string& motivo, const std::string& res, const char* ponto) {
        if (escritas.emplace(motivo, ponto).second) linhas.push_back({motivo, res, ponto});
    };

    if (a.DIA.conta() && !codigo) linha(a.DIA.siglaMotivo, resultado, "CAL");
    if (a.DIA.desclassificado && (ehCodigo(brinco, siglas.SB) || ehCodigo(brinco, siglas.SB_EX)) &&
        r.Gta.qtdDIAGTA > 0 && desclassifica(siglas.SB))
        linha(siglas.SB, "NE", "CAL");
    if (a.sexo.conta() && !codigo) linha(a.sexo.siglaMotivo, resultado, "CAL");
    if (a.sexoRecebimento.conta()) linha(a.sexoRecebimento.siglaMotivo, resultado, "CAL");
    if (a.idade.conta() && !codigo) linha(a.idade.siglaMotivo, resultado, "CAL");
    // The station never gives the chronology item a result of its own; its row then carries
    // the record's, as the other rows of this point do, rather than an empty result.
    if (a.cronologia.conta())
        linha(a.cronologia.siglaMotivo,
              a.cronologia.resultadoClassificacao.empty() ? resultado : a.cronologia.resultadoClassificacao, "CAL");
    if (a.raca.conta() && !codigo) linha(a.raca.siglaMotivo, resultado, "CAL");
    if (a.desclassificadoCanaleta) {
        for (const std::string& motivo : motivosManuais) {
            const auto v = motivoNoDestino ? motivoNoDestino(motivo) : std::nullopt;
            if (!v) continue;  // the destination does not list it
            linha(motivo, *v == 1 ? "NE" : "EX", "CAL");
        }
    }
    if (a.desclassificadoPreAbate && a.validarPreAbate && !codigo) {
        for (const TAnomaliaItem& item : a.preAbate)
            if (desclassifica(item.siglaMotivo)) linha(item.siglaMotivo, item.resultadoClassificacao, "CUR");
    }
    return linhas;
}

}  // namespace controlpoint
