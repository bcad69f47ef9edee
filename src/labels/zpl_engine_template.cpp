// The layout engine's rules that need neither the database nor a printer: names compared
// ignoring letter case, value texts, placeholder filling, the parameters of a statement.
// Kept apart so that they can be tested and fuzzed on their own.
#include <QChar>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <system_error>

#include "db/number_text.h"
#include "labels/zpl_engine.h"
#include "session/routines.h"

namespace labels {

namespace {

// One unit of a byte text: a code point decoded from well-formed UTF-8, or a single byte
// that is not part of one (templates and values may hold any bytes).
struct Unidade {
    char32_t cp;
    size_t len;
    bool valido;
};

Unidade decodifica(const std::string& s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1, true};
    size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) len = 2, cp = b0 & 0x1F, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0) len = 3, cp = b0 & 0x0F, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0) len = 4, cp = b0 & 0x07, min = 0x10000;
    else return {b0, 1, false};
    if (i + len > s.size()) return {b0, 1, false};
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {b0, 1, false};
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {b0, 1, false};
    return {cp, len, true};
}

char32_t dobra(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp - 'A' + 'a' : cp;
    return QChar::toCaseFolded(cp);
}

// A needle decoded and folded once, so that scanning a large template decodes only the text.
struct Agulha {
    std::vector<Unidade> unidades;
    explicit Agulha(const std::string& needle) {
        for (size_t i = 0; i < needle.size();) {
            Unidade u = decodifica(needle, i);
            i += u.len;
            if (u.valido) u.cp = dobra(u.cp);
            unidades.push_back(u);
        }
    }
};

// The length in `text` of a match of the needle at `pos` ignoring letter case; 0 when there is
// none. Folded forms may differ in length from the needle (the Kelvin sign is "k").
size_t casaEm(const std::string& text, size_t pos, const Agulha& agulha) {
    size_t i = pos;
    for (const Unidade& n : agulha.unidades) {
        if (i >= text.size()) return 0;
        const Unidade t = decodifica(text, i);
        if (t.valido != n.valido) return 0;
        if (t.valido ? dobra(t.cp) != n.cp : t.cp != n.cp) return 0;
        i += t.len;
    }
    return i - pos;
}

bool isParamChar(char ch) {
    const unsigned char u = static_cast<unsigned char>(ch);
    return std::isalnum(u) || ch == '_' || ch == '$' || ch == '#' || u >= 0x80;
}

LabelError etiquetaGrandeDemais(const std::string& idLayout, const std::string& placeholder) {
    return LabelError("A etiqueta do Layout Etiqueta (" + idLayout + ") passa de " +
                      std::to_string(kTamanhoMaximoEtiqueta / (1024 * 1024)) + " MB" +
                      (placeholder.empty() ? std::string() : " ao substituir " + placeholder) +
                      ", mais do que a impressora comporta. Por favor verifique.");
}

// Every occurrence of `needle` in any letter case replaced, in one pass: a value that holds
// its own placeholder is not substituted again by the same column. The size of the result
// is known before it is built, so a label past the limit costs no memory.
std::string replaceAllIgnoreCase(const std::string& text, const std::string& needle, const std::string& with,
                                 const std::string& idLayout) {
    if (needle.empty()) return text;
    const Agulha agulha(needle);
    std::vector<std::pair<size_t, size_t>> achados;
    size_t tamanho = text.size();
    for (size_t i = 0; i < text.size();) {
        const size_t n = casaEm(text, i, agulha);
        if (n == 0) {
            ++i;
            continue;
        }
        achados.emplace_back(i, n);
        tamanho = tamanho - n + with.size();
        if (tamanho > kTamanhoMaximoEtiqueta) throw etiquetaGrandeDemais(idLayout, needle);
        i += n;
    }
    if (achados.empty()) return text;
    std::string out;
    out.reserve(tamanho);
    size_t from = 0;
    for (const auto& [at, n] : achados) {
        out.append(text, from, at - from);
        out += with;
        from = at + n;
    }
    out.append(text, from, std::string::npos);
    return out;
}

}  // namespace

bool mesmoNomeIgnorandoCaixa(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return casaEm(a, 0, Agulha(b)) == a.size();
}

std::vector<std::string> parametrosDoSql(const std::string& sql) {
    std::vector<std::string> names;
    const size_t n = sql.size();
    size_t i = 0;
    while (i < n) {
        const char ch = sql[i];
        if (ch == '\'' || ch == '"') {
            // A doubled quote inside is the quote itself; both cases just continue the scan.
            ++i;
            while (i < n && sql[i] != ch) ++i;
            ++i;
        } else if (ch == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
        } else if (ch == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (ch == ':' && i + 1 < n && isParamChar(sql[i + 1]) && (i == 0 || sql[i - 1] != ':')) {
            size_t j = i + 1;
            while (j < n && isParamChar(sql[j])) ++j;
            std::string name = sql.substr(i + 1, j - i - 1);
            if (std::none_of(names.begin(), names.end(),
                             [&](const std::string& x) { return mesmoNomeIgnorandoCaixa(x, name); }))
                names.push_back(std::move(name));
            i = j;
        } else {
            ++i;
        }
    }
    return names;
}

std::string numeroComoTexto(double v, char decimalSeparator) { return db::plainNumberText(v, decimalSeparator); }

std::string valorComoTexto(const db::Value& v, char decimalSeparator) {
    switch (v.kind()) {
        case db::Kind::Unassigned:
        case db::Kind::Null: return {};
        case db::Kind::Text: return v.toText();
        case db::Kind::DateTime: {
            const db::DateTime d = v.toDateTime();
            const auto p = d.parts();
            if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0) return d.toDateText();
            return d.toDateTimeText();
        }
        case db::Kind::Single:
        case db::Kind::Double:
        case db::Kind::Currency: return numeroComoTexto(v.toDouble(), decimalSeparator);
        case db::Kind::Boolean: return v.toBool() ? "True" : "False";
        default: return std::to_string(v.toInt64());
    }
}

std::string PreencheTemplateZPL(const std::string& templateZpl, const std::vector<ColunaEtiqueta>& colunas,
                                char decimalSeparator, const std::string& idLayout) {
    if (templateZpl.size() > kTamanhoMaximoEtiqueta) throw etiquetaGrandeDemais(idLayout, {});
    std::string copy = templateZpl;
    for (const ColunaEtiqueta& col : colunas) {
        const std::string plain = "<<" + col.nome + ">>";
        if (copy.find(plain) != std::string::npos)
            copy = replaceAllIgnoreCase(copy, plain, valorComoTexto(col.valor, decimalSeparator), idLayout);
        const std::string unicode = "<<UNICODE " + col.nome + ">>";
        if (copy.find(unicode) != std::string::npos) {
            const std::string hex = valorComoTexto(col.valor, decimalSeparator);
            if (!std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); }))
                throw LabelError("O campo " + col.nome + " do Layout Etiqueta (" + idLayout +
                                 ") não contém um texto hexadecimal válido para " + unicode + ".");
            copy = replaceAllIgnoreCase(copy, unicode, session::HexParaTexto(hex), idLayout);
        }
    }
    return copy;
}

}  // namespace labels
