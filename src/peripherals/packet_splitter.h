#pragma once
// Cuts the byte stream of a reader into packets: the text received between the start
// text and the end text, both excluded. Each byte becomes one character (0 to 255).
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>

#include "peripherals/com_port.h"

namespace peripherals {


class PacketSplitter : public QObject {
    Q_OBJECT
public:
    // The longest packet kept while its end text is awaited, in characters. The largest
    // code any barcode symbology or RFID reader sends is below 8,000 characters (a QR
    // code holds at most 7,089 digits), so 8 KiB holds every real packet while a reader
    // that never sends its end text cannot make the station's memory grow.
    static constexpr qsizetype kDefaultMaxPacketSize = 8192;
    // Complete packets waiting while a packet handler is still busy (a modal notice
    // opened from it, for instance); beyond this the newest are dropped, so that the
    // packets already waiting still arrive in order. A read that holds more packets while
    // no handler is busy is delivered whole.
    static constexpr std::size_t kMaxPendingPackets = 256;

    explicit PacketSplitter(QObject* parent = nullptr);
    ~PacketSplitter() override;

    // Attaches to a port: its received bytes feed this splitter. The partial packet is
    // forgotten whenever the port opens or closes. nullptr detaches.
    void setComPort(ComPort* port);
    ComPort* comPort() const { return port_; }

    // An empty start text starts a packet at once (after the previous one); an empty end
    // text makes each received chunk after the start a packet of its own.
    void setStartString(const QString& text);
    QString startString() const { return start_; }
    void setStopString(const QString& text);
    QString stopString() const { return stop_; }

    // The longest packet in characters (below 1 counts as 1); a longer packet is not
    // delivered: it is dropped up to its end text or the next start text.
    void setMaxPacketSize(qsizetype chars);
    qsizetype maxPacketSize() const { return maxPacket_; }

    // Feeds received bytes. Complete packets are reported in arrival order through
    // packet(), also when a handler of packet() lets more bytes arrive meanwhile.
    void handleData(const QByteArray& bytes);
    // Forgets the partial packet and waits for a start text again.
    void resetBuffer();
    // Characters held for the packet being received (diagnostics and tests).
    qsizetype bufferedSize() const { return buffer_.size(); }

signals:
    void packet(const QString& text);
    // Packets that are dropped: abandoned for a new start text, longer than the maximum,
    // or arriving while the waiting queue is full. Drops that happen one after another
    // are reported together: `count` packets holding `size` characters in all.
    void packetDiscarded(qsizetype size, qsizetype count);

private:
    enum class State { Hunting, InPacket, Skipping };
    bool split(bool stopWhenFull);
    void keepTail();
    void deliverOrDrop(QString text);
    void push(bool isPacket, QString text, qsizetype size);
    void drain();

    // A packet or a drop, reported in the order they happened.
    struct Event {
        bool isPacket;
        QString text;
        qsizetype size;
        qsizetype count;  // drops only
    };

    QPointer<ComPort> port_;
    QMetaObject::Connection dataConnection_;
    QMetaObject::Connection openConnection_;
    QString start_;
    QString stop_;
    qsizetype maxPacket_ = kDefaultMaxPacketSize;
    State state_ = State::Hunting;
    QString buffer_;
    std::deque<Event> events_;
    std::size_t pendingPackets_ = 0;  // packets (not drops) in events_
    bool draining_ = false;
};

}  // namespace peripherals
