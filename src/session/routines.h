#pragma once
// Small database chores and helpers that every form uses. Each database routine runs one
// statement on the session's connection in its own statement object.
#include <cstdint>
#include <string>

#include "db/connection.h"
#include "db/value.h"

namespace session {

db::DateTime GetDataServidor(db::Connection& c);
// Throws db::Error("Sequence <name> não existe!") when the sequence does not exist
// (ORA-02289); any other failure keeps its own error.
double GetNextVal(db::Connection& c, const std::string& sequence);
db::Value GetEmpresaSessao(db::Connection& c);
db::Value GetConfigValto(db::Connection& c, const std::string& column);
db::Value GetCampoTabela(db::Connection& c, const std::string& table, const std::string& column,
                         const std::string& keyColumn, const std::string& condition,
                         const db::Value& key);
// Throws db::Error("Tipo de dado inválido!") for a value of an unsupported kind.
void InsereClausulaIn(db::Connection& c, int32_t key, const db::Value& value);
void ApagaClausulaIn(db::Connection& c, int32_t key);
// The scratch list (VALTO.CLAUSULA_IN) is private to the session: a new session after a lost
// connection starts it empty. What the two routines above left in it is kept per connection
// and written again by the session's set-up (RestauraClausulaIn); a new connect of the
// program forgets it (EsqueceClausulaIn).
void RestauraClausulaIn(db::Connection& c);
void EsqueceClausulaIn(const db::Connection& c);
void SetDataUtilizacaoLayout(db::Connection& c, double idLayoutExp);

std::string NomeEstacao();
bool ContemNaoNumerico(const std::string& text);
// Pairs of hex digits, bytes taken two at a time as UTF-16LE code units; result UTF-8.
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
