#pragma once
// Optional record of every statement sent: its text and its parameter names, never the
// parameter values, so a trace can be shown or stored without leaking a secret. The one
// statement that carries a secret in its text (the role statement) is recorded masked.
#include <string>
#include <vector>

namespace db {

struct TraceEntry {
    std::string text;
    std::vector<std::string> parameterNames;
};

class StatementTrace {
public:
    void record(const std::string& text, const std::vector<std::string>& parameterNames);
    const std::vector<TraceEntry>& entries() const { return entries_; }
    void clear() { entries_.clear(); }
    // Texts only, for tests and diagnostics.
    std::vector<std::string> texts() const;

    // The text with the word after "IDENTIFIED BY" replaced by "********".
    static std::string mask(const std::string& text);

private:
    std::vector<TraceEntry> entries_;
};

}  // namespace db
