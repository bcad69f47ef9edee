#pragma once
// The setup dialog of a reader port: port name, speed, data bits, stop bits, parity and
// flow control. It edits a copy; applyTo() hands the choice to the component.
#include <QDialog>

class QComboBox;

namespace peripherals {

class ComPort;

class PortSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit PortSetupDialog(const ComPort& port, QWidget* parent = nullptr);

    // Applies the dialog's values; a speed that is not a positive number keeps the port's.
    void applyTo(ComPort& port) const;

    QComboBox* cbPorta = nullptr;
    QComboBox* cbVelocidade = nullptr;
    QComboBox* cbBitsDados = nullptr;
    QComboBox* cbBitsParada = nullptr;
    QComboBox* cbParidade = nullptr;
    QComboBox* cbControleFluxo = nullptr;
};

}  // namespace peripherals
