#pragma once
// The choice of labels to reprint when the station prints hide labels too.
#include "labels_ui/dialog_frame.h"

class QCheckBox;
class QPushButton;

namespace labels {

class TF_PontoControleRastreabilidade1SelecionarEtiqueta : public DialogFrame {
    Q_OBJECT
public:
    explicit TF_PontoControleRastreabilidade1SelecionarEtiqueta(QWidget* parent = nullptr);

    QCheckBox* chkEtiquetaIdentificacao = nullptr;  // checked at start
    QCheckBox* chkEtiquetaCouro = nullptr;          // unchecked at start
    QPushButton* btnOk = nullptr;

    // On show: the result is reset to none.
    void FormShow();

protected:
    void showEvent(QShowEvent* e) override;
};

// Shows the dialog modally; whichever way it is closed, the boxes' states are the choice.
void SelecionarEtiquetas(QWidget* parent, bool& identificacao, bool& couro);

}  // namespace labels
