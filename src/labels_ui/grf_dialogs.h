#pragma once
// Loading GRF graphics into label printers: the package dialog (TF_ImpressaoGRF7) lists
// every package with those of the served layouts ticked, the file dialog
// (TF_ImpressaoGRF7_Enviar) sends every ticked file of the chosen packages to the port of
// the port file. Marks and statuses live in the dialogs only; what reaches the database is
// one audit row per file sent.
#include <QString>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/value.h"
#include "labels_ui/dialog_frame.h"

class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QToolButton;

namespace labels {

// Scratch list keys (VALTO.CLAUSULA_IN) owned by the GRF upload.
constexpr int kChaveLayoutsGrf = 99;
constexpr int kChavePacotesGrf = 1;

// One row of the file list.
struct ArquivoGrf {
    int selecionado = 1;
    db::Value idArquivosGrf;
    std::string nomeArquivo;
    std::string status;
    std::string descricaoPacote;
};

class TF_ImpressaoGRF7_Enviar : public DialogFrame {
    Q_OBJECT
public:
    TF_ImpressaoGRF7_Enviar(db::Connection& c, std::vector<ArquivoGrf> arquivos, std::string sPorta,
                            QWidget* parent = nullptr);

    QToolButton* btnConfirmar = nullptr;
    QTableWidget* grdGRFItem = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

    // "&Enviar": sends every ticked file.
    void btnConfirmarClick();

    const std::vector<ArquivoGrf>& arquivos() const { return arquivos_; }
    const std::string& sPorta() const { return sPorta_; }
    // Ticks or unticks a file as the operator does in the grid.
    void setSelecionado(int row, bool on);

private:
    void refresh();
    void log(const std::string& line);
    void sendOne(ArquivoGrf& a, const std::string& estacao, int& falhas);

    db::Connection& c_;
    std::vector<ArquivoGrf> arquivos_;
    std::string sPorta_;
};

class TF_ImpressaoGRF7 : public DialogFrame {
    Q_OBJECT
public:
    // portFile: the port file; empty = PORT.INI in the working folder.
    explicit TF_ImpressaoGRF7(db::Connection& c, QWidget* parent = nullptr, const QString& portFile = {});

    QToolButton* btnConfirmar = nullptr;  // "&Arquivos"
    QToolButton* btnPorta = nullptr;
    QTabWidget* PageControl = nullptr;
    QTableWidget* grdGRF = nullptr;
    QTableWidget* grdLayout = nullptr;
    QPushButton* b_SelecionarTodos = nullptr;
    QPushButton* b_DesmarcarTodos = nullptr;
    QPushButton* b_InverterSelecao = nullptr;

    // On show: opens the lists and ticks the packages of the served layouts.
    void FormShow();
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();
    void btnPortaClick();
    // "&Arquivos": the files of the ticked packages, in the file dialog.
    void btnConfirmarClick();

    // The package rows: mark, ID_PACOTE_GRF, DESCRICAO.
    int pacoteCount() const;
    bool pacoteSelecionado(int row) const;
    db::Value pacoteId(int row) const;
    void setPacoteSelecionado(int row, bool on);

    // Esc, "&Sair" and the pop-up "&Sair": empties the served layouts' list and closes.
    void reject() override;

private:
    db::Connection& c_;
    QString portFile_;
    std::vector<db::Value> pacoteIds_;
};

// The control point's "Carregar GRF" button: serves the layout layoutExpGrf (the
// identification label's layout; null serves none) and shows the package dialog.
void CarregarGRF(QWidget* parent, db::Connection& c, const db::Value& layoutExpGrf, const QString& portFile = {});

// Whether the control point shows "Carregar GRF": the statement of the layout's packages
// runs (an empty result still shows the button); false when it fails.
bool GrfDisponivel(db::Connection& c, const db::Value& layoutExpGrf);

}  // namespace labels
