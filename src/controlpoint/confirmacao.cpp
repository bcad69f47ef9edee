#include "controlpoint/confirmacao.h"

#include <cmath>

namespace controlpoint {

std::string CrachaDaSequencia(const Value& sequenciaAbate) {
    const long long n = sequenciaAbate.isEmpty() ? 0 : std::llround(sequenciaAbate.toDouble());
    std::string digits = std::to_string(n < 0 ? -n : n);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return (n < 0 ? "-" : "") + digits;
}

Value CrachaDoRegistro(const TParametros& p, const TRegistroAbate& r) {
    if (igual(p.metodoIdentificaAnimalAbate, "E") && igual(p.pontoLeituraCracha, 1))
        return Value::text(CrachaDaSequencia(r.sequenciaAbate));
    return r.numeroCracha;
}

}  // namespace controlpoint
