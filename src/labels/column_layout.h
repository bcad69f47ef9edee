#pragma once
// Column layouts: the older label layouts (NOVO_LAYOUT other than 1) described by records
// (one printed line each, VALTO_VEN.LAYOUT_EXP_REGISTRO) and fields (the pieces of a line,
// VALTO_VEN.LAYOUT_EXP_CAMPO). The layout's SQL is wrapped in a generated query whose
// select list pads and formats every piece in the database, so the printed text is the
// database's own formatting (decimal comma, dot as group separator).
#include <functional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/query.h"
#include "db/value.h"

namespace labels {

// One field of a column layout, as Q_Campos reads it.
struct CampoLayout {
    int64_t ordemRegistro = 0;  // ORDEM of its record: the line it belongs to
    int64_t ordem = 0;          // ORDEM within the line
    std::string tipo;           // "V" = a column of the layout SQL; anything else = constant text
    db::Value formato;          // TO_CHAR mask for numbers and dates
    db::Value tamanho;          // width in characters
    std::string conteudo;       // the constant text, or the column's name
    std::string nome;
};

// How a column of the layout SQL is formatted.
enum class TipoColunaLayout { Numero, DataHora, Caracter, Outro };

// A column of the layout SQL's result: its name as the result presents it and its kind.
struct ColunaLayout {
    std::string nome;
    TipoColunaLayout tipo = TipoColunaLayout::Outro;
};

// The fields of a layout, ordered by record and then field order.
extern const char* const Q_Campos;
// Reads the fields of layout `idLayout` with Q_Campos; none when the layout has no field.
// The database's errors pass through as db::Error.
std::vector<CampoLayout> CarregaCamposLayout(db::Connection& c, double idLayout);

// The kind of each column of an opened query: from the declared type of the column when
// the backend reports one, else from the first non-null value; a column that is null on
// every row (or a result without rows) is taken as character.
std::vector<ColunaLayout> ColunasDoResultado(db::Query& q);

// The generated query, and for each of its select items the record (line) it belongs to.
struct ConsultaColunas {
    std::string sql;
    std::vector<int64_t> registroDoItem;
};

// Builds the select list over the layout SQL. A variable field naming no column of the
// result throws db::Error naming it; a column of another kind contributes no item.
ConsultaColunas MontarColunaLayout(const std::vector<CampoLayout>& campos, const std::vector<ColunaLayout>& colunas,
                                   const std::string& sqlLayout);

// The printed lines of an opened generated query: per row, consecutive items of one record
// joined into one line. Lines come untrimmed; the port writer trims them. A query without
// items gives one empty line per row.
std::vector<std::string> LinhasDasColunas(db::Query& q, const ConsultaColunas& consulta);

// Prints a column layout: runs the layout SQL once to learn its column kinds, builds the
// generated query, runs it with the same parameters (`bindParams` binds them on a query
// holding either text) and writes the lines to the port as one job. Once the port was
// tried, the layout's use is recorded (SetDataUtilizacaoLayout), also when writing failed.
// Returns the number of lines written.
int ImprimirLayoutColunas(db::Connection& c, const std::string& sqlLayout,
                          const std::function<void(db::Query&)>& bindParams, const std::string& porta,
                          double idLayout);

}  // namespace labels
