#pragma once
// A control point station (confirm_station_worker) in a process of its own, on the plant of a
// host connection text, with its output read line by line.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A station worker process with its output on a pipe.
class Estacao {
public:
    // input: a descriptor the worker gets as its standard input (the race's barrier), or -1.
    Estacao(const std::string& connectionText, const std::vector<std::string>& args, int input = -1) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            if (input >= 0) dup2(input, STDIN_FILENO);
            close(fds[0]);
            close(fds[1]);
            setenv("VALTO_TEST_CONNECTION", connectionText.c_str(), 1);
            setenv("ClientName", "TESTSTATION", 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // A long campaign runs a copy of the worker, so that rebuilding the tree meanwhile
            // does not replace the program under it.
            const char* env = std::getenv("VALTO_CONFIRM_STATION_WORKER");
            const char* worker = env && *env ? env : CONFIRM_STATION_WORKER;
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(worker));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(worker, argv.data());
            _exit(127);
        }
        close(fds[1]);
        fd_ = fds[0];
    }
    ~Estacao() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }

    // The next line of output; empty at the end of the output or after `timeout`.
    std::string linha(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        const auto fim = Clock::now() + timeout;
        for (;;) {
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - Clock::now()).count();
            if (resta <= 0) return {};
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(resta)) <= 0) return {};
            char buf[4096];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) return {};
            buffer_.append(buf, static_cast<size_t>(n));
        }
    }
    // Reads the output to its end, keeping it readable in buffered lines.
    std::vector<std::string> linhas() {
        std::vector<std::string> out;
        for (std::string l = linha(); !l.empty(); l = linha()) out.push_back(l);
        return out;
    }
    void matar() {
        kill(pid_, SIGKILL);
        status_ = espera();
    }
    int espera() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
    int status_ = 0;
};

}  // namespace
