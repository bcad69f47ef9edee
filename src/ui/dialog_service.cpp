/*
 * The two dialog services and the global switch between them. dialogs() returns the service
 * installed by setDialogs, otherwise a Qt service created on first use. The Qt service maps the
 * Button flag set onto QMessageBox standard buttons and back, and installs Qt's Portuguese texts
 * before each box or input dialog. The recording service appends each call to shown or
 * dialogsShown and answers from its queues, front first.
 */
#include "ui/dialog_service.h"

#include <QDialog>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

namespace ui {

namespace {

// Built on the first call and kept until the program exits.
QtDialogService& qtService() {
    static QtDialogService service;
    return service;
}

// Not owned; nullptr selects the Qt service.
DialogService* current = nullptr;

// The first flag present in this order, not the lowest bit: Yes or No (12) gives ButtonYes; an
// empty set gives ButtonNone.
unsigned firstButton(unsigned buttons) {
    for (unsigned b : {ButtonOk, ButtonYes, ButtonNo, ButtonCancel, ButtonAbort, ButtonRetry, ButtonIgnore})
        if (buttons & b) return b;
    return ButtonNone;
}

}  // namespace

Button QtDialogService::message(QWidget* parent, MsgType type, const QString& caption,
                                const QString& text, unsigned buttons) {
    InstalaTraducoesQt();
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (type) {
        case MsgType::Warning: box.setIcon(QMessageBox::Warning); break;
        case MsgType::Error: box.setIcon(QMessageBox::Critical); break;
        case MsgType::Information: box.setIcon(QMessageBox::Information); break;
        case MsgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    static const std::pair<Button, QMessageBox::StandardButton> map[] = {
        {ButtonOk, QMessageBox::Ok},       {ButtonCancel, QMessageBox::Cancel},
        {ButtonYes, QMessageBox::Yes},     {ButtonNo, QMessageBox::No},
        {ButtonAbort, QMessageBox::Abort}, {ButtonRetry, QMessageBox::Retry},
        {ButtonIgnore, QMessageBox::Ignore},
    };
    // Stays empty when buttons holds no known flag; an OK-only box is shown then.
    QMessageBox::StandardButtons qb;
    for (auto [b, s] : map)
        if (buttons & b) qb |= s;
    box.setStandardButtons(qb ? qb : QMessageBox::StandardButtons(QMessageBox::Ok));
    const int r = box.exec();
    for (auto [b, s] : map)
        if (r == s) return b;
    // A result that matches no mapped button falls back to Cancel when it was offered, else No,
    // else Ok.
    return (buttons & ButtonCancel) ? ButtonCancel : (buttons & ButtonNo) ? ButtonNo : ButtonOk;
}

std::optional<QString> QtDialogService::input(QWidget* parent, const QString& caption,
                                              const QString& prompt, const QString& initial) {
    InstalaTraducoesQt();
    bool ok = false;
    QString v = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, initial, &ok);
    // ok is false when the dialog was cancelled.
    if (!ok) return std::nullopt;
    return v;
}

int QtDialogService::exec(QDialog& dialog) { return dialog.exec(); }

Button RecordingDialogService::message(QWidget*, MsgType type, const QString& caption,
                                       const QString& text, unsigned buttons) {
    shown.push_back({type, caption, text, buttons});
    if (!answers.empty()) {
        Button b = answers.front();
        answers.pop_front();
        return b;
    }
    // A queued answer is returned as it is, whether or not it was among the buttons offered.
    return static_cast<Button>(firstButton(buttons));
}

std::optional<QString> RecordingDialogService::input(QWidget*, const QString& caption,
                                                     const QString& prompt, const QString&) {
    // Recorded with the prompt as its text and no buttons, so tests find inputs in the same list
    // as messages.
    shown.push_back({MsgType::Information, caption, prompt, ButtonNone});
    if (inputs.empty()) return std::nullopt;
    // A queued cancel stays a cancel; an answer is moved out before the queue drops it.
    if (!inputs.front()) {
        inputs.pop_front();
        return std::nullopt;
    }
    QString answer = std::move(*inputs.front());
    inputs.pop_front();
    return answer;
}

int RecordingDialogService::exec(QDialog& dialog) {
    // The object name, or the window title when the name is empty.
    dialogsShown.push_back(dialog.objectName().isEmpty() ? dialog.windowTitle() : dialog.objectName());
    if (dialogHandler) return dialogHandler(dialog);
    return QDialog::Rejected;
}

bool InstalaTraducoesQt() {
    // The lambda runs once; its result is kept, so a first call before the application exists
    // returns false from then on.
    static const bool instaladas = [] {
        if (!QCoreApplication::instance()) return false;
        auto* t = new QTranslator(QCoreApplication::instance());
        // The translator is a child of the application and lives as long as it; it is deleted when
        // loading fails.
        if (!t->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete t;
            return false;
        }
        return QCoreApplication::installTranslator(t);
    }();
    return instaladas;
}

DialogService& dialogs() { return current ? *current : qtService(); }

void setDialogs(DialogService* service) { current = service; }

}  // namespace ui
