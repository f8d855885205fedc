// Where the running program lies: its folder and its file name without extension. The
// settings file and the window's caption are named after it.
#pragma once

#include <filesystem>
#include <string>

struct ExecutableInfo {
    std::filesystem::path folder;
    std::string name;
};
