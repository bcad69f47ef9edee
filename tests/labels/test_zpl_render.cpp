// The label preview: pictures read back with a barcode reader, dots counted where fields
// must land, and hostile input.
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
#include "labels/zpl_render.h"
#include "plant_fixture.h"

namespace {

bool dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// The smallest rectangle holding every dark dot; null when the picture is blank.
QRect inkBox(const QImage& img, const QRect& within = {}) {
    const QRect area = within.isNull() ? img.rect() : (within & img.rect());
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (dark(img, x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

int darkCount(const QImage& img, const QRect& r) {
    int n = 0;
    const QRect a = r & img.rect();
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x) n += dark(img, x, y);
    return n;
}

QImage renderOne(const std::string& zpl, int dpi = 203, std::vector<std::string>* warnings = nullptr) {
    labels::ZplRenderResult r = labels::renderZpl(zpl, dpi);
    if (warnings) *warnings = r.warnings;
    EXPECT_EQ(r.labels.size(), 1u) << zpl;
    return r.labels.empty() ? QImage() : r.labels[0].image;
}

// What Debian's zbar reads in a picture: one line per symbol found.
std::vector<std::string> zbarRead(const QImage& img) {
    QTemporaryDir dir;
    const QString file = dir.filePath("label.png");
    EXPECT_TRUE(img.save(file));
    QProcess p;
    p.start("zbarimg", {"--raw", "-q", file});
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "zbarimg (zbar-tools) did not run: " << p.errorString().toStdString();
        return {};
    }
    std::vector<std::string> lines;
    for (const QByteArray& l : p.readAllStandardOutput().split('\n'))
        if (!l.isEmpty()) lines.push_back(l.toStdString());
    return lines;
}

bool hasWarning(const std::vector<std::string>& warnings, const std::string& part) {
    return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.find(part) != std::string::npos; });
}

}  // namespace

TEST(ZplRender, BarcodesReadBackAsTheirFieldData) {
    const struct {
        const char* name;
        std::string field;
        std::string decoded;
    } rows[] = {
        {"Code 128", "^BCN,100,Y,N,N^FD4521-AB^FS", "4521-AB"},
        {"Code 128 subset C invocation", "^BCN,100,N^FD>;12345678^FS", "12345678"},
        {"Code 128 turned", "^BCR,100,Y,N,N^FDBOI42^FS", "BOI42"},
        {"EAN-13 with the check digit computed", "^BEN,100,Y,N^FD789123456789^FS", "7891234567895"},
        {"interleaved 2 of 5", "^B2N,100,Y,N,N^FD12345670^FS", "12345670"},
        {"Code 39", "^B3N,N,100,Y,N^FDVALTO-42^FS", "VALTO-42"},
        {"QR", "^BQN,2,5^FDQA,https://valto.example/abate/105500310000123^FS",
         "https://valto.example/abate/105500310000123"},
        {"hexadecimal escapes", "^FH^BCN,100,N^FDA_2DB^FS", "A-B"},
    };
    for (int dpi : {203, 300})
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(dpi) + " dpi");
            std::vector<std::string> warnings;
            const QImage img = renderOne("^XA^PW800^LL600^BY3^FO60,60" + row.field + "^XZ", dpi, &warnings);
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            EXPECT_EQ(zbarRead(img), std::vector<std::string>{row.decoded});
        }
}

namespace {

// The widths of the dark and light runs along row `y`, from the first dark dot to the last.
std::vector<int> runsAlong(const QImage& img, int y) {
    std::vector<int> runs;
    int x = 0;
    while (x < img.width() && !dark(img, x, y)) ++x;
    int last = img.width() - 1;
    while (last > x && !dark(img, last, y)) --last;
    while (x <= last) {
        const bool d = dark(img, x, y);
        int n = 0;
        while (x <= last && dark(img, x, y) == d) ++x, ++n;
        runs.push_back(n);
    }
    return runs;
}

// One table per symbology: the field (its interpretation line off), what a reader decodes
// (empty: zbar does not read the symbology), and the symbol's width in dots by the guide's
// rules. Each row is drawn at 203 and 300 dpi at ^FO40,40 with bars 80 dots tall; the
// symbol must start there, be exactly that wide and tall and, for the symbologies of two
// element widths, hold no element other than ^BY's narrow and wide ones.
struct SymbolRow {
    const char* name;
    std::string field;
    std::string decoded;
    int width;
    int narrow = 0;  // two-width symbologies: the narrow and wide element widths
    int wide = 0;
};

void checkSymbols(const std::vector<SymbolRow>& rows) {
    for (int dpi : {203, 300})
        for (const SymbolRow& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(dpi) + " dpi");
            std::vector<std::string> warnings;
            const QImage img = renderOne("^XA^PW1200^LL200^FO40,40" + row.field + "^XZ", dpi, &warnings);
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            if (!row.decoded.empty()) EXPECT_EQ(zbarRead(img), std::vector<std::string>{row.decoded});
            // The bars' band: a LOGMARS line always prints below it.
            EXPECT_EQ(inkBox(img, QRect(0, 0, img.width(), 121)), QRect(40, 40, row.width, 80));
            if (row.narrow) {
                const std::vector<int> runs = runsAlong(img, 80);
                EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [&](int r) { return r == row.narrow || r == row.wide; }));
                EXPECT_NE(std::count(runs.begin(), runs.end(), row.wide), 0);
            }
        }
}

}  // namespace

TEST(ZplRender, Code128IsTheSymbolThePrinterEncodes) {
    // Width: 11 modules a code word (start, data, check), 13 for the stop.
    checkSymbols({
        {"16-digit DIA in subset B at ^BY3", "^BY3^BCN,80,N,N,N^FD1055003100001234^FS", "1055003100001234",
         (11 * 18 + 13) * 3},
        {"the same in mode A goes to subset C", "^BY3^BCN,80,N,N,N,A^FD1055003100001234^FS", "1055003100001234",
         (11 * 10 + 13) * 3},
        {"the same after the >; start code", "^BY3^BCN,80,N,N,N^FD>;1055003100001234^FS", "1055003100001234",
         (11 * 10 + 13) * 3},
        {"the demo badge", "^BY2^BCN,80,N,N,N^FD004521^FS", "004521", (11 * 8 + 13) * 2},
        {">5 switches to subset C", "^BY2^BCN,80,N,N,N^FDAB>5123456^FS", "AB123456", (11 * 8 + 13) * 2},
        {">9 subset A from digit pairs", "^BY2^BCN,80,N,N,N^FD>9334142^FS", "AIJ", (11 * 5 + 13) * 2},
        {">0 is a '>'", "^BY2^BCN,80,N^FDA>0B^FS", "A>B", (11 * 5 + 13) * 2},
        {"module width 1", "^BY1^BCN,80,N^FDVALTO^FS", "VALTO", 11 * 7 + 13},
        {"mode U: 19 digits and their check digit", "^BY2^BCN,80,N,N,N,U^FD0012345123451234512^FS",
         "00123451234512345120", (11 * 13 + 13) * 2},
    });
}

TEST(ZplRender, Code39FollowsTheRatioOfBY) {
    // A character: 6 narrow and 3 wide elements, a narrow gap between characters; the data
    // between two '*'.
    checkSymbols({
        {"11 characters at ^BY2 (ratio 3.0)", "^BY2^B3N,N,80,N^FDVALTO-42ABC^FS", "VALTO-42ABC",
         13 * (6 * 2 + 3 * 6) + 12 * 2, 2, 6},
        {"the same at ratio 2.0", "^BY2,2.0^B3N,N,80,N^FDVALTO-42ABC^FS", "VALTO-42ABC", 13 * (6 * 2 + 3 * 4) + 12 * 2,
         2, 4},
        {"ratio 2.5 at module 3: 7.5 dots print as 8", "^BY3,2.5^B3N,N,80,N^FDAB^FS", "AB", 4 * (6 * 3 + 3 * 8) + 3 * 3,
         3, 8},
        {"ratio 2.4 at module 2: 4.8 dots print as 5", "^BY2,2.4^B3N,N,80,N^FDAB^FS", "AB", 4 * (6 * 2 + 3 * 5) + 3 * 2,
         2, 5},
        {"LOGMARS adds its mod 43 check character", "^BY2^BLN,80^FDAB12^FS", "", 7 * (6 * 2 + 3 * 6) + 6 * 2, 2, 6},
    });
}

TEST(ZplRender, TwoOfFiveFollowsTheRatioOfBY) {
    // Interleaved: start nnnn, a pair of digits 6 narrow and 4 wide, stop Wnn.
    // Industrial: start WWn bars, a digit 2 wide and 3 narrow bars, stop WnW; spaces narrow.
    checkSymbols({
        {"interleaved at ^BY2", "^BY2^B2N,80,N^FD12345670^FS", "12345670", 4 * 2 + 4 * (6 * 2 + 4 * 6) + 6 + 2 * 2,
         2, 6},
        {"interleaved at ^BY3,2.0", "^BY3,2.0^B2N,80,N^FD12345670^FS", "12345670",
         4 * 3 + 4 * (6 * 3 + 4 * 6) + 6 + 2 * 3, 3, 6},
        {"interleaved at ^BY2,2.5", "^BY2,2.5^B2N,80,N^FD123456^FS", "123456", 4 * 2 + 3 * (6 * 2 + 4 * 5) + 5 + 2 * 2,
         2, 5},
        {"industrial at ^BY2", "^BY2^BIN,80,N^FD1234^FS", "", 39 * 2 + 12 * 6, 2, 6},
        {"industrial at ^BY2,2.0", "^BY2,2.0^BIN,80,N^FD1234^FS", "", 39 * 2 + 12 * 4, 2, 4},
    });
}

TEST(ZplRender, CodabarAndCode11FollowTheRatioOfBY) {
    // Codabar: 7 elements a character, 2 wide for digits, 3 for the start and stop letters.
    // Code 11: 5 elements a character; "123-45" with its two check digits "52" and the start
    // and stop holds 19 wide and 31 narrow elements, and 9 narrow gaps.
    checkSymbols({
        {"codabar A...B at ^BY2", "^BY2^BKN,N,80,N,N,A,B^FD1234^FS", "A1234B",
         2 * (4 * 2 + 3 * 6) + 4 * (5 * 2 + 2 * 6) + 5 * 2, 2, 6},
        {"codabar at ^BY3,2.0", "^BY3,2.0^BKN,N,80,N,N,A,B^FD1234^FS", "A1234B",
         2 * (4 * 3 + 3 * 6) + 4 * (5 * 3 + 2 * 6) + 5 * 3, 3, 6},
        {"code 11 at ^BY2", "^BY2^B1N,N,80,N^FD123-45^FS", "", 40 * 2 + 19 * 6, 2, 6},
        {"code 11 at ^BY2,2.5", "^BY2,2.5^B1N,N,80,N^FD123-45^FS", "", 40 * 2 + 19 * 5, 2, 5},
    });
}

TEST(ZplRender, InterpretationLineIsThePrintersFontAtItsSizeAndPlace) {
    // Font A (9 dots tall) magnified by the module width, one module from the bars, centred;
    // above them with g; a font given before the bar code is used instead. The bars are
    // 80 dots tall at ^FO40,40.
    const struct {
        const char* name;
        std::string field;
        int barsTop;
        int lineTop, lineBottom;  // the band the line's ink must stay in (inclusive)
        int minInkHeight;
    } rows[] = {
        {"below at ^BY2", "^BY2^BCN,80,Y,N,N^FD004521^FS", 40, 122, 139, 10},
        {"below at ^BY3", "^BY3^BCN,80,Y,N,N^FD004521^FS", 40, 123, 149, 16},
        {"above at ^BY2", "^BY2^BCN,80,Y,Y,N^FD004521^FS", 60, 40, 57, 10},
        {"above at ^BY3", "^BY3^BCN,80,Y,Y,N^FD004521^FS", 70, 40, 66, 16},
        {"code 39 with its asterisks", "^BY2^B3N,N,80,Y,N^FDAB^FS", 40, 122, 139, 10},
        {"interleaved 2 of 5", "^BY2^B2N,80,Y,N^FD1234^FS", 40, 122, 139, 10},
        {"in the field's own font", "^A0N,40,40^BY2^BCN,80,Y,N,N^FD004521^FS", 40, 122, 161, 25},
    };
    for (int dpi : {203, 300})
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(dpi) + " dpi");
            const QImage img = renderOne("^XA^PW800^LL300^FO40,40" + row.field + "^XZ", dpi);
            const QRect bars = inkBox(img, QRect(0, row.barsTop, img.width(), 80));
            ASSERT_FALSE(bars.isNull());
            EXPECT_EQ(bars.top(), row.barsTop);
            EXPECT_EQ(bars.height(), 80);
            const bool above = row.barsTop > 40;
            const QRect line = inkBox(img, above ? QRect(0, 0, img.width(), row.barsTop)
                                                 : QRect(0, row.barsTop + 80, img.width(), img.height()));
            ASSERT_FALSE(line.isNull());
            EXPECT_GE(line.top(), row.lineTop);
            EXPECT_LE(line.bottom(), row.lineBottom);
            EXPECT_GE(line.height(), row.minInkHeight);
            EXPECT_LE(std::abs((line.left() + line.right()) - (bars.left() + bars.right())), 2 * 5) << "centred";
            EXPECT_EQ(inkBox(img), bars.united(line));
        }
    // The line follows the bars of a field held by ^FT at the bottom of its bars.
    const QImage held = renderOne("^XA^PW800^LL300^FT40,200^BY2^BCN,80,Y,N,N^FD004521^FS^XZ");
    EXPECT_EQ(inkBox(held, QRect(0, 0, 800, 200)), QRect(40, 120, (11 * 8 + 13) * 2, 80));
    EXPECT_FALSE(inkBox(held, QRect(0, 201, 800, 20)).isNull());
}

TEST(ZplRender, DataMatrixIsASquareOfWholeModulesWithItsFinderPattern) {
    // zbar does not read Data Matrix: the symbol's geometry is checked instead.
    const QImage img = renderOne("^XA^PW400^LL400^FO50,60^BXN,6,200^FD105500310000123^FS^XZ");
    const QRect box = inkBox(img);
    ASSERT_FALSE(box.isNull());
    EXPECT_EQ(box.topLeft(), QPoint(50, 60));
    EXPECT_EQ(box.width(), box.height());
    EXPECT_EQ(box.width() % 6, 0);
    // The solid L: the whole left column and the bottom row are dark.
    for (int y = box.top(); y <= box.bottom(); ++y) ASSERT_TRUE(dark(img, box.left(), y)) << y;
    for (int x = box.left(); x <= box.right(); ++x) ASSERT_TRUE(dark(img, x, box.bottom())) << x;
    // The clock track on top alternates module by module.
    for (int m = 0; m < box.width() / 6; ++m) EXPECT_EQ(dark(img, box.left() + m * 6 + 3, box.top() + 3), m % 2 == 0) << m;
}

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

namespace {

// The demo plant with one slaughter record to label.
class DemoLabel : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("ClientName", "TESTSTATION");
        plant = std::make_unique<testsupport::Plant>(true, "TESTSTATION");
        plant->exec("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, CRACHA,\n"
                    "  NUMERO_BRINCO, ID_LOTE_ABATE, SEQUENCIA_ABATE, SEXO, RESULTADO_CLASSIFICACAO)\n"
                    "VALUES (77, SYSDATE, 1, '004521', '105500310000123', 1001, 37, 'M', 'A')");
        params.Add({"ID_REGISTRO_ABATE", db::Value::int64(77), labels::TTipoDados::Integer});
    }
    void TearDown() override { qunsetenv("ClientName"); }

    std::string demoLabel(int* dpi) {
        std::string zpl;
        labels::PercorreEtiquetasLayoutZPL(plant->connection(), params, 1, [&](const std::string& z, int d) {
            zpl = z;
            *dpi = d;
        });
        return zpl;
    }

    std::unique_ptr<testsupport::Plant> plant;
    labels::TParametrosEtiquetaList params;
};

}  // namespace

TEST_F(DemoLabel, IdentificationLabelShowsSequenceEarTagAndAReadableBadge) {
    for (const char* code : {"1", "2"}) {
        plant->exec(std::string("UPDATE VALTO_PCP.PARAMETRO_BALANCA SET RESOLUCAO_IMPRESSORA_ZEBRA = '") + code + "'");
        int dpi = 0;
        const std::string zpl = demoLabel(&dpi);
        SCOPED_TRACE(dpi);
        EXPECT_EQ(dpi, code[0] == '1' ? 203 : 300);
        std::vector<std::string> warnings;
        const QImage img = renderOne(zpl, dpi, &warnings);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        EXPECT_EQ(zbarRead(img), std::vector<std::string>{"004521"});

        // The sequence and the ear tag: the label's dots in their lines are those of the
        // same text drawn alone.
        const int s = dpi == 203 ? 2 : 3;  // the templates' scale: 40,80 at 203 dpi is 60,120 at 300
        const struct {
            const char* field;
            QRect line;
        } texts[] = {
            {dpi == 203 ? "^FO40,80^A0N,60,60^FDSEQ 37^FS" : "^FO60,120^A0N,90,90^FDSEQ 37^FS",
             QRect(20 * s, 40 * s, 380 * s, 36 * s)},
            {dpi == 203 ? "^FO40,200^A0N,30,30^FDBRINCO 105500310000123^FS"
                        : "^FO60,300^A0N,45,45^FDBRINCO 105500310000123^FS",
             QRect(20 * s, 100 * s, 380 * s, 18 * s)},
        };
        for (const auto& t : texts) {
            SCOPED_TRACE(t.field);
            const QImage alone = renderOne("^XA^CI28^PW" + std::to_string(img.width()) + "^LL" +
                                           std::to_string(img.height()) + t.field + "^XZ", dpi);
            ASSERT_GT(darkCount(alone, t.line), 200);
            EXPECT_EQ(img.copy(t.line), alone.copy(t.line));
        }
    }
}

TEST_F(DemoLabel, PreviewCommandSavesOnePicturePerLabelRow) {
    const std::string conn = plant->dir().file("plant.connection");
    std::ofstream(conn) << plant->credentials().connectionText();
    plant->exec("INSERT INTO VALTO_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, CRACHA,\n"
                "  NUMERO_BRINCO, ID_LOTE_ABATE, SEQUENCIA_ABATE, SEXO, RESULTADO_CLASSIFICACAO)\n"
                "VALUES (78, SYSDATE, 1, '004522', '105500310000124', 1001, 38, 'F', 'B')");
    // A layout of two rows: the lot's records, with the demo's identification templates.
    {
        db::Query q(plant->connection(),
                    "INSERT INTO VALTO_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, LAYOUT_ETIQUETA,\n"
                    "  LAYOUT_ETIQUETA_300DPI, NOVO_LAYOUT, ATIVO)\n"
                    "SELECT 5, 'LOTE', :SQL, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI, 1, 1\n"
                    "  FROM VALTO_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 1");
        q.bindText("SQL",
                   "SELECT R.SEQUENCIA_ABATE, R.NUMERO_BRINCO, R.CRACHA, TO_CHAR(R.DATA_ABATE, 'DD/MM/YYYY') DATA_ABATE,\n"
                   "       '4512-1' LOTE, R.SEXO, R.RESULTADO_CLASSIFICACAO, 'UE' DESTINO\n"
                   "  FROM VALTO_PEC.REGISTRO_ABATE R WHERE R.ID_LOTE_ABATE = :ID_LOTE_ABATE\n"
                   " ORDER BY R.SEQUENCIA_ABATE");
        q.exec();
    }
    auto run = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ClientName", "TESTSTATION");
        p.setProcessEnvironment(env);
        p.start(VALTO_LABEL_EXE, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_pair(p.exitCode(), p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString());
    };
    const QString out = QString::fromStdString(plant->dir().file("etiqueta.png"));
    const auto [code, text] = run({"--connection", QString::fromStdString(conn), "preview", "--layout", "5", "--param",
                                   "ID_LOTE_ABATE=int:1001", "--png", out});
    ASSERT_EQ(code, 0) << text;
    EXPECT_FALSE(QFile::exists(out));
    const std::string badges[] = {"004521", "004522"};
    for (int i = 1; i <= 2; ++i) {
        const QString file = QString::fromStdString(plant->dir().file("etiqueta-" + std::to_string(i) + ".png"));
        EXPECT_NE(text.find(file.toStdString()), std::string::npos) << text;
        const QImage img(file);
        ASSERT_FALSE(img.isNull()) << file.toStdString();
        EXPECT_EQ(zbarRead(img), std::vector<std::string>{badges[i - 1]});
    }
    // Nothing was printed, so the layout's use is not recorded.
    db::Query q(plant->connection(), "SELECT DATA_UTILIZACAO FROM VALTO_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 5");
    q.open();
    EXPECT_TRUE(q.field("DATA_UTILIZACAO").isNull());
}

TEST(ValtoLabelRender, RendersAZplFileAndReportsWarningsAndBadArguments) {
    QTemporaryDir dir;
    const QString zpl = dir.filePath("captura.zpl");
    {
        QFile f(zpl);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("^XA^PW600^LL300^FO50,50^BY2^BCN,100,Y^FD12345^FS^QQ^XZ");
    }
    auto run = [](const QStringList& args) {
        QProcess p;
        p.start(VALTO_LABEL_EXE, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_tuple(p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString());
    };
    const QString png = dir.filePath("captura.png");
    const auto [code, out, err] = run({"render", zpl, "--png", png, "--dpi", "300"});
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(out, png.toStdString() + "\n");
    EXPECT_NE(err.find("aviso: comando desconhecido ignorado: ^QQ"), std::string::npos) << err;
    const QImage img(png);
    ASSERT_EQ(img.size(), QSize(600, 300));
    EXPECT_EQ(zbarRead(img), std::vector<std::string>{"12345"});

    for (const QStringList& bad : {QStringList{"render", zpl, "--png", png, "--dpi", "150"},
                                   QStringList{"render", zpl}, QStringList{"render", "--png", png},
                                   QStringList{"render", dir.filePath("nao-existe.zpl"), "--png", png}}) {
        const auto [badCode, badOut, badErr] = run(bad);
        EXPECT_EQ(badCode, 1) << bad.join(' ').toStdString();
        EXPECT_FALSE(badErr.empty());
    }
}

TEST(ZplRender, MutatedDemoLabelsNeverCrash) {
    // Bounded: a fixed number of mutations from a fixed seed, so a failure replays.
    const std::string seeds[] = {
        "~DGR:LOGO.GRF,16,2,FFFF8001BFFDA005A005BFFD8001FFFF\n"
        "^XA^CI28\n^FO40,30^A0N,35,35^FDFRIGORIFICO VALTO^FS\n^FO40,80^A0N,60,60^FDSEQ 37^FS\n"
        "^FO40,160^A0N,30,30^FDLOTE 4512-1 - UE^FS\n^FO40,200^A0N,30,30^FDBRINCO 105500310000123^FS\n"
        "^FO600,30^XGR:LOGO.GRF,4,4^FS\n^FO40,290^BY2^BCN,80,Y,N,N^FD004521^FS\n^XZ",
        "^XA^PW812^LL600^FO20,20^GB770,560,4,B,2^FS^FO40,40^FB700,3,5,C^FH^FDSA_C3_8DDA\\&LINHA 2^FS"
        "^FO40,200^BQN,2,4^FDQA,105500310000123^FS^FO300,200^BXN,5,200^FDABC^FS^FO500,200^BEN,60^FD789123456789^FS"
        "^FO40,400^B3N,N,60^FDABC^FS^FO300,400^B2N,60^FD1234^FS^FO500,400^GC80,4^FS^FO600,400^GD80,80,4^FS^PQ2^XZ",
    };
    const std::string tokens[] = {"^XA", "^XZ", "^FS", "^FO", "^FT", "^FD", "^FB", "^GB", "^A0R,", "^BQ", "^BX",
                                  "^FR",  "^FH", "~DG", "^XG", "^GF", ",",   "99999", "-1",  ":",  "^CC", "~CT"};
    std::mt19937 rng(20261215);
    int pictures = 0;
    for (int i = 0; i < 400; ++i) {
        std::string z = seeds[i % 2];
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits && !z.empty(); ++e) {
            const size_t at = rng() % z.size();
            switch (rng() % 4) {
                case 0: z[at] = static_cast<char>(rng() % 256); break;
                case 1: z.insert(at, tokens[rng() % std::size(tokens)]); break;
                case 2: z.erase(at, 1 + rng() % 20); break;
                case 3: z.insert(at, z.substr(rng() % z.size(), rng() % 40)); break;
            }
        }
        labels::ZplRenderLimits limits;
        limits.maxLabels = 4;
        const int dpi = i % 3 == 0 ? 300 : 203;
        const std::vector<std::string> w = labels::renderZpl(z, dpi, [&](labels::ZplLabelPicture&& l) {
            ASSERT_FALSE(l.image.isNull());
            ASSERT_LE(static_cast<long long>(l.image.width()) * l.image.height(), limits.maxPixels);
            ++pictures;
        }, limits);
        ASSERT_LE(w.size(), 101u);
    }
    EXPECT_GT(pictures, 200);
}

TEST(ZplRender, FuzzSeedsAndFindingsRenderWithinTheLimits) {
    // The fuzz target's inputs: the first byte picks the resolution, the rest is ZPL.
    const std::filesystem::path dir = std::filesystem::path(FUZZ_CORPUS_DIR) / "fuzz_zpl_render";
    int inputs = 0, pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty()) continue;
        ++inputs;
        const int dpi = std::array{203, 300, 600}[static_cast<unsigned char>(bytes[0]) % 3];
        labels::ZplRenderLimits limits;
        limits.maxLabels = 4;
        limits.maxPixels = 2'000'000;
        const std::vector<std::string> w =
            labels::renderZpl(std::string_view(bytes).substr(1), dpi, [&](labels::ZplLabelPicture&& l) {
                ASSERT_FALSE(l.image.isNull());
                ASSERT_LE(static_cast<long long>(l.image.width()) * l.image.height(), limits.maxPixels);
                ++pictures;
            }, limits);
        EXPECT_LE(w.size(), 101u);
    }
    EXPECT_GE(inputs, 7);
    EXPECT_GE(pictures, inputs);
}

TEST(ZplPngSeries, OneFileForOneLabelNumberedFilesForSeveral) {
    QTemporaryDir dir;
    const std::string one = dir.filePath("one.png").toStdString();
    EXPECT_EQ(labels::renderZplToPngFiles("^XA^FO1,1^GB5,5,5^FS^XZ", 203, one), std::vector<std::string>{one});
    EXPECT_TRUE(QImage(QString::fromStdString(one)).size() == QSize(812, 101));

    const std::string many = dir.filePath("many.png").toStdString();
    const std::vector<std::string> files =
        labels::renderZplToPngFiles("^XA^XZ^XA^XZ^XA^FO1,1^GB5,5,5^FS^XZ", 203, many);
    const std::vector<std::string> expected = {dir.filePath("many-1.png").toStdString(),
                                               dir.filePath("many-2.png").toStdString(),
                                               dir.filePath("many-3.png").toStdString()};
    EXPECT_EQ(files, expected);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(many)));
    for (const std::string& f : expected) EXPECT_FALSE(QImage(QString::fromStdString(f)).isNull()) << f;
    EXPECT_THROW(labels::renderZplToPngFiles("^XA^XZ", 203, dir.filePath("no/such/dir/x.png").toStdString()),
                 std::runtime_error);
}
