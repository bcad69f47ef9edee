#pragma once
// The frame of the printing dialogs: the station's single-record form (white tool bar strip
// with "&Sair", pop-up menu, Enter to the next field) with an area below the strip that
// the dialog fills through a layout. Handlers of buttons run through runHandler, so that
// an error never escapes into the event loop: it is shown in the standard error box, and
// the silent abort is not shown at all.
#include <QString>
#include <functional>
#include <initializer_list>

#include "ui/base_forms.h"

class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace labels {

class DialogFrame : public ui::TCF_Single_Form7 {
    Q_OBJECT
public:
    // width, height: the fixed size of the form.
    DialogFrame(QWidget* parent, const QString& caption, int width, int height);

protected:
    // A tool bar button with a caption and a hint.
    QToolButton* addToolButton(const QString& objectName, const QString& caption, const QString& hint);
    // Puts these tool bar buttons in this order, left to right, after the bar's separators.
    void orderToolButtons(std::initializer_list<QToolButton*> order);
    // The area below the tool bar.
    QVBoxLayout* body() const { return body_; }
    // "&OK" at the right end of a row at the bottom of the body; it accepts the dialog.
    // Not a default button: Enter moves between the fields as on every station form.
    QPushButton* addOkButton();

    // Runs a handler; an error is shown in the error box, the silent abort is swallowed.
    void runHandler(const std::function<void()>& handler);

    // "&Sair" (and the pop-up "&Sair"): closes the dialog with no result, also when it is
    // driven without being on screen. Derived dialogs add their own work in reject().
    void B_SairClick() override;

private:
    QVBoxLayout* body_ = nullptr;
};

// Captions of the standard message boxes.
inline QString captionErro() { return QStringLiteral("Erro"); }
inline QString captionAviso() { return QStringLiteral("Aviso"); }
inline QString captionInformacao() { return QStringLiteral("Informação"); }

}  // namespace labels
