/*
 * Reads and writes PORT.INI, the one-line port file, with Qt's file classes. Reading drops a UTF-8
 * byte-order mark and stops at the first CR or LF. Writing deletes the old file before saving the
 * new text.
 */
#include "labels/port_file.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <stdexcept>

namespace labels {

std::string portFilePath() { return QDir::current().filePath("PORT.INI").toStdString(); }

std::string parsePortFileText(const std::string& text) {
    QString s = QString::fromUtf8(text);
    // The byte-order mark has to go before the seven-character cut, or the cut would leave the
    // prefix's last character in the port name.
    if (s.startsWith(QChar(0xFEFF))) s.remove(0, 1);
    const qsizetype end = s.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    QString first = end < 0 ? s : s.left(end);
    // mid(7) drops "[PORTA]"; a first line shorter than seven characters gives an empty port.
    return first.mid(7).trimmed().toStdString();
}

std::string portFileText(const std::string& port) { return "[PORTA] " + port; }

std::optional<std::string> readPortFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.exists()) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("Não foi possível ler o arquivo " + path + ": " + f.errorString().toStdString());
    return parsePortFileText(f.readAll().toStdString());
}

void writePortFile(const std::string& path, const std::string& port) {
    const QString name = QString::fromStdString(path);
    // The old file goes first, as the operator expects a fresh file with one line.
    QFile old(name);
    if (old.exists() && !old.remove()) {
        QFile& f = old;
        throw std::runtime_error("Não foi possível apagar o arquivo " + path + ": " +
                                 f.errorString().toStdString());
    }
    // QSaveFile writes to a temporary file and only replaces the target on commit(), so a short
    // write or a failed commit leaves no partial file and throws.
    QSaveFile f(name);
    const std::string text = portFileText(port);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), static_cast<qint64>(text.size())) !=
                                             static_cast<qint64>(text.size()) ||
        !f.commit())
        throw std::runtime_error("Não foi possível gravar o arquivo " + path + ": " + f.errorString().toStdString());
}

}  // namespace labels
