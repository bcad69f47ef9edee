#include "peripherals/com_port.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include "peripherals/port_device.h"

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#include <unistd.h>
#endif

namespace peripherals {

namespace {

// Opens the device as this station's alone. The serial library already refuses a device
// locked by another Qt program (its lock file) and, for ordinary users, one opened with
// TIOCEXCL; a privileged process gets past TIOCEXCL, so the descriptor is also locked and
// every other holder of the device is looked for.
bool openExclusive(QSerialPort& serial, const QString& device, QString* why) {
    serial.setPortName(device);
    if (!serial.open(QIODevice::ReadWrite)) {
        // The serial library reports a busy port and a forbidden one alike; the fix differs
        // (close the other program, or add the operator to the device's group), so ask the
        // system which one it is.
        const QByteArray path = QFile::encodeName(device);
        if (::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
            if (why)
                *why = QStringLiteral("sem permissão para abrir o dispositivo %1 (o usuário da estação precisa "
                                      "estar no grupo dialout)")
                           .arg(device);
        } else if (why) {
            *why = serial.errorString();
        }
        return false;
    }
#ifdef Q_OS_UNIX
    if (::flock(static_cast<int>(serial.handle()), LOCK_EX | LOCK_NB) != 0) {
        serial.close();
        if (why) *why = QStringLiteral("dispositivo em uso por outro componente");
        return false;
    }
    if (deviceHeldElsewhere(device, static_cast<long>(::getpid()), static_cast<int>(serial.handle()))) {
        serial.close();
        if (why) *why = QStringLiteral("dispositivo em uso por outro programa");
        return false;
    }
#endif
    return true;
}

QSerialPort::StopBits deviceStopBits(QSerialPort::StopBits bits) {
#ifdef Q_OS_WIN
    return bits;
#else
    return bits == QSerialPort::OneAndHalfStop ? QSerialPort::TwoStop : bits;
#endif
}

struct Named {
    int value;
    const char* text;
};

constexpr Named kStopBits[] = {
    {QSerialPort::OneStop, "1"}, {QSerialPort::OneAndHalfStop, "1.5"}, {QSerialPort::TwoStop, "2"}};
constexpr Named kParity[] = {{QSerialPort::NoParity, "None"},
                             {QSerialPort::OddParity, "Odd"},
                             {QSerialPort::EvenParity, "Even"},
                             {QSerialPort::MarkParity, "Mark"},
                             {QSerialPort::SpaceParity, "Space"}};
constexpr Named kFlow[] = {{QSerialPort::NoFlowControl, "None"},
                           {QSerialPort::HardwareControl, "Hardware"},
                           {QSerialPort::SoftwareControl, "Software"}};

template <std::size_t N>
QString textOf(const Named (&table)[N], int value) {
    for (const Named& n : table)
        if (n.value == value) return QString::fromLatin1(n.text);
    return {};
}

template <std::size_t N>
bool valueOf(const Named (&table)[N], const QString& text, int& value) {
    for (const Named& n : table) {
        if (text.compare(QLatin1String(n.text), Qt::CaseInsensitive) == 0) {
            value = n.value;
            return true;
        }
    }
    return false;
}

}  // namespace

QString stopBitsText(QSerialPort::StopBits bits) { return textOf(kStopBits, bits); }
QString parityText(QSerialPort::Parity parity) { return textOf(kParity, parity); }
QString flowControlText(QSerialPort::FlowControl flow) { return textOf(kFlow, flow); }

const QList<qint32>& ComPort::standardBaudRates() {
    static const QList<qint32> rates = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                        19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return rates;
}

ComPort::ComPort(const QString& objectName, QObject* parent) : QObject(parent) {
    setObjectName(objectName);
    connect(&serial_, &QSerialPort::readyRead, this, &ComPort::readAvailable);
    connect(&serial_, &QSerialPort::errorOccurred, this, &ComPort::failed);
}

ComPort::~ComPort() { close(); }

QString ComPort::section() const { return objectName().isEmpty() ? QStringLiteral("ComPort") : objectName(); }

void ComPort::setBaudRate(qint32 bitsPerSecond) {
    baudRate_ = bitsPerSecond;
    if (isOpen()) serial_.setBaudRate(baudRate_);
}

void ComPort::setDataBits(QSerialPort::DataBits bits) {
    dataBits_ = bits;
    if (isOpen()) serial_.setDataBits(bits);
}

void ComPort::setStopBits(QSerialPort::StopBits bits) {
    stopBits_ = bits;
    if (isOpen()) serial_.setStopBits(deviceStopBits(bits));
}

void ComPort::setParity(QSerialPort::Parity parity) {
    parity_ = parity;
    if (isOpen()) serial_.setParity(parity);
}

void ComPort::setFlowControl(QSerialPort::FlowControl flow) {
    flowControl_ = flow;
    if (isOpen()) serial_.setFlowControl(flow);
}

void ComPort::applyLineSettings() {
    serial_.setBaudRate(baudRate_);
    serial_.setDataBits(dataBits_);
    serial_.setStopBits(deviceStopBits(stopBits_));
    serial_.setParity(parity_);
    serial_.setFlowControl(flowControl_);
}

bool ComPort::refuse(const QString& why) {
    error_ = QStringLiteral("Porta %1: %2").arg(port_, why);
    return false;
}

bool ComPort::open() {
    if (isOpen()) return true;
    error_.clear();
    const QString device = serialDevicePath(port_);
    if (device.isEmpty()) return refuse(QStringLiteral("dispositivo não encontrado"));
    applyLineSettings();
    QString why;
    if (!openExclusive(serial_, device, &why)) return refuse(why);
    devicePath_ = device;
    // Pseudo-terminals and some adapters have no modem lines; that is no reason to fail.
    serial_.setDataTerminalReady(false);
    if (flowControl_ != QSerialPort::HardwareControl) serial_.setRequestToSend(false);
    serial_.clearError();
    serial_.clear(QSerialPort::AllDirections);
    emit openChanged(true);
    return true;
}

void ComPort::close() {
    if (!serial_.isOpen()) return;
    serial_.close();
    devicePath_.clear();
    emit openChanged(false);
}

void ComPort::clearBuffers() {
    if (isOpen()) serial_.clear(QSerialPort::AllDirections);
}

void ComPort::deliver(const QByteArray& bytes) {
    if (!bytes.isEmpty()) emit dataReceived(bytes);
}

void ComPort::readAvailable() {
    const QByteArray bytes = serial_.readAll();
    if (!bytes.isEmpty()) emit dataReceived(bytes);
}

void ComPort::failed(QSerialPort::SerialPortError error) {
    // The device went away (an adapter unplugged, the other end of a pseudo-terminal
    // closed): the port is closed so that the station shows it as off. A read error is
    // handled alike: the serial library keeps reporting it in a loop that would hold the
    // station's thread busy.
    if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && serial_.isOpen()) {
        error_ = QStringLiteral("Porta %1: %2").arg(port_, serial_.errorString());
        close();
    }
}

bool ComPort::probe(const QString& portName, QString* why) {
    const QString device = serialDevicePath(portName);
    if (device.isEmpty()) {
        if (why) *why = QStringLiteral("dispositivo não encontrado");
        return false;
    }
    QSerialPort serial;
    if (!openExclusive(serial, device, why)) return false;
    serial.close();
    return true;
}

bool ComPort::storeSettings(const QString& iniFile) const {
    QSettings ini(iniFile, QSettings::IniFormat);
    ini.beginGroup(section());
    ini.setValue("Port", port_);
    if (standardBaudRates().contains(baudRate_)) {
        ini.setValue("BaudRate", QString::number(baudRate_));
        ini.remove("CustomBaudRate");
    } else {
        ini.setValue("BaudRate", QStringLiteral("Custom"));
        ini.setValue("CustomBaudRate", QString::number(baudRate_));
    }
    ini.setValue("StopBits", stopBitsText(stopBits_));
    ini.setValue("DataBits", QString::number(static_cast<int>(dataBits_)));
    ini.setValue("Parity", parityText(parity_));
    ini.setValue("FlowControl", flowControlText(flowControl_));
    ini.endGroup();
    ini.sync();
    return ini.status() == QSettings::NoError;
}

void ComPort::loadSettings(const QString& iniFile) {
    QSettings ini(iniFile, QSettings::IniFormat);
    ini.beginGroup(section());
    const auto text = [&](const char* key) { return ini.value(key).toString().trimmed(); };

    if (const QString port = text("Port"); !port.isEmpty()) setPort(port);

    const QString baud = text("BaudRate");
    bool ok = false;
    const int custom = text("CustomBaudRate").toInt(&ok);
    if (baud.compare(u"Custom", Qt::CaseInsensitive) == 0) {
        if (ok && custom > 0) setBaudRate(custom);
    } else if (const int rate = baud.toInt(&ok); ok && rate > 0) {
        setBaudRate(rate);
    }

    if (const int bits = text("DataBits").toInt(&ok); ok && bits >= 5 && bits <= 8)
        setDataBits(static_cast<QSerialPort::DataBits>(bits));
    int value = 0;
    if (valueOf(kStopBits, text("StopBits"), value)) setStopBits(static_cast<QSerialPort::StopBits>(value));
    if (valueOf(kParity, text("Parity"), value)) setParity(static_cast<QSerialPort::Parity>(value));
    if (valueOf(kFlow, text("FlowControl"), value)) setFlowControl(static_cast<QSerialPort::FlowControl>(value));
    ini.endGroup();
}

}  // namespace peripherals
