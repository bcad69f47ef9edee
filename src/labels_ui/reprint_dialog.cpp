#include "labels_ui/reprint_dialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialog_service.h"

namespace labels {

TF_PontoControleRastreabilidade1SelecionarEtiqueta::TF_PontoControleRastreabilidade1SelecionarEtiqueta(
    QWidget* parent)
    : DialogFrame(parent, QStringLiteral("Selecionar a Etiqueta para Reimpressão"), 330, 150) {
    setObjectName("TF_PontoControleRastreabilidade1SelecionarEtiqueta");
    chkEtiquetaIdentificacao = new QCheckBox(QStringLiteral("Etiqueta Identificação"), this);
    chkEtiquetaIdentificacao->setObjectName("chkEtiquetaIdentificacao");
    chkEtiquetaIdentificacao->setChecked(true);
    chkEtiquetaCouro = new QCheckBox(QStringLiteral("Etiqueta Couro"), this);
    chkEtiquetaCouro->setObjectName("chkEtiquetaCouro");
    chkEtiquetaCouro->setChecked(false);
    body()->addWidget(chkEtiquetaIdentificacao);
    body()->addWidget(chkEtiquetaCouro);
    btnOk = addOkButton();
}

void TF_PontoControleRastreabilidade1SelecionarEtiqueta::FormShow() { setResult(0); }

void TF_PontoControleRastreabilidade1SelecionarEtiqueta::showEvent(QShowEvent* e) {
    DialogFrame::showEvent(e);
    FormShow();
}

void SelecionarEtiquetas(QWidget* parent, bool& identificacao, bool& couro) {
    TF_PontoControleRastreabilidade1SelecionarEtiqueta dlg(parent);
    dlg.FormShow();
    ui::dialogs().exec(dlg);
    couro = dlg.chkEtiquetaCouro->isChecked();
    identificacao = dlg.chkEtiquetaIdentificacao->isChecked();
}

}  // namespace labels
