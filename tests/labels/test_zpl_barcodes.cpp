// ZPL's own encoding of Code 128 and the wide-to-narrow ratio of ^BY, checked against the
// examples and rules of the printer manufacturer's ZPL II programming guide.
#include <gtest/gtest.h>

#include "zpl_render/zpl_barcodes.h"

namespace {

// Start, data and stop around `data`, with the mod 103 check character computed here.
std::vector<int> symbol(int start, std::vector<int> data) {
    long long sum = start;
    for (size_t i = 0; i < data.size(); ++i) sum += static_cast<long long>(i + 1) * data[i];
    std::vector<int> out{start};
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(static_cast<int>(sum % 103));
    out.push_back(106);
    return out;
}

constexpr int A = 103, B = 104, C = 105, FNC1 = 102, CODE_A = 101, CODE_B = 100, CODE_C = 99;

}  // namespace

TEST(ZplCode128, CodeWordsAndInterpretationLineFollowTheGuide) {
    const struct {
        const char* name;
        const char* data;
        char mode;
        bool check;
        std::vector<int> codes;
        std::string text;
    } rows[] = {
        // No start code: subset B, digits included (the guide's ^FD123456 example).
        {"digits default to subset B", "123456", 'N', false, symbol(B, {17, 18, 19, 20, 21, 22}), "123456"},
        {">: is subset B too", ">:CODE128", 'N', false, symbol(B, {35, 47, 36, 37, 17, 18, 24}), "CODE128"},
        {">; takes digit pairs", ">;382436", 'N', false, symbol(C, {38, 24, 36}), "382436"},
        {"a non-digit first of a pair is ignored", ">;38D2436", 'N', false, symbol(C, {38, 24, 36}), "382436"},
        {"a non-digit second spoils the pair", ">;382D36", 'N', false, symbol(C, {38, 36}), "3836"},
        {"an unpaired digit before a code shift is dropped", ">;12345>6AB", 'N', false,
         symbol(C, {12, 34, CODE_B, 33, 34}), "1234AB"},
        {">9 reads pairs as subset A values", ">9334142", 'N', false, symbol(A, {33, 41, 42}), "AIJ"},
        {">5 changes B to C, >7 C to A", "AB>51234>70102", 'N', false,
         symbol(B, {33, 34, CODE_C, 12, 34, CODE_A, 1, 2}), "AB1234!\""},
        {"the characters the field cannot hold", "><>0>=", 'N', false, symbol(B, {62, 30, 94}), "^>~"},
        {"FNC1 never prints", ">;>80012", 'N', false, symbol(C, {FNC1, 0, 12}), "0012"},
        // The guide's example for older firmware: ^BCN,150,N,N,Y^FD>;>80012345123451234512,
        // whose line it writes out as "(00) 1 2345123 451234512 0": the mod 10 digit is 0.
        {"e adds the mod 10 check digit", ">;>80012345123451234512", 'N', true,
         symbol(C, {FNC1, 0, 12, 34, 51, 23, 45, 12, 34, 51, 20}), "00123451234512345120"},
        {"mode U: the same symbol from 19 digits", "0012345123451234512", 'U', false,
         symbol(C, {FNC1, 0, 12, 34, 51, 23, 45, 12, 34, 51, 20}), "(00) 1 2345123 451234512 0"},
        {"mode U pads with zeros on the right", "00123", 'U', false,
         symbol(C, {FNC1, 0, 12, 30, 0, 0, 0, 0, 0, 0, 6}), "(00) 1 2300000 000000000 6"},
        {"mode A: four digits or more go to subset C", "AB123456", 'A', false,
         symbol(B, {33, 34, CODE_C, 12, 34, 56}), "AB123456"},
        {"mode A: an odd run leaves its first digit", "12345", 'A', false, symbol(B, {17, CODE_C, 23, 45}), "12345"},
        {"mode A: three digits stay", "A123", 'A', false, symbol(B, {33, 17, 18, 19}), "A123"},
        {"mode A: all digits start in C", "1055003100001234", 'A', false,
         symbol(C, {10, 55, 0, 31, 0, 0, 12, 34}), "1055003100001234"},
        {"mode A: C back to B for letters", "1234ab", 'A', false, symbol(C, {12, 34, CODE_B, 65, 66}), "1234ab"},
        // GTIN 0061414199999 has the check digit 6.
        {"mode D: FNC1, no parentheses in the symbol, the check digit added", "(01)0061414199999", 'D', false,
         symbol(C, {FNC1, 1, 0, 61, 41, 41, 99, 99, 96}), "(01)00614141999996"},
        {"mode D keeps a check digit given", "(01) 00614141999996", 'D', false,
         symbol(C, {FNC1, 1, 0, 61, 41, 41, 99, 99, 96}), "(01) 00614141999996"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const labels::Code128Encoding e = labels::encodeZplCode128(row.data, row.mode, row.check);
        EXPECT_EQ(e.codes, row.codes);
        EXPECT_EQ(e.text, row.text);
    }
}

TEST(ZplCode128, WhatCannotBeEncodedIsDroppedAndReported) {
    const struct {
        const char* data;
        std::vector<int> codes;
        const char* warning;
    } rows[] = {
        {"A\tB", symbol(B, {33, 34}), "fora do subconjunto B"},
        {"A>B", symbol(B, {33, 30, 34}), "'>' sem código de invocação"},
        {">;123", symbol(C, {12}), "sem par"},
        {">;", {}, "sem dados"},
        {"", {}, "sem dados"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.data);
        const labels::Code128Encoding e = labels::encodeZplCode128(row.data, 'N', false);
        EXPECT_EQ(e.codes, row.codes);
        ASSERT_EQ(e.warnings.size(), 1u);
        EXPECT_NE(e.warnings[0].find(row.warning), std::string::npos) << e.warnings[0];
    }
}

TEST(ZplCode128, EveryCodeWordIsElevenModulesAndTheStopThirteen) {
    std::vector<int> all;
    for (int c = 0; c <= 106; ++c) all.push_back(c);
    const std::vector<int> m = labels::code128Modules(all);
    ASSERT_EQ(m.size(), 106u * 6 + 7);
    for (int c = 0; c < 106; ++c) {
        int bars = 0, total = 0;
        for (int i = 0; i < 6; ++i) {
            total += m[c * 6 + i];
            if (i % 2 == 0) bars += m[c * 6 + i];
        }
        EXPECT_EQ(total, 11) << c;
        EXPECT_EQ(bars % 2, 0) << c;  // Code 128's parity: bars take an even number of modules
    }
    int stop = 0;
    for (int i = 0; i < 7; ++i) stop += m[106 * 6 + i];
    EXPECT_EQ(stop, 13);
    EXPECT_TRUE(labels::code128Modules({-1, 107}).empty());
}

TEST(ZplRatio, WideElementsAreTheRatioRoundedToTheNearestDot) {
    const struct {
        int module;
        double ratio;
        int wide;
    } rows[] = {
        {9, 2.4, 22},  // the guide's own example: 21.6 dots print as 22
        {2, 3.0, 6},  {2, 2.0, 4}, {2, 2.5, 5}, {3, 2.2, 7}, {1, 2.4, 2},
        {1, 2.5, 3},  {10, 3.0, 30},
        {2, 2.54, 5},  // tenths only
    };
    for (const auto& row : rows) EXPECT_EQ(labels::wideElementDots(row.module, row.ratio), row.wide)
        << row.module << " x " << row.ratio;
    EXPECT_EQ(labels::applyWideToNarrowRatio({1, 2, 1, 3}, 3, 2.5), (std::vector<int>{3, 8, 3, 8}));
}
