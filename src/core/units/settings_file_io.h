// The settings file on disk: reading it without being held up by whatever bears its
// name, and replacing it whole (through its links, keeping its mode and owner, with the
// old file kept as "<name>.bak" when asked), so a failed save leaves the old file.
// Failures throw SettingsFileError.
#pragma once

#include <filesystem>
#include <string>

#include "units/settings_file_error.h"

// Reads the file, or as much of a huge one as any settings file could need. Takes only
// a regular file (links followed); it is opened without waiting, so that a FIFO or a
// device under the file's name fails at once instead of holding the program up.
std::string readSettingsFile(const std::filesystem::path& path);

// The file a save writes: the path itself, or the file its chain of links leads to
// (which may not exist yet).
std::filesystem::path settingsFileTarget(const std::filesystem::path& path);

// Writes the file through its links. The new content goes to a temporary file in the
// target's folder that is renamed over the old one, so a failed write leaves the old
// file. A file that exists keeps its mode (and stays readable and writable by its
// owner) and its owner and group; a new file is readable and writable by its owner
// only. Where the folder cannot take the temporary file, or the owner cannot be kept,
// but the file itself is writable, the file is written in place.
// keepOld: the old file is kept beside it as "<name>.bak" (replacing an older one).
void writeSettingsFile(const std::filesystem::path& path, const std::string& bytes,
                       bool keepOld = false);
