/*
 * Performs one HTTP exchange with a libcurl easy handle driven through a multi handle. executeHttp
 * sets the handle up from the HttpRequest: protocols, certificate checks, time-outs, headers,
 * method and body. perform runs the transfer while watching the read and total time-outs. The
 * outcome becomes an HttpResponse or a TransportError. The body collects in a Sink capped at
 * kMaxReplyBytes and is turned into UTF-8 by decodeBody, using the Content-Type's charset.
 */
#include "integration/http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <memory>
#include <mutex>

#include "integration/json_text.h"
#include "session/connection_text.h"
#include "db/text.h"

namespace integration {

namespace {

// curl_global_init must run before any handle is made; call_once keeps it to one run when several
// threads send at once.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Sink {
    std::string data;
    bool tooLarge = false;
};

size_t writeBody(char* ptr, size_t size, size_t nmemb, void* userdata) {
    auto* sink = static_cast<Sink*>(userdata);
    const size_t n = size * nmemb;
    // The sink is filled to exactly kMaxReplyBytes before the transfer stops. With 10 bytes of
    // room and a 100-byte chunk, 10 are kept, and tooLarge tells executeHttp that the write error
    // was a cut reply.
    if (sink->data.size() + n > kMaxReplyBytes) {
        sink->data.append(ptr, kMaxReplyBytes - sink->data.size());
        sink->tooLarge = true;
        return 0;  // makes curl stop with a write error
    }
    sink->data.append(ptr, n);
    return n;
}

// These failures get the "Socket Error #" prefix in executeHttp's message.
bool connectionLevel(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR: return true;
        default: return false;
    }
}

struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// Runs the transfer and watches the time between received (or sent) bytes once the
// connection is up: libcurl has no such read time-out of its own, and its low-speed check
// counts the bytes just sent as progress for several seconds.
CURLcode perform(CURL* c, long readTimeoutMs, long totalTimeoutMs, bool& readTimedOut, bool& totalTimedOut) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi.get(), c);
    // Declared after multi, so it is destroyed first: on every return path the easy handle is
    // detached before the multi handle is cleaned up.
    struct Remove {
        CURLM* m;
        CURL* c;
        ~Remove() { curl_multi_remove_handle(m, c); }
    } remove{multi.get(), c};

    int running = 1;
    bool connected = false;
    curl_off_t lastBytes = -1;
    auto lastActivity = clock::now();
    while (running) {
        // A failure of the multi handle itself is reported as CURLE_FAILED_INIT.
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return CURLE_FAILED_INIT;
        if (!running) break;
        if (totalTimeoutMs > 0 && clock::now() - start >= std::chrono::milliseconds(totalTimeoutMs)) {
            totalTimedOut = true;
            return CURLE_OPERATION_TIMEDOUT;
        }
        if (readTimeoutMs > 0) {
            curl_off_t connectTime = 0;
            curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectTime);
            // A connect time of zero means the connection is not up yet; that phase is bounded by
            // CURLOPT_CONNECTTIMEOUT_MS instead.
            if (connectTime > 0) {
                curl_off_t down = 0, up = 0;
                long headers = 0;
                curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &down);
                curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &up);
                curl_easy_getinfo(c, CURLINFO_HEADER_SIZE, &headers);
                const curl_off_t bytes = down + up + headers;
                const auto now = clock::now();
                // Any change in the sum of downloaded, uploaded and header bytes counts as
                // activity, and the first pass after connecting starts the clock. With a 1000 ms
                // limit, a sum stuck at 512 for a second fires the read time-out.
                if (!connected || bytes != lastBytes) {
                    connected = true;
                    lastBytes = bytes;
                    lastActivity = now;
                } else if (now - lastActivity >= std::chrono::milliseconds(readTimeoutMs)) {
                    readTimedOut = true;
                    return CURLE_OPERATION_TIMEDOUT;
                }
            }
        }
        // Waits at most 50 ms for socket activity, so the time-outs are checked at least that
        // often without spinning.
        curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
    }
    int left = 0;
    // The transfer's result comes from its completion message; finding none counts as success.
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) return msg->data.result;
    return CURLE_OK;
}

}  // namespace

std::string decodeBody(const std::string& bytes, const std::string& contentType) {
    const std::string ct = db::lowerAscii(contentType);
    const size_t at = ct.find("charset=");
    if (at != std::string::npos) {
        std::string cs = ct.substr(at + 8);
        // "text/html; charset=\"ISO-8859-1\"" is lowered, cut after "charset=" at the first ';' or
        // space, and stripped of quotes, giving iso-8859-1.
        cs = cs.substr(0, cs.find_first_of("; "));
        cs.erase(std::remove(cs.begin(), cs.end(), '"'), cs.end());
        if (cs == "iso-8859-1" || cs == "latin1" || cs == "latin-1" || cs == "windows-1252" || cs == "cp1252")
            return session::ansiToUtf8(bytes);
    }
    return sanitizeUtf8(bytes);
}

HttpResponse executeHttp(const HttpRequest& request) {
    globalInit();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw TransportError("Não foi possível iniciar o cliente HTTP", CURLE_FAILED_INIT);
    CURL* c = curl.get();

    char errbuf[CURL_ERROR_SIZE] = {};
    Sink sink;
    std::string contentType;

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    // Keeps libcurl from using signals for its time-outs, which several threads sharing a process
    // require.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // The address comes from the database: nothing but web requests may come of it.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.caFile.c_str());
    // The connection's own limit never outlasts the whole exchange's.
    long connectTimeoutMs = request.connectTimeoutMs;
    // With a connect limit of 5000 and a total of 2000, the connection gets 2000; a connect limit
    // of 0 also takes the total.
    if (request.totalTimeoutMs > 0 && (connectTimeoutMs <= 0 || connectTimeoutMs > request.totalTimeoutMs))
        connectTimeoutMs = request.totalTimeoutMs;
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

    auto controle = [](const std::string& t) {
        return std::any_of(t.begin(), t.end(), [](unsigned char ch) { return (ch < 0x20 && ch != '\t') || ch == 0x7F; });
    };
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    // curl_slist_append returns the list's head, so the old pointer is released first or reset
    // would free the list it is taking over. On a failed allocation it returns null, the list
    // stays unchanged, and that header is left out.
    auto append = [&headers](const std::string& line) {
        if (curl_slist* head = curl_slist_append(headers.get(), line.c_str())) {
            (void)headers.release();
            headers.reset(head);
        }
    };
    for (const auto& [name, value] : request.headers) {
        // The value is not named: it is often a credential.
        if (name.empty() || controle(name) || controle(value) || name.find(':') != std::string::npos)
            throw TransportError("Cabeçalho HTTP inválido: " + (controle(name) ? std::string("(nome)") : name) +
                                     " contém caracteres de controle",
                                 CURLE_BAD_FUNCTION_ARGUMENT);
        // curl leaves out a header written "Name:" with nothing after it; "Name;" is its
        // way of sending the header empty.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    // Without this curl waits for a "100 Continue" that many servers never send, which
    // would cost the whole read time-out on larger bodies.
    append("Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    if (request.method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        // The size is given explicitly, so an empty body goes out as zero bytes. curl reads
        // request.body in place, and that body stays valid for the whole call.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.c_str());
        // PUT keeps the POST body set-up and changes only the method name.
        if (request.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    // What the service answered, from the status line and the body read so far.
    const auto resposta = [&](bool truncated) {
        HttpResponse response;
        // A transfer cut before any status line leaves status at 0.
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
        char* ct = nullptr;
        curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct);
        response.contentType = ct ? ct : "";
        response.body = decodeBody(sink.data, response.contentType);
        response.truncated = truncated;
        return response;
    };
    bool readTimedOut = false, totalTimedOut = false;
    const CURLcode rc = perform(c, request.readTimeoutMs, request.totalTimeoutMs, readTimedOut, totalTimedOut);
    // The total time-out is checked first and flagged on the error, so callers can tell it from a
    // read time-out.
    if (totalTimedOut)
        throw TransportError("Tempo total esgotado (" + std::to_string(request.totalTimeoutMs) + " ms)",
                             CURLE_OPERATION_TIMEDOUT, true);
    if (readTimedOut) throw TransportError("Tempo de leitura esgotado (" + std::to_string(request.readTimeoutMs) + " ms)",
                                           CURLE_OPERATION_TIMEDOUT);
    if (rc != CURLE_OK) {
        std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        // A reply cut at kMaxReplyBytes is no failure: its status and first bytes come back with
        // truncated set.
        if (rc == CURLE_WRITE_ERROR && sink.tooLarge) return resposta(true);
        if (rc == CURLE_OPERATION_TIMEDOUT) {
            curl_off_t connectTime = 0;
            curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectTime);
            // curl's own time-out before the connection was made is the connect time-out.
            if (connectTime == 0)
                throw TransportError("Tempo de conexão esgotado (" + std::to_string(request.connectTimeoutMs) + " ms)", rc);
            throw TransportError(detail, rc);
        }
        // CURLE_COULDNT_CONNECT, for instance, reads "Socket Error # 7 " followed by curl's
        // detail.
        if (connectionLevel(rc)) throw TransportError("Socket Error # " + std::to_string(rc) + " " + detail, rc);
        throw TransportError(detail, rc);
    }
    return resposta(false);
}

}  // namespace integration
