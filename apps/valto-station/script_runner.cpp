/*
 * Reads an operator script, one JSON object per line with blank and "#" lines skipped, and replays
 * it on the Qt event loop against the control point form, which it finds by object name. start
 * arms a timer that calls step; each step schedules the next call before running its action, so
 * later steps can drive a modal dialog that an earlier action opened. The first step waits until
 * the form reports "pronto" or shows a dialog, and gives up after a timeout. Checks compare a
 * fresh JSON dump of named widgets against the expectation and add to failures_; finish runs once
 * and calls onFinished.
 */
#include "script_runner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <stdexcept>

namespace {

// Pause between two steps, so that what a step started (a dialog opening, a redraw) has
// happened before the next one looks at the screen.
constexpr int kStepGapMs = 20;
// How often an expectation that is waited for is looked at again.
constexpr int kPollMs = 50;
// How long a script waits for the control point to open before it gives up.
constexpr int kStartTimeoutMs = 10000;

// Object name that form() looks for; deliverReader searches for the reader ports under the widget
// it finds.
const char* const kFormName = "F_PontoControleRastreabilidade1";

// A script key name and its Qt key code; names are matched without regard to case, and Enter and
// Return give the same code.
struct KeyName {
    const char* name;
    int key;
};
const KeyName kKeys[] = {
    {"Enter", Qt::Key_Return}, {"Return", Qt::Key_Return},   {"Esc", Qt::Key_Escape},
    {"Escape", Qt::Key_Escape}, {"Up", Qt::Key_Up},           {"Down", Qt::Key_Down},
    {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right},     {"Tab", Qt::Key_Tab},
    {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete}, {"Home", Qt::Key_Home},
    {"End", Qt::Key_End},       {"Space", Qt::Key_Space},     {"PageUp", Qt::Key_PageUp},
    {"PageDown", Qt::Key_PageDown},
};

// Colours are compared as upper-case "#RRGGBB" strings, so an expectation must write "#FF0000",
// not "#ff0000" or a colour name.
QString colourName(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

// Each widget type gives the text an operator sees on it; any other widget falls back to its
// "text" property, which is empty when the widget has none.
QString widgetText(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return w->property("text").toString();
}

// Only these keys can be named in a widget expectation; any other key gives "no such property" in
// expectDiffs.
QJsonObject describe(QWidget* w) {
    QJsonObject o;
    o["text"] = widgetText(w);
    o["enabled"] = w->isEnabled();
    o["visible"] = w->isVisible();
    o["background"] = colourName(w->palette().color(w->backgroundRole()));
    o["color"] = colourName(w->palette().color(w->foregroundRole()));
    o["fontSize"] = w->font().pointSize();
    o["focus"] = w->hasFocus();
    return o;
}

// Flattens every named descendant, except Qt's own "qt_" children, into one map keyed by object
// name; a later widget with the same name overwrites an earlier one, so in dump a dialog's widget
// replaces a form widget of the same name.
void describeTree(QWidget* root, QJsonObject& widgets) {
    if (!root->objectName().isEmpty()) widgets[root->objectName()] = describe(root);
    for (QWidget* w : root->findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) widgets[w->objectName()] = describe(w);
}

}  // namespace

// The whole script is parsed before anything runs, so a bad line stops the run before any step.
// lineNo counts blank and comment lines too, so lines_ holds the file's own line numbers for
// messages.
ScriptRunner::ScriptRunner(const QString& path, QTextStream& out, QObject* parent) : QObject(parent), out_(out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read script " + path.toStdString());
    int lineNo = 0;
    while (!f.atEnd()) {
        ++lineNo;
        // trimmed also strips leading blanks, so "  # note" is skipped as a comment.
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
        // A valid JSON array or scalar also fails this test, and in that case err reports no parse
        // error.
        if (!doc.isObject())
            throw std::runtime_error(path.toStdString() + ":" + std::to_string(lineNo) + ": not a JSON object (" +
                                     err.errorString().toStdString() + ")");
        actions_.push_back(doc.object());
        lines_.push_back(lineNo);
    }
}

// The start timeout is measured from this call.
void ScriptRunner::start() {
    startClock_.start();
    QTimer::singleShot(kStepGapMs, this, &ScriptRunner::step);
}

// A final "close" action and the end of the action list both reach finish, so this guard makes
// onFinished run only once.
void ScriptRunner::finish() {
    if (finished_) return;
    finished_ = true;
    if (onFinished) onFinished();
}

// Only visible widgets are returned, so once the form is closed every lookup gives null.
QWidget* ScriptRunner::form() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == kFormName && w->isVisible()) return w;
    // The form may sit behind another window of the library.
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == kFormName && w->isVisible()) return w;
    return nullptr;
}

// The window that gets keys, in the order a keyboard reaches it: focus widget, then modal dialog,
// then active window, then the form.
QWidget* ScriptRunner::target() {
    if (QWidget* f = QApplication::focusWidget()) return f;
    if (QWidget* m = QApplication::activeModalWidget()) return m;
    if (QWidget* a = QApplication::activeWindow()) return a;
    return form();
}

// atalhoAcionado reads as 0 when the form does not set it; a dialog is named by its object name,
// or by its window title when it has no object name.
QJsonObject ScriptRunner::dump() {
    QJsonObject out;
    QJsonObject widgets;
    if (QWidget* f = form()) {
        out["atalhoAcionado"] = f->property("atalhoAcionado").toInt();
        describeTree(f, widgets);
    }
    if (QWidget* m = QApplication::activeModalWidget(); m && m != form()) {
        out["dialog"] = m->objectName().isEmpty() ? m->windowTitle() : m->objectName();
        describeTree(m, widgets);
    }
    if (QWidget* fw = QApplication::focusWidget()) out["focus"] = fw->objectName();
    out["widgets"] = widgets;
    return out;
}

// Each call handles at most one action and schedules the next call itself; there is no loop.
void ScriptRunner::step() {
    if (finished_) return;
    // Nothing happens before the form has finished its start-up, or stopped on an error box
    // that the script may answer.
    if (next_ == 0) {
        QWidget* f = form();
        QWidget* modal = QApplication::activeModalWidget();
        // A modal dialog other than the form also counts as ready, so the script can answer an
        // error box shown during start-up. Example: at 20 ms per look, the form is checked about
        // 500 times before the 10 s limit is reached.
        const bool ready = f && (f->property("pronto").toBool() || (modal && modal != f));
        if (!ready) {
            if (startClock_.elapsed() > kStartTimeoutMs) {
                ++failures_;
                out_ << "the control point did not open within " << kStartTimeoutMs / 1000
                     << " s: the script cannot start" << Qt::endl;
                startFailed_ = true;
                finish();
                return;
            }
            QTimer::singleShot(kStepGapMs, this, &ScriptRunner::step);
            return;
        }
    }
    // Reaching the end without a "close" also finishes, and steps() then equals the number of
    // actions.
    if (next_ >= actions_.size()) {
        finish();
        return;
    }
    const QJsonObject& current = actions_[next_];
    // An expectation with "within_ms" is what the operator waits for: it is looked at again
    // until it holds or its time is up, so that work the station does in the background (an
    // EcoTrace call, a print job) need not be waited for with a guessed pause.
    if (current.contains("expect") && current.contains("within_ms")) {
        // The wait clock starts on the first look at this step only; waiting_ is cleared on
        // report, so the next waited expectation gets its own clock.
        if (!waiting_) {
            waiting_ = true;
            waitClock_.start();
        }
        const QStringList diffs = expectDiffs(current["expect"].toObject());
        // Example: within_ms 500 polled every 50 ms gives about ten looks, and the last
        // differences are reported. A missing or non-numeric within_ms reads as 0, so the
        // expectation is looked at only once.
        if (!diffs.isEmpty() && waitClock_.elapsed() < current["within_ms"].toInt()) {
            QTimer::singleShot(kPollMs, this, &ScriptRunner::step);
            return;
        }
        waiting_ = false;
        // next_ advances only after the wait, so steps() does not count a step that is still being
        // polled.
        report(next_++, diffs);
        QTimer::singleShot(kStepGapMs, this, &ScriptRunner::step);
        return;
    }
    // next_ advances before the action runs, so "close" can tell whether it is the last step, and
    // a step run while this action's dialog is open moves on to the following action.
    const size_t index = next_++;
    const QJsonObject a = actions_[index];
    // The next step is due before this one runs: an action that opens a modal dialog
    // returns only when the dialog closes, and the following steps are what close it.
    QTimer::singleShot(a.contains("wait_ms") ? std::max(0, a["wait_ms"].toInt()) : kStepGapMs, this,
                       &ScriptRunner::step);
    // A failing action is counted and reported with its script line, and the script goes on,
    // because the next step is already scheduled.
    try {
        runAction(a);
    } catch (const std::exception& e) {
        ++failures_;
        out_ << "line " << lines_[index] << ": " << e.what() << Qt::endl;
    }
}

void ScriptRunner::runAction(const QJsonObject& a) {
    // Only the first key found, in this order, is used: an object with both "key" and "type" only
    // sends the key.
    if (a.contains("key")) {
        sendKey(a["key"].toString());
    } else if (a.contains("type")) {
        typeText(a["type"].toString());
    } else if (a.contains("wait_ms")) {
        // the pause is the step's own delay
    } else if (a.contains("dump")) {
        out_ << QJsonDocument(dump()).toJson(QJsonDocument::Compact) << Qt::endl;
    } else if (a.contains("expect")) {
        const QStringList diffs = expectDiffs(a["expect"].toObject());
        if (!diffs.isEmpty()) throw std::runtime_error(("EXPECT FAILED: " + diffs.join("; ")).toStdString());
    } else if (a.contains("close")) {
        if (QWidget* m = QApplication::activeModalWidget(); m && m != form()) {
            m->close();
        } else if (next_ >= actions_.size()) {
            // Closing the form is the script's normal end: the host takes its screenshot
            // and closes the form.
            finish();
        } else if (QWidget* f = form()) {
            f->close();
        }
    } else if (a.contains("click")) {
        click(a["click"].toString());
    } else if (a.contains("reader")) {
        deliverReader(a["reader"].toInt(), a["bytes"].toString());
    } else if (a.contains("echo")) {
        out_ << a["echo"].toString() << Qt::endl;
    } else {
        throw std::runtime_error("unknown action " + QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString());
    }
}

// Prefixes may come in any order, e.g. "Shift+Ctrl+F5" gives Shift and Control with key F5.
void ScriptRunner::sendKey(const QString& keyName) {
    Qt::KeyboardModifiers mods;
    QString name = keyName;
    for (;;) {
        if (name.startsWith("Ctrl+")) mods |= Qt::ControlModifier, name = name.mid(5);
        else if (name.startsWith("Shift+")) mods |= Qt::ShiftModifier, name = name.mid(6);
        else if (name.startsWith("Alt+")) mods |= Qt::AltModifier, name = name.mid(4);
        else break;
    }
    int key = 0;
    QString text;
    // F1 to F12 are offsets from Key_F1, so "F5" gives Key_F1 + 4; "F13" matches neither this nor
    // the table and fails as an unknown key.
    if (name.size() >= 2 && name[0] == 'F' && name.mid(1).toInt() >= 1 && name.mid(1).toInt() <= 12) {
        key = Qt::Key_F1 + name.mid(1).toInt() - 1;
    } else {
        for (const auto& k : kKeys)
            if (name.compare(k.name, Qt::CaseInsensitive) == 0) key = k.key;
        if (key == Qt::Key_Return) text = "\r";
        if (key == Qt::Key_Escape) text = QString(QChar(27));
        if (key == Qt::Key_Backspace) text = "\b";
        if (key == Qt::Key_Tab) text = "\t";
        if (key == Qt::Key_Space) text = " ";
    }
    // A single character becomes its upper-case key code; with Ctrl the text is the control
    // character, e.g. "Ctrl+C" gives 0x43 & 0x1F = 0x03.
    if (!key && name.size() == 1) {
        const QChar c = name[0];
        key = c.toUpper().unicode();
        text = (mods & Qt::ControlModifier) ? QString(QChar(c.toUpper().unicode() & 0x1F)) : QString(c);
    }
    if (!key) throw std::runtime_error("unknown key " + keyName.toStdString());
    QWidget* t = target();
    if (!t) throw std::runtime_error("no window to send the key to");
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(t, &press);
    // The target is looked up again because the press may move the focus or close a dialog; the
    // release goes to the new target and is skipped when there is none.
    if (QWidget* t2 = target()) {
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(t2, &release);
    }
}

void ScriptRunner::click(const QString& name) {
    // An open dialog first (its buttons are what the operator sees), then the form.
    QList<QWidget*> windows;
    if (QWidget* m = QApplication::activeModalWidget()) windows << m;
    if (QWidget* f = form()) windows << f;
    for (QWidget* w : windows) {
        // A window whose own name matches is used only when it is itself a button; otherwise its
        // children are searched by object name.
        auto* b = w->objectName() == name ? qobject_cast<QAbstractButton*>(w) : w->findChild<QAbstractButton*>(name);
        if (!b) continue;
        // The first button found decides the result: a hidden or disabled match in the dialog
        // throws rather than the search going on to the form.
        if (!b->isVisible()) throw std::runtime_error("click: " + name.toStdString() + " is not visible");
        if (!b->isEnabled()) throw std::runtime_error("click: " + name.toStdString() + " is disabled");
        // As a mouse does: press and release on the button (a check box toggles).
        b->click();
        return;
    }
    throw std::runtime_error("click: no button or check box " + name.toStdString());
}

// Each character gets its own target lookup, so typing follows the focus as it moves between
// fields; "a" arrives as Key_A with the text "a".
void ScriptRunner::typeText(const QString& text) {
    for (const QChar c : text) {
        QWidget* t = target();
        if (!t) throw std::runtime_error("no window to type into");
        const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(t, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        if (QWidget* t2 = target()) QApplication::sendEvent(t2, &release);
    }
}

// Keys other than widget, atalhoAcionado and dialog are checked as properties of the named widget,
// and are ignored when the expectation has no "widget".
QStringList ScriptRunner::expectDiffs(const QJsonObject& e) {
    const QJsonObject screen = dump();
    QStringList diffs;
    if (e.contains("atalhoAcionado") && e["atalhoAcionado"].toInt() != screen["atalhoAcionado"].toInt())
        diffs << QString("atalhoAcionado: expected %1, got %2")
                     .arg(e["atalhoAcionado"].toInt())
                     .arg(screen["atalhoAcionado"].toInt());
    if (e.contains("dialog") && e["dialog"] != screen["dialog"])
        diffs << QString("dialog: expected \"%1\", got \"%2\"").arg(e["dialog"].toString(), screen["dialog"].toString());
    if (e.contains("widget")) {
        const QString name = e["widget"].toString();
        const QJsonObject widgets = screen["widgets"].toObject();
        if (!widgets.contains(name)) {
            diffs << QString("widget %1 not found").arg(name);
        } else {
            const QJsonObject w = widgets[name].toObject();
            for (auto it = e.begin(); it != e.end(); ++it) {
                if (it.key() == "widget" || it.key() == "atalhoAcionado" || it.key() == "dialog") continue;
                if (!w.contains(it.key())) {
                    diffs << QString("%1.%2: no such property").arg(name, it.key());
                } else if (w[it.key()] != it.value()) {
                    // The value is wrapped in a one-element array and the brackets are cut off, so
                    // strings print with their quotes and numbers and booleans print bare.
                    const auto show = [](const QJsonValue& v) {
                        return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
                    };
                    diffs << QString("%1.%2: expected %3, got %4").arg(name, it.key(), show(it.value()), show(w[it.key()]));
                }
            }
        }
    }
    return diffs;
}

// Only a non-empty list counts as a failure.
void ScriptRunner::report(size_t index, const QStringList& diffs) {
    if (diffs.isEmpty()) return;
    ++failures_;
    out_ << "line " << lines_[index] << ": EXPECT FAILED: " << diffs.join("; ") << Qt::endl;
}

void ScriptRunner::deliverReader(int reader, const QString& bytes) {
    QWidget* f = form();
    if (!f) throw std::runtime_error("the control point form is not open");
    // The reader's port component takes the bytes as if its device had received them, so
    // the framing of the station's start and end texts applies as it does on the line.
    const char* name = reader == 2 ? "ComPortRFID" : "ComPort";
    QObject* port = f->findChild<QObject*>(name);
    if (!port) throw std::runtime_error(std::string("reader ") + std::to_string(reader) + " is not set up on this station");
    // Each character of the script text stands for one received byte.
    if (!QMetaObject::invokeMethod(port, "deliver", Q_ARG(QByteArray, bytes.toLatin1())))
        throw std::runtime_error("the reader cannot take bytes");
}
