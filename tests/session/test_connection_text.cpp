#include <gtest/gtest.h>

#include "session/connection_text.h"
#include "session/global_library.h"

using session::connectionTextValue;

TEST(ConnectionText, ReadsNamesTheWayTheHostWritesThem) {
    struct Case {
        const char* name;
        std::string text;
        const char* key;
        std::string expected;
    } cases[] = {
        {"upper case", "SERVER NAME=plant.db\r\nUSER NAME=VALTO\r\n", "USER NAME", "VALTO"},
        {"lower case names", "server name=plant.db\nuser name=valto\n", "USER NAME", "valto"},
        {"first of repeated names wins", "PASSWORD=one\nPASSWORD=two\n", "PASSWORD", "one"},
        {"value keeps everything after the first =", "PASSWORD=a=b==c\n", "PASSWORD", "a=b==c"},
        {"nothing trimmed, spaces count", "PASSWORD= x \n", "PASSWORD", " x "},
        {"a name with a blank before = is another name", "PASSWORD =x\n", "PASSWORD", ""},
        {"lone CR ends a line", "USER NAME=u\rPASSWORD=p\r", "PASSWORD", "p"},
        {"lone LF and CR LF mixed", "USER NAME=u\nPASSWORD=p\r\nDEFAULT COMPANY=3", "DEFAULT COMPANY", "3"},
        {"line without = ignored", "garbage\nPASSWORD=p", "PASSWORD", "p"},
        {"absent name", "USER NAME=u", "PASSWORD", ""},
        {"empty text", "", "USER NAME", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(connectionTextValue(c.text, c.key), c.expected) << c.name;
}

TEST(ConnectionText, FillsTheConnectionParameters) {
    const auto p = session::paramsFromConnectionText(
        "SERVER NAME=/x/plant.db\r\nUSER NAME=VALTO\r\nPASSWORD=p=w\r\nDEFAULT COMPANY=\r\nROLE PASSWORD=r\r\n");
    EXPECT_EQ(p.database, "/x/plant.db");
    EXPECT_EQ(p.user, "VALTO");
    EXPECT_EQ(p.password, "p=w");
    EXPECT_EQ(p.extra.count("DEFAULT COMPANY"), 0u) << "an empty value removes the parameter";
    EXPECT_EQ(p.extra.at("ROLE PASSWORD"), "r");
}

TEST(ConnectionText, CompanyTextToNumber) {
    struct Case {
        const char* text;
        double company;
    } cases[] = {{"12", 12}, {"", 0}, {"abc", 0}, {"1 2", 0}, {"3,0", 3}, {"-1", -1}};
    for (const auto& c : cases) EXPECT_EQ(session::companyFromText(c.text), c.company) << c.text;
}

TEST(ConnectionText, AnsiCodePageRoundTrip) {
    // "Ação" and the euro sign in Windows-1252.
    const std::string ansi = "A\xE7\xE3o \x80";
    EXPECT_EQ(session::ansiToUtf8(ansi), "Ação €");
    EXPECT_EQ(session::utf8ToAnsi("Ação €"), ansi);
    EXPECT_EQ(session::utf8ToAnsi("漢"), "?");
}
