#include "db/trace.h"

#include <cctype>

namespace db {

namespace {
bool matchWordAt(const std::string& t, size_t i, const char* word) {
    for (size_t k = 0; word[k]; ++k)
        if (i + k >= t.size() || std::toupper(static_cast<unsigned char>(t[i + k])) != word[k]) return false;
    return true;
}
}  // namespace

std::string StatementTrace::mask(const std::string& text) {
    // Find "IDENTIFIED" blanks "BY" blanks, then hide the next word (quoted or not).
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        if (!matchWordAt(out, i, "IDENTIFIED")) continue;
        size_t j = i + 10;
        while (j < out.size() && std::isspace(static_cast<unsigned char>(out[j]))) ++j;
        if (!matchWordAt(out, j, "BY")) continue;
        j += 2;
        while (j < out.size() && std::isspace(static_cast<unsigned char>(out[j]))) ++j;
        size_t end = j;
        if (end < out.size() && out[end] == '"') {
            end = out.find('"', end + 1);
            end = end == std::string::npos ? out.size() : end + 1;
        } else {
            while (end < out.size() && !std::isspace(static_cast<unsigned char>(out[end])) && out[end] != ';') ++end;
        }
        if (end > j) out.replace(j, end - j, "********");
        i = j;
    }
    return out;
}

void StatementTrace::record(const std::string& text, const std::vector<std::string>& parameterNames) {
    entries_.push_back({mask(text), parameterNames});
}

std::vector<std::string> StatementTrace::texts() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.text);
    return out;
}

}  // namespace db
