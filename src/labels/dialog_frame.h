#pragma once
// The frame the printing dialogs share: a white tool bar along the top with "&Sair" and a
// pop-up menu whose only entry is "&Sair" (Esc). Handlers of buttons run through
// runHandler, so that an error never escapes into the event loop: it is shown in the
// standard error box, and the silent abort is not shown at all.
#include <QDialog>
#include <QString>
#include <functional>

class QHBoxLayout;
class QMenu;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace labels {

class DialogFrame : public QDialog {
    Q_OBJECT
public:
    explicit DialogFrame(QWidget* parent, const QString& caption);

    QWidget* Panel_ToolBar = nullptr;
    QWidget* ToolBar1 = nullptr;
    QToolButton* B_Sair = nullptr;
    QMenu* Main_PopupMenu = nullptr;

protected:
    // A tool bar button with a caption and a hint, placed after the existing ones.
    QToolButton* addToolButton(const QString& objectName, const QString& caption, const QString& hint);
    // Puts the tool bar buttons in this order, left to right.
    void orderToolButtons(std::initializer_list<QToolButton*> order);
    // The area below the tool bar.
    QVBoxLayout* body() const { return body_; }

    // Runs a handler; an error is shown in the error box, the silent abort is swallowed.
    void runHandler(const std::function<void()>& handler);

    // "&Sair": closes the dialog. Derived dialogs add their own work.
    virtual void B_SairClick();

private:
    QHBoxLayout* toolLayout_ = nullptr;
    QVBoxLayout* body_ = nullptr;
};

// Caption of the standard error box.
inline QString captionErro() { return QStringLiteral("Erro"); }
inline QString captionAviso() { return QStringLiteral("Aviso"); }
inline QString captionInformacao() { return QStringLiteral("Informação"); }

}  // namespace labels
