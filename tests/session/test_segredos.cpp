// Masking a secret in every spelling a service may echo it back in.
#include <gtest/gtest.h>

#include "session/segredos.h"

using session::mascaraSegredo;

// Every spelling of a secret becomes eight asterisks, whatever its length. This covers plain text,
// JSON escapes once or twice in either hex case, short escapes, percent-encoding, '+' for blanks,
// and per-code-point escapes, including surrogate pairs. Secrets under six characters are masked
// only where they fill a whole JSON string, header value or bearer token, never inside a longer
// word, number or literal. An empty secret masks nothing.
TEST(MascaraSegredo, EverySpellingOfTheSecretIsMasked) {
    // Adjacent occurrences are masked one by one, so "pw1234pw1234" becomes sixteen asterisks. A
    // truncated escape or a different escaped character is left untouched.
    const struct {
        const char* name;
        std::string secret;
        std::string text;
        std::string expected;
    } rows[] = {
        {"plain", "S3nh@#Forte/2024", "senha S3nh@#Forte/2024.", "senha ********."},
        {"JSON escapes, upper-case hex", "S3nh@#Forte/2024", R"(x S3nh@\u0023Forte\/2024 y)", "x ******** y"},
        {"JSON escapes, lower-case hex", "a#b/cd", R"(a\u002fb a\u0023b\u002fcd)", R"(a\u002fb ********)"},
        {"every character escaped", "abcdef", R"(\u0061\u0062\u0063\u0064\u0065\u0066)", "********"},
        {"escaped twice", "S3nh@#Forte/2024", R"("S3nh@\\u0023Forte\\/2024")", R"("********")"},
        {"short escapes", "a\"b\\c\nd", R"(a\"b\\c\nd)", "********"},
        {"percent-encoded, any hex case", "S3nh@#Forte/2024", "p=S3nh%40%23Forte%2f2024&q", "p=********&q"},
        {"blank as plus", "duas palavras", "s=duas+palavras", "s=********"},
        {"accented, UTF-8 escaped per code point", "Ação123", R"(A\u00E7\u00e3o123)", "********"},
        {"accented, percent-encoded UTF-8", "Ação123", "A%C3%A7%C3%A3o123", "********"},
        {"every occurrence", "pw1234", "pw1234pw1234 pw1234", "**************** ********"},
        {"a prefix is not the secret", "segredo", "segred", "segred"},
        {"backslashes of the secret read as themselves", "ab\\\\\\bcd", "x ab\\\\\\bcd y", "x ******** y"},
        {"a different escaped character", "a#b", R"(a\u0024b)", R"(a\u0024b)"},
        {"empty secret masks nothing", "", "texto", "texto"},
        {"truncated escape at the end", "a#", R"(a\u002)", R"(a\u002)"},
        // A secret of fewer than six characters only where it stands whole.
        {"short, a whole JSON string", "4513", R"({"password":"4513"})", R"({"password":"********"})"},
        {"short, a whole JSON string escaped twice", "4513", R"("{\"password\":\"4513\"}")",
         R"("{\"password\":\"********\"}")"},
        {"short, above the basic plane, a whole string", "x\xF0\x9F\x90\x82", R"("x\ud83d\udc02")", R"("********")"},
        {"short, a whole header value", "4513", "x-access-token: 4513\r\nHost: h", "x-access-token: ********\r\nHost: h"},
        {"short, a bearer token", "abc", "Authorization: Bearer abc", "Authorization: Bearer ********"},
        {"short, inside a lot number", "4513", R"({"v_nr_lote_abate":"4513-2"})", R"({"v_nr_lote_abate":"4513-2"})"},
        {"short, inside a reply's text", "4512", "Lote 4512-1 recebido", "Lote 4512-1 recebido"},
        {"short, a JSON literal is no string", "true", R"({"success":true})", R"({"success":true})"},
        {"short, one letter inside a word", "z", "zaz", "zaz"},
        {"short, the start of a longer string", "4513", R"("45130")", R"("45130")"},
    };
    // The row's name is streamed with each failure, so the failing spelling is identified.
    for (const auto& r : rows) EXPECT_EQ(mascaraSegredo(r.text, r.secret), r.expected) << r.name;
}
