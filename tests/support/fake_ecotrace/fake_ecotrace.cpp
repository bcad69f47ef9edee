#include "fake_ecotrace.h"

#include <chrono>
#include <random>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace fakeecotrace {

namespace {
// Lower-cases byte by byte, so recorded header names can be looked up by lower-case name.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Returns n random lower-case hex digits for token suffixes. Each thread seeds its own generator
// once from random_device.
std::string randomHex(size_t n) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += hex[rng() % 16];
    return s;
}
}  // namespace

FakeEcoTrace::FakeEcoTrace() : FakeEcoTrace(Options{}) {}

// TLS is used only when both files are given. An invalid certificate or key throws instead of
// falling back to plain HTTP.
FakeEcoTrace::FakeEcoTrace(const Options& options) {
    if (!options.certFile.empty() && !options.keyFile.empty()) {
        auto ssl = std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
        if (!ssl->is_valid()) throw std::runtime_error("fake EcoTrace: invalid certificate or key");
        server_ = std::move(ssl);
        tls_ = true;
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // One handler serves every path for the four methods, so all routing happens in handle.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Delete(".*", handler);
    server_->set_read_timeout(5, 0);
    server_->set_write_timeout(5, 0);
    // A fixed port that cannot be bound throws. Port 0 lets the system pick one, which is kept in
    // port_ for baseUrl.
    if (options.port > 0) {
        if (!server_->bind_to_port("127.0.0.1", options.port)) throw std::runtime_error("fake EcoTrace: port in use");
        port_ = options.port;
    } else {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("fake EcoTrace: cannot listen");
    }
    // listen_after_bind runs on the server thread. The constructor then polls every millisecond
    // until the server reports running, so requests sent right after construction are served.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeEcoTrace::~FakeEcoTrace() { stop(); }

// stopping_ is set under the lock before notify_all, so a Silent, Delay or Trickle handler waiting
// on wake_ cannot miss it. Only then is the server stopped and its thread joined. A second call,
// as from the destructor, skips the join once the thread has been joined.
void FakeEcoTrace::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FakeEcoTrace::baseUrl() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void FakeEcoTrace::setCredentials(const std::string& cnpj, const std::string& email, const std::string& password) {
    std::lock_guard<std::mutex> lock(mutex_);
    cnpj_ = cnpj;
    email_ = email;
    password_ = password;
}

void FakeEcoTrace::setReply(const std::string& path, Behaviour b) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[path] = std::move(b);
}

// Queues times copies of b. A times of zero or less queues nothing.
void FakeEcoTrace::script(const std::string& path, Behaviour b, int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < times; ++i) scripts_[path].push_back(b);
}

void FakeEcoTrace::always(const std::string& path, Behaviour b) {
    std::lock_guard<std::mutex> lock(mutex_);
    always_[path] = std::move(b);
}

void FakeEcoTrace::setDecider(const std::string& path, std::function<Behaviour(const RecordedRequest&)> decide) {
    std::lock_guard<std::mutex> lock(mutex_);
    deciders_[path] = std::move(decide);
}

void FakeEcoTrace::setObserver(std::function<void(const RecordedRequest&)> observe) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observe);
}

// Clears the one-shot and always behaviours, but not set replies or deciders.
void FakeEcoTrace::clearScripts() {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_.clear();
    always_.clear();
}

std::vector<RecordedRequest> FakeEcoTrace::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> FakeEcoTrace::requestsTo(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_)
        if (r.path == path) out.push_back(r);
    return out;
}

// Lists tokens from both token paths, those of kTokenPath first.
std::vector<std::string> FakeEcoTrace::issuedTokens() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> all = tokens_;
    all.insert(all.end(), tokensIA_.begin(), tokensIA_.end());
    return all;
}

void FakeEcoTrace::clearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

// Takes a queued one-shot behaviour first, for the exact path and then under "*", and removes it
// from its queue. Only when both queues are empty does it use an always behaviour, again exact
// path before "*". So a script outranks always, and a request with scripts only under "*" consumes
// one of them.
bool FakeEcoTrace::scripted(const std::string& path, Behaviour& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& key : {path, std::string("*")}) {
        auto it = scripts_.find(key);
        if (it != scripts_.end() && !it->second.empty()) {
            out = it->second.front();
            it->second.pop_front();
            return true;
        }
    }
    for (const std::string& key : {path, std::string("*")}) {
        auto it = always_.find(key);
        if (it != always_.end()) {
            out = it->second;
            return true;
        }
    }
    return false;
}

void FakeEcoTrace::apply(const Behaviour& b, httplib::Response& res) {
    switch (b.kind) {
        // Holds the request for up to 30 seconds, or until stop, then answers 503.
        case Behaviour::Silent: {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, std::chrono::seconds(30), [this] { return stopping_; });
            res.status = 503;
            return;
        }
        case Behaviour::Close:
            res.status = 200;
            // Promises 1000 bytes but writes only the first seven and returns false, so the client
            // sees the body cut short.
            res.set_content_provider(
                1000, "application/json",
                [](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset == 0) sink.write("{\"msg\":", 7);
                    return false;  // ends the connection before the promised length
                });
            return;
        case Behaviour::Trickle: {
            res.status = 200;
            // At the default 100 ms per blank the stream sends 600 blanks, about a minute, before
            // the JSON. At 50 ms it sends 1200.
            const int every = b.delayMs > 0 ? b.delayMs : 100;
            // Ends after a minute, so that a client without a limit of its own fails a test
            // instead of hanging it.
            const size_t bytes = static_cast<size_t>(60000 / every);
            res.set_chunked_content_provider("application/json", [this, every, bytes](size_t offset,
                                                                                      httplib::DataSink& sink) {
                std::unique_lock<std::mutex> lock(mutex_);
                // Each chunk first waits its interval, and a stop during the wait ends the stream
                // at once.
                if (wake_.wait_for(lock, std::chrono::milliseconds(every), [this] { return stopping_; })) return false;
                lock.unlock();
                if (offset >= bytes) {
                    // 33 is the length of the closing JSON text.
                    sink.write("{\"msg\":\"Recebido\",\"success\":true}", 33);
                    sink.done();
                    return true;
                }
                return sink.write(" ", 1);
            });
            return;
        }
        // Answer, and any kind not listed above, uses the stored status, body and content type.
        default:
            res.status = b.status;
            res.set_content(b.body, b.contentType.c_str());
            return;
    }
}

void FakeEcoTrace::handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    rec.target = req.target;
    // Header names are lower-cased so that RecordedRequest::header finds them.
    for (const auto& [k, v] : req.headers) rec.headers[lower(k)] = v;
    rec.body = req.body;
    std::function<void(const RecordedRequest&)> observe;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(rec);
        // The observer is copied under the lock and called outside it, so it may call the fake's
        // locking methods without deadlocking.
        observe = observer_;
    }
    if (observe) observe(rec);
    Behaviour b;
    if (scripted(req.path, b)) {
        // A Delay waits, ending early on stop, and then falls through to the normal answer. Every
        // other scripted kind replaces the normal answer.
        if (b.kind == Behaviour::Delay) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(b.delayMs), [this] { return stopping_; });
        } else {
            apply(b, res);
            return;
        }
    }
    answerNormally(req, res);
}

void FakeEcoTrace::answerNormally(const httplib::Request& req, httplib::Response& res) {
    // Parsing without exceptions turns a body that is not JSON into a discarded value, so the
    // credential checks simply fail.
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    auto text = [&](const char* name) {
        // A missing or non-string field reads as a control character rather than any text, so it
        // is compared as such against the stored credential.
        if (!body.is_object() || !body.contains(name) || !body[name].is_string()) return std::string("\x01");
        return body[name].get<std::string>();
    };
    std::unique_lock<std::mutex> lock(mutex_);
    // The first token path needs cnpj, email and password, the second only email and password.
    // Both share tokenCounter_, so the numbers rise across the two kinds.
    if (req.path == kTokenPath && req.method == "POST") {
        if (text("cnpj") == cnpj_ && text("email") == email_ && text("password") == password_) {
            const std::string token = "tok" + std::to_string(++tokenCounter_) + "-" + randomHex(24);
            tokens_.push_back(token);
            res.set_content(nlohmann::json{{"token", token}}.dump(), "application/json");
        } else {
            res.status = 401;
            res.set_content(R"({"error":"Credenciais inválidas"})", "application/json");
        }
        return;
    }
    if (req.path == kTokenPathIA && req.method == "POST") {
        if (text("email") == email_ && text("password") == password_) {
            const std::string token = "ia" + std::to_string(++tokenCounter_) + "-" + randomHex(24);
            tokensIA_.push_back(token);
            res.set_content(nlohmann::json{{"token", token}}.dump(), "application/json");
        } else {
            res.status = 401;
            res.set_content(R"({"message":"Credenciais inválidas"})", "application/json");
        }
        return;
    }
    // A token is accepted from x-access-token or from an Authorization value that starts with
    // "Bearer ". Tokens of either kind work in either header.
    const std::string access = req.get_header_value("x-access-token");
    const std::string auth = req.get_header_value("Authorization");
    auto issued = [this](const std::string& t) {
        return !t.empty() && (std::find(tokens_.begin(), tokens_.end(), t) != tokens_.end() ||
                              std::find(tokensIA_.begin(), tokensIA_.end(), t) != tokensIA_.end());
    };
    const bool plainOk = issued(access);
    const bool bearerOk = auth.rfind("Bearer ", 0) == 0 && issued(auth.substr(7));
    if (!plainOk && !bearerOk) {
        res.status = 401;
        res.set_content(R"({"error":"Token inválido ou ausente","message":"Token inválido ou ausente"})", "application/json");
        return;
    }
    Behaviour b = Behaviour::answer(200, R"({"msg":"Recebido","success":true})");
    // A decider gets a fresh copy of the request and runs after the lock is released, so it may
    // call the fake's other methods. Its behaviour bypasses replies_.
    if (auto d = deciders_.find(req.path); d != deciders_.end()) {
        auto decide = d->second;
        RecordedRequest rec;
        rec.method = req.method;
        rec.path = req.path;
        rec.target = req.target;
        rec.body = req.body;
        for (const auto& [k, v] : req.headers) rec.headers[lower(k)] = v;
        lock.unlock();
        apply(decide(rec), res);
        return;
    }
    // Without a decider, a reply set for the path replaces the default success answer.
    if (auto it = replies_.find(req.path); it != replies_.end()) b = it->second;
    lock.unlock();
    apply(b, res);
}

}  // namespace fakeecotrace
