// The PostgreSQL driver's parameter numbering on any text (layout SQL stored in the plant
// reaches it unchecked), and the masking of secrets in the server's messages. Refusals are
// db::Error; the numbering must stay consistent: every "$n" written names a parameter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "db/error.h"
#include "pgdriver/binds.h"
#include "pgdriver/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const pgdriver::NumberedText t = pgdriver::numberParameters(text);
        const std::set<std::string> unique(t.names.begin(), t.names.end());
        if (unique.size() != t.names.size()) std::abort();
        for (const std::string& n : t.names)
            if (n.empty()) std::abort();
    } catch (const db::Error&) {
    }
    // Half the input is the secret, the rest the message it must vanish from.
    const std::string secret = text.substr(0, text.size() / 2);
    const std::string masked = pgdriver::maskSecrets(text, {secret});
    if (secret.size() > 0 && secret.find('*') == std::string::npos && masked.find(secret) != std::string::npos) std::abort();
    return 0;
}
