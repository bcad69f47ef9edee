#include "labels_ui/printer_dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "labels/port_file.h"
#include "labels/printer_port.h"
#include "ui/dialog_service.h"

namespace labels {

QStringList portasImpressora() {
    QStringList portas{"PRN", "TSPRN", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3"};
    for (const std::string& fila : filasDeImpressao()) {
        const QString nome = QString::fromStdString(fila);
        if (!portas.contains(nome, Qt::CaseInsensitive)) portas << nome;
    }
    return portas;
}

QStringList portasImpressaoGrf() {
    return {"PRN", "TSPRN", "LPT1", "LPT2", "LPT3", "LPT4", "COM1", "COM2", "COM3", "COM4"};
}

void selecionaPorta(QComboBox* combo, const std::string& port) {
    combo->setCurrentIndex(combo->findText(QString::fromStdString(port), Qt::MatchFixedString));
    // A port outside the list (a network printer's address) is shown as typed.
    if (combo->isEditable() && combo->currentIndex() < 0) combo->setEditText(QString::fromStdString(port));
}

namespace {

QComboBox* novaListaPortas(QWidget* parent, const QString& name, const QStringList& portas) {
    auto* cb = new QComboBox(parent);
    cb->setObjectName(name);
    // Editable for a network printer's address; a typed text is never added to the list.
    cb->setEditable(true);
    cb->setInsertPolicy(QComboBox::NoInsert);
    cb->addItems(portas);
    cb->setCurrentIndex(-1);
    cb->lineEdit()->setPlaceholderText(QStringLiteral("tcp://HOST:PORTA"));
    return cb;
}

}  // namespace

TF_Impressora::TF_Impressora(QWidget* parent) : TF_Impressora(parent, false) {}

TF_Impressora::TF_Impressora(QWidget* parent, bool couro)
    : DialogFrame(parent, QStringLiteral("Configurações de Impressão"), 340, couro ? 170 : 140) {
    setObjectName(couro ? "TF_ImpressoraCouro" : "TF_Impressora");
    auto* form = new QFormLayout;
    cbPortaImpressao = novaListaPortas(this, "cbPortaImpressao", portasImpressora());
    form->addRow(new QLabel(couro ? QStringLiteral(" Etiqueta Identificação") : QStringLiteral("Porta"), this),
                 cbPortaImpressao);
    body()->addLayout(form);
    btnOk = addOkButton();
}

void TF_Impressora::setPortas(const std::string& portaImpressora, const std::string&) {
    selecionaPorta(cbPortaImpressao, portaImpressora);
}

namespace {
// The chosen or typed port; nothing when the list was left empty.
void portaEscolhida(const QComboBox* combo, std::string& porta) {
    const QString texto = combo->currentText().trimmed();
    if (!texto.isEmpty()) porta = texto.toStdString();
}
}  // namespace

void TF_Impressora::getPortas(std::string& portaImpressora, std::string&) const {
    portaEscolhida(cbPortaImpressao, portaImpressora);
}

void TF_Impressora::FormShow() {
    setResult(0);
    cbPortaImpressao->setFocus();
}

void TF_Impressora::showEvent(QShowEvent* e) {
    DialogFrame::showEvent(e);
    FormShow();
}

TF_ImpressoraCouro::TF_ImpressoraCouro(QWidget* parent) : TF_Impressora(parent, true) {
    // The same ports as the first list: the spooler is asked for its queues once.
    QStringList portas;
    for (int i = 0; i < cbPortaImpressao->count(); ++i) portas << cbPortaImpressao->itemText(i);
    cbPortaImpressaoEtqCouro = novaListaPortas(this, "cbPortaImpressaoEtqCouro", portas);
    auto* form = qobject_cast<QFormLayout*>(body()->itemAt(0)->layout());
    form->addRow(new QLabel(QStringLiteral("Etiqueta Couro"), this), cbPortaImpressaoEtqCouro);
}

void TF_ImpressoraCouro::setPortas(const std::string& portaImpressora, const std::string& portaImpressoraCouro) {
    TF_Impressora::setPortas(portaImpressora, portaImpressoraCouro);
    selecionaPorta(cbPortaImpressaoEtqCouro, portaImpressoraCouro);
}

void TF_ImpressoraCouro::getPortas(std::string& portaImpressora, std::string& portaImpressoraCouro) const {
    TF_Impressora::getPortas(portaImpressora, portaImpressoraCouro);
    portaEscolhida(cbPortaImpressaoEtqCouro, portaImpressoraCouro);
}

bool ConfigurarImpressora(QWidget* parent, const db::Value& imprimirEtiquetaCouroP1, std::string& portaImpressora,
                          std::string& portaImpressoraCouro) {
    const bool couro = !imprimirEtiquetaCouroP1.isEmpty() && imprimirEtiquetaCouroP1.sameAs(db::Value::int32(1));
    std::unique_ptr<TF_Impressora> owned =
        couro ? std::make_unique<TF_ImpressoraCouro>(parent) : std::make_unique<TF_Impressora>(parent);
    TF_Impressora& dlg = *owned;
    dlg.setPortas(portaImpressora, portaImpressoraCouro);
    dlg.FormShow();
    if (ui::dialogs().exec(dlg) != QDialog::Accepted) return false;
    dlg.getPortas(portaImpressora, portaImpressoraCouro);
    return true;
}

TF_PortaImpressao7::TF_PortaImpressao7(QWidget* parent, const QString& portFile)
    : DialogFrame(parent, QStringLiteral("Porta Impressão"), 300, 130),
      portFile_(portFile.isEmpty() ? QString::fromStdString(portFilePath()) : portFile) {
    setObjectName("TF_PortaImpressao7");
    auto* group = new QGroupBox(QStringLiteral("Porta"), this);
    auto* gl = new QVBoxLayout(group);
    ComboBox1 = new QComboBox(group);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->addItems(portasImpressaoGrf());
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QString());
    gl->addWidget(ComboBox1);
    body()->addWidget(group);

    B_OK = addToolButton("B_OK", "&OK", QString());
    orderToolButtons({B_OK, B_Sair});
    connect(B_OK, &QToolButton::clicked, this, [this] { runHandler([this] { B_OKClick(); }); });
}

void TF_PortaImpressao7::FormShow() {
    if (const auto port = readPortFile(portFile_.toStdString())) ComboBox1->setEditText(QString::fromStdString(*port));
}

void TF_PortaImpressao7::B_OKClick() {
    const QString port = ComboBox1->currentText().trimmed();
    if (port.isEmpty()) {
        ui::dialogs().error(this, captionErro(), QStringLiteral("A porta de impressão não foi selecionada!"));
        return;
    }
    writePortFile(portFile_.toStdString(), port.toStdString());
    accept();
}

void MostraPortaImpressao(QWidget* parent, const QString& portFile) {
    TF_PortaImpressao7 dlg(parent, portFile);
    dlg.FormShow();
    ui::dialogs().exec(dlg);
}

}  // namespace labels
