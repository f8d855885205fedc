// Two copies of the program set to one port, and settings files no copy could have
// written: a huge one and one of binary garbage.
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "fault_rig.h"
#include "units/settings_file_io.h"

namespace fs = std::filesystem;

namespace faults {
namespace {

TEST(SamePort, TheSecondCopyReportsThePortAlreadyOpenAndLeavesTheBoardAlone) {
    TempFolder folder;
    writeSettings(folder.path());
    Simulator board(folder.path());
    ASSERT_TRUE(board.waitReady());
    Program first(folder.path());
    ASSERT_TRUE(waitUntil([&] { return board.traceHas(R"(<< AT+CMGF=1\r)"); }));
    // A second copy started while the first works the board, then three of its knocks:
    // it says the port is held, and nothing else, until the port is free.
    Program second(folder.path());
    EXPECT_TRUE(waitUntil([&] { return second.showsFailure(); }));
    std::set<std::string> shown;
    for (int i = 0; i < 65; ++i) {
        runEventsFor(100ms);
        shown.insert(utf8(second.status()));
    }
    EXPECT_EQ(shown, std::set<std::string>{"Port already open!"});
    EXPECT_TRUE(second.showsFailure());
    EXPECT_FALSE(second.form.session().found());
    EXPECT_TRUE(first.form.session().found());
    EXPECT_TRUE(first.port.PortOpen());
    // The board heard the first copy's search and text-mode command, then only its quiet
    // reading (announcements set, the storage counted, the unread listed, the health
    // asked): the second copy never reached it.
    std::istringstream trace(board.trace());
    std::string received;
    for (std::string line; std::getline(trace, line);)
        if (line.rfind("<< ", 0) == 0) received += line.substr(3) + " ";
    EXPECT_EQ(received.rfind(R"(\x1bAT\r AT+CMGF=1\r AT+CNMI?\r )", 0), 0u) << received;
    const std::set<std::string> quiet = {
        R"(AT+CNMI?\r)", R"(AT+CNMI=?\r)", R"(AT+CNMI=2,1,0,1,0\r)", R"(AT+CPMS?\r)", R"(AT+CMGF=0\r)",
        R"(AT+CMGL=0\r)", R"(AT+CMGF=1\r)", R"(AT+CSQ\r)", R"(AT+CREG?\r)", R"(AT+CEREG?\r)",
        R"(AT+COPS?\r)", R"(AT+CPIN?\r)", R"(AT+CREG=?\r)", R"(AT+CREG=2\r)"};
    std::istringstream words(received.substr(std::string(R"(\x1bAT\r AT+CMGF=1\r )").size()));
    for (std::string word; words >> word;) EXPECT_TRUE(quiet.count(word)) << word << " in " << received;
}

struct SettingsCase {
    const char* name;
    std::function<void(const fs::path&)> write;
};

class BrokenSettings : public ::testing::TestWithParam<SettingsCase> {};

// The file as the system sees it: where it lies, how long, when last written.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

TEST_P(BrokenSettings, EverySettingTakesItsDefaultAndTheFileIsLeftAlone) {
    TempFolder folder;
    const fs::path ini = folder.path() / "pcsms.ini";
    GetParam().write(ini);
    struct stat before {};
    ASSERT_EQ(::stat(ini.c_str(), &before), 0);

    EXPECT_LE(readSettingsFile(ini).size(), std::size_t{1} << 20);
    // The program loads and stops there: its loop never runs, so it never knocks on
    // the default port, a serial port of the machine.
    Program program(folder.path());
    EXPECT_EQ(program.model["txtSet1(1)"].text(), u"1");
    EXPECT_EQ(program.model["txtSet1(2)"].text(), u"9600");
    EXPECT_EQ(program.model["txtSet1(5)"].text(), u"OK");
    EXPECT_EQ(program.model["cmdOut(1)"].text(), u"Out1");
    EXPECT_EQ(program.status(), u"Status:");

    struct stat after {};
    ASSERT_EQ(::stat(ini.c_str(), &after), 0);
    EXPECT_TRUE(sameFile(before, after)) << "the settings file was changed";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "a file other than the settings file appeared";
}

constexpr std::uintmax_t hundredMegabytes = 100'000'000;

INSTANTIATE_TEST_SUITE_P(Faults, BrokenSettings,
                         ::testing::Values(
                             // Sparse: made at once, read as 100 MB of NUL bytes.
                             SettingsCase{"HundredMegabytesOfNul",
                                          [](const fs::path& ini) {
                                              std::ofstream{ini};
                                              fs::resize_file(ini, hundredMegabytes);
                                          }},
                             SettingsCase{"HundredMegabytesInOneQuotedText",
                                          [](const fs::path& ini) {
                                              std::ofstream(ini, std::ios::binary) << "101,\"9600";
                                              fs::resize_file(ini, hundredMegabytes);
                                          }},
                             SettingsCase{"BinaryGarbage",
                                          [](const fs::path& ini) {
                                              std::mt19937 random(7);
                                              std::string bytes(64 * 1024, '\0');
                                              for (char& b : bytes) b = static_cast<char>(random());
                                              std::ofstream(ini, std::ios::binary) << bytes;
                                          }}),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace faults
