#pragma once
// The serial port of a reader: its line settings, opening it for this station alone,
// delivering what it receives, and keeping its settings in an INI file.
#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

namespace peripherals {

class ComPort : public QObject {
    Q_OBJECT
public:
    // The INI section of the component is its object name ("ComPort", "ComPortRFID").
    explicit ComPort(const QString& objectName = QStringLiteral("ComPort"), QObject* parent = nullptr);
    ~ComPort() override;

    // Settings. They apply at the next open; changed on an open port they apply at once
    // (the port name excepted). A fresh component is COM1, 9600 bits per second, 8 data
    // bits, one stop bit, no parity, no handshake.
    QString port() const { return port_; }
    void setPort(const QString& name) { port_ = name; }
    qint32 baudRate() const { return baudRate_; }
    void setBaudRate(qint32 bitsPerSecond);
    QSerialPort::DataBits dataBits() const { return dataBits_; }
    void setDataBits(QSerialPort::DataBits bits);
    // One and a half stop bits are kept as such; Linux has no such line setting, so the
    // device gets two, which a UART sends as one and a half with 5 data bits.
    QSerialPort::StopBits stopBits() const { return stopBits_; }
    void setStopBits(QSerialPort::StopBits bits);
    QSerialPort::Parity parity() const { return parity_; }
    void setParity(QSerialPort::Parity parity);
    QSerialPort::FlowControl flowControl() const { return flowControl_; }
    void setFlowControl(QSerialPort::FlowControl flow);

    // Opens the port's device for reading and writing, for this station alone: a device
    // that another program or another component holds is refused, never shared.
    // DTR and RTS are left off. False with errorString() on failure.
    bool open();
    // Closes the device; a closed port is left as it is.
    void close();
    bool isOpen() const { return serial_.isOpen(); }
    // The device in use while open.
    QString devicePath() const { return devicePath_; }
    QString errorString() const { return error_; }
    // Empties the input and output buffers of an open port.
    void clearBuffers();

    // Bytes handed over as if the port had received them (operator scripts, manual
    // input, tests); they reach the attached splitters through dataReceived().
    Q_INVOKABLE void deliver(const QByteArray& bytes);

    // Writes or reads the settings in the component's section of an INI file, keys
    // "Port", "BaudRate", "StopBits", "DataBits", "Parity", "FlowControl" and, for a speed
    // outside the list of standard speeds, "CustomBaudRate". A missing file, section or key
    // keeps the current value; so does a value that is not understood.
    // storeSettings returns false when the file cannot be written; neither throws.
    bool storeSettings(const QString& iniFile) const;
    void loadSettings(const QString& iniFile);
    // The component's INI section: its object name.
    QString section() const;

    // Whether the port's device exists and could be opened by this station alone right
    // now; the device is opened exclusively and closed at once. `why` gets the reason.
    static bool probe(const QString& portName, QString* why = nullptr);

    // The standard speeds offered by the setup dialog and written as such in the INI file.
    static const QList<qint32>& standardBaudRates();

signals:
    void dataReceived(const QByteArray& bytes);
    void openChanged(bool open);

private:
    void readAvailable();
    void failed(QSerialPort::SerialPortError error);
    void applyLineSettings();
    bool refuse(const QString& why);

    QSerialPort serial_;
    QString port_ = QStringLiteral("COM1");
    qint32 baudRate_ = 9600;
    QSerialPort::DataBits dataBits_ = QSerialPort::Data8;
    QSerialPort::StopBits stopBits_ = QSerialPort::OneStop;
    QSerialPort::Parity parity_ = QSerialPort::NoParity;
    QSerialPort::FlowControl flowControl_ = QSerialPort::NoFlowControl;
    QString devicePath_;
    QString error_;
};

// Texts of the line settings as written in the INI file and shown by the setup dialog.
QString stopBitsText(QSerialPort::StopBits bits);
QString parityText(QSerialPort::Parity parity);
QString flowControlText(QSerialPort::FlowControl flow);

}  // namespace peripherals
