#pragma once
#include <stdexcept>
#include <string>

namespace db {

// The error text (code "ORA-00054") of a write that waited longer than the connection's lock
// wait (ConnectParams::lockWait) for another session's write lock. Both backends give it, so
// the station tells a busy plant apart the same way on either.
inline constexpr const char* kPlantBusyMessage =
    "ORA-00054: planta ocupada: outra estação está gravando no banco da planta; tente novamente";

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
