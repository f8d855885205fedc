/*
 * Keeps the settings file's path across loads, with two flags. write passes unusable_ as keepOld,
 * so a file the last load could not use is kept as .bak. A failed write sets keepUnsaved_.
 */
#include "units/settings_store.h"

#include <system_error>
#include <utility>

#include "units/settings_file.h"

SettingsStore::SettingsStore(const std::filesystem::path& folder, const std::string& name)
    : path_(folder / (name + ".ini")) {}

bool SettingsStore::readNext() {
    // Reads and resets the flag in one step, so it is false for one load only.
    return !std::exchange(keepUnsaved_, false);
}

AppSettings SettingsStore::read() const {
    return parseSettings(readSettingsFile(path_));
}

void SettingsStore::used(bool fromFile) {
    if (fromFile) unusable_ = false;
}

void SettingsStore::unusable(bool fromFile) {
    std::error_code ec;
    // When existence cannot be checked, exists gives false here and no .bak is kept.
    if (fromFile) unusable_ = std::filesystem::exists(path_, ec);  // there, but not used
}

void SettingsStore::write(const AppSettings& settings) {
    try {
        writeSettingsFile(path_, formatSettings(settings), unusable_);
    } catch (const SettingsFileError&) {
        keepUnsaved_ = true;
        throw;
    }
}
