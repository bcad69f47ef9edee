#pragma once
#include <stdexcept>
#include <string>

namespace db {

// A failure of the database layer or of the server. The text is what the operator or the
// caller sees; `code` is the server's error code when there is one (e.g. "ORA-01017"), so
// callers can tell failures apart without parsing texts.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, std::string code = {})
        : std::runtime_error(message), code_(std::move(code)) {}
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

}  // namespace db
