#include "peripherals_ui/port_setup_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSerialPortInfo>

#include "peripherals/com_port.h"

namespace peripherals {

namespace {

QComboBox* combo(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

void select(QComboBox* c, const QVariant& value) {
    const int i = c->findData(value);
    if (i >= 0) c->setCurrentIndex(i);
}

}  // namespace

PortSetupDialog::PortSetupDialog(const ComPort& port, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PortSetupDialog"));
    setWindowTitle(QStringLiteral("Configuração da Porta - %1").arg(port.section()));

    cbPorta = combo(this, "cbPorta");
    cbPorta->setEditable(true);
    QStringList nomes;
    for (int n = 1; n <= 8; ++n) nomes << QStringLiteral("COM%1").arg(n);
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (!nomes.contains(info.systemLocation())) nomes << info.systemLocation();
    if (!nomes.contains(port.port())) nomes.prepend(port.port());
    cbPorta->addItems(nomes);
    cbPorta->setCurrentText(port.port());

    cbVelocidade = combo(this, "cbVelocidade");
    cbVelocidade->setEditable(true);
    for (qint32 rate : ComPort::standardBaudRates()) cbVelocidade->addItem(QString::number(rate));
    cbVelocidade->setCurrentText(QString::number(port.baudRate()));

    cbBitsDados = combo(this, "cbBitsDados");
    for (int bits = 5; bits <= 8; ++bits) cbBitsDados->addItem(QString::number(bits), bits);
    select(cbBitsDados, static_cast<int>(port.dataBits()));

    cbBitsParada = combo(this, "cbBitsParada");
    for (auto b : {QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop})
        cbBitsParada->addItem(stopBitsText(b), static_cast<int>(b));
    select(cbBitsParada, static_cast<int>(port.stopBits()));

    cbParidade = combo(this, "cbParidade");
    const std::pair<QSerialPort::Parity, const char*> paridades[] = {
        {QSerialPort::NoParity, "Nenhuma"}, {QSerialPort::OddParity, "Ímpar"}, {QSerialPort::EvenParity, "Par"},
        {QSerialPort::MarkParity, "Marca"}, {QSerialPort::SpaceParity, "Espaço"}};
    for (auto [p, t] : paridades) cbParidade->addItem(QString::fromUtf8(t), static_cast<int>(p));
    select(cbParidade, static_cast<int>(port.parity()));

    cbControleFluxo = combo(this, "cbControleFluxo");
    const std::pair<QSerialPort::FlowControl, const char*> fluxos[] = {
        {QSerialPort::NoFlowControl, "Nenhum"}, {QSerialPort::HardwareControl, "Hardware"},
        {QSerialPort::SoftwareControl, "Software"}};
    for (auto [f, t] : fluxos) cbControleFluxo->addItem(QString::fromUtf8(t), static_cast<int>(f));
    select(cbControleFluxo, static_cast<int>(port.flowControl()));

    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Porta"), cbPorta);
    form->addRow(QStringLiteral("Velocidade"), cbVelocidade);
    form->addRow(QStringLiteral("Bits de dados"), cbBitsDados);
    form->addRow(QStringLiteral("Bits de parada"), cbBitsParada);
    form->addRow(QStringLiteral("Paridade"), cbParidade);
    form->addRow(QStringLiteral("Controle de fluxo"), cbControleFluxo);
    form->addRow(botoes);
}

void PortSetupDialog::applyTo(ComPort& port) const {
    if (const QString nome = cbPorta->currentText().trimmed(); !nome.isEmpty()) port.setPort(nome);
    bool ok = false;
    if (const int rate = cbVelocidade->currentText().trimmed().toInt(&ok); ok && rate > 0) port.setBaudRate(rate);
    port.setDataBits(static_cast<QSerialPort::DataBits>(cbBitsDados->currentData().toInt()));
    port.setStopBits(static_cast<QSerialPort::StopBits>(cbBitsParada->currentData().toInt()));
    port.setParity(static_cast<QSerialPort::Parity>(cbParidade->currentData().toInt()));
    port.setFlowControl(static_cast<QSerialPort::FlowControl>(cbControleFluxo->currentData().toInt()));
}

}  // namespace peripherals
