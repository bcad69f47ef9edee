#pragma once
// The JSON text that reaches EcoTrace and the call log. The service and the people who read
// the log know one fixed form: no blanks, members in insertion order, amounts as strings
// with two decimals and every character outside a small safe set written as \uXXXX. The
// general-purpose JSON library writes none of that, so the text is built here.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace integration {

// A string value with its quotes, escaped by the table of the service's text form.
// Input is UTF-8; a byte that is not part of valid UTF-8 is written as \uFFFD.
std::string jsonString(const std::string& utf8);
// The escaped content without the quotes.
std::string jsonEscape(const std::string& utf8);
// The two-decimal string form of a floating-point amount ("1234.50"), rounded half away
// from zero on the shortest decimal digits that read back as the same double (2.675 gives
// "2.68"); with its quotes. NaN and infinities throw
// std::runtime_error (a database number is never one).
std::string jsonTwoDecimals(double value);
std::string twoDecimalsText(double value);  // without quotes

// Builds an object member by member, in the order the members are added.
class JsonObjectWriter {
public:
    void addRaw(const std::string& name, const std::string& jsonValue);
    void addString(const std::string& name, const std::string& utf8) { addRaw(name, jsonString(utf8)); }
    void addInteger(const std::string& name, long long v) { addRaw(name, std::to_string(v)); }
    void addBool(const std::string& name, bool v) { addRaw(name, v ? "true" : "false"); }
    void addNull(const std::string& name) { addRaw(name, "null"); }
    std::string text() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};

class JsonArrayWriter {
public:
    void addRaw(const std::string& jsonValue);
    std::string text() const { return "[" + body_ + "]"; }
    bool empty() const { return body_.empty(); }

private:
    std::string body_;
};

// Nesting deeper than this is refused by every reader of service replies: a reply is
// a flat object, and a deep one is garbage or an attack on the parser.
constexpr int kMaxJsonDepth = 64;

// Reads a JSON text and writes it again in the service's form (strings re-escaped,
// numbers as they were written). Throws std::runtime_error with `what` naming the
// problem (not quoting the text) when it is not JSON or nests too deep.
std::string rewriteJson(const std::string& text);
// Same, but the text must be an array.
std::string rewriteJsonArray(const std::string& text);

// Parses a reply; nullopt when it is not JSON, nests deeper than kMaxJsonDepth or is not
// valid UTF-8. Never throws.
std::optional<nlohmann::json> parseJson(const std::string& text);
// As parseJson but only an object counts.
std::optional<nlohmann::json> parseJsonObject(const std::string& text);

// A member as text: strings as they are, true/false as "true"/"false", numbers in JSON
// form, null as "", objects and arrays as compact JSON.
std::string jsonMemberText(const nlohmann::json& value);

// Writes the \uXXXX escapes of a JSON text out as UTF-8 characters, leaving the escapes a
// JSON string needs (quote, backslash, control characters) as they are; surrogate pairs
// become one character. Used where the service expects characters written out.
std::string writeOutJsonEscapes(const std::string& jsonText);

// Replaces every byte sequence that is not valid UTF-8 by U+FFFD.
std::string sanitizeUtf8(const std::string& bytes);

}  // namespace integration
