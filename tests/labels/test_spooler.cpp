// The spooler path ("TSPRN") against a real CUPS: a private cupsd with its own folders and
// socket, a raw queue on socket://127.0.0.1:PORT and a local listener that gets the bytes.
// The machine's own spooler and its default printer are never touched.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <thread>

#include "labels/printer_port.h"
#include "tcp_listener.h"

extern char** environ;

using namespace labels;

namespace {

int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Points this process's CUPS client at a server; restored on destruction.
struct CupsServer {
    explicit CupsServer(const std::string& server) {
        unsetenv("PRINTER");
        unsetenv("LPDEST");
        cupsSetServer(server.c_str());
    }
    ~CupsServer() { cupsSetServer(nullptr); }
};

class PrivateCups {
public:
    PrivateCups() {
        char tmpl[] = "/tmp/valto-cups-XXXXXX";
        if (!mkdtemp(tmpl)) return;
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

        const std::string cupsd = "/usr/sbin/cupsd";
        if (::access(cupsd.c_str(), X_OK) != 0) {
            reason_ = "cupsd is not installed (packages cups, cups-client)";
            return;
        }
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
            if (std::filesystem::exists(socket_) && run({"/usr/bin/lpstat", "-h", socket_, "-r"}) == 0) {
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

    bool ready() const { return ready_; }
    const std::string& reason() const { return reason_; }
    const std::string& socket() const { return socket_; }

    // A raw queue to a network printer at the local port, made the default of this spooler.
    bool addDefaultRawQueue(const std::string& name, int port) {
        return run({"/usr/sbin/lpadmin", "-h", socket_, "-p", name, "-E", "-v",
                    "socket://127.0.0.1:" + std::to_string(port), "-m", "raw"}) == 0 &&
               run({"/usr/sbin/lpadmin", "-h", socket_, "-d", name}) == 0;
    }

private:
    std::string dir_, socket_, reason_;
    pid_t pid_ = 0;
    bool ready_ = false;
};

}  // namespace

TEST(Spooler, TsprnWithoutDefaultDestinationFailsToOpenThePort) {
    // No spooler at all behind the client.
    CupsServer none("/tmp/valto-no-cupsd-here.sock");
    try {
        EnviarImpressora("^XA^XZ", "TSPRN");
        FAIL() << "no error";
    } catch (const PrinterError& e) {
        EXPECT_EQ(std::string(e.what()), "Problemas ao abrir a porta TSPRN da impressora !");
    }
}

// A bare name is a print queue: a queue that does not exist fails like any port that cannot
// be opened, and neither it nor a network address without its scheme becomes a file that
// would be reported as printed.
TEST(Spooler, BareNamesAreQueuesAndNeverFiles) {
    CupsServer none("/tmp/valto-no-cupsd-here.sock");
    char tmpl[] = "/tmp/valto-port-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(tmpl);
    const struct {
        const char* port;
        const char* error;
    } rows[] = {
        {"ZEBRA1", "Problemas ao abrir a porta ZEBRA1 da impressora !"},
        {"127.0.0.1:9100",
         "Problemas ao abrir conexão com a porta 127.0.0.1:9100 da impressora !\n"
         "Para uma impressora de rede, use tcp://127.0.0.1:9100"},
    };
    for (const auto& r : rows) {
        try {
            EnviarImpressora("^XA^XZ", r.port);
            ADD_FAILURE() << r.port << ": no error";
        } catch (const PortOpenError& e) {
            EXPECT_EQ(std::string(e.what()), r.error);
        }
    }
    const bool empty = std::filesystem::is_empty(tmpl);
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(tmpl);
    EXPECT_TRUE(empty) << "a port name became a file";
}

TEST(Spooler, JobsReachTheDefaultQueueOfARealCups) {
    PrivateCups cups;
    if (!cups.ready()) GTEST_SKIP() << cups.reason();
    CupsServer server(cups.socket());

    // A running spooler without a default destination.
    EXPECT_THROW(EnviarImpressora("^XA^XZ", "TSPRN"), PortOpenError);

    labelstest::TcpListener printer;
    ASSERT_TRUE(cups.addDefaultRawQueue("ZEBRA_TESTE", printer.port()));

    const std::string label = "^XA^FO20,20^FDAção nº 57^FS^XZ";
    EXPECT_TRUE(EnviarImpressora(label, "TSPRN"));
    auto jobs = printer.waitJobs(1, 30000);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], label + "\r\n");

    // The column layouts' text job: on a raw queue the spooler passes it on unchanged.
    ImprimirLinhasColunas({"  Lote 12  ", "Ação"}, "TSPRN");
    jobs = printer.waitJobs(2, 30000);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1], "Lote 12\r\nAção\r\n");

    // The GRF upload sends "PRN" through the spooler too, without a line end.
    sendToPort("PRN", "~DGR:LOGO.GRF,4,1,FFFF", grfPortOptions());
    jobs = printer.waitJobs(3, 30000);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[2], "~DGR:LOGO.GRF,4,1,FFFF");

    // A queue by its name, and a name no queue has.
    EXPECT_TRUE(EnviarImpressora("^XA^XZ", "ZEBRA_TESTE"));
    jobs = printer.waitJobs(4, 30000);
    ASSERT_EQ(jobs.size(), 4u);
    EXPECT_EQ(jobs[3], "^XA^XZ\r\n");
    try {
        EnviarImpressora("^XA^XZ", "ZEBRA_NENHUMA");
        FAIL() << "no error";
    } catch (const PortOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Problemas ao abrir a porta ZEBRA_NENHUMA da impressora !");
    }
}
