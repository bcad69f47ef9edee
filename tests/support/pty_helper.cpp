#include "pty_helper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace ptytest {

unsigned deviceSpeed(int fd);  // pty_termios2.cpp

Pty::Pty() {
    int slave = -1;
    char name[128] = {};
    if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    // Only the component under test may hold the slave; a descriptor kept here would
    // count as another holder of the device.
    ::close(slave);
    // Writes that the component has not read yet must not block the one thread that
    // runs both sides.
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    slave_ = QString::fromLocal8Bit(name);
}

Pty::~Pty() { hangUp(); }

void Pty::hangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void Pty::write(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                // The slave's input queue is full until the component reads it.
                QCoreApplication::processEvents();
                QThread::msleep(1);
                continue;
            }
            throw std::runtime_error("write to pty master failed");
        }
        done += n;
    }
}

QByteArray Pty::read(int ms) {
    QByteArray out;
    pollfd p{master_, POLLIN, 0};
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents();
        if (::poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
            char buf[512];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) out.append(buf, n);
        }
    }
    return out;
}

Pty::Line Pty::line() const {
    termios t{};
    ::tcgetattr(master_, &t);
    Line l;
    l.speed = deviceSpeed(master_);
    l.twoStopBits = t.c_cflag & CSTOPB;
    l.parOdd = t.c_cflag & PARODD;
    l.markSpace = t.c_cflag & CMSPAR;
    l.rtsCts = t.c_cflag & CRTSCTS;
    l.xonXoff = (t.c_iflag & IXON) && (t.c_iflag & IXOFF);
    return l;
}

bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

}  // namespace ptytest
