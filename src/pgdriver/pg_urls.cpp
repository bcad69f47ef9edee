// URLs of the plant server and the secrets they carry.
#include <cctype>
#include <cstring>

#include "db/text.h"
#include "pgdriver/pg_driver_parts.h"

namespace pgdriver {

namespace detail {

bool startsWithNoCase(const std::string& s, const char* p) {
    const size_t n = std::strlen(p);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != p[i]) return false;
    return true;
}

// An unquoted Oracle name in upper case, as Oracle keeps it; a "quoted" name without its
// quotes, as it stands.
std::string oracleUserName(const std::string& name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') return name.substr(1, name.size() - 2);
    std::string out = name;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string percentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && db::hexValue(s[i + 1]) >= 0 && db::hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(db::hexValue(s[i + 1]) * 16 + db::hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Where the URL's secrets are: [begin, end) of the userinfo password and of every
// "password=" query value.
std::vector<std::pair<size_t, size_t>> secretRanges(const std::string& url) {
    std::vector<std::pair<size_t, size_t>> out;
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return out;
    const size_t authority = scheme + 3;
    size_t end = url.find_first_of("/?", authority);
    if (end == std::string::npos) end = url.size();
    // libpq ends the user information at the first '@' of the authority.
    const size_t at = url.find('@', authority);
    if (at != std::string::npos && at < end) {
        const size_t colon = url.find(':', authority);
        if (colon != std::string::npos && colon < at) out.emplace_back(colon + 1, at);
    } else if (at != std::string::npos) {
        // An '@' after a '/' or '?' can only belong to a password written without encoding:
        // treat everything up to it as secret rather than risk showing part of it.
        const size_t colon = url.find(':', authority);
        if (colon != std::string::npos && colon < at) out.emplace_back(colon + 1, at);
    }
    const size_t query = url.find('?', authority);
    if (query != std::string::npos) {
        for (size_t p = query + 1; p < url.size();) {
            size_t amp = url.find('&', p);
            if (amp == std::string::npos) amp = url.size();
            if (startsWithNoCase(url.substr(p, amp - p), "password=")) out.emplace_back(p + 9, amp);
            p = amp + 1;
        }
    }
    return out;
}

}  // namespace detail

bool isServerUrl(const std::string& serverName) {
    return detail::startsWithNoCase(serverName, "postgresql://") || detail::startsWithNoCase(serverName, "postgres://");
}

std::string redactUrl(const std::string& url) {
    std::string out = url;
    auto ranges = detail::secretRanges(url);
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) out.replace(it->first, it->second - it->first, "********");
    return out;
}

}  // namespace pgdriver
