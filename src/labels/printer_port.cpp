#include "labels/printer_port.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "session/connection_text.h"
#include "session/device_names.h"
#include "session/station_log.h"
#include "db/text.h"

namespace labels {

const char* const kMsgEnviarDados = "Problemas ao enviar dados para a impressora !";
const char* const kMsgFecharConexao = "Problemas ao fechar a conexão com a impressora !";

std::string msgPrepararPorta(const std::string& port) {
    return "Problemas ao abrir conexão com a porta " + port + " da impressora !";
}

std::string msgAbrirPorta(const std::string& port) {
    return "Problemas ao abrir a porta " + port + " da impressora !";
}

namespace {

PortTimeouts& timeoutsStore() {
    static PortTimeouts t;
    return t;
}

// Blanks and control characters, as the line trimming of the column layouts understands them.
bool isTrimmable(unsigned char ch) { return ch <= ' '; }

std::string trimLine(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isTrimmable(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && isTrimmable(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Waits until fd accepts more data; false when the time-out passed without progress.
bool waitWritable(int fd, int timeoutMs) {
    pollfd p{fd, POLLOUT, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        return r > 0 && (p.revents & (POLLOUT | POLLERR | POLLHUP));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Port names

std::vector<std::string> filasDeImpressao() {
    std::vector<std::string> filas;
    // A short wait: the list is shown in a dialog, and a station without a spooler has none.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 2000, nullptr);
    if (!http) return filas;
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(http, &dests);
    for (int i = 0; i < n; ++i)
        if (!dests[i].instance) filas.emplace_back(dests[i].name);
    cupsFreeDests(n, dests);
    httpClose(http);
    return filas;
}

std::string trimPortName(const std::string& name) {
    const size_t b = name.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return name.substr(b, name.find_last_not_of(" \t\r\n") - b + 1);
}

std::string devicePathForPort(const std::string& name) {
    std::string path;
    if (session::dosDeviceName(name, path)) return path;
    return trimPortName(name);
}

bool parseNetworkPort(const std::string& name, std::string& host, int& port) {
    static const std::string scheme = "tcp://";
    if (name.size() <= scheme.size() || db::upperAscii(name.substr(0, scheme.size())) != "TCP://") return false;
    std::string rest = name.substr(scheme.size());
    std::string h, p;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return false;
        h = rest.substr(1, close - 1);
        p = rest.substr(close + 2);
    } else {
        const size_t colon = rest.rfind(':');
        if (colon == std::string::npos) return false;
        h = rest.substr(0, colon);
        p = rest.substr(colon + 1);
        if (h.find(':') != std::string::npos) return false;
    }
    if (h.empty() || p.empty() || p.size() > 5) return false;
    if (!std::all_of(p.begin(), p.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
    const int n = std::stoi(p);
    if (n < 1 || n > 65535) return false;
    host = h;
    port = n;
    return true;
}

static bool looksLikeHostAndPort(const std::string& name) {
    const size_t colon = name.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= name.size()) return false;
    const std::string host = name.substr(0, colon), port = name.substr(colon + 1);
    if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
    // "[::1]:9100", or a name or IPv4 address without folders
    if (host.front() == '[') return host.back() == ']';
    return host.find_first_of("/\\:") == std::string::npos;
}

PortTarget resolvePort(const std::string& givenName, const std::vector<std::string>& spoolerNames) {
    PortTarget t;
    // A blank typed or stored around a name ("LPT1 ") must not lead somewhere else.
    const std::string name = trimPortName(givenName);
    if (name.empty()) return t;
    if (std::find(spoolerNames.begin(), spoolerNames.end(), name) != spoolerNames.end()) {
        t.kind = PortTarget::Kind::Spooler;
        return t;
    }
    if (name.size() >= 6 && db::upperAscii(name.substr(0, 6)) == "TCP://") {
        if (parseNetworkPort(name, t.host, t.tcpPort)) t.kind = PortTarget::Kind::Network;
        return t;
    }
    std::string device;
    if (session::dosDeviceName(name, device)) {
        // A device name never becomes a file: without a device behind it the port fails.
        t.kind = PortTarget::Kind::Device;
        t.dosDevice = true;
        t.path = device;  // empty when nothing answers to it here: the open fails
        return t;
    }
    // A network printer's address typed without its scheme would otherwise become a file
    // named like it, reported as printed.
    if (looksLikeHostAndPort(name)) {
        t.hint = "Para uma impressora de rede, use tcp://" + name;
        return t;
    }
    if (name.find_first_of("/.") == std::string::npos) {
        // A bare name is a print queue, as a printer's name is where the stations came from.
        t.kind = PortTarget::Kind::Spooler;
        t.queue = name;
        return t;
    }
    t.kind = PortTarget::Kind::Device;
    t.path = name;
    // Nor does a missing device under /dev (an unplugged USB printer, a mistyped node).
    t.dosDevice = name.rfind("/dev/", 0) == 0;
    return t;
}

PortTimeouts portTimeouts() { return timeoutsStore(); }
void setPortTimeouts(const PortTimeouts& t) { timeoutsStore() = t; }

// ---------------------------------------------------------------------------------------
// Back ends. Each reports failure by returning false; PrinterJob turns that into the
// operator's texts, so every kind of port fails with the same words.

class PortBackend {
public:
    virtual ~PortBackend() = default;
    virtual bool open() = 0;
    virtual bool write(std::string_view bytes) = 0;
    virtual bool close() = 0;
    // Gives the job up after a failure; never throws.
    virtual void abandon() = 0;
};

namespace {

// A device or file. Opened non-blocking so that a device nobody reads (a serial line
// held by flow control, a printer that is off) fails after the write time-out instead of
// freezing the station.
class FileBackend : public PortBackend {
public:
    FileBackend(std::string path, bool deviceOnly) : path_(std::move(path)), deviceOnly_(deviceOnly) {}
    ~FileBackend() override { abandon(); }

    bool open() override {
        // A missing printer device must fail, not turn into a file in /dev.
        const int create = deviceOnly_ ? 0 : O_CREAT | O_TRUNC;
        fd_ = ::open(path_.c_str(), O_WRONLY | create | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
        return fd_ >= 0;
    }
    bool write(std::string_view bytes) override {
        const int timeoutMs = portTimeouts().writeMs;
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!waitWritable(fd_, timeoutMs)) return false;
            } else {
                return false;
            }
        }
        return true;
    }
    bool close() override {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void abandon() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    std::string path_;
    bool deviceOnly_;
    int fd_ = -1;
};

class TcpBackend : public PortBackend {
public:
    TcpBackend(addrinfo* addresses, PortTimeouts t) : addresses_(addresses), timeouts_(t) {}
    ~TcpBackend() override {
        abandon();
        if (addresses_) freeaddrinfo(addresses_);
    }

    bool open() override {
        for (addrinfo* a = addresses_; a; a = a->ai_next) {
            int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) continue;
            if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || (errno == EINPROGRESS && connected(fd))) {
                fd_ = fd;
                return true;
            }
            ::close(fd);
        }
        return false;
    }
    bool write(std::string_view bytes) override {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!waitWritable(fd_, timeouts_.writeMs)) return false;
            } else {
                return false;
            }
        }
        return true;
    }
    bool close() override {
        const int fd = fd_;
        fd_ = -1;
        // The printer sees the end of the job as the end of the stream.
        const bool ok = ::shutdown(fd, SHUT_WR) == 0;
        return (::close(fd) == 0) && ok;
    }
    void abandon() override {
        if (fd_ < 0) return;
        // Reset rather than a clean end, so that a printer does not print half a label.
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd_);
        fd_ = -1;
    }

private:
    bool connected(int fd) const {
        pollfd p{fd, POLLOUT, 0};
        int r;
        do {
            r = ::poll(&p, 1, timeouts_.connectMs);
        } while (r < 0 && errno == EINTR);
        if (r <= 0) return false;
        int err = 0;
        socklen_t len = sizeof err;
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }

    addrinfo* addresses_;
    PortTimeouts timeouts_;
    int fd_ = -1;
};

// A job on a CUPS queue, or on the spooler's default destination. The job runs on a connection of
// its own, so that a job given up halfway can be cut off without the spooler printing what
// had arrived.
class SpoolerBackend : public PortBackend {
public:
    SpoolerBackend(std::string queue, SpoolFormat format, std::string title)
        : queue_(std::move(queue)), format_(format), title_(std::move(title)) {}
    ~SpoolerBackend() override {
        abandon();
        if (dest_) cupsFreeDests(1, dest_);
    }

    bool open() override {
        http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
        if (!http_) return false;
        // A queue that does not exist fails here, before any job is made.
        dest_ = cupsGetNamedDest(http_, queue_.empty() ? nullptr : queue_.c_str(), nullptr);
        if (!dest_) return false;
        job_ = cupsCreateJob(http_, dest_->name, title_.c_str(), 0, nullptr);
        if (job_ <= 0) {
            job_ = 0;
            return false;
        }
        const char* format = format_ == SpoolFormat::Raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_TEXT;
        if (cupsStartDocument(http_, dest_->name, job_, title_.c_str(), format, 1) != HTTP_STATUS_CONTINUE) {
            abandon();
            return false;
        }
        return true;
    }
    bool write(std::string_view bytes) override {
        constexpr size_t chunk = 64 * 1024;
        for (size_t done = 0; done < bytes.size(); done += chunk) {
            const size_t n = std::min(chunk, bytes.size() - done);
            if (cupsWriteRequestData(http_, bytes.data() + done, n) != HTTP_STATUS_CONTINUE) return false;
        }
        return true;
    }
    bool close() override {
        const bool ok = cupsFinishDocument(http_, dest_->name) == IPP_STATUS_OK;
        job_ = 0;
        httpClose(http_);
        http_ = nullptr;
        return ok;
    }
    void abandon() override {
        if (http_) {
            httpClose(http_);  // cuts the unfinished document off
            http_ = nullptr;
        }
        if (job_ > 0 && dest_) cupsCancelJob2(CUPS_HTTP_DEFAULT, dest_->name, job_, 0);
        job_ = 0;
    }

private:
    std::string queue_;
    SpoolFormat format_;
    std::string title_;
    http_t* http_ = nullptr;
    cups_dest_t* dest_ = nullptr;
    int job_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// PrinterJob

PrinterJob::PrinterJob(std::string port, PortOptions options)
    : port_(std::move(port)), options_(std::move(options)) {}

PrinterJob::~PrinterJob() = default;

void PrinterJob::open() {
    const PortTarget t = resolvePort(port_, options_.spoolerNames);
    switch (t.kind) {
        case PortTarget::Kind::Invalid:
            throw PortOpenError(t.hint.empty() ? msgPrepararPorta(port_) : msgPrepararPorta(port_) + "\n" + t.hint);
        case PortTarget::Kind::Device:
            backend_ = std::make_unique<FileBackend>(t.path, t.dosDevice);
            break;
        case PortTarget::Kind::Spooler:
            backend_ = std::make_unique<SpoolerBackend>(t.queue, options_.spoolFormat, options_.jobTitle);
            break;
        case PortTarget::Kind::Network: {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* res = nullptr;
            const std::string service = std::to_string(t.tcpPort);
            if (getaddrinfo(t.host.c_str(), service.c_str(), &hints, &res) != 0 || !res)
                throw PortOpenError(msgPrepararPorta(port_));
            backend_ = std::make_unique<TcpBackend>(res, portTimeouts());
            break;
        }
    }
    if (!backend_->open()) {
        backend_.reset();
        throw PortOpenError(msgAbrirPorta(port_));
    }
}

void PrinterJob::write(std::string_view bytes) {
    if (!backend_ || writeFailed_ || !backend_->write(bytes)) {
        writeFailed_ = true;
        throw PrinterError(kMsgEnviarDados);
    }
}

void PrinterJob::close() {
    if (!backend_) throw PrinterError(kMsgFecharConexao);
    std::unique_ptr<PortBackend> b = std::move(backend_);
    if (writeFailed_) {
        // Nothing half-written should be printed: give the job up, which for a device is
        // just closing it.
        b->abandon();
        return;
    }
    if (!b->close()) throw PrinterError(kMsgFecharConexao);
}

namespace {

// One job: open, write, close; the close runs also when writing failed.
void sendJob(const std::string& port, std::string_view bytes, const PortOptions& options) {
    PrinterJob job(port, options);
    job.open();
    bool writeFailed = false;
    try {
        job.write(bytes);
    } catch (const PrinterError&) {
        writeFailed = true;
    }
    job.close();
    if (writeFailed) throw PrinterError(kMsgEnviarDados);
}

}  // namespace

void sendToPort(const std::string& port, std::string_view bytes, const PortOptions& options) {
    const std::string job = options.jobTitle + " para a porta " + port + " (" + std::to_string(bytes.size()) + " bytes)";
    try {
        sendJob(port, bytes, options);
    } catch (const std::exception& e) {
        session::stationlog::write("ETIQUETA", job + ": falhou: " + e.what());
        throw;
    }
    session::stationlog::write("ETIQUETA", job + ": enviada");
}

bool EnviarImpressora(const std::string& textUtf8, const std::string& port) {
    if (trimLine(textUtf8).empty()) return false;
    PortOptions options;
    options.spoolFormat = SpoolFormat::Raw;
    options.jobTitle = "Etiqueta ZPL";
    sendToPort(port, textUtf8 + "\r\n", options);
    return true;
}

void ImprimirLinhasColunas(const std::vector<std::string>& linesUtf8, const std::string& port) {
    PortOptions options;
    options.spoolFormat = SpoolFormat::Text;
    options.jobTitle = "Etiqueta";
    const bool spooler = resolvePort(port, options.spoolerNames).kind == PortTarget::Kind::Spooler;
    std::string out;
    for (const std::string& line : linesUtf8) {
        const std::string trimmed = trimLine(line);
        // The spooler's text filter reads UTF-8 and draws characters; a device gets the bytes
        // of the station's code page, which is what the printers behind them were set up for.
        out += spooler ? trimmed : session::utf8ToAnsi(trimmed);
        out += "\r\n";
    }
    sendToPort(port, out, options);
}

PortOptions grfPortOptions() {
    PortOptions options;
    options.spoolerNames = {"TSPRN", "PRN"};
    options.spoolFormat = SpoolFormat::Raw;
    options.jobTitle = "Arquivo GRF";
    return options;
}

}  // namespace labels
