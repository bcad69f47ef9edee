#pragma once
// Small database chores and helpers that every form uses. Each database routine runs one
// statement on the session's connection in its own statement object.
#include <cstdint>
#include <string>

#include "db/connection.h"
#include "db/value.h"

namespace session {

// The server's date and time (SYSDATE). Throws the database's error (db::Error).
db::DateTime GetDataServidor(db::Connection& c);
// The next value of the sequence (blanks around its name ignored).
// Throws db::Error("Sequence <name> não existe!") when the sequence does not exist
// (ORA-02289); any other failure keeps its own error.
double GetNextVal(db::Connection& c, const std::string& sequence);
// The session's company (VALTO.PKG_VALTO.Get_Empresa) as an Int32; null when it has none.
// Throws the database's error.
db::Value GetEmpresaSessao(db::Connection& c);
// The column of VALTO.CONFIG_VALTO's first row; null when the table is empty. Throws the
// database's error (an unknown column included).
db::Value GetConfigValto(db::Connection& c, const std::string& column);
// `column` of the first row of `table` whose `keyColumn` equals `key` (and that meets
// `condition`, an SQL condition, when not empty), as text; null when there is no such row
// or the value is null. The names and the condition are written into the statement as
// given. Throws the database's error.
db::Value GetCampoTabela(db::Connection& c, const std::string& table, const std::string& column,
                         const std::string& keyColumn, const std::string& condition,
                         const db::Value& key);
// Adds the value to the session's scratch list under `key` (a number, date or text column
// by its kind) and remembers it for RestauraClausulaIn. Throws db::Error("Tipo de dado
// inválido!") for a value of an unsupported kind, or the database's error (then nothing is
// remembered).
void InsereClausulaIn(db::Connection& c, int32_t key, const db::Value& value);
// Removes every row of `key` from the scratch list and from what is remembered. Throws the
// database's error (then what is remembered is kept).
void ApagaClausulaIn(db::Connection& c, int32_t key);
// The scratch list (VALTO.CLAUSULA_IN) is private to the session: a new session after a lost
// connection starts it empty. What the two routines above left in it is kept per connection
// and written again by the session's set-up (RestauraClausulaIn); a new connect of the
// program forgets it (EsqueceClausulaIn).
// Both throw nothing but the database's errors while writing rows again.
void RestauraClausulaIn(db::Connection& c);
void EsqueceClausulaIn(const db::Connection& c);
// Marks the export layout as used now (valto_ven.pkg_layout_exp). Throws the database's error.
void SetDataUtilizacaoLayout(db::Connection& c, double idLayoutExp);

// The station's name as the plant knows it: the terminal session's ClientName, else the
// computer's name (the plant's station-name rule). Never fails.
std::string NomeEstacao();
// Whether the text has a character other than the digits 0-9 (an empty text has none).
bool ContemNaoNumerico(const std::string& text);
// Pairs of hex digits, bytes taken two at a time as UTF-16LE code units; result UTF-8.
// Never fails: a pair that is not hexadecimal is a zero byte, a last odd digit or byte is
// dropped, a lone surrogate becomes U+FFFD.
std::string HexParaTexto(const std::string& hex);

// What the operator reads while the plant's server is away (instead of a box per key): the
// next action connects again.
constexpr const char* kSemConexaoPlanta = "Sem conexão com o banco da planta: tentando novamente...";

// The silent abort: ends an operation after a notice was shown; never shown again.
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace session
