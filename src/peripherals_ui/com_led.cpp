#include "peripherals_ui/com_led.h"

#include <QPainter>

#include "peripherals/com_port.h"

namespace peripherals {

ComLed::ComLed(QWidget* parent) : QWidget(parent) {
    setToolTip(QStringLiteral("Leitor Ativado"));
    setFixedSize(sizeHint());
}

void ComLed::setComPort(ComPort* port) {
    disconnect(connection_);
    port_ = port;
    if (port) connection_ = connect(port, &ComPort::openChanged, this, &ComLed::setLit);
    setLit(port && port->isOpen());
}

void ComLed::setLit(bool lit) {
    if (lit_ == lit) return;
    lit_ = lit;
    update();
}

void ComLed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(lit_ ? QColor(0, 200, 0) : QColor(0, 70, 0));
    p.drawEllipse(rect().adjusted(2, 2, -2, -2));
}

}  // namespace peripherals
