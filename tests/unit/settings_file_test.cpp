/*
 * Tests the settings text format and the file it lives in. formatSettings and parseSettings are
 * checked as a pair: defaults give a fixed text, any settings read back as written, loose spacing
 * and quoting are accepted, and broken input throws SettingsFileError. textRefusal and parseInt16
 * are checked as the rules a text or number must pass before it can be stored. The disk tests
 * check that writeSettingsFile replaces the file whole, leaves no temporary file, keeps an old
 * file's mode, survives a failed write, and that readSettingsFile reads only a bounded head.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>

#include "support/settings_texts.h"
#include "support/temp_folder.h"
#include "units/int16_text.h"
#include "units/settings_file.h"
#include "units/settings_file_io.h"
#include "units/storable_text.h"

namespace {

const std::string& defaultFile = defaultSettingsFile;

TEST(SettingsFormat, DefaultsAreTheThreeLines) {
    EXPECT_EQ(formatSettings(AppSettings::defaults()), defaultFile);
}

// The values sit at the edges: both int16 limits, an empty text, control characters and a Latin-1
// letter.
TEST(SettingsFormat, EveryWrittenFileReadsBack) {
    AppSettings s = AppSettings::defaults();
    s.ComPort = -32768;
    s.Baud = u"115200";
    s.DevPass = u"p, w\xE9 ";  // comma, a Latin-1 letter and a trailing space survive
    s.STime = 32767;
    s.ucAppName = u"";
    s.OutName[3] = u"pump 3";
    s.OutName[8] = u"\x01\x7f";
    const std::string bytes = formatSettings(s);
    // The first line holds five fields: the numbers bare, the texts quoted, an empty text as "",
    // ending in CR LF.
    EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1), "-32768,\"115200\",\"p, w\xE9 \",32767,\"\"\r\n");
    EXPECT_EQ(parseSettings(bytes), s);
}

TEST(SettingsFormat, ReaderIsLenientWhereHarmless) {
    // Spaces around fields, LF line ends, unquoted texts, one line for all fields.
    const AppSettings s = parseSettings(
        " 3 , \"9600\" ,-,+7,OK\n\"a\",\"b\",\"c\",\"d\"\n\"e\",\"f\",\"g\",\"h\"");
    EXPECT_EQ(s.ComPort, 3);
    EXPECT_EQ(s.DevPass, u"-");
    EXPECT_EQ(s.STime, 7);
    EXPECT_EQ(s.ucAppName, u"OK");
    EXPECT_EQ(s.OutName[8], u"h");
    // All thirteen fields on one line with no line break still fill the eight labels.
    EXPECT_EQ(parseSettings("1,\"9600\",\"-\",0,\"OK\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\"")
                  .OutName[8],
              u"8");
}

TEST(SettingsFormat, MalformedFilesFail) {
    // Each case breaks one rule: an empty file, missing lines, a field that is not a whole number,
    // a number outside -32768..32767, an empty number field, an unclosed quote, text after a
    // closing quote, or a number too long for any integer type.
    const char* cases[] = {
        "",
        "1,\"9600\",\"-\",0,\"OK\"\r\n",  // only the first line
        "1,\"9600\",\"-\",0,\"OK\"\r\n\"Out1\",\"Out2\",\"Out3\",\"Out4\"\r\n\"Out5\"",
        "x,\"9600\",\"-\",0,\"OK\"\r\n\"1\",\"2\",\"3\",\"4\"\r\n\"5\",\"6\",\"7\",\"8\"\r\n",
        "1.5,\"9600\",\"-\",0,\"OK\"\r\n\"1\",\"2\",\"3\",\"4\"\r\n\"5\",\"6\",\"7\",\"8\"\r\n",
        "32768,\"9600\",\"-\",0,\"OK\"\r\n\"1\",\"2\",\"3\",\"4\"\r\n\"5\",\"6\",\"7\",\"8\"\r\n",
        "1,\"9600\",\"-\",-32769,\"OK\"\r\n\"1\",\"2\",\"3\",\"4\"\r\n\"5\",\"6\",\"7\",\"8\"\r\n",
        "1,\"9600\",\"-\",,\"OK\"\r\n\"1\",\"2\",\"3\",\"4\"\r\n\"5\",\"6\",\"7\",\"8\"\r\n",
        "1,\"9600,\"-\",0,\"OK\"\r\n\"1\",\"2\",\"3\",\"4\"\r\n\"5\",\"6\",\"7\",\"8",  // open quote
        "1,\"96\"00,\"-\",0,\"OK\"\r\n\"1\",\"2\",\"3\",\"4\"\r\n\"5\",\"6\",\"7\",\"8\"\r\n",
        "99999999999999999999,\"9600\",\"-\",0,\"OK\"\r\n\"1\",\"2\",\"3\",\"4\"\r\n\"5\",\"6\",\"7\",\"8\"",
    };
    for (const char* bytes : cases) EXPECT_THROW(parseSettings(bytes), SettingsFileError) << bytes;
}

TEST(SettingsFormat, BinaryGarbageFailsWithoutHarm) {
    std::string garbage;
    // i*7919 stays below 2^31 for every i here, so the int never overflows before the % 256.
    for (int i = 0; i < 100000; ++i) garbage.push_back(static_cast<char>((i * 7919) % 256));
    EXPECT_THROW(parseSettings(garbage), SettingsFileError);
}

TEST(SettingsFormat, WhatCannotBeStored) {
    // textRefusal returns true for a text that cannot be stored; commas and Latin-1 letters such
    // as U+00FF pass.
    EXPECT_FALSE(textRefusal(u"any, text \xFF"));
    EXPECT_TRUE(textRefusal(u"a\"b"));
    EXPECT_TRUE(textRefusal(u"a\r\nb"));
    EXPECT_TRUE(textRefusal(u"a\nb"));
    EXPECT_TRUE(textRefusal(u"\x20AC"));  // the euro sign has no byte of its own
}

TEST(SettingsFormat, Int16Conversion) {
    struct Case {
        const char16_t* text;
        std::optional<std::int16_t> value;
    };
    // Surrounding spaces and a leading plus are accepted; decimals, exponents and hex are refused
    // like out-of-range values.
    const Case cases[] = {{u"3", 3},         {u" 3 ", 3},         {u"-32768", -32768},
                          {u"32767", 32767}, {u"+5", 5},          {u"32768", std::nullopt},
                          {u"", std::nullopt}, {u"-", std::nullopt}, {u"1.0", std::nullopt},
                          {u"1e3", std::nullopt}, {u"0x10", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(parseInt16(c.text), c.value) << utf8(c.text);
}

class SettingsFileOnDisk : public ::testing::Test {
protected:
    TempFolder folder;
    // Declared after folder, so it binds to a folder that is already built.
    const std::filesystem::path& dir = folder.path();
};

TEST_F(SettingsFileOnDisk, WriteReplacesWholeANewFileIsPrivateAnOldOneKeepsItsMode) {
    const auto path = dir / "pcsms.ini";
    auto mode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_mode & 0777;
    };
    writeSettingsFile(path, "new");
    EXPECT_EQ(mode(), 0600u);  // it holds the device password
    // A longer old file shows that the later write replaces the content rather than writing over
    // its start.
    std::ofstream(path) << "an older and much longer file that must not leave a tail behind";
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    writeSettingsFile(path, defaultFile);
    EXPECT_EQ(readSettingsFile(path), defaultFile);
    EXPECT_EQ(mode(), 0640u);
    // A single entry means any temporary file used for the write was renamed or removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temp left
}

TEST_F(SettingsFileOnDisk, FailedWriteLeavesTheOldFile) {
    const auto path = dir / "pcsms.ini";
    writeSettingsFile(path, defaultFile);
    // A disk that fills up halfway through the write: files may grow to 16 bytes only.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // A 16-byte limit lets the 100-byte write start and then fail partway; the old limit is
    // restored before the file is read back.
    rlimit small = saved;
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(writeSettingsFile(path, std::string(100, 'x')), SettingsFileError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(readSettingsFile(path), defaultFile);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temp left
}

TEST_F(SettingsFileOnDisk, MissingFileAndHugeFile) {
    EXPECT_THROW(readSettingsFile(dir / "none.ini"), SettingsFileError);
    // A huge file is read only as far as any settings file could reach.
    const auto path = dir / "huge.ini";
    {
        std::ofstream out(path, std::ios::binary);
        // 100 blocks of 1 << 20 bytes make a file of 104,857,600 bytes, far above the read cap
        // checked below.
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 100; ++i) out << block;
    }
    const std::string head = readSettingsFile(path);
    EXPECT_LE(head.size(), 1u << 20);
    // The head is all 'x', so it still fails to parse.
    EXPECT_THROW(parseSettings(head), SettingsFileError);
}

}  // namespace
