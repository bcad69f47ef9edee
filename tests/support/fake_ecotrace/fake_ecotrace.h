#pragma once
// A local stand-in for the EcoTrace service: issues tokens for one set of credentials,
// checks the token header of every resource request, answers resources with what it is
// told, records every request it receives, and can be told to misbehave (fail, delay,
// answer HTML or nothing, close the connection). It listens on 127.0.0.1 only.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace fakeecotrace {

struct RecordedRequest {
    std::string method;
    std::string path;    // decoded path, no query
    std::string target;  // as sent: path and query string
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct Behaviour {
    enum Kind {
        Answer,   // status, body and content type as given
        Delay,    // wait delayMs, then the normal answer
        Silent,   // accept and never answer (until the server stops)
        Close,    // start a reply and close the connection in the middle of it
        Trickle,  // a 200 reply sent one blank every delayMs, its JSON only after a minute
    };
    Kind kind = Answer;
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    int delayMs = 0;

    static Behaviour answer(int status, std::string body, std::string contentType = "application/json") {
        Behaviour b;
        b.status = status;
        b.body = std::move(body);
        b.contentType = std::move(contentType);
        return b;
    }
    static Behaviour html(int status = 500) {
        return answer(status, "<html><head><title>Erro</title></head><body><h1>502 Bad Gateway</h1></body></html>",
                      "text/html");
    }
    static Behaviour silent() {
        Behaviour b;
        b.kind = Silent;
        return b;
    }
    static Behaviour close() {
        Behaviour b;
        b.kind = Close;
        return b;
    }
    static Behaviour delay(int ms) {
        Behaviour b;
        b.kind = Delay;
        b.delayMs = ms;
        return b;
    }
    // A reply that keeps coming: each byte arrives well within a read time-out, so only a
    // limit on the whole exchange ends it.
    static Behaviour trickle(int everyMs) {
        Behaviour b;
        b.kind = Trickle;
        b.delayMs = everyMs;
        return b;
    }
};

class FakeEcoTrace {
public:
    struct Options {
        // With both set the service speaks https with this certificate.
        std::string certFile;
        std::string keyFile;
        int port = 0;  // 0 = any free port
    };
    FakeEcoTrace();
    explicit FakeEcoTrace(const Options& options);
    ~FakeEcoTrace();
    FakeEcoTrace(const FakeEcoTrace&) = delete;
    FakeEcoTrace& operator=(const FakeEcoTrace&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" (https with a certificate).
    std::string baseUrl() const;

    // The credentials the token requests must carry.
    void setCredentials(const std::string& cnpj, const std::string& email, const std::string& password);
    // The answer of a resource path when nothing is scripted for it; by default
    // {"msg":"Recebido","success":true}.
    void setReply(const std::string& path, Behaviour b);
    // The next `times` requests to `path` ("*" = any path, token paths included) get `b`,
    // before any credential or token check.
    void script(const std::string& path, Behaviour b, int times = 1);
    // Every request to `path` gets `b` until cleared.
    void always(const std::string& path, Behaviour b);
    void clearScripts();
    // Requests to `path` that pass the token check are answered by `decide` (for replies
    // that depend on the request, such as one record of many failing).
    void setDecider(const std::string& path, std::function<Behaviour(const RecordedRequest&)> decide);
    // Called with every request (token requests included) after it is recorded and before
    // it is answered, on the server's thread; for tests that move a manual clock as the
    // service "takes time". An empty function removes it.
    void setObserver(std::function<void(const RecordedRequest&)> observe);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    std::vector<std::string> issuedTokens() const;
    void clearRequests();

    // Wakes every handler kept silent and stops listening.
    void stop();

    static constexpr const char* kTokenPath = "/Ecotrace/Autenticacao";
    static constexpr const char* kTokenPathIA = "/auth/get-token";

private:
    void handle(const httplib::Request& req, httplib::Response& res);
    bool scripted(const std::string& path, Behaviour& out);
    void apply(const Behaviour& b, httplib::Response& res);
    void answerNormally(const httplib::Request& req, httplib::Response& res);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool tls_ = false;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::string cnpj_ = "12345678000199", email_ = "integracao@frigorifico.test", password_ = "s3nh4-Integr4cao";
    std::vector<RecordedRequest> requests_;
    std::vector<std::string> tokens_;
    std::vector<std::string> tokensIA_;
    std::map<std::string, Behaviour> replies_;
    std::map<std::string, std::deque<Behaviour>> scripts_;
    std::map<std::string, Behaviour> always_;
    std::map<std::string, std::function<Behaviour(const RecordedRequest&)>> deciders_;
    std::function<void(const RecordedRequest&)> observer_;
    int tokenCounter_ = 0;
};

// Writes a test certificate authority and a server certificate signed by it for the
// given subject alternative name ("IP:127.0.0.1" or "DNS:localhost") into `dir`:
// ca.pem, server.pem, server.key.
struct TestCertificates {
    std::string caFile, certFile, keyFile;
};
TestCertificates makeTestCertificates(const std::string& dir, const std::string& subjectAltName);

}  // namespace fakeecotrace
