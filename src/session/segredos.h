#pragma once
// Masking of secrets (the integration's password, tokens) in texts that are shown, logged or
// raised. A service may echo a secret back in another spelling than the one sent: written as
// a JSON string (any character as \uXXXX, "/" as "\/", once or twice escaped) or
// percent-encoded in a query string; every spelling is masked.
#include <cstddef>
#include <string>

namespace session {

// Secrets of fewer characters than this are masked only where they stand whole.
inline constexpr size_t kSegredoCurto = 6;

// The text with every occurrence of `secret`, in its plain, JSON-escaped or percent-encoded
// spelling (each character in any of them, mixed), replaced by "********". A secret of fewer
// than kSegredoCurto characters is replaced only where it is a whole JSON string or the whole
// value of a header line ("x-access-token: 4513", "Bearer 4513"), never inside other text or
// numbers. An empty secret masks nothing.
std::string mascaraSegredo(const std::string& text, const std::string& secret);

}  // namespace session
