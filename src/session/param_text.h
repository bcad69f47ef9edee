#pragma once
// The tools' statement parameters on the command line: NAME=TYPE:VALUE, TYPE one of int,
// float, text, date (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS) or null ("NAME=null" needs no value).
// Every tool reads them the same way.
#include <stdexcept>
#include <string>

#include "db/value.h"

namespace session {

struct ParametroTexto {
    std::string nome;  // without a leading ':'
    db::Value valor;   // Int64, Double, Text, DateTime or Null
};

// A parameter text that cannot be read; the message names the text.
struct ParametroInvalido : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Reads one NAME=TYPE:VALUE text. Throws ParametroInvalido when the name is missing, the
// type unknown or the value not of its type.
ParametroTexto lerParametroTexto(const std::string& texto);

}  // namespace session
