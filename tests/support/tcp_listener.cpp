#include "tcp_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace labelstest {

namespace {

int boundSocket(int& port, int rcvbuf) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (rcvbuf > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

}  // namespace

TcpListener::TcpListener(Mode mode, int resetJob) : mode_(mode), resetJob_(resetJob) {
    fd_ = boundSocket(port_, mode == Mode::AcceptNeverRead ? 4096 : 0);
    if (::listen(fd_, mode == Mode::NeverAccept ? 0 : 16) != 0) throw std::runtime_error("listen");
    if (mode == Mode::NeverAccept) {
        // Fill the accept queue so that a further connect is never answered.
        for (int i = 0; i < 4; ++i) {
            int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(port_));
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            held_.push_back(c);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return;
    }
    thread_ = std::thread([this] { loop(); });
}

TcpListener::~TcpListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int c : held_) ::close(c);
    ::close(fd_);
}

void TcpListener::loop() {
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        if (mode_ == Mode::AcceptNeverRead) {
            held_.push_back(c);
            continue;
        }
        if (accepted_++ == resetJob_) {
            linger l{1, 0};
            ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            ::close(c);
            continue;
        }
        std::string job;
        char buf[65536];
        while (!stop_) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 50) <= 0) continue;
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) break;
            job.append(buf, static_cast<size_t>(n));
        }
        ::close(c);
        std::lock_guard<std::mutex> lock(m_);
        jobs_.push_back(std::move(job));
        cv_.notify_all();
    }
}

std::vector<std::string> TcpListener::waitJobs(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return jobs_.size() >= count; });
    return jobs_;
}

int closedLocalPort() {
    int port = 0;
    int fd = boundSocket(port, 0);
    ::close(fd);
    return port;
}

}  // namespace labelstest
