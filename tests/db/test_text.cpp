// The shared text rules: ASCII case leaves UTF-8 bytes alone, and hexadecimal digits of either
// case (bytes or UTF-16 units) read as their value while anything else reads as -1.
#include <gtest/gtest.h>

#include "db/text.h"

TEST(Text, AsciiCaseLeavesOtherBytesAlone) {
    EXPECT_EQ(db::upperAscii("descrição com1:"), "DESCRIçãO COM1:");
    EXPECT_EQ(db::lowerAscii("VALTO.SEQ_Ç"), "valto.seq_Ç");
    EXPECT_TRUE(db::equalsIgnoringAsciiCase("Host", "hOST"));
    EXPECT_FALSE(db::equalsIgnoringAsciiCase("ção", "ÇÃO"));
    EXPECT_FALSE(db::equalsIgnoringAsciiCase("ab", "abc"));
}

TEST(Text, HexDigits) {
    struct Case { char32_t c; int value; };
    for (const Case& k : {Case{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {'/', -1}, {':', -1},
                          {'@', -1}, {'G', -1}, {U'\uFF10', -1}})
        EXPECT_EQ(db::hexValue(k.c), k.value) << static_cast<unsigned>(k.c);
    EXPECT_EQ(db::hexValue(static_cast<char>(0xE7)), -1);  // a signed byte above 127
    EXPECT_EQ(db::hexValue(u'b'), 11);
}
