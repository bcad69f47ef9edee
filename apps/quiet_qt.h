#pragma once
// The tools' output is read by people and by scripts: Qt's remarks about the environment a
// console program runs in (no runtime folder for a root shell, a window hint the offscreen
// platform ignores) say nothing about the work and would end up in it. Every other message
// goes to stderr as Qt would print it.
#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace valtoapps {

inline void quietQtMessages() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtFatalMsg && (message.startsWith(QLatin1String("QStandardPaths: ")) ||
                                   message.contains(QLatin1String("does not support propagateSizeHints"))))
            return;
        std::fprintf(stderr, "%s\n", qPrintable(message));
    });
}

}  // namespace valtoapps
