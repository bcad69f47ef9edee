#pragma once
// Text helpers of the EcoTrace client. Texts are UTF-8; "character" below means a UTF-16
// code unit, the unit the service's escapes count in.
#include <string>

namespace integration {

class TFMXUtils {
public:
    TFMXUtils() = delete;

    // Each code unit as upper-case hexadecimal with at least two digits ("A" -> "41",
    // "ã" -> "E3", "€" -> "20AC").
    static std::string StringToHex(const std::string& S);
    // Two hexadecimal digits per character; the first character of the result is dropped
    // and the rest cut to 100 characters ("00E3" -> "ã", "4142" -> "B"). A pair that is not
    // hexadecimal throws std::runtime_error (a conversion error); a last odd digit is ignored.
    static std::string HexToString(const std::string& H);
    // Replaces every \uXXXX escape by HexToString of its four digits, the first escape
    // found first, until none is left. Characters above U+00FF keep only their last two
    // digits (see writeOutJsonEscapes for the faithful form).
    static std::string ReplaceHexToString(const std::string& H);
    // The text without double quotes.
    static std::string ReplaceCommaText(const std::string& ALista);
    // Accented Latin letters become their base letters; other characters outside US-ASCII
    // become "?".
    static std::string RemoveAcento(const std::string& AInputString);
};

}  // namespace integration
