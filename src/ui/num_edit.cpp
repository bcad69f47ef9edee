#include "ui/num_edit.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>

#include "ui/key_char.h"

namespace ui {

namespace {

// QLineEdit keeps this many pixels between its contents rectangle and its text.
constexpr int kLineEditHorizontalMargin = 2;

std::function<void()>& beepHook() {
    static std::function<void()> hook;
    return hook;
}

QChar decimalSeparator(const QLocale& locale) {
    const QString s = locale.decimalPoint();
    return s.isEmpty() ? QChar(u'.') : s.front();
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

QString FormatNumber(double value, int decimals, bool grouped, const QLocale& locale) {
    if (!std::isfinite(value)) return QString::number(value);
    const QString plain = QString::number(std::fabs(value), 'f', decimals);
    const qsizetype dot = plain.indexOf(u'.');
    const QString whole = dot < 0 ? plain : plain.left(dot);
    QString result;
    if (grouped) {
        const QString group = locale.groupSeparator();
        for (qsizetype i = 0; i < whole.size(); ++i) {
            if (i > 0 && (whole.size() - i) % 3 == 0) result += group;
            result += whole.at(i);
        }
    } else {
        result = whole;
    }
    if (dot >= 0) result += decimalSeparator(locale) + plain.mid(dot + 1);
    const bool zero = std::all_of(plain.begin(), plain.end(),
                                  [](QChar c) { return c == u'0' || c == u'.'; });
    if (value < 0 && !zero) result.prepend(u'-');
    return result;
}

double ParseNumber(const QString& text, const QLocale& locale) {
    const QChar separator = decimalSeparator(locale);
    QString built = QStringLiteral("0");
    bool seenSeparator = false;
    for (QChar c : text) {
        if (isDigit(c)) {
            built += c;
        } else if (c == separator && !seenSeparator) {
            built += u'.';
            seenSeparator = true;
        }
    }
    // Only digits and one point remain, which always convert.
    double value = built.toDouble();
    if (built != QStringLiteral("0") && text.startsWith(u'-')) value = -value;
    return value;
}

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent) {
    SetAlignment(taRightJustify);
    // Dropped text would skip the key filter; pasting stays, as in any edit.
    setAcceptDrops(false);
}

TNumEdit::~TNumEdit() = default;

void TNumEdit::SetBeepHook(std::function<void()> hook) { beepHook() = std::move(hook); }

void TNumEdit::beep() {
    if (beepHook())
        beepHook()();
    else
        QApplication::beep();
}

double TNumEdit::Value() const {
    // A freshly placed control shows its own name; that is no number.
    if (!objectName().isEmpty() && text() == objectName()) return 0;
    return ParseNumber(text(), QLocale());
}

QString TNumEdit::fixedText(double value) const {
    return FormatNumber(value, decimals_, false, QLocale());
}

QString TNumEdit::FormattedText() const {
    return FormatNumber(Value(), decimals_, showSeparator_, QLocale());
}

void TNumEdit::SetValue(double value) {
    setText(fixedText(value));
    if (hasFocus()) selectAll();
    update();
}

void TNumEdit::SetDecimals(int decimals) {
    const double value = Value();
    decimals_ = quint8(std::clamp(decimals, 0, 255));
    SetValue(value);
}

void TNumEdit::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    Qt::Alignment horizontal = Qt::AlignRight;
    if (alignment == taLeftJustify) horizontal = Qt::AlignLeft;
    if (alignment == taCenter) horizontal = Qt::AlignHCenter;
    setAlignment(horizontal | Qt::AlignVCenter);
    if (hasFocus()) selectAll();
    update();
}

void TNumEdit::SetShowSeparator(bool show) {
    if (show == showSeparator_) return;
    showSeparator_ = show;
    update();
}

void TNumEdit::SetCtl3D(bool on) {
    if (on == ctl3D_) return;
    ctl3D_ = on;
    update();
}

bool TNumEdit::inRange(double value) const {
    if (minValue_ == 0 && maxValue_ == 0) return true;
    return minValue_ <= value && value <= maxValue_;
}

bool TNumEdit::allSelected() const {
    if (text().isEmpty()) return true;
    return hasSelectedText() && selectedText().size() == text().size();
}

int TNumEdit::selStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

void TNumEdit::typeChar(QChar c) { insert(QString(c)); }

// The key filter: a key that types a character is let through, turned into another edit
// (sign, separator, shifted decimals) or refused with a beep, so the text stays a number
// with at most Decimals decimals. Keys that type nothing, and every key of a read-only
// field, keep QLineEdit's meaning. Never throws.
void TNumEdit::keyPressEvent(QKeyEvent* event) {
    QChar key = KeyChar(event);
    // Keys that type nothing keep the edit's own meaning (arrows, Delete, Home, ...); a
    // read-only field is never changed by the filter either.
    if (key.isNull() || isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    const QChar separator = decimalSeparator(QLocale());

    // 1. Either decimal key types the locale's separator.
    if (key == u',' || key == u'.') key = separator;

    // 2. Allowed keys.
    const bool digit = isDigit(key);
    const bool clipboard = key == QChar(kCtrlC) || key == QChar(kCtrlV) || key == QChar(kCtrlX);
    const bool allowed = digit || key == u'-' || key == separator || key == u'\b' || clipboard;
    if (!allowed || (Value() < 0 && selStart() == 0 && !hasSelectedText() && key != u'-') ||
        (key == separator && decimals_ == 0)) {
        beep();
        return;
    }

    // 3. The minus key turns the sign, keeping the cursor on the same digit.
    if (key == u'-' && !allSelected()) {
        const QString t = text();
        const int pos = selStart();
        const double value = Value();
        if (value > 0) {
            setText(u'-' + t);
            setCursorPosition(pos + 1);
        } else if (value < 0) {
            setText(t.mid(1));
            setCursorPosition(std::max(0, pos - 1));
        }
        return;
    }

    // 4. The separator goes to the one already there, or cuts the digits after the cursor
    //    to what the decimals allow before it is typed.
    if (key == separator && !allSelected()) {
        const QString t = text();
        const qsizetype at = t.indexOf(separator);
        if (at >= 0) {
            setCursorPosition(int(at) + 1);
            return;
        }
        const int pos = selStart();
        if (t.size() - pos > decimals_) {
            setText(t.left(pos + decimals_));
            setCursorPosition(pos);
        }
    }

    // 5. The decimals are full: typing inside them shifts them right, typing at the end is
    //    refused. Only keys that insert shift; Backspace and copy or cut with nothing
    //    selected must not lose the last digit.
    {
        const QString t = text();
        const qsizetype at = t.indexOf(separator);
        const int pos = cursorPosition();
        if (at >= 0 && !hasSelectedText() && pos > at && t.size() - at - 1 >= decimals_) {
            if (pos < t.size()) {
                if (digit || key == QChar(kCtrlV)) {
                    setText(t.left(t.size() - 1));
                    setCursorPosition(pos);
                }
            } else if (key != u'\b') {
                beep();
                return;
            }
        }
    }

    if (key == u'\b' || clipboard)
        QLineEdit::keyPressEvent(event);
    else
        typeChar(key);
}

// Text composed by an input method goes through the key filter one character at a time,
// so it obeys the same rules as typed keys.
void TNumEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    event->accept();
    for (QChar c : commit) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        keyPressEvent(&key);
    }
}

void TNumEdit::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // Coming back from another window or a menu is not entering the field again.
    const bool returning =
        focused_ && (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason);
    if (!returning) setText(fixedText(Value()));
    focused_ = true;
    QLineEdit::focusInEvent(event);
    if (!returning) {
        selectAll();
        selectOnClick_ = reason == Qt::MouseFocusReason;
    }
    update();
}

void TNumEdit::focusOutEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // Another window or a menu taking the keyboard is not leaving the field, and a field
    // being hidden or disabled cannot hold the focus.
    if (!focused_ || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
        !isVisible() || !isEnabled()) {
        if (focused_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            focused_ = false;
        QLineEdit::focusOutEvent(event);
        update();
        return;
    }
    if (!inRange(Value())) {
        if (OnOutOfRange)
            OnOutOfRange(this);
        else
            beep();
        selectAll();
        // Taking the focus back inside the change abandons the move: the control that was
        // to get it never sees it arrive.
        setFocus(Qt::OtherFocusReason);
        if (QApplication::focusWidget() == this) return;
    }
    focused_ = false;
    selectOnClick_ = false;
    QLineEdit::focusOutEvent(event);
    update();
}

void TNumEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    if (selectOnClick_) {
        selectOnClick_ = false;
        selectAll();
    }
}

void TNumEdit::paintEvent(QPaintEvent* event) {
    if (focused_) {
        QLineEdit::paintEvent(event);
        return;
    }
    paintFormatted();
}

// The formatted value, placed where the operator's eye expects it: the left margin is the
// edit's own text margin plus the border width (0 without a frame, 1 for the 3-D frame, 2
// for the flat one), the top margin is that border width. A field taller than its text
// centres it as the edit does, so the value does not jump when the field is entered.
void TNumEdit::paintFormatted() {
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);

    QRect client;
    int border = 0;
    if (hasFrame() && !ctl3D_) {
        painter.fillRect(rect(), palette().brush(QPalette::Base));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        client = rect().adjusted(1, 1, -1, -1);
        border = 2;
    } else {
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
        client = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        border = hasFrame() ? 1 : 0;
    }

    const QString shown = FormattedText();
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(shown);
    const int leftMargin = kLineEditHorizontalMargin + textMargins().left() + border;

    int x = client.left() + leftMargin;
    if (alignment_ == taRightJustify)
        x = client.left() + client.width() - textWidth - leftMargin - 1;
    else if (alignment_ == taCenter)
        x = client.left() + (client.width() - textWidth) / 2;

    const QRect textArea = client.marginsRemoved(textMargins());
    const int centred = textArea.top() + (textArea.height() - metrics.height() + 1) / 2;
    const int y = std::max(client.top() + border, centred);

    painter.setClipRect(client);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   QPalette::Text));
    painter.drawText(x, y + metrics.ascent(), shown);
}

}  // namespace ui
