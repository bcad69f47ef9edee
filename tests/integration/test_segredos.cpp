// Masking a secret in every spelling a service may echo it back in.
#include <gtest/gtest.h>

#include "integration/segredos.h"

using integration::mascaraSegredo;

TEST(MascaraSegredo, EverySpellingOfTheSecretIsMasked) {
    const struct {
        const char* name;
        std::string secret;
        std::string text;
        std::string expected;
    } rows[] = {
        {"plain", "S3nh@#Forte/2024", "senha S3nh@#Forte/2024.", "senha ********."},
        {"JSON escapes, upper-case hex", "S3nh@#Forte/2024", R"(x S3nh@\u0023Forte\/2024 y)", "x ******** y"},
        {"JSON escapes, lower-case hex", "a#b", R"(a\u002fb a\u0023b)", R"(a\u002fb ********)"},
        {"every character escaped", "ab", R"(\u0061\u0062)", "********"},
        {"escaped twice", "S3nh@#Forte/2024", R"("S3nh@\\u0023Forte\\/2024")", R"("********")"},
        {"short escapes", "a\"b\\c\nd", R"(a\"b\\c\nd)", "********"},
        {"percent-encoded, any hex case", "S3nh@#Forte/2024", "p=S3nh%40%23Forte%2f2024&q", "p=********&q"},
        {"blank as plus", "duas palavras", "s=duas+palavras", "s=********"},
        {"accented, UTF-8 escaped per code point", "Ação", R"(A\u00E7\u00e3o)", "********"},
        {"accented, percent-encoded UTF-8", "Ação", "A%C3%A7%C3%A3o", "********"},
        {"above the basic plane, surrogate pair", "x\xF0\x9F\x90\x82", R"(x\ud83d\udc02)", "********"},
        {"one letter", "z", "zaz", "********a********"},
        {"every occurrence", "pw12", "pw12pw12 pw12", "**************** ********"},
        {"a prefix is not the secret", "segredo", "segred", "segred"},
        {"a different escaped character", "a#b", R"(a\u0024b)", R"(a\u0024b)"},
        {"empty secret masks nothing", "", "texto", "texto"},
        {"truncated escape at the end", "a#", R"(a\u002)", R"(a\u002)"},
    };
    for (const auto& r : rows) EXPECT_EQ(mascaraSegredo(r.text, r.secret), r.expected) << r.name;
}
