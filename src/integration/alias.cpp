/*
 * Opens a separate session from the connection file an alias names, and trims text at both ends.
 */
#include "integration/alias.h"

#include "session/connection_text.h"

namespace integration {

std::unique_ptr<session::TGlobal_Library> AbreAlias(const std::string& alias) {
    auto lib = std::make_unique<session::TGlobal_Library>();
    lib->connect(session::ansiToUtf8(session::readConnectionFile(alias)));
    return lib;
}

std::string Trim(const std::string& s) {
    // The unsigned compare drops every byte up to space but keeps bytes above 127, such as
    // accented text.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

}  // namespace integration
