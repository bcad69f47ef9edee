#include "controlpoint/usb_code_collector.h"

namespace controlpoint {

UsbCodeCollector::Key UsbCodeCollector::key(std::string& collected, QChar ch, bool enter) {
    QString coleta = QString::fromStdString(collected);
    // Whole milliseconds, as the station always counted them: a key 300.9 ms after the last
    // one still belongs to the reading.
    if (!coleta.isEmpty() && lastKey_ &&
        std::chrono::duration_cast<std::chrono::milliseconds>(db::clock().monotonic() - *lastKey_) > kIdleTimeout)
        coleta.clear();
    const bool comecaComX = coleta.startsWith(u'X', Qt::CaseInsensitive);
    Key result;
    if (!enter && (ch == u'x' || ch == u'X') && !comecaComX) {
        coleta = QString(ch);
        result.taken = true;
    } else if (!coleta.isEmpty() && !enter) {
        coleta += ch;
        result.taken = true;
    } else if (!coleta.isEmpty() && enter) {
        collected.clear();
        result.taken = true;
        result.code = coleta.mid(1).toUpper();
        return result;
    }
    collected = coleta.toStdString();
    if (result.taken) lastKey_ = db::clock().monotonic();
    return result;
}

}  // namespace controlpoint
