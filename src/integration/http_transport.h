#pragma once
// One synchronous HTTP exchange over libcurl. Both EcoTrace transports (the plain client
// and the REST client) are this one function with different settings.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace integration {

struct HttpRequest {
    std::string method = "GET";  // GET, POST or PUT
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;           // sent for POST and PUT, as is (UTF-8)
    long connectTimeoutMs = 1000;
    long readTimeoutMs = 1000;  // longest wait without any byte received; 0 = no limit
    // Longest the whole exchange may take, connection included; 0 = no limit. The read
    // time-out alone does not bound a reply that keeps arriving a byte at a time.
    long totalTimeoutMs = 0;
    // Certificate authorities for https; empty uses the machine's store. The peer's
    // certificate and host name are always verified.
    std::string caFile;
};

struct HttpResponse {
    long status = 0;
    std::string body;  // decoded by the charset the reply declares, always valid UTF-8
    std::string contentType;
    // The reply was longer than kMaxReplyBytes: `body` holds its first kMaxReplyBytes
    // bytes and the rest was not read.
    bool truncated = false;
};

// The exchange failed before a complete reply arrived (no connection, time-out, TLS
// verification, broken transfer). Connection-level failures read "Socket Error # <code>
// ..." so that the client can tell an unreachable server from the rest.
class TransportError : public std::runtime_error {
public:
    TransportError(const std::string& message, int curlCode, bool totalTimeout = false)
        : std::runtime_error(message), curlCode_(curlCode), totalTimeout_(totalTimeout) {}
    int curlCode() const { return curlCode_; }
    // The exchange was stopped by HttpRequest::totalTimeoutMs.
    bool totalTimeout() const { return totalTimeout_; }

private:
    int curlCode_;
    bool totalTimeout_;
};

// No more than this is read of a reply: no payload of the service comes near it. A longer
// reply still counts by its status (a service that accepted the data has accepted it).
constexpr size_t kMaxReplyBytes = 4u * 1024u * 1024u;

// Performs the request. Any HTTP status comes back as a response, a reply cut at
// kMaxReplyBytes included; throws TransportError otherwise. Only http and https URLs are
// accepted; redirects are not followed. A header whose name or value holds a control
// character (a line break would start a header of its own) is refused before anything is
// sent; a header with an empty value is sent empty.
HttpResponse executeHttp(const HttpRequest& request);

// Decodes a body by the charset of a Content-Type value: Latin-1 and Windows-1252 are
// converted, anything else is taken as UTF-8; invalid bytes become U+FFFD.
std::string decodeBody(const std::string& bytes, const std::string& contentType);

}  // namespace integration
