// Reader ports on real pseudo-terminals: opening with the station's settings, packets,
// warnings, PORT.INI, held ports, the setup dialog and the state lamp.
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QSettings>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "peripherals_ui/com_led.h"
#include "peripherals_ui/port_setup_dialog.h"
#include "reader_fixture.h"

using namespace peripherals;
using ptytest::waitUntil;

namespace {

// Settings for reader 1 on the given port: type "S", framing bytes 0x02 and 0x03, 9600 bits per
// second, 8 data bits and one stop bit. Parity and flow control keep the record's defaults.
TParametrizacaoPeriferico reader1(const QString& port) {
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.TipoLeitor = "S";
    p.PortaComunicacaoLeitor = port;
    p.StringInicioLeitor = "\x02";
    p.StringFimLeitor = "\x03";
    p.BitsSegundosLeitor = 9600;
    p.BitsDadosLeitor = 8;
    p.BitsParadaLeitor = 1;
    return p;
}

// Settings for reader 2, which also needs AtivaLeitor2 set to 1 and frames with "[" and "]".
TParametrizacaoPeriferico reader2(const QString& port) {
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.TipoLeitor2 = "S";
    p.AtivaLeitor2 = 1;
    p.PortaComunicacaoLeitor2 = port;
    p.StringInicioLeitor2 = "[";
    p.StringFimLeitor2 = "]";
    p.BitsSegundosLeitor2 = 9600;
    p.BitsDadosLeitor2 = 8;
    p.BitsParadaLeitor2 = 1;
    return p;
}

}  // namespace

// ConfiguraPortaLeitor opens the component on the device mapped to the station's port, sets the
// splitter's framing from the settings and feeds the splitter from the port, so bytes written at
// the device's other end come out as packets.
TEST_F(ReaderPortTest, Reader1PacketsArriveFramedSplitAndCoalesced) {
    auto& reader = mapPort("COM7");
    ComPort port("ComPort");
    PacketSplitter splitter;
    QStringList packets;
    QObject::connect(&splitter, &PacketSplitter::packet, [&](const QString& t) { packets << t; });

    ASSERT_TRUE(ConfiguraPortaLeitor(&port, &splitter, reader1("COM7")));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.devicePath(), reader.slavePath());

    // Short pauses between writes let them arrive as separate reads: leading noise before the
    // first start byte, a packet split across reads, and one read that closes a packet and opens
    // the next.
    reader.write("noise\x02" "0761");
    ptytest::settle(30);
    reader.write("23\x03\x02" "SB\x03\x02");
    ptytest::settle(30);
    reader.write("900000\x03");
    // On failure, the packets seen so far are printed joined by '|'.
    ASSERT_TRUE(waitUntil([&] { return packets.size() == 3; })) << packets.join('|').toStdString();
    EXPECT_EQ(packets, (QStringList{"076123", "SB", "900000"}));

    // Every byte value passes the line unchanged.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        if (b != 2 && b != 3) all.append(static_cast<char>(b));
    reader.write("\x02" + all + "\x03");
    ASSERT_TRUE(waitUntil([&] { return packets.size() == 4; }));
    // fromLatin1 is the expected mapping: each byte becomes the character of the same code.
    EXPECT_EQ(packets.back(), QString::fromLatin1(all));
}

// Each row puts speed, data bits, stop bits, parity and flow texts into the station settings. It
// then checks both the component and the terminal line the device ends up with. In the fourth row,
// refused values fall back: 115200, 9 bits, 0 stop bits, "IMPAR" and "XON" give 9600, 8 bits, two
// stop bits, space parity and no flow control.
TEST_F(ReaderPortTest, StationLineSettingsAreAppliedOrRefused) {
    struct Case {
        const char* name;
        int speed;
        int dataBits;
        double stopBits;
        QString parity;
        QString flow;
        qint32 wantSpeed;
        QSerialPort::DataBits wantBits;
        QSerialPort::StopBits wantStop;
        QSerialPort::Parity wantParity;
        QSerialPort::FlowControl wantFlow;
        // These flags are what the pseudo-terminal line reports: two stop bits (also set for 1.5),
        // odd parity (also set for mark) and mark-or-space. Space parity shows as mark-or-space
        // without odd.
        bool deviceTwoStop, deviceOdd, deviceMarkSpace;
    };
    const Case cases[] = {
        {"even parity, 7 bits", 19200, 7, 1, "PAR", "NENHUM", 19200, QSerialPort::Data7, QSerialPort::OneStop,
         QSerialPort::EvenParity, QSerialPort::NoFlowControl, false, false, false},
        {"mark parity, 1.5 stop bits", 14400, 5, 1.5, "MARCA", "SOFTWARE", 14400, QSerialPort::Data5,
         QSerialPort::OneAndHalfStop, QSerialPort::MarkParity, QSerialPort::SoftwareControl, true, true, true},
        {"odd parity in small letters", 38400, 6, 2, "ímpar", "HARDWARE", 38400, QSerialPort::Data6,
         QSerialPort::TwoStop, QSerialPort::OddParity, QSerialPort::HardwareControl, true, true, false},
        {"refused speed, bits, parity and flow", 115200, 9, 0, "IMPAR", "XON", 9600, QSerialPort::Data8,
         QSerialPort::TwoStop, QSerialPort::SpaceParity, QSerialPort::NoFlowControl, true, false, true},
        {"no parity text", 4800, 8, 1, "", "", 4800, QSerialPort::Data8, QSerialPort::OneStop,
         QSerialPort::SpaceParity, QSerialPort::NoFlowControl, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row maps COM8 again and closes the port at its end, so the next row can open it.
        auto& reader = mapPort("COM8");
        ComPort port("ComPort");
        PacketSplitter splitter;
        auto p = reader1("COM8");
        p.BitsSegundosLeitor = c.speed;
        p.BitsDadosLeitor = c.dataBits;
        p.BitsParadaLeitor = c.stopBits;
        // The texts go through the same parsers as stored settings, so an unrecognized text
        // reaches the port as the parser's fallback.
        p.ParidadeLeitor = ParidadeDeTexto(c.parity);
        p.ControleFluxoLeitor = ControleFluxoDeTexto(c.flow);
        ASSERT_TRUE(ConfiguraPortaLeitor(&port, &splitter, p));
        EXPECT_EQ(port.baudRate(), c.wantSpeed);
        EXPECT_EQ(port.dataBits(), c.wantBits);
        EXPECT_EQ(port.stopBits(), c.wantStop);
        EXPECT_EQ(port.parity(), c.wantParity);
        EXPECT_EQ(port.flowControl(), c.wantFlow);
        const auto line = reader.line();
        EXPECT_EQ(line.speed, static_cast<unsigned>(c.wantSpeed));
        EXPECT_EQ(line.twoStopBits, c.deviceTwoStop);
        EXPECT_EQ(line.parOdd, c.deviceOdd);
        EXPECT_EQ(line.markSpace, c.deviceMarkSpace);
        EXPECT_EQ(line.rtsCts, c.wantFlow == QSerialPort::HardwareControl);
        EXPECT_EQ(line.xonXoff, c.wantFlow == QSerialPort::SoftwareControl);
        FechaPortaLeitor(&port);
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

// Each failure must leave the port closed and show one warning quoting the configured port name as
// given, an empty name included.
TEST_F(ReaderPortTest, MissingPortIsReportedAndStaysClosed) {
    struct Case {
        const char* name;
        QString port;
        bool reader2;
    };
    const Case cases[] = {{"COM port without device", "COM200", false},
                          {"path that does not exist", "/DEV/NO_SUCH_READER", false},
                          {"station row without a reader port", "", false},
                          {"reader 2", "COM201", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        // The component's name picks its section in PORT.INI, as the round-trip test shows.
        ComPort port(c.reader2 ? "ComPortRFID" : "ComPort");
        PacketSplitter splitter;
        const bool opened = c.reader2 ? ConfiguraPortaLeitor2(&port, &splitter, reader2(c.port))
                                      : ConfiguraPortaLeitor(&port, &splitter, reader1(c.port));
        EXPECT_FALSE(opened);
        EXPECT_FALSE(port.isOpen());
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].type, ui::MsgType::Warning);
        EXPECT_EQ(dialogs.shown[0].caption, ".:: Advertência ::.");
        EXPECT_EQ(dialogs.shown[0].text,
                  "Porta de Comunicação parametrizada \"" + c.port + "\" não existe ou está indisponível.");
    }
}

// An object that is not a ComPort makes both configure functions refuse, with one warning per
// call.
TEST_F(ReaderPortTest, ComponentOfAnotherKindIsAnUnknownDevice) {
    QObject notAPort;
    PacketSplitter splitter;
    EXPECT_FALSE(ConfiguraPortaLeitor(&notAPort, &splitter, reader1("COM7")));
    EXPECT_FALSE(ConfiguraPortaLeitor2(&notAPort, &splitter, reader2("COM7")));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    for (const auto& s : dialogs.shown) {
        EXPECT_EQ(s.caption, ".:: Advertência ::.");
        EXPECT_EQ(s.text, "Dispositivo desconhecido.\rEntre em contato com o suporte técnico!");
    }
}

// Four ways of holding the device each make the port unavailable. Both readers then fail with the
// usual warning and leave the port closed rather than sharing the device. Once the holder lets go,
// reader 1 opens again.
TEST_F(ReaderPortTest, PortHeldByAnotherProgramIsReportedNeverShared) {
    struct Holder {
        const char* name;
        std::function<std::function<void()>(const QString& device)> take;  // returns the release
    };
    const Holder holders[] = {
        {"descriptor with TIOCEXCL",
         [](const QString& d) -> std::function<void()> {
             // TIOCEXCL puts the terminal in exclusive mode, so further opens fail while this
             // descriptor stays open.
             const int fd = ::open(d.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
             ::ioctl(fd, TIOCEXCL);
             return [fd] { ::close(fd); };
         }},
        {"serial port locked through its lock file, as any Qt program does",
         [](const QString& d) -> std::function<void()> {
             // Shared pointers let the returned release closure keep the holder alive after take
             // returns.
             auto serial = std::make_shared<QSerialPort>(d);
             EXPECT_TRUE(serial->open(QIODevice::ReadWrite));
             return [serial] { serial->close(); };
         }},
        {"another reader component",
         [](const QString&) -> std::function<void()> {
             auto other = std::make_shared<ComPort>("Other");
             // Another ComPort opened on COM9 holds the same device through its port name.
             other->setPort("COM9");
             EXPECT_TRUE(other->open());
             return [other] { other->close(); };
         }},
        {"another process",
         [](const QString& d) -> std::function<void()> {
             auto proc = std::make_shared<QProcess>();
             // The child has the device as its standard input while it sleeps; the short settle
             // gives it time to start holding it.
             proc->setStandardInputFile(d);
             proc->start("sleep", {"30"});
             EXPECT_TRUE(proc->waitForStarted());
             ptytest::settle(50);
             return [proc] {
                 proc->kill();
                 proc->waitForFinished();
             };
         }},
    };
    for (const auto& h : holders) {
        SCOPED_TRACE(h.name);
        auto& reader = mapPort("COM9");
        dialogs.shown.clear();
        // Checked before taking it, so unavailability afterwards is due to the holder.
        EXPECT_TRUE(PortaSerialDisponivel("COM9"));
        auto release = h.take(reader.slavePath());

        EXPECT_FALSE(PortaSerialDisponivel("COM9"));
        ComPort port1("ComPort"), port2("ComPortRFID");
        PacketSplitter s1, s2;
        EXPECT_FALSE(ConfiguraPortaLeitor(&port1, &s1, reader1("COM9")));
        EXPECT_FALSE(ConfiguraPortaLeitor2(&port2, &s2, reader2("COM9")));
        EXPECT_FALSE(port1.isOpen());
        EXPECT_FALSE(port2.isOpen());
        ASSERT_EQ(dialogs.shown.size(), 2u);
        for (const auto& s : dialogs.shown)
            EXPECT_EQ(s.text, "Porta de Comunicação parametrizada \"COM9\" não existe ou está indisponível.");

        // The port is closed again at the end, so the next holder starts from a free device.
        release();
        EXPECT_TRUE(PortaSerialDisponivel("COM9"));
        EXPECT_TRUE(ConfiguraPortaLeitor(&port1, &s1, reader1("COM9")));
        FechaPortaLeitor(&port1);
    }
}

// An empty settings record with no PORT.INI makes reader 1 fall back to COM1 at 9600 baud, 8 data
// bits, no parity, one stop bit and no flow control, without any warning.
TEST_F(ReaderPortTest, StationWithoutRowAndWithoutPortIniOpensCom1At9600_8N1) {
    auto& reader = mapPort("COM1");
    ASSERT_FALSE(QFile::exists(iniPath()));
    ComPort port("ComPort");
    PacketSplitter splitter;
    ASSERT_TRUE(ConfiguraPortaLeitor(&port, &splitter, TParametrizacaoPeriferico{}));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(port.port(), "COM1");
    EXPECT_EQ(port.devicePath(), reader.slavePath());
    EXPECT_EQ(port.baudRate(), 9600);
    EXPECT_EQ(port.dataBits(), QSerialPort::Data8);
    EXPECT_EQ(port.parity(), QSerialPort::NoParity);
    EXPECT_EQ(port.stopBits(), QSerialPort::OneStop);
    EXPECT_EQ(port.flowControl(), QSerialPort::NoFlowControl);
    const auto line = reader.line();
    EXPECT_EQ(line.speed, 9600u);
    EXPECT_FALSE(line.twoStopBits);
    EXPECT_FALSE(line.parOdd || line.markSpace || line.rtsCts || line.xonXoff);
}

// FechaPortaLeitor writes the component's settings under a section named after the component. A
// non-standard speed is stored as "Custom", with the number in CustomBaudRate.
TEST_F(ReaderPortTest, PortIniRoundTripAndUseWhenStationHasNoRow) {
    auto& reader = mapPort("COM4");
    {
        // Closing an open reader saves its settings in its own section.
        ComPort port("ComPortRFID");
        port.setPort("COM4");
        port.setBaudRate(250000);
        port.setDataBits(QSerialPort::Data7);
        port.setStopBits(QSerialPort::OneAndHalfStop);
        port.setParity(QSerialPort::MarkParity);
        port.setFlowControl(QSerialPort::SoftwareControl);
        ASSERT_TRUE(port.open());
        FechaPortaLeitor(&port);
        EXPECT_FALSE(port.isOpen());
    }
    QSettings raw(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(raw.childGroups(), QStringList{"ComPortRFID"});
    raw.beginGroup("ComPortRFID");
    EXPECT_EQ(raw.value("Port").toString(), "COM4");
    EXPECT_EQ(raw.value("BaudRate").toString(), "Custom");
    EXPECT_EQ(raw.value("CustomBaudRate").toString(), "250000");
    EXPECT_EQ(raw.value("DataBits").toString(), "7");
    EXPECT_EQ(raw.value("StopBits").toString(), "1.5");
    EXPECT_EQ(raw.value("Parity").toString(), "Mark");
    EXPECT_EQ(raw.value("FlowControl").toString(), "Software");
    raw.endGroup();

    // A station without a row takes the saved settings, port name included; the other
    // component's section is not its own and leaves it at its defaults.
    ComPort rfid("ComPortRFID"), codbar("ComPort");
    PacketSplitter s1, s2;
    // With no station row, reader 2 loads its own section, port name included, and the device line
    // shows the custom speed.
    ASSERT_TRUE(ConfiguraPortaLeitor2(&rfid, &s2, TParametrizacaoPeriferico{}));
    EXPECT_EQ(rfid.devicePath(), reader.slavePath());
    EXPECT_EQ(rfid.baudRate(), 250000);
    EXPECT_EQ(rfid.dataBits(), QSerialPort::Data7);
    EXPECT_EQ(rfid.stopBits(), QSerialPort::OneAndHalfStop);
    EXPECT_EQ(rfid.parity(), QSerialPort::MarkParity);
    EXPECT_EQ(rfid.flowControl(), QSerialPort::SoftwareControl);
    EXPECT_EQ(reader.line().speed, 250000u);
    // The ComPort section is absent, so loading leaves COM1 at 9600.
    codbar.loadSettings(iniPath());
    EXPECT_EQ(codbar.port(), "COM1");
    EXPECT_EQ(codbar.baudRate(), 9600);

    // A standard speed drops the custom key again; values not understood keep the port's.
    rfid.setBaudRate(19200);
    EXPECT_TRUE(rfid.storeSettings(iniPath()));
    QSettings again(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(again.value("ComPortRFID/BaudRate").toString(), "19200");
    EXPECT_FALSE(again.contains("ComPortRFID/CustomBaudRate"));
    // Values that cannot be parsed for parity, data bits and speed leave the component's current
    // settings, here its defaults.
    again.setValue("ComPort/Parity", "Sideways");
    again.setValue("ComPort/DataBits", "12");
    again.setValue("ComPort/BaudRate", "fast");
    again.sync();
    codbar.loadSettings(iniPath());
    EXPECT_EQ(codbar.parity(), QSerialPort::NoParity);
    EXPECT_EQ(codbar.dataBits(), QSerialPort::Data8);
    EXPECT_EQ(codbar.baudRate(), 9600);
}

TEST_F(ReaderPortTest, UnwritablePortIniIsIgnoredAndThePortStillCloses) {
    mapPort("COM5");
    ComPort port("ComPort");
    port.setPort("COM5");
    ASSERT_TRUE(port.open());
    // A folder where the file should be makes it impossible to write.
    ASSERT_TRUE(QDir().mkpath(iniPath()));
    FechaPortaLeitor(&port);
    EXPECT_FALSE(port.isOpen());
    GravaConfiguracaoPorta(&port, "", "PORT.INI");
    EXPECT_TRUE(QFileInfo(iniPath()).isDir());
}

// Reader 2 replaces the splitter's framing texts only when the settings give them, so empty texts
// keep those already set.
TEST_F(ReaderPortTest, Reader2EmptyFramingKeepsTheSplitterTexts) {
    mapPort("COM6");
    ComPort port("ComPortRFID");
    PacketSplitter splitter;
    splitter.setStartString("<");
    splitter.setStopString(">");
    auto p = reader2("COM6");
    p.StringInicioLeitor2.clear();
    p.StringFimLeitor2.clear();
    ASSERT_TRUE(ConfiguraPortaLeitor2(&port, &splitter, p));
    EXPECT_EQ(splitter.startString(), "<");
    EXPECT_EQ(splitter.stopString(), ">");
    FechaPortaLeitor(&port);

    // Reader 1 sets its texts even when they are empty.
    mapPort("COM7");
    ComPort port1("ComPort");
    auto p1 = reader1("COM7");
    p1.StringInicioLeitor.clear();
    p1.StringFimLeitor = "\r";
    ASSERT_TRUE(ConfiguraPortaLeitor(&port1, &splitter, p1));
    EXPECT_EQ(splitter.startString(), "");
    EXPECT_EQ(splitter.stopString(), "\r");
}

// With TerminalSemPortaSerial set, AbrePortasEstacao opens neither reader, shows nothing, writes
// no PORT.INI and leaves the device free, though reader 2 names a missing port.
TEST_F(ReaderPortTest, StationWithoutSerialPortTouchesNoPort) {
    auto& reader = mapPort("COM3");
    ComPort port1("ComPort"), port2("ComPortRFID");
    PacketSplitter s1, s2;
    auto p = reader1("COM3");
    p.TipoLeitor2 = "S";
    p.AtivaLeitor2 = 1;
    p.PortaComunicacaoLeitor2 = "COM200";  // missing: touching it would warn
    p.TerminalSemPortaSerial = 1;
    AbrePortasEstacao(&port1, &s1, &port2, &s2, p);
    EXPECT_FALSE(port1.isOpen());
    EXPECT_FALSE(port2.isOpen());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(QFile::exists(iniPath()));
    EXPECT_TRUE(PortaSerialDisponivel("COM3"));

    // With serial ports: reader 1 by its type, reader 2 only when also active.
    p.TerminalSemPortaSerial = 0;
    // AtivaLeitor2 at 0 keeps reader 2 closed despite its type being set.
    p.AtivaLeitor2 = 0;
    AbrePortasEstacao(&port1, &s1, &port2, &s2, p);
    EXPECT_TRUE(port1.isOpen());
    EXPECT_FALSE(port2.isOpen());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(port1.devicePath(), reader.slavePath());
    // Closing the station's ports saves their settings, which creates PORT.INI.
    FechaPortasEstacao(&port1, &port2, p);
    EXPECT_FALSE(port1.isOpen());
    EXPECT_TRUE(QFile::exists(iniPath()));
}

// ConfiguraPortaDialogo shows the setup dialog on an open port. The test handler fills its boxes
// and accepts. The port must come back open with the new speed, parity and stop bits applied to
// the device and saved under its section.
TEST_F(ReaderPortTest, SetupDialogChangesSavesAndReopens) {
    auto& reader = mapPort("COM2");
    ComPort port("ComPort");
    port.setPort("COM2");
    ASSERT_TRUE(port.open());
    dialogs.dialogHandler = [](QDialog& d) {
        auto* dlg = qobject_cast<PortSetupDialog*>(&d);
        // Any other dialog is rejected, so only the setup dialog can change anything.
        if (!dlg) return int(QDialog::Rejected);
        dlg->cbVelocidade->setCurrentText("19200");
        dlg->cbParidade->setCurrentIndex(dlg->cbParidade->findText("Par"));
        dlg->cbBitsParada->setCurrentIndex(dlg->cbBitsParada->findText("2"));
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(ConfiguraPortaDialogo(&port));
    EXPECT_EQ(dialogs.dialogsShown, std::vector<QString>{"PortSetupDialog"});
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.baudRate(), 19200);
    EXPECT_EQ(port.parity(), QSerialPort::EvenParity);
    EXPECT_EQ(reader.line().speed, 19200u);
    EXPECT_TRUE(reader.line().twoStopBits);
    QSettings ini(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("ComPort/BaudRate").toString(), "19200");
    EXPECT_EQ(ini.value("ComPort/Parity").toString(), "Even");
    EXPECT_EQ(ini.value("ComPort/Port").toString(), "COM2");

    // Cancelled: nothing changes, the port is open again.
    dialogs.dialogHandler = [](QDialog& d) {
        // The speed is changed before rejecting, so the check shows that a rejected dialog applies
        // nothing.
        if (auto* dlg = qobject_cast<PortSetupDialog*>(&d)) dlg->cbVelocidade->setCurrentText("2400");
        return int(QDialog::Rejected);
    };
    // The call still returns true when cancelled, with the port open again.
    EXPECT_TRUE(ConfiguraPortaDialogo(&port));
    EXPECT_EQ(port.baudRate(), 19200);
    EXPECT_TRUE(port.isOpen());
}

// The lamp is lit only while its component's port is open. Hanging up the device's other end must
// make the port close on its own and put the lamp out.
TEST_F(ReaderPortTest, LampFollowsThePortAndAVanishedDeviceClosesIt) {
    auto& reader = mapPort("COM2");
    ComPort port("ComPort");
    ComLed led;
    led.setComPort(&port);
    // The tooltip is set on attaching, while the lamp is still unlit.
    EXPECT_EQ(led.toolTip(), "Leitor Ativado");
    EXPECT_FALSE(led.isLit());
    port.setPort("COM2");
    ASSERT_TRUE(port.open());
    EXPECT_TRUE(led.isLit());
    reader.hangUp();
    EXPECT_TRUE(waitUntil([&] { return !port.isOpen(); }));
    EXPECT_FALSE(led.isLit());
}

TEST_F(ReaderPortTest, DeliveredBytesReachTheSplitterAsIfReceived) {
    // The entry point of operator scripts: no device needed.
    ComPort port("ComPortRFID");
    PacketSplitter splitter;
    // setComPort ties the splitter to the component, so bytes given to deliver are split as if
    // read from a device; here one packet spans two deliveries.
    splitter.setComPort(&port);
    splitter.setStartString("\x02");
    splitter.setStopString("\x03");
    QStringList packets;
    QObject::connect(&splitter, &PacketSplitter::packet, [&](const QString& t) { packets << t; });
    port.deliver("\x02" "E2000017");
    port.deliver("221101441890\x03");
    EXPECT_EQ(packets, QStringList{"E2000017221101441890"});
}
