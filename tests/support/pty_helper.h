#pragma once
// A real pseudo-terminal pair for reader tests: the test writes on the master as the
// reader would, the component under test opens the slave as its serial device.
#include <QByteArray>
#include <QString>
#include <functional>

namespace ptytest {

class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const QString& slavePath() const { return slave_; }
    // Writes everything, as the reader sends it.
    void write(const QByteArray& bytes);
    // Reads what the station sent to the reader, waiting up to `ms`.
    QByteArray read(int ms = 200);
    // Closes the master: the device goes away for whoever holds the slave.
    void hangUp();

    // The line settings as the device holds them. A Linux pseudo-terminal keeps the speed,
    // the stop bits, the handshake and the PARODD/CMSPAR flags; it forces 8 data bits and
    // clears PARENB, so data bits and even parity are checked on the component only.
    struct Line {
        unsigned speed = 0;
        bool twoStopBits = false;
        bool parOdd = false;
        bool markSpace = false;
        bool rtsCts = false;
        bool xonXoff = false;
    };
    Line line() const;

private:
    int master_ = -1;
    QString slave_;
};

// Lets the event loop run until `done` holds or `ms` pass; returns whether it held.
bool waitUntil(const std::function<bool()>& done, int ms = 3000);
// Lets the event loop run for `ms`.
void settle(int ms = 50);

}  // namespace ptytest
