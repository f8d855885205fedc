#include "executable_info.h"

#include <filesystem>
#include <string>
#include <string_view>

ExecutableInfo currentExecutable() {
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    // The link reads ".../name (deleted)" once the file was replaced under a running
    // program (a rebuild); the name it had is still the program's name.
    constexpr std::string_view deleted = " (deleted)";
    if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
    const std::filesystem::path path(exe);
    return {path.parent_path(), path.stem().string()};
}
