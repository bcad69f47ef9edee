// The label preview's bar codes: symbols read back with a barcode reader, element widths
// measured against ^BY, interpretation lines and two-dimensional symbols.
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
