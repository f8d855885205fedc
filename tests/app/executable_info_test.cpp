// The program's name and folder, from /proc/self/exe and from any path.
#include "executable_info.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The running test binary is itself the executable, so its name and an absolute folder that really
// holds it can be checked.
TEST(CurrentExecutable, NamesTheRunningProgram) {
    const ExecutableInfo exe = currentExecutable();
    EXPECT_EQ(exe.name, "executable_info_test");
    EXPECT_TRUE(exe.folder.is_absolute());
    EXPECT_TRUE(std::filesystem::exists(exe.folder / "executable_info_test"));
}

// The name is the last path component, and only a trailing ".exe" is removed, in any case.
// Removing it from ".exe" alone would leave nothing, so that name stays whole. In "pcsms.exe.old"
// the ".exe" is not at the end and stays.
TEST(ExecutableInfo, TheWholeFileNameLessATrailingExe) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    // Dotted names stay whole, so board.a and board.b keep two settings files.
    const Case cases[] = {{"/opt/boards/pcsms", "/opt/boards", "pcsms"},
                          {"/opt/boards/pump.house", "/opt/boards", "pump.house"},
                          {"/opt/boards/board.a", "/opt/boards", "board.a"},
                          {"/opt/boards/board.b", "/opt/boards", "board.b"},
                          {"/opt/boards/v1.2.3", "/opt/boards", "v1.2.3"},
                          {"/opt/boards/pcsms.exe", "/opt/boards", "pcsms"},
                          {"/opt/boards/PcSms.EXE", "/opt/boards", "PcSms"},
                          {"/opt/boards/pump.house.exe", "/opt/boards", "pump.house"},
                          {"/opt/boards/.exe", "/opt/boards", ".exe"},
                          {"/opt/boards/pcsms.exe.old", "/opt/boards", "pcsms.exe.old"}};
    // The folder and name are both checked for each path, with the path printed on failure.
    for (const Case& c : cases) {
        const ExecutableInfo exe = executableInfo(c.path);
        EXPECT_EQ(exe.folder, c.folder) << c.path;
        EXPECT_EQ(exe.name, c.name) << c.path;
    }
}

}  // namespace
