// Label templates and column values are written by label designers and by whoever fills
// the plant's tables: the filling must stay within its bound and never crash, whatever bytes
// they hold.
//
// Input: the template, then columns, each "\x01NAME\x02VALUE" (a value starting with "\x03"
// is taken as a number from the bytes that follow).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "labels/zpl_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    size_t at = in.find('\x01');
    const std::string tpl = in.substr(0, at);
    std::vector<labels::ColunaEtiqueta> cols;
    while (at != std::string::npos && cols.size() < 16) {
        const size_t next = in.find('\x01', at + 1);
        const std::string item = in.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        const size_t sep = item.find('\x02');
        labels::ColunaEtiqueta c;
        c.nome = item.substr(0, sep);
        const std::string value = sep == std::string::npos ? std::string() : item.substr(sep + 1);
        if (!value.empty() && value[0] == '\x03') {
            double d = 0;
            std::memcpy(&d, value.data() + 1, std::min(value.size() - 1, sizeof d));
            c.valor = db::Value::real(d);
        } else if (sep == std::string::npos) {
            c.valor = db::Value::null();
        } else {
            c.valor = db::Value::text(value);
        }
        cols.push_back(std::move(c));
        at = next;
    }

    try {
        const std::string out = labels::PreencheTemplateZPL(tpl, cols, ',', "1");
        if (out.size() > labels::kTamanhoMaximoEtiqueta) std::abort();
        // Only placeholders change: a template without one comes back as it was.
        if (tpl.find("<<") == std::string::npos && out != tpl) std::abort();
    } catch (const labels::LabelError&) {
    }

    for (const auto& c : cols) {
        if (c.valor.kind() == db::Kind::Double) {
            const std::string text = labels::numeroComoTexto(c.valor.toDouble(), '.');
            // Plain notation: digits, one point, a sign; nothing else.
            if (text != "NAN" && text != "INF" && text != "-INF" &&
                text.find_first_not_of("-.0123456789") != std::string::npos)
                std::abort();
            if (text.find('e') != std::string::npos) std::abort();
        }
        // A name always equals itself in any case form the engine compares.
        if (!labels::mesmoNomeIgnorandoCaixa(c.nome, c.nome)) std::abort();
    }
    labels::parametrosDoSql(in);
    return 0;
}
