#include "session/param_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace session {

ParametroTexto lerParametroTexto(const std::string& texto) {
    const auto eq = texto.find('=');
    const auto colon = eq == std::string::npos ? std::string::npos : texto.find(':', eq + 1);
    if (eq == std::string::npos || eq == 0) throw ParametroInvalido("parâmetro sem nome: " + texto);
    ParametroTexto p;
    p.nome = texto.substr(0, eq);
    if (!p.nome.empty() && p.nome[0] == ':') p.nome.erase(0, 1);
    const std::string type = texto.substr(eq + 1, colon == std::string::npos ? std::string::npos : colon - eq - 1);
    const std::string value = colon == std::string::npos ? std::string() : texto.substr(colon + 1);
    if (type == "null") {
        p.valor = db::Value::null();
        return p;
    }
    if (colon == std::string::npos) throw ParametroInvalido("parâmetro sem valor: " + texto);
    if (type == "text") {
        p.valor = db::Value::text(value);
    } else if (type == "int") {
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(value.c_str(), &end, 10);
        if (value.empty() || *end || errno) throw ParametroInvalido("inteiro inválido: " + texto);
        p.valor = db::Value::int64(v);
    } else if (type == "float") {
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        if (value.empty() || *end || !std::isfinite(v)) throw ParametroInvalido("número inválido: " + texto);
        p.valor = db::Value::real(v);
    } else if (type == "date") {
        const bool shapeOk = value.size() == 10 || (value.size() == 19 && value[10] == 'T');
        const auto d = shapeOk ? db::DateTime::fromIso(value) : std::nullopt;
        if (!d) throw ParametroInvalido("data inválida: " + texto);
        p.valor = db::Value::dateTime(*d);
    } else {
        throw ParametroInvalido("tipo desconhecido em " + texto + " (int, float, text, date, null)");
    }
    return p;
}

}  // namespace session
