// The label preview under hostile input: mutated labels and the fuzz target's seeds and
// findings never crash and stay within the limits.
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
