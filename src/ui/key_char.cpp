#include "ui/key_char.h"

#include <QKeyEvent>

namespace ui {

QChar KeyChar(const QKeyEvent* event) {
    const int key = event->key();
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return QChar(u'\r');
        case Qt::Key_Backspace: return QChar(u'\b');
        case Qt::Key_Escape: return QChar(char16_t(27));
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete: return QChar();
        default: break;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Control codes come from the key, not the text: platforms disagree on the text of
    // Ctrl+letter (X11 gives the control code, synthetic events the letter).
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A &&
        key <= Qt::Key_Z)
        return QChar(char16_t(key - Qt::Key_A + 1));
    const QString text = event->text();
    if (text.isEmpty()) return QChar();
    const QChar c = text.front();
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return QChar();
    return c;
}

}  // namespace ui
