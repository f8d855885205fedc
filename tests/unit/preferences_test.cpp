// The preferences file beside the program: "key=value" lines, read once, written whole at
// each change, other lines kept, a file that cannot be used read as defaults.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "units/preferences.h"

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Preferences, WhatTheFileSaysOrTheDefault) {
    struct Case {
        const char* what;
        std::string file;  // "(none)": no file at all
        bool times, other;  // flag("times", false), flag("other", true)
    };
    const Case cases[] = {
        {"no file", "(none)", false, true},
        {"an empty file", "", false, true},
        {"set", "times=1\n", true, true},
        {"both, CR LF, spaces and words", "other = off\r\n times= Yes\r\n", true, false},
        {"the last line with a key counts", "times=1\ntimes=0\n", false, true},
        {"no line end at the end", "times=true", true, true},
        {"a value that says neither: the default", "times=maybe\nother=\n", false, true},
        {"broken: binary, no key, no '='", std::string("\0\xff=1\n=1\ntimes\n\x01", 13), false,
         true},
        {"a key is not a prefix", "timestamps=1\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder folder;
        const std::filesystem::path path = folder.path() / "pcsms.prefs";
        if (c.file != "(none)") std::ofstream(path, std::ios::binary) << c.file;
        const Preferences prefs(path);
        EXPECT_EQ(prefs.flag("times", false), c.times);
        EXPECT_EQ(prefs.flag("other", true), c.other);
    }
}

TEST(Preferences, ASaveKeepsEveryOtherLineAndReadsBack) {
    const TempFolder folder;
    const std::filesystem::path path = folder.path() / "pcsms.prefs";
    std::ofstream(path, std::ios::binary) << "# mine\r\nreport-delivery=1\ntimes=0\nnot a pair";
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    Preferences prefs(path);
    prefs.setFlag("times", true);
    EXPECT_EQ(readFile(path), "# mine\nreport-delivery=1\ntimes=1\nnot a pair\n");
    prefs.setFlag("new-one", false);
    EXPECT_EQ(readFile(path), "# mine\nreport-delivery=1\ntimes=1\nnot a pair\nnew-one=0\n");
    const Preferences again(path);
    EXPECT_TRUE(again.flag("times", false));
    EXPECT_TRUE(again.flag("report-delivery", false));
    EXPECT_FALSE(again.flag("new-one", true));
    // Written as the settings file is: a file that was there keeps its mode, a new one is
    // its owner's only, and nothing is left beside them.
    const std::filesystem::path fresh = folder.path() / "pump.prefs";
    Preferences(fresh).setFlag("times", true);
    EXPECT_EQ(readFile(fresh), "times=1\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"pcsms.prefs", "pump.prefs"}));
}

TEST(Preferences, AFailedSaveKeepsTheValueAndIsToldOnce) {
    const TempFolder folder;
    const std::filesystem::path path = folder.path() / "pcsms.prefs";
    std::filesystem::create_directory(path);  // no file can take its place, none be read
    Preferences prefs(path);
    std::vector<std::string> told;
    prefs.saveFailed = [&](const std::string& why) { told.push_back(why); };
    EXPECT_FALSE(prefs.flag("times", false));
    prefs.setFlag("times", true);
    prefs.setFlag("times", false);
    prefs.setFlag("times", true);
    EXPECT_TRUE(prefs.flag("times", false)) << "held for the run";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Is a directory");
}

}  // namespace
