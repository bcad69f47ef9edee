// Port names of the station's settings to devices, and the enumeration texts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "peripherals/parametrizacao_periferico.h"
#include "peripherals/port_device.h"
#include "peripherals/reader_ports.h"
#include "pty_helper.h"

using namespace peripherals;

// COMn maps to /dev/ttyS(n-1). Names are trimmed and matched without regard to case, and paths are
// found one part at a time ignoring case. Anything not found, relative or ambiguous gives an empty
// string, and a bare name such as PTMX is looked up in /dev.
TEST(PortNames, WindowsNamesAndPathsFindTheirDevices) {
    ptytest::Pty pty;  // a real device whose path has digits and lower-case letters
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkpath("Readers/ttyRfid"));
    ASSERT_TRUE(QDir(tmp.path()).mkpath("Twin/ab"));
    // Folders "ab" and "AB" both match "Ab" when case is ignored, so the lookup is ambiguous and
    // must give neither.
    ASSERT_TRUE(QDir(tmp.path()).mkpath("Twin/AB"));
    struct Case {
        const char* name;
        QString port;
        QString device;
    };
    const Case cases[] = {
        {"first COM port", "COM1", "/dev/ttyS0"},
        {"COM port in any case", "com12", "/dev/ttyS11"},
        {"blanks around the name", "  COM3 ", "/dev/ttyS2"},
        {"COM0 is no COM port", "COM0", ""},
        {"pseudo-terminal path in upper case", pty.slavePath().toUpper(), pty.slavePath()},
        {"device path", "/DEV/NULL", "/dev/null"},
        {"any path found part by part", (tmp.path() + "/READERS/TTYRFID").toUpper(),
         tmp.path() + "/Readers/ttyRfid"},
        {"a part that differs only by case is ambiguous", (tmp.path() + "/TWIN/Ab"), ""},
        {"name in /dev", "PTMX", "/dev/ptmx"},
        {"relative path", "DEV/NULL", ""},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(serialDevicePath(c.port), c.device);
    }
}

TEST(PortNames, MappedNamesComeFirst) {
    // The environment variable holds name=device pairs separated by semicolons. Blanks and the
    // case of the name are ignored, and these pairs win over the COMn rule.
    qputenv("VALTO_SERIAL_PORTS", "COM3=/dev/ttyUSB0; com4 = /dev/ttyACM1");
    EXPECT_EQ(serialDevicePath("COM3"), "/dev/ttyUSB0");
    EXPECT_EQ(serialDevicePath("COM4"), "/dev/ttyACM1");
    // A mapping set in code outranks the environment one. Setting an empty device removes it, so
    // the environment mapping shows through again.
    setPortDevice("com3", "/tmp/reader-a");
    EXPECT_EQ(serialDevicePath("COM3"), "/tmp/reader-a");
    setPortDevice("COM3", "");
    EXPECT_EQ(serialDevicePath("COM3"), "/dev/ttyUSB0");
    qunsetenv("VALTO_SERIAL_PORTS");
    // With both mappings gone, COM3 falls back to the numbering rule.
    EXPECT_EQ(serialDevicePath("COM3"), "/dev/ttyS2");
}

// Only a path that resolves to a terminal device counts as available. A plain file, /dev/null and
// a COM name without a device are refused, while a pseudo-terminal slave is accepted even when
// named in upper case.
TEST(PortNames, OnlyTerminalDevicesAreAvailablePorts) {
    QTemporaryDir tmp;
    QFile file(tmp.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(PortaSerialDisponivel(tmp.filePath("plain").toUpper()));
    EXPECT_FALSE(PortaSerialDisponivel("/DEV/NULL"));
    EXPECT_FALSE(PortaSerialDisponivel("COM250"));
    ptytest::Pty pty;
    EXPECT_TRUE(PortaSerialDisponivel(pty.slavePath().toUpper()));
}

TEST(PeripheralTexts, ParityAndFlowControlColumns) {
    using P = TParidadePeriferico;
    // Texts match without regard to case but keep their accents and are not trimmed. Anything not
    // recognized, such as "IMPAR" without its accent, the empty text or " PAR" with a leading
    // blank, gives ppEspaco.
    const std::pair<QString, P> parities[] = {
        {"NENHUM", P::ppNenhum}, {"nenhum", P::ppNenhum}, {"PAR", P::ppPar},       {"Par", P::ppPar},
        {"ÍMPAR", P::ppImpar},   {"ímpar", P::ppImpar},   {"MARCA", P::ppMarca},   {"IMPAR", P::ppEspaco},
        {"ESPAÇO", P::ppEspaco}, {"", P::ppEspaco},       {" PAR", P::ppEspaco},
    };
    for (const auto& [text, want] : parities) EXPECT_EQ(ParidadeDeTexto(text), want) << text.toStdString();

    using F = TControleFluxo;
    // Unrecognized flow texts, such as "XON/XOFF" and the empty text, give cfNenhum.
    const std::pair<QString, F> flows[] = {
        {"NENHUM", F::cfNenhum},     {"HARDWARE", F::cfHardware}, {"hardware", F::cfHardware},
        {"SOFTWARE", F::cfSoftware}, {"XON/XOFF", F::cfNenhum},   {"", F::cfNenhum},
    };
    for (const auto& [text, want] : flows) EXPECT_EQ(ControleFluxoDeTexto(text), want) << text.toStdString();
}

// A default-built settings record stands for a station with no stored row. It is not parametrized,
// both scale stabilizations are on, serial ports are allowed, there is no parity or flow control
// and no reader port.
TEST(PeripheralTexts, StationWithoutRowDefaults) {
    const TParametrizacaoPeriferico p;
    EXPECT_FALSE(p.Parametrizado);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 1);
    EXPECT_EQ(p.TerminalSemPortaSerial, 0);
    EXPECT_EQ(p.ParidadeLeitor, TParidadePeriferico::ppNenhum);
    EXPECT_EQ(p.ControleFluxoLeitor2, TControleFluxo::cfNenhum);
    EXPECT_TRUE(p.PortaComunicacaoLeitor.isEmpty());
}

// PastaTemporaria builds its folder under TMPDIR, creating missing parents, and returns it with a
// trailing slash. The variable is restored right after the call so later tests see the old value.
TEST(PeripheralTexts, WorkFolderIsCreatedUnderTheTemporaryFolder) {
    QTemporaryDir tmp;
    const QByteArray old = qgetenv("TMPDIR");
    qputenv("TMPDIR", (tmp.path() + "/nested/deeper").toLocal8Bit());
    const QString folder = PastaTemporaria();
    qputenv("TMPDIR", old);
    EXPECT_EQ(folder, tmp.path() + "/nested/deeper/TALVESCO/");
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
