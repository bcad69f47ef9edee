#include <gtest/gtest.h>

#include "fake_ecotrace.h"
#include "integration/http_transport.h"
#include "raw_http_listener.h"
#include <stdlib.h>

#include <filesystem>

using namespace integration;
using fakeecotrace::Behaviour;
using fakeecotrace::FakeEcoTrace;

namespace {
// A temporary folder of the test's own (the plant fixture's would bring the whole engine in).
struct Folder {
    std::string path;
    Folder() {
        std::string t = (std::filesystem::temp_directory_path() / "valto-tls-XXXXXX").string();
        path = mkdtemp(t.data()) ? t : std::string();
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

HttpRequest request(const std::string& method, const std::string& url, std::string body = {}) {
    HttpRequest r;
    r.method = method;
    r.url = url;
    r.body = std::move(body);
    r.headers = {{"Cache-Control", "no-cache"}, {"Content-type", "application/json"}, {"x-access-token", "abc"}};
    return r;
}
}  // namespace

TEST(Transport, MethodsHeadersAndBodiesReachTheService) {
    FakeEcoTrace service;
    service.always("/recurso", Behaviour::answer(200, R"({"msg":"ok","success":true})"));
    struct Case {
        const char* method;
        std::string url;
        std::string body;
        std::string target;
    } cases[] = {
        {"POST", service.baseUrl() + "/recurso", "{\"a\":\"S\xC3\xA3o\"}", "/recurso"},
        {"PUT", service.baseUrl() + "/recurso", "{}", "/recurso"},
        {"POST", service.baseUrl() + "/recurso", "", "/recurso"},
        {"GET", service.baseUrl() + "/recurso?in_dt_abate=2024-10-10&in_nr_lado=1", "",
         "/recurso?in_dt_abate=2024-10-10&in_nr_lado=1"},
    };
    for (const auto& c : cases) {
        service.clearRequests();
        const HttpResponse resp = executeHttp(request(c.method, c.url, c.body));
        EXPECT_EQ(resp.status, 200);
        EXPECT_EQ(resp.body, R"({"msg":"ok","success":true})");
        const auto reqs = service.requests();
        ASSERT_EQ(reqs.size(), 1u) << c.method;
        EXPECT_EQ(reqs[0].method, c.method);
        EXPECT_EQ(reqs[0].target, c.target);
        EXPECT_EQ(reqs[0].body, c.body);
        EXPECT_EQ(reqs[0].header("cache-control"), "no-cache");
        EXPECT_EQ(reqs[0].header("content-type"), "application/json");
        EXPECT_EQ(reqs[0].header("x-access-token"), "abc");
        EXPECT_EQ(reqs[0].header("expect"), "");
    }
}

TEST(Transport, ErrorStatusesComeBackWithTheirBodyAndCharsetIsDecoded) {
    FakeEcoTrace service;
    service.script("/a", Behaviour::answer(404, R"({"message":"não achei"})"));
    service.script("/b", Behaviour::answer(200, "S\xE3o", "text/plain; charset=ISO-8859-1"));
    service.script("/c", Behaviour::answer(200, "a\xFF\xFE" "b", "application/json"));
    auto r = executeHttp(request("GET", service.baseUrl() + "/a"));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, R"({"message":"não achei"})");
    EXPECT_EQ(executeHttp(request("GET", service.baseUrl() + "/b")).body, "São");
    EXPECT_EQ(executeHttp(request("GET", service.baseUrl() + "/c")).body, "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
}

TEST(Transport, FailuresBeforeAReplyAreTransportErrors) {
    FakeEcoTrace service;
    const std::string base = service.baseUrl();
    service.script("/silencio", Behaviour::silent());
    service.script("/fecha", Behaviour::close());
    service.script("/enorme", Behaviour::answer(200, std::string(kMaxReplyBytes + 10, 'x')));

    try {
        executeHttp(request("POST", base + "/silencio", "{}"));  // returns after the read time-out
        FAIL() << "no error";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.curlCode(), 28);
        EXPECT_STREQ(e.what(), "Tempo de leitura esgotado (1000 ms)");
    }
    EXPECT_THROW(executeHttp(request("GET", base + "/fecha")), TransportError);
    service.stop();
    try {
        executeHttp(request("POST", base + "/x", "{}"));
        FAIL() << "no error";
    } catch (const TransportError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Socket Error # 7 ", 0), 0u) << e.what();
    }
    EXPECT_THROW(executeHttp(request("GET", "file:///etc/hostname")), TransportError);
}

// A reply that keeps arriving a byte at a time never trips the read time-out; only the
// limit on the whole exchange ends it.
TEST(Transport, TheTotalTimeLimitEndsAReplyThatNeverStopsComing) {
    FakeEcoTrace service;
    service.always("/gotas", Behaviour::trickle(100));
    HttpRequest r = request("POST", service.baseUrl() + "/gotas", "{}");
    r.totalTimeoutMs = 800;
    try {
        executeHttp(r);
        FAIL() << "no error";
    } catch (const TransportError& e) {
        EXPECT_TRUE(e.totalTimeout());
        EXPECT_EQ(e.curlCode(), 28);
        EXPECT_STREQ(e.what(), "Tempo total esgotado (800 ms)");
    }
    // A limit that the exchange keeps within changes nothing.
    service.always("/rapido", Behaviour::answer(200, R"({"msg":"ok","success":true})"));
    HttpRequest ok = request("POST", service.baseUrl() + "/rapido", "{}");
    ok.totalTimeoutMs = 5000;
    EXPECT_EQ(executeHttp(ok).status, 200);
}

TEST(Transport, HttpsVerifiesPeerCertificateAndHostName) {
    Folder dir;
    const auto good = fakeecotrace::makeTestCertificates(dir.path, "IP:127.0.0.1");
    FakeEcoTrace service({good.certFile, good.keyFile, 0});
    service.always("/r", Behaviour::answer(200, R"({"success":true})"));
    ASSERT_EQ(service.baseUrl().rfind("https://127.0.0.1:", 0), 0u);

    // The connect limit also covers the TLS handshake, which a loaded machine or a sanitized
    // build may not finish in the default second; what is looked at here is the verification.
    HttpRequest r = request("GET", service.baseUrl() + "/r");
    r.connectTimeoutMs = 10000;
    r.caFile = good.caFile;
    EXPECT_EQ(executeHttp(r).status, 200);

    r.caFile.clear();  // the machine's store does not know the test authority
    try {
        executeHttp(r);
        FAIL() << "unverified peer accepted";
    } catch (const TransportError& e) {
        EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
    }

    Folder other;
    const auto wrongName = fakeecotrace::makeTestCertificates(other.path, "DNS:ecotrace.invalid");
    FakeEcoTrace misnamed({wrongName.certFile, wrongName.keyFile, 0});
    misnamed.always("/r", Behaviour::answer(200, "{}"));
    HttpRequest m = request("GET", misnamed.baseUrl() + "/r");
    m.caFile = wrongName.caFile;
    m.connectTimeoutMs = 10000;
    EXPECT_THROW(executeHttp(m), TransportError);
    EXPECT_TRUE(misnamed.requests().empty());
}

// A reply past the cap is read up to the cap and still comes back with its status: whether
// the service took the request is decided by the status, not by the reply's length.
TEST(Transport, ReplyPastTheCapIsCutAndKeepsItsStatus) {
    FakeEcoTrace service;
    const std::string base = service.baseUrl();
    for (int status : {200, 201, 500}) {
        service.script("/enorme", Behaviour::answer(status, std::string(kMaxReplyBytes + 10, 'x'), "text/plain"));
        const HttpResponse r = executeHttp(request("GET", base + "/enorme"));
        EXPECT_EQ(r.status, status);
        EXPECT_TRUE(r.truncated);
        EXPECT_EQ(r.body, std::string(kMaxReplyBytes, 'x'));
    }
    service.script("/justo", Behaviour::answer(200, std::string(kMaxReplyBytes, 'y'), "text/plain"));
    const HttpResponse exact = executeHttp(request("GET", base + "/justo"));
    EXPECT_FALSE(exact.truncated);
    EXPECT_EQ(exact.body.size(), kMaxReplyBytes);
}

// Header values are credentials and tokens from outside: a line break in one would write a
// header of its own, so such a request is refused before anything is sent. An empty value
// travels as an empty header.
TEST(Transport, HeadersWithControlCharactersAreRefusedAndEmptyOnesAreSent) {
    FakeEcoTrace service;
    service.always("/recurso", Behaviour::answer(200, R"({"msg":"ok","success":true})"));
    for (const std::string& bad : std::vector<std::string>{"abc\r\nX-Injetado: 1", "abc\nX-Injetado: 1", "abc\rX",
                                                           std::string("a\0b", 3), "a\x7F"}) {
        HttpRequest r = request("POST", service.baseUrl() + "/recurso", "{}");
        r.headers.back().second = bad;
        try {
            executeHttp(r);
            FAIL() << "no error";
        } catch (const TransportError& e) {
            EXPECT_STREQ(e.what(), "Cabeçalho HTTP inválido: x-access-token contém caracteres de controle");
            EXPECT_EQ(std::string(e.what()).find("abc"), std::string::npos);
        }
    }
    HttpRequest badName = request("POST", service.baseUrl() + "/recurso", "{}");
    badName.headers.emplace_back("X-A\r\nX-Injetado", "1");
    EXPECT_THROW(executeHttp(badName), TransportError);
    EXPECT_TRUE(service.requests().empty());

    // The stand-in service's parser drops empty headers: the exact bytes show it was sent.
    testsupport::RawHttpListener raw;
    HttpRequest empty = request("POST", raw.url(), "{}");
    empty.headers.back().second = "";
    EXPECT_EQ(executeHttp(empty).status, 200);
    EXPECT_NE(raw.head().find("\r\nx-access-token:\r\n"), std::string::npos) << raw.head();
    // A tab is an ordinary character of a header value.
    HttpRequest tab = request("POST", service.baseUrl() + "/recurso", "{}");
    tab.headers.back().second = "a\tb";
    EXPECT_EQ(executeHttp(tab).status, 200);
}
