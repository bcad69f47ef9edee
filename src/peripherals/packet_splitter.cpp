#include "peripherals/packet_splitter.h"

#include <algorithm>

#include "peripherals/com_port.h"

namespace peripherals {

PacketSplitter::PacketSplitter(QObject* parent) : QObject(parent) {}

PacketSplitter::~PacketSplitter() = default;

void PacketSplitter::setComPort(ComPort* port) {
    disconnect(dataConnection_);
    disconnect(openConnection_);
    port_ = port;
    resetBuffer();
    if (!port) return;
    dataConnection_ = connect(port, &ComPort::dataReceived, this, &PacketSplitter::handleData);
    openConnection_ = connect(port, &ComPort::openChanged, this, [this] { resetBuffer(); });
}

void PacketSplitter::setStartString(const QString& text) {
    if (text == start_) return;
    start_ = text;
    resetBuffer();
}

void PacketSplitter::setStopString(const QString& text) {
    if (text == stop_) return;
    stop_ = text;
    resetBuffer();
}

void PacketSplitter::setMaxPacketSize(qsizetype chars) { maxPacket_ = std::max<qsizetype>(chars, 1); }

void PacketSplitter::resetBuffer() {
    buffer_.clear();
    state_ = State::Hunting;
}

void PacketSplitter::handleData(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    buffer_ += QString::fromLatin1(bytes);
    if (draining_) {
        // A handler is busy (its modal window let these bytes in): the packets wait behind
        // the ones already queued, up to the bound.
        split(false);
        return;
    }
    // Nobody is busy: a read with more packets than the queue holds is handed out in
    // batches, so that none is lost to the bound.
    QPointer<PacketSplitter> self(this);
    for (;;) {
        const bool more = split(true);
        drain();
        if (!self || !more) return;
    }
}

// Only the characters that may be the beginning of a framing text are worth keeping
// while nothing else in the buffer belongs to a packet.
void PacketSplitter::keepTail() {
    const qsizetype keep = std::max(start_.size(), stop_.size()) - 1;
    if (buffer_.size() > keep) buffer_.remove(0, buffer_.size() - std::max<qsizetype>(keep, 0));
}

// Cuts the buffer into packets with the framing texts, moving between hunting for a start
// text, reading a packet up to its end text and skipping the rest of an oversized one; each
// packet found is queued (or dropped and reported) and the consumed characters leave the
// buffer, so a packet split over several reads is completed by the later ones. Returns true
// when it stopped early because the queue is full and stopWhenFull is set, false when the
// buffer holds no further complete packet. Does not throw.
bool PacketSplitter::split(bool stopWhenFull) {
    for (;;) {
        if (stopWhenFull && pendingPackets_ >= kMaxPendingPackets) return true;
        switch (state_) {
            case State::Hunting: {
                if (start_.isEmpty()) {
                    state_ = State::InPacket;
                    break;
                }
                const qsizetype s = buffer_.indexOf(start_);
                if (s < 0) {
                    keepTail();
                    return false;
                }
                buffer_.remove(0, s + start_.size());
                state_ = State::InPacket;
                break;
            }
            case State::InPacket: {
                if (stop_.isEmpty()) {
                    if (buffer_.isEmpty()) return false;
                    QString text = buffer_;
                    buffer_.clear();
                    if (!start_.isEmpty()) state_ = State::Hunting;
                    deliverOrDrop(std::move(text));
                    return false;
                }
                const qsizetype e = buffer_.indexOf(stop_);
                const qsizetype s = start_.isEmpty() ? -1 : buffer_.indexOf(start_);
                if (s >= 0 && (e < 0 || s < e)) {
                    // A new start before the end: the reader lost the rest of the previous
                    // packet; dropping it keeps the new one intact.
                    push(false, {}, s);
                    buffer_.remove(0, s + start_.size());
                    break;
                }
                if (e >= 0) {
                    QString text = buffer_.left(e);
                    buffer_.remove(0, e + stop_.size());
                    state_ = State::Hunting;
                    deliverOrDrop(std::move(text));
                    break;
                }
                // The last characters may be the first ones of the end text.
                if (buffer_.size() - (stop_.size() - 1) > maxPacket_) {
                    push(false, {}, buffer_.size());
                    state_ = State::Skipping;
                    keepTail();
                }
                return false;
            }
            case State::Skipping: {
                // The rest of an oversized packet, up to its end text or a new start.
                if (stop_.isEmpty()) {
                    state_ = State::Hunting;
                    break;
                }
                const qsizetype e = buffer_.indexOf(stop_);
                const qsizetype s = start_.isEmpty() ? -1 : buffer_.indexOf(start_);
                if (s >= 0 && (e < 0 || s < e)) {
                    buffer_.remove(0, s + start_.size());
                    state_ = State::InPacket;
                    break;
                }
                if (e >= 0) {
                    buffer_.remove(0, e + stop_.size());
                    state_ = State::Hunting;
                    break;
                }
                keepTail();
                return false;
            }
        }
    }
}

void PacketSplitter::deliverOrDrop(QString text) {
    if (text.size() > maxPacket_)
        push(false, {}, text.size());
    else
        push(true, std::move(text), 0);
}

void PacketSplitter::push(bool isPacket, QString text, qsizetype size) {
    if (isPacket) {
        if (pendingPackets_ < kMaxPendingPackets) {
            ++pendingPackets_;
            events_.push_back({true, std::move(text), 0, 0});
            return;
        }
        // The queue is full: the newest packet is the one given up.
        size = text.size();
    }
    // Drops in a row become one report, so the queue stays bounded by the packets it holds.
    if (!events_.empty() && !events_.back().isPacket) {
        events_.back().size += size;
        ++events_.back().count;
        return;
    }
    events_.push_back({false, {}, size, 1});
}

void PacketSplitter::drain() {
    // A handler may open a modal window whose event loop lets the port deliver more bytes;
    // those packets wait here so that packets reach the handlers in arrival order.
    if (draining_) return;
    draining_ = true;
    QPointer<PacketSplitter> self(this);
    try {
        while (!events_.empty()) {
            Event ev = std::move(events_.front());
            events_.pop_front();
            if (ev.isPacket) {
                --pendingPackets_;
                emit packet(ev.text);
            } else {
                emit packetDiscarded(ev.size, ev.count);
            }
            if (!self) return;
        }
    } catch (...) {
        if (self) draining_ = false;
        throw;
    }
    draining_ = false;
}

}  // namespace peripherals
