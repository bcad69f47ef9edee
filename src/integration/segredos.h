#pragma once
// Masking of secrets (the integration's password, tokens) in texts that are shown, logged or
// raised. A service may echo a secret back in another spelling than the one sent: written as
// a JSON string (any character as \uXXXX, "/" as "\/", once or twice escaped) or
// percent-encoded in a query string; every spelling is masked.
#include <string>

namespace integration {

// The text with every occurrence of `secret`, in its plain, JSON-escaped or percent-encoded
// spelling (each character in any of them, mixed), replaced by "********". An empty secret
// masks nothing.
std::string mascaraSegredo(const std::string& text, const std::string& secret);

}  // namespace integration
