// What the EcoTrace service answers is read by the client: bodies in any charset, JSON or
// not, nested or flat, and secrets masked in whatever the service echoes. None of it may
// crash or leak a secret.
//
// Input: byte 0 chooses the declared charset; up to the first "\x00" after it is the secret,
// the rest is the reply body.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "integration/http_transport.h"
#include "integration/json_text.h"
#include "session/segredos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const types[] = {"application/json", "application/json; charset=utf-8",
                                        "text/plain; charset=ISO-8859-1", "text/html; charset=\"windows-1252\""};
    const std::string contentType = types[data[0] % 4];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t nul = rest.find('\0');
    const std::string secret = nul == std::string::npos ? std::string() : rest.substr(0, std::min<size_t>(nul, 24));
    const std::string raw = nul == std::string::npos ? rest : rest.substr(nul + 1);

    const std::string body = integration::decodeBody(raw, contentType);
    if (integration::sanitizeUtf8(body) != body) std::abort();  // decoded text is valid UTF-8

    if (const auto obj = integration::parseJsonObject(body)) {
        for (const char* name : {"token", "msg", "success", "error", "message", "code"}) {
            const auto it = obj->find(name);
            if (it != obj->end()) integration::jsonMemberText(*it);
        }
    }
    try {
        integration::rewriteJson(body);
    } catch (const std::runtime_error&) {
    }
    integration::writeOutJsonEscapes(body);

    // A short secret is masked only where it stands whole, so only a long one must be gone
    // from every place; a short one quoted as a whole JSON string must be gone from there.
    const std::string masked = session::mascaraSegredo(body, secret);
    size_t characters = 0;
    for (const char ch : secret) characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    if (!secret.empty() && secret.find_first_of("*\"\\") == std::string::npos) {
        const std::string leak = characters >= session::kSegredoCurto ? secret : "\"" + secret + "\"";
        if (masked.find(leak) != std::string::npos) std::abort();
    }
    return 0;
}
