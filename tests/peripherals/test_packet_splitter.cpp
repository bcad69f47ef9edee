// The packet splitter on its own: framing, split and coalesced reads, bad input, bounds.
#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "peripherals/packet_splitter.h"

using peripherals::PacketSplitter;

namespace {

// Records in arrival order each packet text and the size reported with each discard, so a test can
// compare them with its expectations after feeding reads.
struct Collector {
    QStringList packets;
    std::vector<qsizetype> dropped;
    explicit Collector(PacketSplitter& s) {
        QObject::connect(&s, &PacketSplitter::packet, [this](const QString& t) { packets << t; });
        QObject::connect(&s, &PacketSplitter::packetDiscarded, [this](qsizetype n) { dropped.push_back(n); });
    }
};

// Builds a QByteArray from a C string, which stops at the first zero byte; the case that needs a
// zero byte passes an explicit length instead.
QByteArray bytes(const char* s) { return QByteArray(s); }

// One table row: the framing texts, the reads fed one by one to handleData, the packet texts
// expected in order and how many discards must be reported.
struct FramingCase {
    const char* name;
    QString start;
    QString stop;
    std::vector<QByteArray> reads;
    QStringList expected;
    std::size_t drops;
};

}  // namespace

// Each case runs on a fresh splitter, so no partial packet carries over. A packet begins after a
// whole start text and ends at the first whole stop text. A start seen while a packet is open
// discards the open one: "<<AB" then "C<<D>>" yields only "D" and one discard. With no stop text,
// each read after a start is one packet; with neither text, every read is a packet.
TEST(PacketSplitter, FramesPacketsAcrossAndWithinReads) {
    const FramingCase cases[] = {
        {"one packet in one read", "\x02", "\x03", {bytes("\x02" "123456\x03")}, {"123456"}, 0},
        {"byte by byte with two-character framing", "<<", ">>",
         {"<", "<", "1", "2", ">", "3", ">", ">"}, {"12>3"}, 0},
        {"three packets in one read", "<<", ">>", {bytes("<<A>><<B>><<C>>")}, {"A", "B", "C"}, 0},
        {"packets split at every boundary", "\x02", "\r\n",
         {bytes("\x02" "00012"), bytes("3\r"), bytes("\n\x02"), bytes("BC9\r\n")}, {"000123", "BC9"}, 0},
        {"noise and an end without a start are ignored", "<<", ">>",
         {bytes("xx>>yy"), bytes("<<A>>zz>>")}, {"A"}, 0},
        {"a start without an end, then a new start", "<<", ">>",
         {bytes("<<AB"), bytes("C<<D>>")}, {"D"}, 1},
        {"start and end texts alike", "|", "|", {bytes("|a||b|")}, {"a", "b"}, 0},
        {"no start text", "", "\r\n", {bytes("A\r\nB"), bytes("\r\n")}, {"A", "B"}, 0},
        {"no end text: each read after the start", "<", "", {bytes("<abc"), bytes("noise"), bytes("<g")},
         {"abc", "g"}, 0},
        {"neither text: each read is a packet", "", "", {bytes("ab"), bytes("c")}, {"ab", "c"}, 0},
        {"an empty packet", "\x02", "\x03", {bytes("\x02\x03\x02" "9\x03")}, {"", "9"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PacketSplitter s;
        s.setStartString(c.start);
        s.setStopString(c.stop);
        Collector got(s);
        // Reads are fed in order. In the byte-by-byte case a framing text split across reads still
        // matches, while the lone '>' between '2' and '3' is payload because only ">>" ends a
        // packet, giving "12>3".
        for (const QByteArray& r : c.reads) s.handleData(r);
        EXPECT_EQ(got.packets, c.expected);
        EXPECT_EQ(got.dropped.size(), c.drops);
    }
}

// Every byte value except the two framing bytes is sent once inside one packet, and each character
// of the emitted text must carry the same code as its byte, so 0xE9 arrives as U+00E9.
TEST(PacketSplitter, EveryByteBecomesTheCharacterOfTheSameCode) {
    PacketSplitter s;
    s.setStartString(QStringLiteral("\x02"));
    s.setStopString(QStringLiteral("\x03"));
    Collector got(s);
    QByteArray payload;
    // Bytes 2 and 3 are left out because they would start or end the packet.
    for (int b = 0; b < 256; ++b)
        if (b != 2 && b != 3) payload.append(static_cast<char>(b));
    s.handleData(QByteArray("\x02") + payload + QByteArray("\x03"));
    ASSERT_EQ(got.packets.size(), 1);
    const QString& p = got.packets.front();
    ASSERT_EQ(p.size(), payload.size());
    for (qsizetype i = 0; i < p.size(); ++i)
        EXPECT_EQ(p.at(i).unicode(), static_cast<unsigned char>(payload.at(i))) << "at " << i;
}

TEST(PacketSplitter, FramingTextsAboveByteRangeNeverMatchReceivedBytes) {
    // "Ā" (U+0100) is no byte; its low byte 0x00 must not be taken for it.
    PacketSplitter s;
    s.setStartString(QStringLiteral("Ā"));
    s.setStopString(QStringLiteral("\x03"));
    Collector got(s);
    // The explicit length 4 keeps the leading zero byte, which a C-string constructor would cut
    // off. No packet is expected, so the zero byte was not taken as the start text and the stop
    // byte closed nothing.
    s.handleData(QByteArray("\x00" "12\x03", 4));
    EXPECT_TRUE(got.packets.isEmpty());
}

// For three framings, a 64 KiB body after the start text must never grow the buffer past the
// maximum packet size plus the framing lengths. It must be reported once as discarded and must not
// spoil the packet that follows.
TEST(PacketSplitter, OversizedPacketIsDroppedAndTheNextOneSurvives) {
    struct Case {
        const char* name;
        QString start;
        QString stop;
    };
    const Case cases[] = {{"framed", "\x02", "\x03"}, {"two-character framing", "<<", ">>"},
                          {"no start text", "", "\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PacketSplitter s;
        s.setStartString(c.start);
        s.setStopString(c.stop);
        Collector got(s);
        // The bound lets the buffer hold one whole framed packet at the maximum size; with "<<"
        // and ">>" it is maxPacketSize() + 4.
        const qsizetype bound = s.maxPacketSize() + c.start.size() + c.stop.size();
        qsizetype largest = 0;
        // toLatin1 turns each framing character into the byte of the same code, matching how
        // received bytes are decoded; an empty start text sends nothing.
        s.handleData(c.start.toLatin1());
        const QByteArray kib(1024, 'x');
        for (int i = 0; i < 64; ++i) {  // a 64 KiB packet, 1 KiB per read
            s.handleData(kib);
            // The peak is sampled after every read, because the check is on memory held between
            // reads, not only at the end.
            largest = std::max(largest, s.bufferedSize());
        }
        // One read ends the oversized packet and carries a whole "OK" packet, and only "OK" may
        // come out.
        s.handleData(c.stop.toLatin1() + c.start.toLatin1() + "OK" + c.stop.toLatin1());
        EXPECT_LE(largest, bound);
        EXPECT_EQ(got.packets, QStringList{"OK"});
        EXPECT_EQ(got.dropped.size(), 1u);
    }
}

// With no stop text ever arriving, 1 MiB of body must keep the buffer within one byte of the
// default maximum packet size. A later start text must still open a fresh packet that gets
// delivered.
TEST(PacketSplitter, UnterminatedStreamKeepsMemoryBoundedUntilANewStart) {
    PacketSplitter s;
    s.setStartString(QStringLiteral("\x02"));
    s.setStopString(QStringLiteral("\x03"));
    Collector got(s);
    s.handleData("\x02");
    const QByteArray chunk(4096, '7');
    qsizetype largest = 0;
    for (int i = 0; i < 256; ++i) {  // 1 MiB without an end text
        s.handleData(chunk);
        largest = std::max(largest, s.bufferedSize());
    }
    // The extra one is the one-byte start text, counted in the bound as in the oversized-packet
    // test.
    EXPECT_LE(largest, PacketSplitter::kDefaultMaxPacketSize + 1);
    s.handleData("\x02" "NEXT\x03");
    EXPECT_EQ(got.packets, QStringList{"NEXT"});
}

// With the maximum set to 16, a 16-character body is kept. Seventeen characters are dropped
// whether they come in two reads (10 + 7 'b') or one (17 'c'). The "<d>" after the last one in the
// same read still comes out, giving two packets and two discards.
TEST(PacketSplitter, PacketAtTheBoundIsKeptOneMoreIsDropped) {
    PacketSplitter s;
    s.setStartString(QStringLiteral("<"));
    s.setStopString(QStringLiteral(">"));
    s.setMaxPacketSize(16);
    Collector got(s);
    s.handleData("<" + QByteArray(16, 'a') + ">");
    s.handleData("<" + QByteArray(10, 'b'));
    s.handleData(QByteArray(7, 'b') + ">");
    s.handleData("<" + QByteArray(17, 'c') + "><d>");
    EXPECT_EQ(got.packets, (QStringList{QString(16, 'a'), "d"}));
    EXPECT_EQ(got.dropped.size(), 2u);
}

TEST(PacketSplitter, PacketsStayInOrderWhenAHandlerLetsMoreBytesArrive) {
    // A handler that opens a modal notice runs an event loop in which the port delivers
    // more bytes; those packets must come after the ones already received.
    PacketSplitter s;
    s.setStartString(QStringLiteral("<"));
    s.setStopString(QStringLiteral(">"));
    QStringList order;
    bool nested = false;
    QObject::connect(&s, &PacketSplitter::packet, [&](const QString& t) {
        order << t;
        if (t == "A" && !nested) {
            nested = true;
            // Re-entering handleData from inside the packet handler, before "B" is emitted, is the
            // case under test; the flag makes the injection happen once.
            s.handleData("<C>");
        }
    });
    s.handleData("<A><B>");
    // "C" must come after "B": packets already taken from the outer read are delivered before
    // those from the nested one.
    EXPECT_EQ(order, (QStringList{"A", "B", "C"}));
}

// resetBuffer drops the open "12", so the following "3>" is an end without a start and only "4"
// comes out. The framing texts and the connection stay in effect.
TEST(PacketSplitter, ResetForgetsThePartialPacketOnly) {
    PacketSplitter s;
    s.setStartString(QStringLiteral("<"));
    s.setStopString(QStringLiteral(">"));
    Collector got(s);
    s.handleData("<12");
    s.resetBuffer();
    s.handleData("3><4>");
    EXPECT_EQ(got.packets, QStringList{"4"});
}

// A read with more packets than the waiting queue holds, while no handler is busy: every
// packet is delivered, in order.
TEST(PacketSplitter, LargeReadIsDeliveredWhole) {
    PacketSplitter s;
    s.setStartString(QStringLiteral("<"));
    s.setStopString(QStringLiteral(">"));
    Collector got(s);
    QByteArray read;
    QStringList expected;
    // Numbers 0 to 299 give 300 packets of one to three characters, so the order can be checked by
    // their texts.
    for (int i = 0; i < 300; ++i) {
        read += "<" + QByteArray::number(i) + ">";
        expected << QString::number(i);
    }
    s.handleData(read);
    EXPECT_EQ(got.packets, expected);
    EXPECT_TRUE(got.dropped.empty());
}

// While a handler is busy (a modal notice lets the port deliver more), the waiting packets are
// bounded: the newest beyond the bound are dropped, the waiting ones keep their order, and
// every dropped packet is counted in the reports.
TEST(PacketSplitter, FullQueueDropsTheNewestAndReportsEachDrop) {
    PacketSplitter s;
    s.setStartString(QStringLiteral("<"));
    s.setStopString(QStringLiteral(">"));
    QStringList order;
    qsizetype droppedPackets = 0, droppedChars = 0;
    bool nested = false;
    // Here the discard signal carries a character count and a packet count. Both are summed over
    // every report, so the check holds whether drops are reported one by one or in batches.
    QObject::connect(&s, &PacketSplitter::packetDiscarded, [&](qsizetype size, qsizetype count) {
        droppedPackets += count;
        droppedChars += size;
    });
    QObject::connect(&s, &PacketSplitter::packet, [&](const QString& t) {
        order << t;
        if (t == "first" && !nested) {
            nested = true;
            QByteArray burst;
            for (int i = 0; i < 300; ++i) burst += "<" + QByteArray::number(1000 + i) + ">";
            // The burst arrives while the handler for "first" is still running, so its packets
            // wait, and only the oldest kMaxPendingPackets of them are delivered afterwards.
            s.handleData(burst);
        }
    });
    s.handleData("<first>");
    const auto bound = static_cast<int>(PacketSplitter::kMaxPendingPackets);
    QStringList expected{"first"};
    for (int i = 0; i < bound; ++i) expected << QString::number(1000 + i);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(droppedPackets, 300 - bound);
    // Each burst packet, 1000 to 1299, has four characters, so the dropped characters are four
    // times the dropped packets; a bound of 100 would give 200 packets and 800 characters.
    EXPECT_EQ(droppedChars, (300 - bound) * 4);
    s.handleData("<after>");
    // A later read is still delivered after the drops.
    EXPECT_EQ(order.last(), "after");
}
