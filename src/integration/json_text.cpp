#include "integration/json_text.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/number_text.h"
#include "session/utf8.h"
#include "db/text.h"

namespace integration {

namespace {

// Decodes one UTF-8 sequence at `i`; returns U+FFFD and advances one byte on a bad one.
char32_t nextCodePoint(const std::string& s, size_t& i, bool* bad = nullptr) {
    // The optional flag lets sanitizeUtf8 tell a real U+FFFD in its input from one produced for a
    // bad byte.
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto fail = [&]() -> char32_t {
        ++i;
        if (bad) *bad = true;
        return 0xFFFD;
    };
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) len = 2, cp = b0 & 0x1F;
    else if ((b0 & 0xF0) == 0xE0) len = 3, cp = b0 & 0x0F;
    else if ((b0 & 0xF8) == 0xF0) len = 4, cp = b0 & 0x07;
    else return fail();
    // A sequence cut by the end of the text fails on its lead byte alone, so each remaining byte
    // is then read on its own.
    if (i + len > s.size()) return fail();
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return fail();
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return fail();
    // Only a sequence that passed every check is consumed whole. The overlong C0 80 gives two
    // U+FFFD instead, one per byte.
    i += len;
    return cp;
}

bool plainCharacter(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '@': case '!': case '$': case '\'': case '(': case ')': case '*': case '-': case '.': case '_':
            return true;
        default: return false;
    }
}

void appendUnitEscape(std::string& out, unsigned unit) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", unit & 0xFFFF);
    out += buf;
}

// Writes what the SAX parser reads in the service's text form.
class Rewriter : public nlohmann::json_sax<nlohmann::json> {
public:
    // out is the rewritten text so far; error keeps only the first reason the parse was stopped.
    std::string out;
    std::string error;

    bool null() override { return value("null"); }
    bool boolean(bool v) override { return value(v ? "true" : "false"); }
    bool number_integer(number_integer_t v) override { return value(std::to_string(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(std::to_string(v)); }
    // Floating-point numbers keep the digits they were read with, so 1.10 stays 1.10 instead of
    // being reprinted from a double.
    bool number_float(number_float_t, const string_t& s) override { return value(s); }
    bool string(string_t& s) override { return value(jsonString(s)); }
    bool binary(binary_t&) override { return fail("conteúdo binário"); }
    bool start_object(std::size_t) override { return open('{'); }
    bool key(string_t& k) override {
        separate();
        out += jsonString(k);
        out += ':';
        afterKey_ = true;
        return true;
    }
    bool end_object() override { return close('}'); }
    bool start_array(std::size_t) override { return open('['); }
    bool end_array() override { return close(']'); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        // The parser's own message quotes the text it read; a reply may hold a secret, so
        // only the position is reported.
        return fail("texto JSON inválido na posição " + std::to_string(position));
    }

private:
    bool fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }
    // Writes the comma between siblings. first_ holds one flag per open container, true until its
    // first element is written, and afterKey_ keeps the value after a key from taking a comma. For
    // {"a":[1,2]} only the 2 gets one.
    void separate() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back()) out += ',';
            first_.back() = false;
        }
    }
    bool value(const std::string& v) {
        separate();
        out += v;
        return true;
    }
    bool open(char c) {
        // Depth is the number of open containers; opening one past kMaxJsonDepth stops the parse.
        if (static_cast<int>(first_.size()) >= kMaxJsonDepth) return fail("JSON aninhado além do limite");
        separate();
        out += c;
        first_.push_back(true);
        return true;
    }
    bool close(char c) {
        out += c;
        first_.pop_back();
        return true;
    }
    std::vector<bool> first_;
    bool afterKey_ = false;
};

std::string rewrite(const std::string& text, bool mustBeArray) {
    std::string clean = text;
    Rewriter w;
    // With the last argument false the parser stops after the first complete value, so any text
    // after it is not read.
    const bool ok = nlohmann::json::sax_parse(clean, &w, nlohmann::json::input_format_t::json, false);
    if (!ok) throw std::runtime_error("Erro ao ler JSON: " + (w.error.empty() ? std::string("texto inválido") : w.error));
    // The check looks at the rewritten text, so leading whitespace in "  [1]" does not matter,
    // while "{}" is refused.
    if (mustBeArray && (w.out.empty() || w.out[0] != '['))
        throw std::runtime_error("Erro ao ler JSON: o texto não é uma lista JSON");
    return w.out;
}

}  // namespace

std::string jsonEscape(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size() + 8);
    char32_t previous = 0;
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = nextCodePoint(utf8, i);
        if (plainCharacter(c)) {
            out += static_cast<char>(c);
        } else {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                // A slash after "<" is escaped so that "</" never appears inside a string.
                case '/': out += previous == '<' ? "\\/" : "/"; break;
                case '\b': out += "\\b"; break;
                case '\t': out += "\\t"; break;
                case '\n': out += "\\n"; break;
                case '\f': out += "\\f"; break;
                case '\r': out += "\\r"; break;
                default:
                    if (c >= 0x10000) {
                        const char32_t v = c - 0x10000;
                        appendUnitEscape(out, 0xD800 + (v >> 10));
                        appendUnitEscape(out, 0xDC00 + (v & 0x3FF));
                    } else {
                        appendUnitEscape(out, c);
                    }
            }
        }
        previous = c;
    }
    return out;
}

std::string jsonString(const std::string& utf8) { return "\"" + jsonEscape(utf8) + "\""; }

std::string twoDecimalsText(double value) {
    if (!std::isfinite(value)) throw std::runtime_error("Valor numérico inválido para JSON");
    // A weight column holds a decimal: 180.285 is stored as the double just below it and
    // must still go out as 180.29, so the rounding looks at the decimal the double stands for.
    return db::fixedDecimalText(value, 2);
}

std::string jsonTwoDecimals(double value) { return "\"" + twoDecimalsText(value) + "\""; }

void JsonObjectWriter::addRaw(const std::string& name, const std::string& jsonValue) {
    // The value is appended as given, so it must already be valid JSON text.
    if (!body_.empty()) body_ += ',';
    body_ += jsonString(name);
    body_ += ':';
    body_ += jsonValue;
}

void JsonArrayWriter::addRaw(const std::string& jsonValue) {
    if (!body_.empty()) body_ += ',';
    body_ += jsonValue;
}

std::string rewriteJson(const std::string& text) { return rewrite(text, false); }
std::string rewriteJsonArray(const std::string& text) { return rewrite(text, true); }

std::optional<nlohmann::json> parseJson(const std::string& text) {
    // The depth is checked on the event stream first, so no deep tree is ever built.
    Rewriter check;
    std::string copy = text;
    // This pass stops text nested too deep. The tree parse that follows does not throw, and it
    // needs the whole text to be one value.
    if (!nlohmann::json::sax_parse(copy, &check, nlohmann::json::input_format_t::json, false)) return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<nlohmann::json> parseJsonObject(const std::string& text) {
    auto j = parseJson(text);
    if (!j || !j->is_object()) return std::nullopt;
    return j;
}

std::string jsonMemberText(const nlohmann::json& value) {
    // Strings come back unquoted and unescaped, and null as empty. Numbers, objects and arrays are
    // dumped compactly, with invalid UTF-8 replaced.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_null()) return {};
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string writeOutJsonEscapes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    auto unitAt = [&](size_t pos) -> int {
        if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
        int v = 0;
        for (size_t k = pos + 2; k < pos + 6; ++k) {
            const int h = db::hexValue(text[k]);
            if (h < 0) return -1;
            v = v * 16 + h;
        }
        return v;
    };
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        const int unit = unitAt(i);
        if (unit < 0) {  // another escape: copied whole, so "\\u0041" stays a backslash and text
            // A lone backslash at the very end is copied as one byte.
            out.append(text, i, std::min<size_t>(2, text.size() - i));
            i += 2;
            continue;
        }
        char32_t cp = static_cast<char32_t>(unit);
        size_t len = 6;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = unitAt(i + 6);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
                len = 12;
            }
        }
        if (cp < 0x20 || cp == '"' || cp == '\\' || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.append(text, i, len);
        } else {
            session::appendUtf8(out, cp);
        }
        i += len;
    }
    return out;
}

std::string sanitizeUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t start = i;
        bool bad = false;
        const char32_t cp = nextCodePoint(bytes, i, &bad);
        // Valid sequences are copied byte for byte; each bad byte becomes the three bytes of
        // U+FFFD.
        if (bad) session::appendUtf8(out, cp);
        else out.append(bytes, start, i - start);
    }
    return out;
}

}  // namespace integration
