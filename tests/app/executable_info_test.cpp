// currentExecutable() names this very test program, from /proc/self/exe.
#include "executable_info.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(CurrentExecutable, NamesTheRunningProgram) {
    const ExecutableInfo exe = currentExecutable();
    EXPECT_EQ(exe.name, "executable_info_test");
    EXPECT_TRUE(exe.folder.is_absolute());
    EXPECT_TRUE(std::filesystem::exists(exe.folder / "executable_info_test"));
}

}  // namespace
