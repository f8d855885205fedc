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
    return executableInfo(exe);
}

ExecutableInfo executableInfo(const std::filesystem::path& exe) {
    std::string name = exe.filename().string();
    constexpr std::string_view windows = ".exe";
    if (name.size() > windows.size()) {
        std::string tail = name.substr(name.size() - windows.size());
        for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (tail == windows) name.resize(name.size() - windows.size());
    }
    return {exe.parent_path(), name};
}
