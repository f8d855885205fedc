// The program's small preferences (whether the log shows its times, ...), in a file of
// their own beside the program and named after it, as the settings file is ("pcsms.prefs"
// beside "pcsms"), so that the settings file keeps its three lines. One "key=value" a
// line. The file is read once, when the program starts, and written whole at each change
// (a new file renamed over the old one, as the settings file is written). Lines it does
// not know (other keys, anything else) are kept as they are. A file that cannot be read
// counts as empty, and a value that says neither yes nor no as not there: the default
// applies.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class Preferences {
public:
    // Reads the file at `path`, if there is one to read.
    explicit Preferences(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // The flag as last set or read: "1", "true", "yes" or "on" is true; "0", "false", "no"
    // or "off" false (case aside); anything else, or no such key, gives `fallback`.
    bool flag(std::string_view key, bool fallback) const;
    // Sets the flag ("key=1" or "key=0") and saves the file at once. A save that fails
    // keeps the value for the run; the first such failure of a run is told to saveFailed.
    void setFlag(std::string_view key, bool value);
    std::function<void(const std::string& why)> saveFailed;

private:
    // The last line with the key; lines_.size() when none has it.
    std::size_t find(std::string_view key) const;
    void save();

    std::filesystem::path path_;
    std::vector<std::string> lines_;  // every line of the file, in order, without its end
    bool failed_ = false;             // a save failed in this run (said once)
};
