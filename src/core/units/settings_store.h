// The settings file beside the program, across a run: read at each start of the search,
// written by SAVE-CLOSE. It remembers whether the last read found a file it could not use
// (a save then keeps that file as .bak) and whether the last save could not be written
// (the run then goes on with what the user set, not with the file).
#pragma once

#include <filesystem>

#include "units/app_settings.h"

class SettingsStore {
public:
    // The file is named after the program, in its folder: "<folder>/<name>.ini".
    SettingsStore(const std::filesystem::path& folder, const std::string& name);

    const std::filesystem::path& path() const { return path_; }
    // True when the next load reads the file; false once, after a save that failed.
    bool readNext();
    // The settings in the file; throws SettingsFileError.
    AppSettings read() const;
    // The load used what it read, or found the file unusable (when it read it).
    void used(bool fromFile);
    void unusable(bool fromFile);
    // Writes the settings; throws SettingsFileError, and the next load then keeps what
    // the user set.
    void write(const AppSettings& settings);

private:
    std::filesystem::path path_;
    bool unusable_ = false;   // the last load found a file it could not use
    bool keepUnsaved_ = false;  // the next load applies the settings as they are
};
