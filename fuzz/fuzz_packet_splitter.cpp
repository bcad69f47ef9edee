// Readers send whatever their line delivers: noise, broken frames, endless packets. The
// splitter must keep its memory bounded and never crash.
//
// Input: byte 0 and byte 1 give the lengths (0-3) of the start and end texts, which follow;
// then chunks, each one length byte and that many bytes. A handler feeds the first chunk
// again from inside itself once, as a modal window's event loop would.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "peripherals/packet_splitter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t startLen = data[0] % 4, stopLen = data[1] % 4;
    size_t at = 2;
    if (size < at + startLen + stopLen) return 0;
    const QByteArray start(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(startLen));
    at += startLen;
    const QByteArray stop(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(stopLen));
    at += stopLen;

    peripherals::PacketSplitter s;
    s.setStartString(QString::fromLatin1(start));
    s.setStopString(QString::fromLatin1(stop));
    s.setMaxPacketSize(64);
    QByteArray firstChunk;
    bool nested = false;
    qsizetype dropped = 0;
    QObject::connect(&s, &peripherals::PacketSplitter::packet, [&](const QString& text) {
        if (text.size() > s.maxPacketSize()) std::abort();
        if (!nested && !firstChunk.isEmpty()) {
            nested = true;
            s.handleData(firstChunk);
        }
    });
    QObject::connect(&s, &peripherals::PacketSplitter::packetDiscarded, [&](qsizetype chars, qsizetype count) {
        if (count < 1 || chars < 0) std::abort();
        dropped += count;
    });
    while (at < size) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        const QByteArray chunk(reinterpret_cast<const char*>(data + at + 1), static_cast<qsizetype>(n));
        if (firstChunk.isEmpty()) firstChunk = chunk;
        s.handleData(chunk);
        if (s.bufferedSize() > s.maxPacketSize() + start.size() + stop.size()) std::abort();
        at += n + 1;
    }
    return 0;
}
