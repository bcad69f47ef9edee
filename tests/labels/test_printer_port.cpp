// Printer ports on real files, pseudo-terminals and local TCP listeners.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "labels/printer_port.h"
#include "peripherals/port_device.h"
#include "session/device_names.h"
#include "plant_fixture.h"
#include "tcp_listener.h"

using namespace labels;

namespace {

using testsupport::readFile;

// Writes in binary mode, so the text lands byte for byte with no newline translation.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Returns the message of the exception f throws, or "<no error>" when it returns normally, so a
// missing throw shows up as a text mismatch.
template <class F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// Short time-outs for the tests that wait on a printer that does not take data.
struct ShortTimeouts {
    // The timeouts are global, so the old values are saved at construction and put back in the
    // destructor, keeping later tests from running with the short ones.
    PortTimeouts saved = portTimeouts();
    ShortTimeouts(int connectMs, int writeMs) { setPortTimeouts({connectMs, writeMs}); }
    ~ShortTimeouts() { setPortTimeouts(saved); }
};

// A pseudo-terminal in raw mode, as a serial printer line is set up: bytes pass unchanged.
struct Pty {
    int master = -1, slave = -1;
    std::string path;
    Pty() {
        char name[256];
        termios raw{};
        cfmakeraw(&raw);
        // cfmakeraw turns off the terminal's line handling, so the CR LF the sender appends
        // reaches the master unchanged.
        if (openpty(&master, &slave, name, &raw, nullptr) != 0) throw std::runtime_error("openpty");
        path = name;
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    // Reads from the master until 200 ms pass with nothing new, and returns every byte that
    // arrived, possibly over several reads.
    std::string readAvailable() const {
        std::string out;
        char buf[4096];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) break;
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
};

}  // namespace

// LPTn maps to /dev/lp(n-1) and COMn to /dev/ttyS(n-1), ignoring case, blanks and a trailing
// colon. PRN and AUX count as LPT1 and COM1. For example, " com12: " gives /dev/ttyS11. LPT0,
// COM01 and CON are device names with no device, so they give an empty path. Any other name, such
// as COM1X, is a path and is only trimmed.
TEST(PortNames, DosDevicesMapToThisPlatformAndOtherNamesArePaths) {
    const struct {
        const char* name;
        const char* path;
    } rows[] = {
        {"PRN", "/dev/lp0"},       {"prn", "/dev/lp0"},        {"LPT1", "/dev/lp0"},
        {"LPT2", "/dev/lp1"},      {"lpt3:", "/dev/lp2"},      {"COM1", "/dev/ttyS0"},
        {"COM4", "/dev/ttyS3"},    {"LPT0", ""},               {"COM10", "/dev/ttyS9"},
        {"/tmp/x.prn", "/tmp/x.prn"}, {"etiqueta.txt", "etiqueta.txt"}, {"TSPRN", "TSPRN"},
        {"LPT1 ", "/dev/lp0"},     {" com12: ", "/dev/ttyS11"}, {"COM256", "/dev/ttyS255"},
        {"LPT10", "/dev/lp9"},     {"COM01", ""},              {"CON", ""},
        {"nul", "/dev/null"},      {"AUX", "/dev/ttyS0"},      {"COM1X", "COM1X"},
        {"COMPORT", "COMPORT"},    {" etiqueta.txt ", "etiqueta.txt"},
    };
    for (const auto& r : rows) EXPECT_EQ(devicePathForPort(r.name), r.path) << r.name;
}

TEST(PortNames, ResolveBySpoolerNamesNetworkFormAndDevices) {
    using K = PortTarget::Kind;
    const std::vector<std::string> labelNames{"TSPRN"};
    // The GRF options carry their own spooler names, which is why PRN resolves differently below.
    const std::vector<std::string> grfNames = grfPortOptions().spoolerNames;
    const struct {
        const char* name;
        const std::vector<std::string>* spooler;
        K kind;
    } rows[] = {
        {"TSPRN", &labelNames, K::Spooler},
        {"PRN", &labelNames, K::Device},  // labels open PRN as the device, not the spooler
        {"PRN", &grfNames, K::Spooler},   // the GRF upload treats it as the spooler
        {"tsprn", &labelNames, K::Spooler},  // a bare name: the print queue of that name
        {"ZEBRA1", &labelNames, K::Spooler},
        {"etiqueta.txt", &labelNames, K::Device},
        {"./ZEBRA1", &labelNames, K::Device},
        {"/tmp/ZEBRA1", &labelNames, K::Device},
        {"127.0.0.1:9100", &labelNames, K::Invalid},  // a network printer without tcp://
        {"ZEBRA1:9100", &labelNames, K::Invalid},
        {"[::1]:9100", &labelNames, K::Invalid},
        {"tcp://127.0.0.1:9100", &labelNames, K::Network},
        {"TCP://printer-7:9100", &labelNames, K::Network},
        {"tcp://[::1]:9100", &labelNames, K::Network},
        {"tcp://127.0.0.1", &labelNames, K::Invalid},
        {"tcp://127.0.0.1:0", &labelNames, K::Invalid},
        {"tcp://127.0.0.1:70000", &labelNames, K::Invalid},
        {"tcp://:9100", &labelNames, K::Invalid},
        {"", &labelNames, K::Invalid},
        {"LPT1", &labelNames, K::Device},
    };
    for (const auto& r : rows) EXPECT_EQ(resolvePort(r.name, *r.spooler).kind, r.kind) << r.name;

    // The queue name is trimmed. TSPRN gives an empty queue, which means the default destination.
    EXPECT_EQ(resolvePort("ZEBRA1 ", labelNames).queue, "ZEBRA1");
    EXPECT_EQ(resolvePort("TSPRN", labelNames).queue, "");  // the default destination
    EXPECT_EQ(resolvePort("127.0.0.1:9100", labelNames).hint, "Para uma impressora de rede, use tcp://127.0.0.1:9100");

    std::string host;
    int port = 0;
    // The brackets around an IPv6 host are removed, leaving ::1 for the connection.
    ASSERT_TRUE(parseNetworkPort("tcp://[::1]:9101", host, port));
    EXPECT_EQ(host, "::1");
    EXPECT_EQ(port, 9101);
}

TEST(EnviarImpressora, FileGetsUtf8TextWithCrLfAndLosesItsPreviousContent) {
    testsupport::TempDir dir;
    const std::string port = dir.file("etiqueta.prn");
    // The file already holds 5000 bytes, so an exact match afterwards proves the port is truncated
    // and not appended to.
    writeFile(port, std::string(5000, 'x'));
    const std::string label = "^XA\n^FDAção Boi\xE2\x80\x94 1\r\n^FS^XZ";  // its own line breaks stay as they are
    EXPECT_TRUE(EnviarImpressora(label, port));
    // Exactly one CRLF is appended, after the label's own line breaks, and the UTF-8 text is left
    // as it is.
    EXPECT_EQ(readFile(port), label + "\r\n");
}

TEST(EnviarImpressora, BlankTextTouchesNoPort) {
    testsupport::TempDir dir;
    // Text that is only blanks, tabs or line breaks returns false before any port is opened. The
    // missing folder would otherwise throw, and no file appears.
    for (const std::string text : {"", "   ", " \r\n\t "}) {
        const std::string port = dir.file("nao-existe/porta");  // could not even be opened
        EXPECT_FALSE(EnviarImpressora(text, port));
        EXPECT_FALSE(std::filesystem::exists(port));
        EXPECT_FALSE(EnviarImpressora(text, ""));
    }
}

TEST(EnviarImpressora, FailureTexts) {
    testsupport::TempDir dir;
    const std::string missing = dir.file("sem/pasta.prn");
    EXPECT_EQ(errorOf([&] { EnviarImpressora("^XA^XZ", missing); }),
              "Problemas ao abrir a porta " + missing + " da impressora !");
    EXPECT_EQ(errorOf([&] { EnviarImpressora("^XA^XZ", ""); }),
              "Problemas ao abrir conexão com a porta  da impressora !");
    EXPECT_EQ(errorOf([&] { EnviarImpressora("^XA^XZ", "tcp://host-sem-porta"); }),
              "Problemas ao abrir conexão com a porta tcp://host-sem-porta da impressora !");
    // A device that refuses the data: writing fails, closing works.
    EXPECT_EQ(errorOf([&] { EnviarImpressora("^XA^XZ", "/dev/full"); }),
              "Problemas ao enviar dados para a impressora !");
}

TEST(EnviarImpressora, MissingDosDeviceFailsAndIsNotCreated) {
    // LPT9 maps to /dev/lp8, so the test only runs where that device is absent.
    if (std::filesystem::exists("/dev/lp8")) GTEST_SKIP() << "this machine has a ninth parallel port";
    EXPECT_EQ(errorOf([&] { EnviarImpressora("^XA^XZ", "LPT9"); }), "Problemas ao abrir a porta LPT9 da impressora !");
    // The missing device is reported as an open failure and is never created as a file under /dev.
    EXPECT_FALSE(std::filesystem::exists("/dev/lp8"));
}

// The printer ports and the reader ports understand a device name the same way: both
// take it from the one table of device names.
TEST(PortNames, PrinterAndReaderSidesMapDeviceNamesAlike) {
    // Each name here is recognised as a device name, even those with no device such as COM0 or
    // CON, and all three functions must give the same path for it.
    for (const char* name : {"COM1", "COM9", "COM10", "com99", "COM1000", "LPT1", "LPT2 ", "lpt12:", "PRN", " COM3",
                             "COM0", "LPT0", "COM007", "AUX", "NUL", "CON", "COM99999999999"}) {
        std::string device;
        EXPECT_TRUE(session::dosDeviceName(name, device)) << name;
        EXPECT_EQ(devicePathForPort(name), device) << name;
        EXPECT_EQ(peripherals::serialDevicePath(QString::fromUtf8(name)).toStdString(), device) << name;
    }
    // A name that is not a device name comes back from devicePathForPort unchanged.
    for (const char* name : {"etiqueta.txt", "/tmp/x", "COMX", "LPT", "TSPRN"}) {
        std::string device;
        EXPECT_FALSE(session::dosDeviceName(name, device)) << name;
        EXPECT_EQ(devicePathForPort(name), name) << name;
    }
}

// A device name without its device fails as a port that cannot be opened; it never turns
// into a file in the current folder that would be reported as printed.
TEST(EnviarImpressora, DeviceNamesNeverBecomeFiles) {
    testsupport::TempDir dir;
    const auto saved = std::filesystem::current_path();
    // The current folder is switched to the temp folder, so a name opened as a relative file would
    // land there and be caught by the listing below.
    std::filesystem::current_path(dir.path());
    const std::string strayDevice = "/dev/valto-teste-" + std::to_string(::getpid());
    for (const std::string& name : std::vector<std::string>{"COM10", "LPT1 ", "LPT2", "COM0", "CON", "COM01", "com300", strayDevice}) {
        std::string device;
        session::dosDeviceName(name, device);
        // A device present on this machine could really be opened, so it is skipped instead of
        // expected to fail.
        if (!device.empty() && std::filesystem::exists(device)) continue;  // this machine has it
        EXPECT_EQ(errorOf([&] { EnviarImpressora("^XA^XZ", name); }),
                  "Problemas ao abrir a porta " + name + " da impressora !");
    }
    std::vector<std::string> created;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) created.push_back(e.path().filename());
    // The original folder is restored before any check, so a failing expectation cannot leave
    // later tests in the temp folder.
    std::filesystem::current_path(saved);
    EXPECT_EQ(created, std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(strayDevice));
    // A stray device file is removed in case it was created anyway.
    std::filesystem::remove(strayDevice);

    // A plain name is still a file, blanks around it dropped.
    EXPECT_TRUE(EnviarImpressora("^XA^XZ", " " + dir.file("etiqueta.prn") + " "));
    EXPECT_EQ(readFile(dir.file("etiqueta.prn")), "^XA^XZ\r\n");
}

TEST(EnviarImpressora, PseudoTerminalDeviceReceivesTheExactBytes) {
    Pty pty;
    const std::string label = "^XA^FO10,10^FDBOI 57^FS^XZ";
    // The pseudo-terminal is a device path, and it gets the label plus CRLF with nothing
    // translated.
    EXPECT_TRUE(EnviarImpressora(label, pty.path));
    EXPECT_EQ(pty.readAvailable(), label + "\r\n");
}

TEST(EnviarImpressora, DeviceThatStopsTakingDataFailsAfterTheTimeOut) {
    // The master is never read, so the terminal's buffer fills and the writes stall until the 300
    // ms write timeout ends them with the send failure.
    Pty pty;  // nobody reads the other end
    ShortTimeouts t(500, 300);
    const std::string huge(4 * 1024 * 1024, 'Z');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf([&] { EnviarImpressora(huge, pty.path); }), "Problemas ao enviar dados para a impressora !");
    // The 10 s bound only shows that the timeout, not the size of the data, ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(ImprimirLinhasColunas, LinesTrimmedInWindows1252EachEndedByCrLf) {
    testsupport::TempDir dir;
    const std::string port = dir.file("colunas.prn");
    writeFile(port, "conteúdo antigo que deve sumir");
    // Each line is trimmed of blanks and control characters at both ends, so the leading \x01 and
    // the tab go. An empty line still gives a bare CRLF.
    ImprimirLinhasColunas({"  Lote 12   Ação\t", "\x01Peso 1.234,50  ", ""}, port);
    // The accented letters become one byte each in Windows-1252, and the old content of the port
    // is gone.
    EXPECT_EQ(readFile(port), std::string("Lote 12   A\xE7\xE3o\r\nPeso 1.234,50\r\n\r\n"));
}

TEST(GrfWriter, ContentGoesUnchangedWithoutLineEnd) {
    testsupport::TempDir dir;
    const std::string port = dir.file("grf.prn");
    const std::string grf = "~DGR:LOGO.GRF,00080,010,\nFFFF0000çã\n";
    // With the GRF options, the content goes out with no encoding change and no CRLF.
    sendToPort(port, grf, grfPortOptions());
    EXPECT_EQ(readFile(port), grf);
}

TEST(NetworkPort, ListenerReceivesTheExactBytesAsOneJob) {
    labelstest::TcpListener printer;
    std::string label = "^XA^FD";
    // All 256 byte values, zero included, must pass over the socket untouched.
    for (int i = 0; i < 256; ++i) label += static_cast<char>(i);  // any bytes
    label += "^FS^XZ";
    EXPECT_TRUE(EnviarImpressora(label, printer.url()));
    // One connection gives one job, so the whole label arrives as a single entry.
    const auto jobs = printer.waitJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], label + "\r\n");
}

TEST(NetworkPort, HugeLabelArrivesWhole) {
    labelstest::TcpListener printer;
    std::string label(8 * 1024 * 1024, 'A');
    // A zero byte in the middle checks that the label is sent by its length and is not cut at the
    // first NUL.
    label[12345] = '\0';
    EXPECT_TRUE(EnviarImpressora(label, printer.url()));
    const auto jobs = printer.waitJobs(1, 20000);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].size(), label.size() + 2);
    // EXPECT_TRUE keeps a mismatch from printing two 8 MiB strings.
    EXPECT_TRUE(jobs[0] == label + "\r\n");
}

TEST(NetworkPort, PrintersThatDoNotAnswerEndInTheFailureTextsWithinTheTimeOut) {
    ShortTimeouts t(400, 400);
    const auto bound = std::chrono::seconds(10);

    const std::string closed = "tcp://127.0.0.1:" + std::to_string(labelstest::closedLocalPort());
    auto start = std::chrono::steady_clock::now();
    // A refused connection counts as an open failure and names the port.
    EXPECT_EQ(errorOf([&] { EnviarImpressora("^XA^XZ", closed); }),
              "Problemas ao abrir a porta " + closed + " da impressora !");
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);

    labelstest::TcpListener full(labelstest::TcpListener::Mode::NeverAccept);
    start = std::chrono::steady_clock::now();
    // A listener that never accepts is also an open failure, reached within the 400 ms connect
    // timeout.
    EXPECT_EQ(errorOf([&] { EnviarImpressora("^XA^XZ", full.url()); }),
              "Problemas ao abrir a porta " + full.url() + " da impressora !");
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);

    labelstest::TcpListener deaf(labelstest::TcpListener::Mode::AcceptNeverRead);
    start = std::chrono::steady_clock::now();
    // Here the connection is accepted but never read. 32 MiB fills the socket buffers, so the
    // write timeout gives the send failure.
    EXPECT_EQ(errorOf([&] { EnviarImpressora(std::string(32 * 1024 * 1024, 'Z'), deaf.url()); }),
              "Problemas ao enviar dados para a impressora !");
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
}

TEST(PrinterJob, OpenFailureIsTheOpenErrorKind) {
    testsupport::TempDir dir;
    PrinterJob job(dir.file("sem/pasta"), grfPortOptions());
    // A failed open throws PortOpenError, a type of its own, so callers can tell an open failure
    // from a send failure.
    EXPECT_THROW(job.open(), PortOpenError);
    PrinterJob write(dir.file("ok.grf"), grfPortOptions());
    write.open();
    // Successive writes on one open job are joined with nothing added between them or at the end.
    write.write("A");
    write.write("B");
    write.close();
    EXPECT_EQ(readFile(dir.file("ok.grf")), "AB");
}
