/*
 * Tests for the session helpers that read "NAME=value" connection text. connectionTextValue finds
 * one value, and paramsFromConnectionText turns the whole text into database, user, password and
 * extra parameters. They also cover turning company text into a number, the ANSI code page round
 * trip, and readToolConnectionFile, which checks a tool's connection file and resolves a relative
 * SERVER NAME against the folder the file is in.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "plant_fixture.h"

#include "session/connection_text.h"
#include "session/global_library.h"

using session::connectionTextValue;

// Name lookup ignores case, the first matching line wins, and the value is everything after the
// first "=", with no trimming. CR, LF and CR LF all end a line. An absent name gives an empty
// string, the same result as an empty value.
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
    // Each case's name is streamed into the failure message to tell the cases apart.
    for (const auto& c : cases) EXPECT_EQ(connectionTextValue(c.text, c.key), c.expected) << c.name;
}

TEST(ConnectionText, FillsTheConnectionParameters) {
    // SERVER NAME, USER NAME and PASSWORD fill the named fields, and other names go to extra. The
    // password "p=w" shows that only the first "=" splits a line.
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
    // The whole text must read as a number, otherwise the result is 0. So "1 2" gives 0, while
    // "3,0" gives 3 and "-1" keeps its sign.
    for (const auto& c : cases) EXPECT_EQ(session::empresaFromText(c.text), c.company) << c.text;
}

TEST(ConnectionText, AnsiCodePageRoundTrip) {
    // "Ação" and the euro sign in Windows-1252.
    const std::string ansi = "A\xE7\xE3o \x80";
    EXPECT_EQ(session::ansiToUtf8(ansi), "Ação €");
    EXPECT_EQ(session::utf8ToAnsi("Ação €"), ansi);
    // A character the code page cannot hold becomes "?".
    EXPECT_EQ(session::utf8ToAnsi("漢"), "?");
}

TEST(ConnectionText, ToolConnectionFilesAreCheckedAndNameTheirPlantFromTheirFolder) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "conf");
    // Expected paths are built from the absolute, normalised temporary folder, so they match what
    // the reader resolves.
    const std::string folderAbs = std::filesystem::absolute(dir.path()).lexically_normal().string();
    struct Case {
        const char* name;
        std::string text;
        bool ansi;
        std::string result;  // the SERVER NAME read back, or a part of the error
        bool fails;
    } cases[] = {
        {"relative name", "SERVER NAME=../plant.db\r\nUSER NAME=VALTO\r\n", false, folderAbs + "/plant.db", false},
        {"plain file name", "SERVER NAME=plant.db\r\n", false, folderAbs + "/conf/plant.db", false},
        {"absolute name kept", "SERVER NAME=/srv/plant.db\r\n", false, "/srv/plant.db", false},
        {"server URL kept", "SERVER NAME=postgresql:///planta?host=%2Fsrv\r\n", false, "postgresql:///planta?host=%2Fsrv",
         false},
        {"ANSI name converted", "SERVER NAME=a\xE7\xE3o.db\r\n", true, folderAbs + "/conf/ação.db", false},
        {"empty", "", false, "está vazio", true},
        {"blank lines", "\r\n \r\n", false, "está vazio", true},
        {"byte-order mark", "\xEF\xBB\xBFSERVER NAME=plant.db\r\n", false, "BOM", true},
        {"garbage", "\x01\x02garbage\xff", false, "não tem a linha SERVER NAME", true},
    };
    for (const Case& c : cases) {
        const std::string file = dir.file("conf/c.connection");
        // The same file is rewritten for each case, in binary mode so CR LF and raw bytes reach
        // the disk unchanged.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        try {
            const std::string text = session::readToolConnectionFile(file, c.ansi);
            EXPECT_FALSE(c.fails) << c.name;
            EXPECT_EQ(session::paramsFromConnectionText(text).database, c.result) << c.name;
            // Only texts that carry USER NAME are checked for it, and they all give VALTO.
            if (c.text.find("USER NAME") != std::string::npos)
                EXPECT_EQ(session::connectionTextValue(text, "USER NAME"), "VALTO") << c.name;
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(c.fails) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.result), std::string::npos) << c.name << ": " << e.what();
        }
    }
    // Given a folder instead of a file, readToolConnectionFile must throw runtime_error, called
    // here without the ANSI argument.
    try {
        session::readToolConnectionFile(dir.file("conf"));
        ADD_FAILURE() << "read a folder";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("é uma pasta"), std::string::npos) << e.what();
    }
}
