#pragma once
// On this platform a database alias is the path of a connection file (the host's
// NAME=VALUE text); the alias-bound forms open a session of their own from it, set up as
// the library's own session is.
#include <memory>
#include <string>

#include "session/global_library.h"

namespace integration {

// Throws std::runtime_error naming the file when it cannot be read, or the database's error.
std::unique_ptr<session::TGlobal_Library> AbreAlias(const std::string& alias);

// Blanks and control characters removed at both ends.
std::string Trim(const std::string& s);

}  // namespace integration
