#pragma once
// Every modal interaction of the library goes through this service, so that a test or an
// operator script can answer it. The default shows the real Qt dialogs.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace ui {

enum class MsgType { Warning, Error, Information, Confirmation };

// Buttons of a message box, as a set of flags; the answer is one of them.
enum Button : unsigned {
    ButtonNone = 0,
    ButtonOk = 1,
    ButtonCancel = 2,
    ButtonYes = 4,
    ButtonNo = 8,
    ButtonAbort = 16,
    ButtonRetry = 32,
    ButtonIgnore = 64,
};

class DialogService {
public:
    virtual ~DialogService() = default;
    // A message box with a caption, a text and buttons; returns the button chosen
    // (ButtonCancel/ButtonNo when closed without a choice).
    virtual Button message(QWidget* parent, MsgType type, const QString& caption,
                           const QString& text, unsigned buttons) = 0;
    // An input box; nullopt when cancelled.
    virtual std::optional<QString> input(QWidget* parent, const QString& caption,
                                         const QString& prompt, const QString& initial) = 0;
    // Shows a dialog of the library modally; returns its result code (QDialog::Accepted
    // or Rejected).
    virtual int exec(QDialog& dialog) = 0;

    // Shorthands.
    void warning(QWidget* parent, const QString& caption, const QString& text) {
        message(parent, MsgType::Warning, caption, text, ButtonOk);
    }
    void error(QWidget* parent, const QString& caption, const QString& text) {
        message(parent, MsgType::Error, caption, text, ButtonOk);
    }
    void information(QWidget* parent, const QString& caption, const QString& text) {
        message(parent, MsgType::Information, caption, text, ButtonOk);
    }
    bool confirm(QWidget* parent, const QString& caption, const QString& text) {
        return message(parent, MsgType::Confirmation, caption, text, ButtonYes | ButtonNo) == ButtonYes;
    }
};

// The Qt implementation: QMessageBox, QInputDialog, QDialog::exec.
class QtDialogService : public DialogService {
public:
    Button message(QWidget* parent, MsgType type, const QString& caption, const QString& text,
                   unsigned buttons) override;
    std::optional<QString> input(QWidget* parent, const QString& caption, const QString& prompt,
                                 const QString& initial) override;
    int exec(QDialog& dialog) override;
};

// For tests: records every interaction and answers from queues. A message without a
// queued answer gets the first button offered (Ok / Yes); an input without a queued answer
// is cancelled; a dialog is handed to the handler (which may drive its widgets) and
// otherwise rejected without being shown.
class RecordingDialogService : public DialogService {
public:
    struct Shown {
        MsgType type;
        QString caption;
        QString text;
        unsigned buttons;
    };
    std::vector<Shown> shown;
    std::deque<Button> answers;
    std::deque<std::optional<QString>> inputs;
    std::function<int(QDialog&)> dialogHandler;
    std::vector<QString> dialogsShown;  // objectName or window title of each exec'd dialog

    Button message(QWidget* parent, MsgType type, const QString& caption, const QString& text,
                   unsigned buttons) override;
    std::optional<QString> input(QWidget* parent, const QString& caption, const QString& prompt,
                                 const QString& initial) override;
    int exec(QDialog& dialog) override;
};

// Qt's own Brazilian Portuguese texts (the standard buttons of message and input boxes:
// "Cancelar", "Sim", "Não"), installed once in the application; the plant works in
// Portuguese. Returns whether they are in use (false when Qt's translations are missing).
bool InstalaTraducoesQt();

// The service in use; the Qt one unless a test or script installs another.
DialogService& dialogs();
// Installs a service (not owned); nullptr restores the Qt one.
void setDialogs(DialogService* service);

}  // namespace ui
