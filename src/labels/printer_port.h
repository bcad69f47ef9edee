#pragma once
// Printer ports: how a port name reaches a printer, and the writers that put label text,
// column-layout lines and GRF graphics on a port. A port is opened and closed again for
// every job, so nothing is held between labels.
//
// Port names:
//   a spooler name ("TSPRN"; the GRF upload also "PRN")  -> a job on the default CUPS destination
//   "tcp://HOST:PORT"                                     -> raw bytes over TCP (network label printers)
//   "PRN", "LPTn", "COMn", "AUX", "NUL" (any case)        -> this platform's device (session::dosDeviceName);
//                                                            never created when it is missing
//   "HOST:PORT" without the scheme                        -> refused, with the tcp:// spelling as hint
//   any other name without "/" and "." ("ZEBRA1")         -> a job on the CUPS queue of that name; a
//                                                            queue that does not exist fails the open
//   a name with a "/" or a "."                            -> a device or file opened for writing,
//                                                            its previous content replaced (a
//                                                            missing path under /dev is not created)
// Blanks around a name are not part of it.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace labels {

// A failure of a printer port. The text is the one the operator sees.
class PrinterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The port could not be prepared or opened: nothing reached the printer. The GRF upload
// tells this case apart from the others.
class PortOpenError : public PrinterError {
public:
    using PrinterError::PrinterError;
};

// The operator's texts of the port failures.
std::string msgPrepararPorta(const std::string& port);  // "Problemas ao abrir conexão com a porta ..."
std::string msgAbrirPorta(const std::string& port);     // "Problemas ao abrir a porta ..."
extern const char* const kMsgEnviarDados;               // "Problemas ao enviar dados para a impressora !"
extern const char* const kMsgFecharConexao;             // "Problemas ao fechar a conexão com a impressora !"

// How a spooler job is declared to CUPS: raw bytes for the printer's own language (ZPL,
// GRF), or plain text that the spooler lays out on a page.
enum class SpoolFormat { Raw, Text };

struct PortOptions {
    std::vector<std::string> spoolerNames{"TSPRN"};  // exact spelling
    SpoolFormat spoolFormat = SpoolFormat::Raw;
    std::string jobTitle = "Etiqueta";
};

// Where a port name leads.
struct PortTarget {
    enum class Kind { Spooler, Network, Device, Invalid };
    Kind kind = Kind::Invalid;
    std::string queue;  // Spooler: the CUPS queue; empty for the default destination
    std::string hint;   // Invalid: how the name should have been written, when that is known
    std::string path;  // Device: the device or file to open
    bool dosDevice = false;  // Device: a DOS device name; the device must exist, it is never created
    std::string host;  // Network
    int tcpPort = 0;   // Network
};

// The print queues of this machine's spooler, by name; none when the spooler does not
// answer (it is asked once, briefly).
std::vector<std::string> filasDeImpressao();

// A port name without the blanks and line ends around it.
std::string trimPortName(const std::string& name);

// The device of a DOS device name (see session::dosDeviceName); any other name comes back trimmed,
// as the path it is.
std::string devicePathForPort(const std::string& name);

// Splits "tcp://HOST:PORT" ("tcp://[::1]:9100" for IPv6). Returns false for names of
// another form and for a missing or out-of-range port.
bool parseNetworkPort(const std::string& name, std::string& host, int& port);

// Classifies a port name. An empty name and a malformed "tcp://" name are Invalid.
PortTarget resolvePort(const std::string& name, const std::vector<std::string>& spoolerNames);

// Time limits of the ports, in milliseconds: to connect to a network printer, and for a
// write to a network printer or a device to make progress (a printer that stops taking
// data fails the job after writeMs instead of freezing the station).
struct PortTimeouts {
    int connectMs = 3000;
    int writeMs = 10000;
};
// The time limits every port opened from now on uses (the defaults above until set);
// setPortTimeouts replaces them for the whole process. Neither throws.
PortTimeouts portTimeouts();
void setPortTimeouts(const PortTimeouts& t);

class PortBackend;

// One print job on a port: open, write any number of times, close. Destroying a job that
// was not closed abandons it (a spooler job is cancelled, a device or socket closed).
class PrinterJob {
public:
    // Names the port; nothing is opened or checked until open().
    PrinterJob(std::string port, PortOptions options = {});
    ~PrinterJob();
    PrinterJob(const PrinterJob&) = delete;
    PrinterJob& operator=(const PrinterJob&) = delete;

    // Throws PortOpenError: msgPrepararPorta when the name leads nowhere (followed by a hint
    // line when the name looks like a network printer's address), msgAbrirPorta when the
    // device, file, printer, print queue or spooler job cannot be opened.
    void open();
    // Throws PrinterError(kMsgEnviarDados).
    void write(std::string_view bytes);
    // Ends the job; after a failed write the spooler job is cancelled rather than printed.
    // Throws PrinterError(kMsgFecharConexao).
    void close();

    const std::string& port() const { return port_; }

private:
    std::string port_;
    PortOptions options_;
    std::unique_ptr<PortBackend> backend_;
    bool writeFailed_ = false;
};

// Opens the port, writes the bytes and closes the port, also when writing failed. The
// close failure wins over the write failure, as the operator must know the port is in an
// unknown state.
void sendToPort(const std::string& port, std::string_view bytes, const PortOptions& options);

// The template layouts' writer: the text in UTF-8 followed by CR LF, as one job; a raw job
// on the spooler for "TSPRN". Blank text sends nothing and touches no port. Returns true
// when a job was sent.
bool EnviarImpressora(const std::string& textUtf8, const std::string& port);

// The column layouts' writer: one job with every line trimmed of blanks and control
// characters at both ends, each followed by CR LF; on a device or file in the station's
// ANSI code page (Windows-1252), on the spooler ("TSPRN") as a plain-text job.
void ImprimirLinhasColunas(const std::vector<std::string>& linesUtf8, const std::string& port);

// The GRF upload's port options: "TSPRN" and "PRN" are the spooler, raw bytes, no line end.
PortOptions grfPortOptions();

}  // namespace labels
