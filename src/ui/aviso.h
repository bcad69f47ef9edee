#pragma once
// The notice dialog: a message the operator must acknowledge with OK.
#include <QDialog>

#include "ui/dialog_service.h"

class QFrame;
class QLabel;
class QPushButton;

namespace ui {

class TF_Aviso : public QDialog {
    Q_OBJECT
public:
    explicit TF_Aviso(QWidget* parent = nullptr);
    ~TF_Aviso() override;

    QFrame* pnlAviso = nullptr;
    QLabel* lblAviso = nullptr;
    QPushButton* btnOk = nullptr;
    // The button that closed the dialog; ButtonNone when it was closed another way.
    Button resposta = ButtonNone;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void btnOkClick();
};

// The text a notice shows: blanks and control characters trimmed at both ends, and every
// carriage return (with or without a line feed after it) starting a new line.
QString TextoAviso(const QString& mensagem);

// Shows the notice dialog modally through the dialog service, with the message (see
// TextoAviso) in a font of the given point size (a size of 0 or less keeps the default),
// and returns when it is closed. The dialog is released on every path.
void MostraAviso(const QString& mensagem, int tamanhoFonte);

}  // namespace ui
