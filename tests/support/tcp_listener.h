#pragma once
// A local TCP listener standing in for a network label printer: it records the bytes of
// every connection (one connection is one job). It can also misbehave as printers do:
// accept and never read, or never accept at all.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace labelstest {

class TcpListener {
public:
    enum class Mode { Receive, AcceptNeverRead, NeverAccept };
    // resetJob: the index of a connection (0-based) that is reset at once instead of read,
    // as a printer that drops a job.
    explicit TcpListener(Mode mode = Mode::Receive, int resetJob = -1);
    ~TcpListener();

    int port() const { return port_; }
    std::string url() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
    // Waits (up to timeoutMs) until `count` jobs have ended; returns the jobs so far.
    std::vector<std::string> waitJobs(size_t count, int timeoutMs = 5000);

private:
    void loop();

    Mode mode_;
    int resetJob_ = -1;
    int accepted_ = 0;
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> held_;  // connections kept open without reading, or filling the backlog
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> jobs_;
};

// A port on 127.0.0.1 on which nothing listens.
int closedLocalPort();

}  // namespace labelstest
