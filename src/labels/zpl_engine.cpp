#include "labels/zpl_engine.h"

#include <QLocale>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "labels/printer_port.h"
#include "session/routines.h"

namespace labels {

namespace {

bool isBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) <= ' '; });
}

}  // namespace

TTipoDados tipoDadosDoValor(const db::Value& v) {
    switch (v.kind()) {
        case db::Kind::Text: return TTipoDados::String;
        case db::Kind::DateTime: return TTipoDados::DateTime;
        case db::Kind::Single:
        case db::Kind::Double:
        case db::Kind::Currency: return TTipoDados::Float;
        case db::Kind::Int8:
        case db::Kind::UInt8:
        case db::Kind::Int16:
        case db::Kind::UInt16:
        case db::Kind::Int32:
        case db::Kind::UInt32:
        case db::Kind::Int64:
        case db::Kind::Boolean: return TTipoDados::Integer;
        case db::Kind::Null:
        case db::Kind::Unassigned: return TTipoDados::Unknown;
    }
    return TTipoDados::Unknown;
}

int TParametrosEtiquetaList::Add(TParametrosEtiqueta record) {
    items_.push_back(std::make_unique<TParametrosEtiqueta>(std::move(record)));
    return static_cast<int>(items_.size()) - 1;
}

PParametrosEtiqueta TParametrosEtiquetaList::Get(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

PParametrosEtiqueta TParametrosEtiquetaList::GetParam(const std::string& paramName) const {
    for (const auto& p : items_)
        if (mesmoNomeIgnorandoCaixa(p->nome, paramName)) return p.get();
    return nullptr;
}

char separadorDecimalEstacao() {
    static const char sep = [] {
        const QString p = QLocale::system().decimalPoint();
        return p.size() == 1 && p.at(0).unicode() < 0x80 ? static_cast<char>(p.at(0).unicode()) : '.';
    }();
    return sep;
}

namespace {

void bindParametro(db::Query& q, const std::string& name, const TParametrosEtiqueta& p) {
    if (p.valor.isEmpty()) {
        q.bindNull(name);
        return;
    }
    switch (p.tipoDados) {
        case TTipoDados::String: q.bindText(name, p.valor); break;
        case TTipoDados::Integer: q.bindInt(name, p.valor); break;
        case TTipoDados::Float: q.bindDouble(name, p.valor); break;
        case TTipoDados::DateTime: q.bindDate(name, p.valor); break;
        case TTipoDados::Unknown: q.bind(name, p.valor); break;
    }
}

// Runs the data SQL and hands each row's filled template to `each`. Separate from the
// validation so that the caller can record the layout's use on every path out of here.
void percorreLinhas(db::Connection& c, const TParametrosEtiquetaList& parametros, const std::string& dataSql,
                    const std::string& templateZpl, const std::string& id,
                    const std::function<void(const std::string&)>& each) {
    db::Query data(c, dataSql);
    for (const std::string& name : parametrosDoSql(dataSql)) {
        const PParametrosEtiqueta p = parametros.GetParam(name);
        if (!p)
            throw LabelError("Parâmetro (" + name + ") informado no SQL do Layout de Etiqueta (" + id +
                             ") não previsto na Rotina de Impressão");
        bindParametro(data, name, *p);
    }
    data.open();
    const char sep = separadorDecimalEstacao();
    std::vector<ColunaEtiqueta> colunas(static_cast<size_t>(data.fieldCount()));
    for (int i = 0; i < data.fieldCount(); ++i) colunas[static_cast<size_t>(i)].nome = data.fieldName(i);
    for (; !data.eof(); data.next()) {
        for (int i = 0; i < data.fieldCount(); ++i) colunas[static_cast<size_t>(i)].valor = data.field(i);
        each(PreencheTemplateZPL(templateZpl, colunas, sep, id));
    }
}

struct LayoutCarregado {
    std::string id;
    std::string dataSql;
    std::string templateZpl;  // empty when the station's resolution code is not one of ours
    int dpi = 203;
};

// Reads and validates the layout with the template of this station's printer resolution.
LayoutCarregado carregaLayout(db::Connection& c, double idLayout) {
    LayoutCarregado l;
    l.id = numeroComoTexto(idLayout, separadorDecimalEstacao());
    const std::string& id = l.id;

    std::string codigo = "1";
    {
        db::Query q(c,
                    "SELECT RESOLUCAO_IMPRESSORA_ZEBRA\n"
                    "  FROM VALTO_PCP.PARAMETRO_BALANCA\n"
                    " WHERE CODIGO_EMPRESA = VALTO.PKG_VALTO.Get_Empresa\n"
                    "   AND ESTACAO = :estacao");
        q.bindText("estacao", session::NomeEstacao());
        q.open();
        if (!q.eof()) codigo = q.field("RESOLUCAO_IMPRESSORA_ZEBRA").toText();
    }

    std::string t203, t300, t600;
    {
        db::Query q(c,
                    "SELECT SQL, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300dpi, LAYOUT_ETIQUETA_600dpi\n"
                    "  FROM VALTO_VEN.LAYOUT_EXP\n"
                    " WHERE ID_LAYOUT_EXP = :ID_LAYOUT_EXP\n"
                    "   AND NOVO_LAYOUT = 1");
        q.bindDouble("ID_LAYOUT_EXP", idLayout);
        q.open();
        if (q.eof()) throw LabelError("Layout Etiqueta (" + id + ") não localizado. Por favor verifique.");
        l.dataSql = q.field("SQL").toText();
        t203 = q.field("LAYOUT_ETIQUETA").toText();
        t300 = q.field("LAYOUT_ETIQUETA_300dpi").toText();
        t600 = q.field("LAYOUT_ETIQUETA_600dpi").toText();
    }

    if (isBlank(l.dataSql))
        throw LabelError("O campo Comando SQL do Layout Etiqueta (" + id + ") está vazio. Por favor verifique.");
    auto blankTemplate = [&](const char* dpi) {
        return LabelError(std::string("O campo Código ZPL ") + dpi + " dpi do Layout Etiqueta (" + id +
                          ") está vazio. Por favor verifique.");
    };
    if (codigo == "1") {
        if (isBlank(t203)) throw blankTemplate("203");
        l.templateZpl = t203;
    } else if (codigo == "2") {
        if (isBlank(t300)) throw blankTemplate("300");
        l.templateZpl = t300;
        l.dpi = 300;
    } else if (codigo == "3") {
        if (isBlank(t600)) throw blankTemplate("600");
        l.templateZpl = t600;
        l.dpi = 600;
    }
    return l;
}

}  // namespace

bool ImprimirLayoutZPL(db::Connection& c, const TParametrosEtiquetaList& parametros, const std::string& porta,
                       double idLayout, int* jobsSent) {
    if (jobsSent) *jobsSent = 0;
    const LayoutCarregado l = carregaLayout(c, idLayout);
    try {
        percorreLinhas(c, parametros, l.dataSql, l.templateZpl, l.id, [&](const std::string& zpl) {
            if (EnviarImpressora(zpl, porta) && jobsSent) ++*jobsSent;
        });
    } catch (...) {
        // An error of this call replaces the one being reported, as the layout's use could
        // not be recorded either.
        session::SetDataUtilizacaoLayout(c, idLayout);
        throw;
    }
    session::SetDataUtilizacaoLayout(c, idLayout);
    return true;
}

void PercorreEtiquetasLayoutZPL(db::Connection& c, const TParametrosEtiquetaList& parametros, double idLayout,
                                const std::function<void(const std::string& zpl, int dpi)>& etiqueta) {
    const LayoutCarregado l = carregaLayout(c, idLayout);
    percorreLinhas(c, parametros, l.dataSql, l.templateZpl, l.id, [&](const std::string& zpl) {
        // What the printer would not receive is not shown either.
        if (!isBlank(zpl)) etiqueta(zpl, l.dpi);
    });
}

bool ImprimirEtiquetaZPL(db::Connection& c, const db::Query& statement, const std::string& porta,
                         double idLayout) {
    TParametrosEtiquetaList lista;
    const auto& bound = statement.boundValues();
    for (const std::string& name : parametrosDoSql(statement.sql())) {
        TParametrosEtiqueta p;
        p.nome = name;
        p.valor = db::Value::null();
        for (const auto& [boundName, value] : bound)
            if (mesmoNomeIgnorandoCaixa(boundName, name)) p.valor = value;
        p.tipoDados = tipoDadosDoValor(p.valor);
        lista.Add(std::move(p));
    }
    return ImprimirLayoutZPL(c, lista, porta, idLayout);
}

}  // namespace labels
