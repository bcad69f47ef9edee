#pragma once
// The template label layout engine: a layout of VALTO_VEN.LAYOUT_EXP (NOVO_LAYOUT = 1) is an
// SQL statement that fetches the data of the labels and up to three ZPL templates, one per
// printer resolution. Each result row fills the template of the station's resolution and
// goes to the printer port as a job of its own.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/query.h"
#include "db/value.h"

namespace labels {

// A failure of the layout engine, with the text the operator sees.
class LabelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The type a label parameter is declared with when it is bound. Unknown: the caller left
// the parameter unset; it is bound with its value's own kind (a null as null).
enum class TTipoDados { Unknown, String, Integer, Float, DateTime };

struct TParametrosEtiqueta {
    std::string nome;  // as written in the SQL, without the colon
    db::Value valor;
    TTipoDados tipoDados = TTipoDados::Unknown;
};
using PParametrosEtiqueta = TParametrosEtiqueta*;

// The type tag that matches a value's kind (Unknown for null and unassigned).
TTipoDados tipoDadosDoValor(const db::Value& v);

// The named values handed to a layout's SQL. Owns its records.
class TParametrosEtiquetaList {
public:
    // Appends; returns the new index.
    int Add(TParametrosEtiqueta record);
    // The record at a position; nullptr outside the list.
    PParametrosEtiqueta Get(int index) const;
    // The first record whose name equals paramName ignoring letter case; nullptr when none.
    PParametrosEtiqueta GetParam(const std::string& paramName) const;
    int Count() const { return static_cast<int>(items_.size()); }

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> items_;
};

// The named parameters of a statement text: the distinct names written after a colon
// (letter case ignored, first spelling kept), in order of first appearance. Text inside
// string literals, quoted names and comments is not looked at, nor ":=".
std::vector<std::string> parametrosDoSql(const std::string& sql);

// Whether two names are equal ignoring letter case, for every letter (the plant's names
// are Portuguese: "ação" and "AÇÃO" are one name). Bytes that are not valid UTF-8 must be
// equal as they are.
bool mesmoNomeIgnorandoCaixa(const std::string& a, const std::string& b);

// A number in plain decimal notation (no exponent, no thousands separator) with the given
// decimal separator, by the plant's one rule for numbers as text (db::plainNumberText):
// 1234567890123456 stays 1234567890123456, 1e300 is a 1 and 300 zeros, 0.1 + 0.2 is 0.3.
std::string numeroComoTexto(double v, char decimalSeparator);

// The decimal separator of the station's locale.
char separadorDecimalEstacao();

// A column value as a label shows it: null as the empty text, texts unchanged, numbers in
// plain notation with the decimal separator, date-times as "dd/mm/yyyy" followed by
// " hh:nn:ss" when the time of day is not midnight.
std::string valorComoTexto(const db::Value& v, char decimalSeparator);

struct ColunaEtiqueta {
    std::string nome;  // as the result presents it
    db::Value valor;
};

// The largest label text the engine sends, in bytes. A label printer keeps a whole label
// in its memory, a few megabytes on the plant's models; and since a value may hold the
// placeholder of a later column, substitution alone could otherwise grow a label without
// bound.
constexpr size_t kTamanhoMaximoEtiqueta = 8u * 1024u * 1024u;

// Fills a template with one result row. Column by column, in order: when the template
// holds "<<NAME>>" spelled exactly, every occurrence of it in any letter case becomes the
// value as text; then the same for "<<UNICODE NAME>>", whose value is hexadecimal UTF-16LE
// text decoded with HexParaTexto. Everything else is kept byte for byte. A UNICODE value
// holding anything but hexadecimal digits throws LabelError naming the column; `idLayout`
// is the layout's identifier for that text. A label that would grow past
// kTamanhoMaximoEtiqueta throws LabelError before it is built.
std::string PreencheTemplateZPL(const std::string& templateZpl, const std::vector<ColunaEtiqueta>& colunas,
                                char decimalSeparator, const std::string& idLayout);

// Prints the template layout idLayout (ID_LAYOUT_EXP) to the port, one job per row of the
// layout's SQL, with the template of this station's printer resolution. Returns true when
// every row was sent; every failure throws (LabelError with the engine's texts, db::Error,
// PrinterError). The layout's use is recorded (SetDataUtilizacaoLayout) once the layout
// is validated, whatever happens after. `jobsSent`, when given, receives the number of
// jobs that reached the port (blank labels are not sent), also when a later row fails.
bool ImprimirLayoutZPL(db::Connection& c, const TParametrosEtiquetaList& parametros, const std::string& porta,
                       double idLayout, int* jobsSent = nullptr);

// Runs the template layout idLayout exactly as ImprimirLayoutZPL does (same validation, SQL,
// parameters and template of this station's printer resolution) but hands each label that
// would be sent to `etiqueta` instead of a port, with the template's resolution in dots per
// inch (203, 300 or 600); the layout's use is not recorded, as nothing was printed. Throws
// as ImprimirLayoutZPL.
void PercorreEtiquetasLayoutZPL(db::Connection& c, const TParametrosEtiquetaList& parametros, double idLayout,
                                const std::function<void(const std::string& zpl, int dpi)>& etiqueta);

// Prints with the parameters of a prepared statement: every parameter of its text with the
// value bound to it (the type from the bound value's kind), unset ones as null of unknown
// type.
bool ImprimirEtiquetaZPL(db::Connection& c, const db::Query& statement, const std::string& porta,
                         double idLayout);

}  // namespace labels
