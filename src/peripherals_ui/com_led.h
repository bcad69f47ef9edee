#pragma once
// The state lamp of a reader port (`ComLed1`, `ComLedRFID`): lit while the port is open.
#include <QPointer>
#include <QWidget>

namespace peripherals {

class ComPort;

class ComLed : public QWidget {
    Q_OBJECT
public:
    explicit ComLed(QWidget* parent = nullptr);
    // Follows the port's open state: lit while it is open. nullptr detaches (unlit).
    void setComPort(ComPort* port);
    bool isLit() const { return lit_; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setLit(bool lit);
    QPointer<ComPort> port_;
    QMetaObject::Connection connection_;
    bool lit_ = false;
};

}  // namespace peripherals
