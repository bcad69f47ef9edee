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
#include "private_cups.h"
#include "tcp_listener.h"

extern char** environ;

using namespace labels;
using testsupport::PrivateCups;

namespace {

// Points this process's CUPS client at a server; restored on destruction.
struct CupsServer {
    explicit CupsServer(const std::string& server) {
        unsetenv("PRINTER");
        unsetenv("LPDEST");
        cupsSetServer(server.c_str());
    }
    ~CupsServer() { cupsSetServer(nullptr); }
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
    if (!cups.installed()) GTEST_SKIP() << cups.reason();
    ASSERT_TRUE(cups.ready()) << cups.reason();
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
