/*
 * Keeps a settings file as its lines, so that writing one flag back leaves every other line as it
 * was. Reading splits on line feeds and drops a carriage return before one. A key's value comes
 * from its last line. Setting a flag rewrites that line or appends one, then saves the whole file.
 * After the first failed save calls saveFailed, failed_ holds back later calls.
 */
#include "units/preferences.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "units/settings_file_io.h"

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The key of a "key=value" line; empty for any other line.
std::string_view keyOf(std::string_view line) {
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : trimmed(line.substr(0, eq));
}

bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

Preferences::Preferences(std::filesystem::path path) : path_(std::move(path)) {
    std::string bytes;
    try {
        bytes = readSettingsFile(path_);
    } catch (const SettingsFileError&) {
        return;  // none yet, or none that can be read: the defaults
    }
    std::size_t from = 0;
    while (from < bytes.size()) {
        std::size_t to = bytes.find('\n', from);
        // A last line without a line feed is kept too, and a file ending in one gives no empty
        // line after it.
        if (to == std::string::npos) to = bytes.size();
        std::string line = bytes.substr(from, to - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        from = to + 1;
    }
}

std::size_t Preferences::find(std::string_view key) const {
    // Searched from the end, so the last of duplicate keys wins, and setFlag rewrites that one;
    // keys compare exactly, case included, after trimming.
    for (std::size_t i = lines_.size(); i-- > 0;)
        if (keyOf(lines_[i]) == key) return i;
    return lines_.size();
}

bool Preferences::flag(std::string_view key, bool fallback) const {
    const std::size_t at = find(key);
    if (at == lines_.size()) return fallback;
    const std::string_view line = lines_[at];
    // The words ignore case, so "Yes" is true; a value that matches none of them, such as "maybe",
    // gives the fallback.
    const std::string_view value = trimmed(line.substr(line.find('=') + 1));
    for (const char* yes : {"1", "true", "yes", "on"})
        if (sameWord(value, yes)) return true;
    for (const char* no : {"0", "false", "no", "off"})
        if (sameWord(value, no)) return false;
    return fallback;
}

void Preferences::setFlag(std::string_view key, bool value) {
    // Only the exact text key=1 or key=0 counts as unchanged, so a line "key = on" is rewritten
    // and saved.
    std::string line = std::string(key) + (value ? "=1" : "=0");
    const std::size_t at = find(key);
    if (at == lines_.size())
        lines_.push_back(std::move(line));
    else if (lines_[at] == line)
        return;  // the file says so already
    else
        lines_[at] = std::move(line);
    save();
}

void Preferences::save() {
    std::string bytes;
    // Every line is written with a line feed alone, so carriage returns that were read are not
    // written back.
    for (const std::string& line : lines_) bytes += line + '\n';
    try {
        writeSettingsFile(path_, bytes);
    } catch (const SettingsFileError& e) {
        // The reason without what the writer calls the file ("cannot ... file: reason").
        const std::string what = e.what();
        // The last ": " is taken, so "cannot write file: a: b" keeps only "b".
        const std::size_t colon = what.rfind(": ");
        const std::string why = colon == std::string::npos ? what : what.substr(colon + 2);
        if (!std::exchange(failed_, true) && saveFailed) saveFailed(why);
    }
}
