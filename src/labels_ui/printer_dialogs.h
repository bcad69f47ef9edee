#pragma once
// The printer dialogs: the control point's choice of label ports (TF_Impressora with one
// list, TF_ImpressoraCouro with a second list for the hide label) and the port of the GRF
// upload (TF_PortaImpressao7, kept in the port file).
#include <QStringList>
#include <string>

#include "db/value.h"
#include "labels_ui/dialog_frame.h"

class QComboBox;
class QPushButton;
class QToolButton;

namespace labels {

// The entries of the label port lists: the device names and the spooler, then the print
// queues of this machine. A network printer's address (tcp://HOST:PORT) is typed.
QStringList portasImpressora();
// The suggestions of the GRF port box; free text allowed.
QStringList portasImpressaoGrf();

// Selects the entry equal to `port` ignoring letter case; none when it is not in the list.
void selecionaPorta(QComboBox* combo, const std::string& port);

class TF_Impressora : public DialogFrame {
    Q_OBJECT
public:
    explicit TF_Impressora(QWidget* parent = nullptr);

    QComboBox* cbPortaImpressao = nullptr;
    QPushButton* btnOk = nullptr;

    // Before showing: selects the current port.
    virtual void setPortas(const std::string& portaImpressora, const std::string& portaImpressoraCouro);
    // After OK: copies the chosen or typed ports. A list left empty keeps its port.
    virtual void getPortas(std::string& portaImpressora, std::string& portaImpressoraCouro) const;
    // On show: result reset, focus on the first list.
    void FormShow();

protected:
    explicit TF_Impressora(QWidget* parent, bool couro);
    void showEvent(QShowEvent* e) override;
};

class TF_ImpressoraCouro : public TF_Impressora {
    Q_OBJECT
public:
    explicit TF_ImpressoraCouro(QWidget* parent = nullptr);

    QComboBox* cbPortaImpressaoEtqCouro = nullptr;

    void setPortas(const std::string& portaImpressora, const std::string& portaImpressoraCouro) override;
    void getPortas(std::string& portaImpressora, std::string& portaImpressoraCouro) const override;
};

// The control point's "Impressora" button (B_ImpressoraClick): with the parameter
// imprimir_etiqueta_couro_p1 equal to 1 both ports are offered, otherwise the
// identification port only. The ports change only when the dialog is confirmed with
// "&OK"; they are never stored. Returns true when confirmed.
bool ConfigurarImpressora(QWidget* parent, const db::Value& imprimirEtiquetaCouroP1, std::string& portaImpressora,
                          std::string& portaImpressoraCouro);

class TF_PortaImpressao7 : public DialogFrame {
    Q_OBJECT
public:
    // portFile: the port file to read and write; empty = PORT.INI in the working folder.
    explicit TF_PortaImpressao7(QWidget* parent = nullptr, const QString& portFile = {});

    QComboBox* ComboBox1 = nullptr;
    QToolButton* B_OK = nullptr;

    // On show: the port of the port file, when there is one.
    void FormShow();
    // "&OK": refuses an empty port; otherwise writes the port file anew and closes.
    void B_OKClick();

    QString portFile() const { return portFile_; }

private:
    QString portFile_;
};

// The "&Porta" button of the GRF package dialog.
void MostraPortaImpressao(QWidget* parent, const QString& portFile = {});

}  // namespace labels
