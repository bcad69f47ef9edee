#include "labels/column_layout.h"

#include <algorithm>
#include <cctype>

#include "db/declared_type.h"
#include "db/error.h"
#include "labels/printer_port.h"
#include "session/routines.h"
#include "db/text.h"

namespace labels {

const char* const Q_Campos =
    "SELECT R.ORDEM ORDEM_REGISTRO, C.ID_LAYOUT_EXP_CAMPO, C.ID_LAYOUT_EXP_REGISTRO, C.ORDEM, C.TIPO,\n"
    "       C.FORMATO, C.TAMANHO, C.CONTEUDO, C.NOME\n"
    "  FROM VALTO_VEN.LAYOUT_EXP_REGISTRO R, VALTO_VEN.LAYOUT_EXP_CAMPO C\n"
    " WHERE C.ID_LAYOUT_EXP_REGISTRO = R.ID_LAYOUT_EXP_REGISTRO\n"
    "   AND R.ID_LAYOUT_EXP = :ID_LAYOUT_EXP\n"
    " ORDER BY R.ORDEM, C.ORDEM";

namespace {

// An SQL string literal: single quotes doubled, so layout texts can never end the literal.
std::string literal(const std::string& text) {
    std::string out = "'";
    for (char ch : text) {
        out += ch;
        if (ch == '\'') out += '\'';
    }
    return out + "'";
}

// A double-quoted identifier; a name holding a double quote cannot be a result column of
// the layout SQL that we would reach anyway, but it must not break out of the quotes.
std::string quotedName(const std::string& name) {
    std::string out = "\"";
    for (char ch : name) {
        out += ch;
        if (ch == '"') out += '"';
    }
    return out + "\"";
}

TipoColunaLayout kindFromDeclared(const std::string& declared) {
    switch (db::declaredKind(declared)) {
        case db::DeclaredKind::Number: return TipoColunaLayout::Numero;
        case db::DeclaredKind::Date: return TipoColunaLayout::DataHora;
        case db::DeclaredKind::Text: return TipoColunaLayout::Caracter;
        case db::DeclaredKind::Other: break;
    }
    return TipoColunaLayout::Outro;
}

TipoColunaLayout kindFromValue(const db::Value& v) {
    if (v.kind() == db::Kind::Boolean) return TipoColunaLayout::Outro;
    if (v.isNumber()) return TipoColunaLayout::Numero;
    if (v.isDateTime()) return TipoColunaLayout::DataHora;
    if (v.isText()) return TipoColunaLayout::Caracter;
    return TipoColunaLayout::Outro;
}

}  // namespace

std::vector<CampoLayout> CarregaCamposLayout(db::Connection& c, double idLayout) {
    db::Query q(c, Q_Campos);
    q.bindInt("ID_LAYOUT_EXP", static_cast<int64_t>(idLayout));
    q.open();
    std::vector<CampoLayout> campos;
    for (; !q.eof(); q.next()) {
        CampoLayout f;
        f.ordemRegistro = q.field("ORDEM_REGISTRO").toInt64();
        f.ordem = q.field("ORDEM").toInt64();
        f.tipo = q.field("TIPO").toText();
        f.formato = q.field("FORMATO");
        f.tamanho = q.field("TAMANHO");
        f.conteudo = q.field("CONTEUDO").toText();
        f.nome = q.field("NOME").toText();
        campos.push_back(std::move(f));
    }
    return campos;
}

std::vector<ColunaLayout> ColunasDoResultado(db::Query& q) {
    std::vector<ColunaLayout> colunas;
    for (int i = 0; i < q.fieldCount(); ++i) {
        ColunaLayout col;
        col.nome = q.fieldName(i);
        col.tipo = kindFromDeclared(q.declaredType(i));
        colunas.push_back(col);
    }
    // Expressions carry no declared type: their values tell.
    db::Query& rows = q;
    for (size_t i = 0; i < colunas.size(); ++i) {
        if (!q.declaredType(static_cast<int>(i)).empty()) continue;
        TipoColunaLayout kind = TipoColunaLayout::Caracter;
        const int at = rows.recNo();
        for (rows.first(); !rows.eof(); rows.next()) {
            const db::Value v = rows.field(static_cast<int>(i));
            if (!v.isEmpty()) {
                kind = kindFromValue(v);
                break;
            }
        }
        rows.first();
        for (int k = 0; k < at && !rows.eof(); ++k) rows.next();
        colunas[i].tipo = kind;
    }
    return colunas;
}

ConsultaColunas MontarColunaLayout(const std::vector<CampoLayout>& campos, const std::vector<ColunaLayout>& colunas,
                                   const std::string& sqlLayout) {
    ConsultaColunas out;
    std::string lista;
    for (const CampoLayout& f : campos) {
        const std::string alias = ") AS X" + std::to_string(f.ordemRegistro);
        const std::string tamanho = std::to_string(f.tamanho.toInt64());
        std::string item;
        const bool constante = f.tipo != "V";
        if (constante) {
            item = "RPAD(" + literal(f.conteudo) + ", " + tamanho + alias;
        } else {
            const ColunaLayout* col = nullptr;
            for (const ColunaLayout& c : colunas)
                if (c.nome == f.conteudo) col = &c;
            if (!col)
                for (const ColunaLayout& c : colunas)
                    if (db::upperAscii(c.nome) == db::upperAscii(f.conteudo)) col = &c;
            if (!col) throw db::Error("Campo '" + f.conteudo + "' não encontrado");
            const std::string nome = quotedName(col->nome);
            const std::string formato = literal(f.formato.toText());
            switch (col->tipo) {
                case TipoColunaLayout::Numero:
                    item = "RPAD(TRIM(TO_CHAR(" + nome + ", " + formato + ", 'NLS_NUMERIC_CHARACTERS='',.''')), " +
                           tamanho + alias;
                    break;
                case TipoColunaLayout::DataHora:
                    item = "RPAD(TO_CHAR(" + nome + " , " + formato + "), " + tamanho + alias;
                    break;
                case TipoColunaLayout::Caracter: item = "RPAD(" + nome + ", " + tamanho + alias; break;
                case TipoColunaLayout::Outro: break;
            }
        }
        if (item.empty()) continue;
        if (lista.empty()) lista = "SELECT ";
        else lista += constante ? "\r, " : ", ";
        lista += item;
        out.registroDoItem.push_back(f.ordemRegistro);
    }
    out.sql = lista.empty() ? "SELECT NULL LINHA FROM (" + sqlLayout + ")" : lista + "   FROM (" + sqlLayout + ")";
    return out;
}

std::vector<std::string> LinhasDasColunas(db::Query& q, const ConsultaColunas& consulta) {
    std::vector<std::string> linhas;
    const int itens = static_cast<int>(consulta.registroDoItem.size());
    for (q.first(); !q.eof(); q.next()) {
        if (itens == 0) {
            linhas.emplace_back();
            continue;
        }
        // Items are read by position: the items of one record share one name, which a
        // backend may present renamed or only once.
        std::string linha;
        for (int i = 0; i < itens && i < q.fieldCount(); ++i) {
            if (i > 0 && consulta.registroDoItem[static_cast<size_t>(i)] !=
                             consulta.registroDoItem[static_cast<size_t>(i - 1)]) {
                linhas.push_back(linha);
                linha.clear();
            }
            linha += q.field(i).toText();
        }
        linhas.push_back(linha);
    }
    return linhas;
}

int ImprimirLayoutColunas(db::Connection& c, const std::string& sqlLayout,
                          const std::function<void(db::Query&)>& bindParams, const std::string& porta,
                          double idLayout) {
    std::vector<ColunaLayout> colunas;
    {
        db::Query amostra(c, sqlLayout);
        bindParams(amostra);
        amostra.open();
        colunas = ColunasDoResultado(amostra);
    }
    const ConsultaColunas consulta = MontarColunaLayout(CarregaCamposLayout(c, idLayout), colunas, sqlLayout);
    db::Query q(c, consulta.sql);
    bindParams(q);
    q.open();
    const std::vector<std::string> linhas = LinhasDasColunas(q, consulta);
    try {
        ImprimirLinhasColunas(linhas, porta);
    } catch (...) {
        session::SetDataUtilizacaoLayout(c, idLayout);
        throw;
    }
    session::SetDataUtilizacaoLayout(c, idLayout);
    return static_cast<int>(linhas.size());
}

}  // namespace labels
