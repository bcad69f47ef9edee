#pragma once
// Replays an operator script on the event loop: one JSON object per line. Keys go to
// whatever window has the focus, as an operator's would, so modal dialogs are driven too.
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <vector>

class ScriptRunner : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error for a script that cannot be read or has a bad line.
    ScriptRunner(const QString& path, QTextStream& out, QObject* parent = nullptr);

    // Starts replaying once the event loop runs.
    void start();
    // The script ran to its end (a last {"close":true} included).
    bool finished() const { return finished_ && !startFailed_; }
    // The form never became ready: the script did not start.
    bool startFailed() const { return startFailed_; }
    int failures() const { return failures_; }
    int steps() const { return static_cast<int>(next_); }
    // Called when the last step ran (the host then closes what is still open).
    std::function<void()> onFinished;

    // The control point form, found by its object name among the top-level windows.
    static QWidget* form();
    // One JSON line describing the current screen (the form and any open dialog).
    static QJsonObject dump();

private:
    void step();
    void finish();
    void click(const QString& name);
    void runAction(const QJsonObject& action);
    void sendKey(const QString& name);
    void typeText(const QString& text);
    // What differs between the screen and an expectation (empty: it holds).
    static QStringList expectDiffs(const QJsonObject& e);
    void report(size_t index, const QStringList& diffs);
    void deliverReader(int reader, const QString& bytes);
    static QWidget* target();

    std::vector<QJsonObject> actions_;
    std::vector<int> lines_;
    size_t next_ = 0;
    QTextStream& out_;
    bool finished_ = false;
    bool startFailed_ = false;
    QElapsedTimer startClock_;
    bool waiting_ = false;
    QElapsedTimer waitClock_;
    int failures_ = 0;
};
