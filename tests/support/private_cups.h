#pragma once
// A private CUPS spooler for the tests: its own folders and socket, stopped and removed with
// the object. The machine's own spooler and its default printer are never touched. Clients
// reach it through its socket (cupsSetServer in this process, CUPS_SERVER for a program).
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <grp.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

namespace privatecups {
inline int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace privatecups

class PrivateCups {
public:
    // Starts the spooler and waits for it (up to 10 s). Never throws: installed() and ready()
    // tell how it went, reason() why it is not ready.
    PrivateCups() {
        const std::string cupsd = "/usr/sbin/cupsd";
        if (::access(cupsd.c_str(), X_OK) != 0) {
            reason_ = "cupsd is not installed (packages cups, cups-client)";
            return;
        }
        installed_ = true;
        char tmpl[] = "/tmp/valto-cups-XXXXXX";
        if (!mkdtemp(tmpl)) {
            reason_ = "cannot make the spooler's temporary folder";
            return;
        }
        dir_ = tmpl;
        ::chmod(dir_.c_str(), 0755);
        for (const char* sub : {"spool", "tmp", "cache", "state", "log"}) std::filesystem::create_directory(dir_ + "/" + sub);
        ::chmod((dir_ + "/tmp").c_str(), 01777);
        // The spooler's helpers run as the lp group: they must reach the spool files.
        if (group* lp = getgrnam("lp")) {
            for (const char* sub : {"spool", "cache"}) {
                if (::chown((dir_ + "/" + sub).c_str(), static_cast<uid_t>(-1), lp->gr_gid) != 0) {
                    reason_ = "cannot hand the spool folder to the lp group";
                    return;
                }
            }
            ::chmod((dir_ + "/spool").c_str(), 0710);
        }
        socket_ = dir_ + "/cups.sock";
        std::ofstream(dir_ + "/cupsd.conf") << "Listen " << socket_ << "\n"
                                            << "LogLevel warn\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                                            << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                            << "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                                            << "    Allow all\n  </Limit>\n</Policy>\n";
        std::ofstream(dir_ + "/cups-files.conf")
            << "ServerRoot " << dir_ << "\nRequestRoot " << dir_ << "/spool\nTempDir " << dir_ << "/tmp\n"
            << "CacheDir " << dir_ << "/cache\nStateDir " << dir_ << "/state\n"
            << "ErrorLog " << dir_ << "/log/error_log\nAccessLog " << dir_ << "/log/access_log\n"
            << "PageLog " << dir_ << "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n";

        std::vector<std::string> argv{cupsd, "-f", "-c", dir_ + "/cupsd.conf", "-s", dir_ + "/cups-files.conf"};
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
            pid_ = 0;
            reason_ = "cupsd could not be started";
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (std::filesystem::exists(socket_) && privatecups::run({"/usr/bin/lpstat", "-h", socket_, "-r"}) == 0) {
                ready_ = true;
                return;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::ifstream log(dir_ + "/log/error_log");
        std::string line, last;
        while (std::getline(log, line)) last = line;
        reason_ = "cupsd did not start" + (last.empty() ? std::string() : ": " + last);
    }

    ~PrivateCups() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // A test skips when the spooler is not installed and fails when it is but did not start:
    //     if (!cups.installed()) GTEST_SKIP() << cups.reason();
    //     ASSERT_TRUE(cups.ready()) << cups.reason();
    bool installed() const { return installed_; }
    bool ready() const { return ready_; }
    const std::string& reason() const { return reason_; }
    const std::string& socket() const { return socket_; }

    // A raw queue to a network printer at the local port, made the default of this spooler.
    bool addDefaultRawQueue(const std::string& name, int port) {
        return addRawQueue(name, port) &&
               privatecups::run({"/usr/sbin/lpadmin", "-h", socket_, "-d", name}) == 0;
    }

    // A raw queue to a network printer at the local port, not the default.
    bool addRawQueue(const std::string& name, int port) {
        return privatecups::run({"/usr/sbin/lpadmin", "-h", socket_, "-p", name, "-E", "-v",
                                 "socket://127.0.0.1:" + std::to_string(port), "-m", "raw"}) == 0;
    }

private:
    std::string dir_, socket_, reason_;
    pid_t pid_ = 0;
    bool installed_ = false;
    bool ready_ = false;
};

}  // namespace testsupport
