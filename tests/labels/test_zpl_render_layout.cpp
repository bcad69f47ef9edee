// The label preview's layout: dots counted where text, boxes, rotated fields, field
// blocks and graphics must land; character sets, label size and quantity; bad input and
// the limits that keep pictures bounded.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <random>

#include "labels/zpl_engine.h"
#include "zpl_render/zpl_render.h"
#include "zpl_picture_checks.h"

using namespace zpltest;

TEST(ZplRender, TextAndBoxesLandAtTheirOrigins) {
    for (int dpi : {203, 300}) {
        SCOPED_TRACE(dpi);
        // The same physical layout at each resolution, in that resolution's dots.
        auto d = [&](int dots203) { return dots203 * dpi / 203; };
        const QRect boxRect(d(40) + d(10), d(30) + d(20), d(300), d(80));
        const QPoint textAt(d(80) + d(10), d(180) + d(20));
        const int h = d(40);
        const std::string zpl = "^XA^PW" + std::to_string(d(600)) + "^LL" + std::to_string(d(400)) + "^LH" +
                                std::to_string(d(10)) + "," + std::to_string(d(20)) + "^FO" + std::to_string(d(40)) +
                                "," + std::to_string(d(30)) + "^GB" + std::to_string(d(300)) + "," +
                                std::to_string(d(80)) + ",4^FS^FO" + std::to_string(d(80)) + "," +
                                std::to_string(d(180)) + "^A0N," + std::to_string(h) + "," + std::to_string(h) +
                                "^FDBRINCO 123^FS^XZ";
        const QImage img = renderOne(zpl, dpi);
        ASSERT_EQ(img.size(), QSize(d(600), d(400)));

        // The box: exactly its frame.
        EXPECT_EQ(inkBox(img, boxRect.adjusted(-20, -20, 20, 20)), boxRect);
        EXPECT_EQ(darkCount(img, boxRect), boxRect.width() * boxRect.height() -
                                               (boxRect.width() - 8) * (boxRect.height() - 8));
        // The text: inside the band of its height from the origin, starting at it.
        const QRect text = inkBox(img, QRect(0, boxRect.bottom() + 5, img.width(), img.height()));
        ASSERT_FALSE(text.isNull());
        EXPECT_NEAR(text.left(), textAt.x(), h / 8);
        EXPECT_GE(text.top(), textAt.y());
        EXPECT_LE(text.bottom(), textAt.y() + h + h / 10);
        EXPECT_GT(text.height(), h / 2);
        EXPECT_GT(text.width(), 3 * h);
        EXPECT_LT(text.width(), 10 * h);
        // Nothing anywhere else.
        EXPECT_EQ(inkBox(img), boxRect.united(text));
    }
}

TEST(ZplRender, RotationsAndFieldBlocksPlaceTheirInk) {
    // The reference: text written normally; the other orientations are the same dots turned.
    const QImage normal = renderOne("^XA^PW600^LL600^FO200,200^A0N,40,40^FDVALTO 7^FS^XZ");
    const QRect n = inkBox(normal);
    ASSERT_FALSE(n.isNull());
    const QImage glyphs = normal.copy(n);

    // Expected ink per case: a rectangle the ink must lie in (with a few dots of slack) and,
    // for turned text, the angle that brings the normal text's dots onto it.
    const struct {
        const char* name;
        std::string fields;
        QRect within;
        int angle;  // -1: no comparison with the normal text
        int minWidth, minHeight;
    } rows[] = {
        {"^FO rotated: the turned box's top left at the origin", "^FO200,200^A0R,40,40^FDVALTO 7^FS",
         QRect(200, 200, n.height() + 12, n.width() + 4), 90, 0, 0},
        {"^FO inverted", "^FO200,200^A0I,40,40^FDVALTO 7^FS", QRect(200, 200, n.width() + 4, n.height() + 12), 180, 0, 0},
        {"^FO bottom up", "^FO200,200^A0B,40,40^FDVALTO 7^FS", QRect(200, 200, n.height() + 12, n.width() + 4), 270, 0, 0},
        {"^FW sets the default orientation", "^FWR^FO200,200^A0,40,40^FDVALTO 7^FS",
         QRect(200, 200, n.height() + 12, n.width() + 4), 90, 0, 0},
        {"^FT normal: the baseline at the origin", "^FT200,300^A0N,40,40^FDVALTO 7^FS", QRect(200, 260, n.width() + 4, 41),
         0, 0, 0},
        {"^FT rotated: the text runs down from the origin, its tops to the right", "^FT300,200^A0R,40,40^FDVALTO 7^FS",
         QRect(292, 200, 42, n.width() + 4), 90, 0, 0},
        {"^FB left", "^FO100,100^A0N,40,40^FB400,1,0,L^FDVALTO 7^FS", QRect(100, 100, n.width() + 4, 50), -1, 0, 0},
        {"^FB centre", "^FO100,100^A0N,40,40^FB400,1,0,C^FDVALTO 7^FS",
         QRect(300 - n.width() / 2 - 6, 100, n.width() + 12, 50), -1, 0, 0},
        {"^FB right", "^FO100,100^A0N,40,40^FB400,1,0,R^FDVALTO 7^FS", QRect(500 - n.width() - 8, 100, n.width() + 9, 50),
         -1, 0, 0},
        {"^FB justified: the first line spans the block", "^FO100,100^A0N,40,40^FB400,2,0,J^FDVAL TO 7 VALTO VALTO BOI VACA^FS",
         QRect(100, 100, 401, 90), -1, 385, 60},
        {"^FB wraps word by word into its lines", "^FO100,100^A0N,40,40^FB130,3,10^FDBOI VACA TOURO^FS",
         QRect(100, 100, 131, 3 * 50), -1, 0, 110},
        {"^FB lines beyond the last overwrite it", "^FO100,100^A0N,40,40^FB130,2,10^FDBOI VACA TOURO^FS",
         QRect(100, 100, 131, 2 * 50), -1, 0, 60},
        {"^FB with ^FT: held by the last possible line's baseline", "^FT100,400^A0N,40,40^FB400,3,0^FDBOI^FS",
         QRect(100, 400 - 2 * 40 - 40, 401, 42), -1, 0, 0},
        {"^FB rotated: the block turns as a whole", "^FO100,100^A0R,40,40^FB400,1,0,R^FDVALTO 7^FS",
         QRect(100, 500 - n.width() - 3, 50, n.width() + 6), -1, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage img = renderOne("^XA^PW600^LL600" + row.fields + "^XZ");
        const QRect ink = inkBox(img);
        ASSERT_FALSE(ink.isNull());
        EXPECT_TRUE(row.within.contains(ink)) << "ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x"
                                              << ink.height();
        EXPECT_GE(ink.width(), row.minWidth);
        EXPECT_GE(ink.height(), row.minHeight);
        if (row.angle >= 0) {
            const QImage expected = glyphs.transformed(QTransform().rotate(row.angle));
            const QImage got = img.copy(ink);
            ASSERT_LE(std::abs(got.width() - expected.width()), 2);
            ASSERT_LE(std::abs(got.height() - expected.height()), 2);
            // Turned glyphs may rasterise a dot apart: the best of the one-dot shifts counts.
            int inked = 0, best = INT_MAX;
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x) inked += dark(expected, x, y);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int differ = 0;
                    for (int y = 0; y < expected.height(); ++y)
                        for (int x = 0; x < expected.width(); ++x) {
                            const int gx = x + dx, gy = y + dy;
                            const bool g = gx >= 0 && gy >= 0 && gx < got.width() && gy < got.height() && dark(got, gx, gy);
                            differ += g != dark(expected, x, y);
                        }
                    best = std::min(best, differ);
                }
            EXPECT_LT(best, inked / 5) << "the turned text is not the normal text's dots";
        }
    }
}

TEST(ZplRender, StoredGraphicsDrawTheirBitsWhateverTheirEncoding) {
    // 16 x 5 dots, 2 bytes a row: FFFF C000 8001 8001 FFFF.
    const bool bits[5][16] = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    };
    const std::string binary("\xFF\xFF\xC0\x00\x80\x01\x80\x01\xFF\xFF", 10);
    const struct {
        const char* name;
        std::string download;
        std::string recall;
        int mx, my;
    } rows[] = {
        {"plain hexadecimal, ^XG magnified", "~DGR:FRAME.GRF,10,2,FFFFC00080018001FFFF", "^XGR:FRAME.GRF,2,3", 2, 3},
        {"compressed: repeat counts, comma, colon, ones; name without device and extension",
         "~DGR:FRAME.GRF,10,2,\nJF\nC,\n8H01\n:\n!", "^XGFRAME,2,3", 2, 3},
        {"base64", "~DGR:FRAME.GRF,10,2,:B64:///AAIABgAH//w==:1a2b", "^XGR:FRAME.GRF,1,1", 1, 1},
        {"zlib in base64", "~DGR:FRAME.GRF,10,2,:Z64:eJz7//8AQwNjA+P//wAg/AW/:1a2b", "^XGR:FRAME.GRF,1,1", 1, 1},
        {"inline ^GF in hexadecimal", "", "^GFA,10,10,2,FFFFC00080018001FFFF", 1, 1},
        {"inline ^GF in binary", "", "^GFB,10,10,2," + binary, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> warnings;
        const QImage img = renderOne(row.download + "^XA^PW200^LL100^FO40,30" + row.recall + "^FS^XZ", 203, &warnings);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        for (int y = 0; y < 5 * row.my; ++y)
            for (int x = 0; x < 16 * row.mx; ++x)
                ASSERT_EQ(dark(img, 40 + x, 30 + y), bits[y / row.my][x / row.mx]) << "dot " << x << "," << y;
        EXPECT_EQ(inkBox(img), QRect(40, 30, 16 * row.mx, 5 * row.my));
    }
}

TEST(ZplRender, ReverseFieldsTurnTheDotsUnderThem) {
    const QImage img = renderOne("^XA^PW400^LL200^FO20,20^GB300,100,100^FS"
                                 "^FO40,40^A0N,50,50^FR^FDBOI^FS^FO250,140^GB50,40,40^FR^FS^XZ");
    const QRect text(40, 40, 150, 60);
    const int whiteInBox = text.width() * text.height() - darkCount(img, text);
    EXPECT_GT(whiteInBox, 300) << "the reverse text shows white on the black box";
    // Outside the text the box stays black, and a reverse box on white paper is black.
    EXPECT_EQ(darkCount(img, QRect(200, 20, 120, 100)), 120 * 100);
    EXPECT_EQ(darkCount(img, QRect(250, 140, 50, 40)), 50 * 40);
}

TEST(ZplRender, FieldDataIsReadInTheLabelsCharacterSet) {
    auto draw = [](const std::string& setAndField) {
        return renderOne("^XA^PW400^LL100" + setAndField + "^XZ");
    };
    // The same word through UTF-8, Windows-1252 hexadecimal escapes and a caret changed by ^CC.
    const QImage utf8 = draw("^CI28^FO10,10^A0N,40^FDAÇÃO^FS");
    EXPECT_FALSE(inkBox(utf8).isNull());
    EXPECT_EQ(draw("^CI27^FO10,10^A0N,40^FH^FDA_C7_C3O^FS"), utf8);
    EXPECT_EQ(draw("^CI28^CC+\n+FO10,10+A0N,40+FDAÇÃO+FS+CC^"), utf8);
    // Without ^CI28 the UTF-8 bytes are two characters each, as the printer would print them.
    EXPECT_NE(draw("^FO10,10^A0N,40^FDAÇÃO^FS"), utf8);
}

TEST(ZplRender, LabelSizeQuantityAndSeveralLabels) {
    const labels::ZplRenderResult r = labels::renderZpl(
        "^XA^PW406^LL203^PQ3^FO10,10^GB20,20,20^FS^XZ\r\n^XA^FO10,500^GB20,20,20^FS^XZ", 203);
    ASSERT_EQ(r.labels.size(), 2u);
    EXPECT_EQ(r.labels[0].image.size(), QSize(406, 203));
    EXPECT_EQ(r.labels[0].quantity, 3);
    // Width and length hold for the next label as on the printer; quantity does not.
    EXPECT_EQ(r.labels[1].image.size(), QSize(406, 203));
    EXPECT_EQ(r.labels[1].quantity, 1);
    // No ^PW/^LL at all: four inches wide, long enough for what is drawn.
    const QImage fit = renderOne("^XA^FO10,500^GB20,20,20^FS^XZ", 300);
    EXPECT_EQ(fit.width(), 1200);
    EXPECT_GE(fit.height(), 520);
    EXPECT_LE(fit.height(), 520 + 300);
}

TEST(ZplRender, BadInputGivesAWarningAndABestEffortPicture) {
    std::string manyFields = "^XA^PW400^LL400";
    for (int i = 0; i < 6000; ++i) manyFields += "^FO" + std::to_string(i % 390) + ",10^GB2,2,2^FS";
    manyFields += "^XZ";
    const struct {
        const char* name;
        std::string zpl;
        std::string warning;
        bool drawsSomething;
    } rows[] = {
        {"unterminated label", "^XA^FO10,10^GB30,30,30^FS", "sem ^XZ", true},
        {"unknown command", "^XA^ZZ12^FO10,10^GB30,30,30^FS^XZ", "^ZZ", true},
        {"letters for EAN-13: a frame where the code would be", "^XA^FO10,10^BEN,80^FDABCDEFGHIJKL^FS^XZ", "^BE", true},
        {"huge origin and size", "^XA^PW400^LL400^FO99999999,99999999^GB99999999,99999999,9^FS^FO10,10^GB9,9,9^FS^XZ",
         "", true},
        {"huge font", "^XA^PW400^LL400^FO0,0^A0N,32000,32000^FDW^FS^XZ", "fonte maior", true},
        {"thousands of fields", manyFields, "5000 campos", true},
        {"a field without ^FS", "^XA^FO10,10^A0N,30^FDA^FO50,50^A0N,30^FDB^XZ", "sem ^FS", true},
        {"recall of a graphic never downloaded", "^XA^FO10,10^XGR:NADA.GRF,1,1^FS^XZ", "NADA.GRF", false},
        {"graphic claiming gigabytes", "~DGR:BIG.GRF,2000000000,100,FF^XA^FO0,0^XGR:BIG.GRF^FS^XZ", "grande demais", false},
        {"a 3,000-letter word in a narrow block", "^XA^PW400^LL400^FO0,0^A0N,20^FB60,9999,-10^FD" + std::string(3000, 'W') + "^FS^XZ",
         "", true},
        {"binary bytes", std::string("^XA\0\xff\x80^FO5,5^FD\xc3\x28\x01^FS^XZ", 24), "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> warnings;
        const QImage img = renderOne(row.zpl, 203, &warnings);
        ASSERT_FALSE(img.isNull());
        if (!row.warning.empty()) {
            EXPECT_TRUE(hasWarning(warnings, row.warning)) << (warnings.empty() ? "" : warnings[0]);
        }
        EXPECT_EQ(!inkBox(img).isNull(), row.drawsSomething);
    }
}

TEST(ZplRender, LimitsKeepPicturesAndLabelsBounded) {
    labels::ZplRenderLimits limits;
    limits.maxLabels = 3;
    limits.maxPixels = 1'000'000;
    std::string zpl;
    for (int i = 0; i < 5; ++i) zpl += "^XA^PW1000^LL30000^FO0,0^GB10,10,10^FS^XZ";
    const labels::ZplRenderResult r = labels::renderZpl(zpl, 203, limits);
    ASSERT_EQ(r.labels.size(), 3u);
    for (const auto& l : r.labels) EXPECT_LE(static_cast<long long>(l.image.width()) * l.image.height(), 1'000'000);
    EXPECT_TRUE(hasWarning(r.warnings, "2 não desenhados"));
    EXPECT_TRUE(hasWarning(r.warnings, "cortado"));
}
