// The settings file: three lines ended by CR LF, fields separated by commas, texts
// between double quotes, integers in plain decimal. For example, every default:
//   1,"9600","-",0,"OK"
//   "Out1","Out2","Out3","Out4"
//   "Out5","Out6","Out7","Out8"
// A character is one byte (Latin-1).
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "units/app_settings.h"

// A settings file that cannot be read or written, with the reason.
class SettingsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's bytes for these settings. Every text must pass textRefusal.
std::string formatSettings(const AppSettings& settings);

// The thirteen fields in the order written. Fails on a missing field, an unclosed
// quote, a malformed number or one outside 16 bits.
AppSettings parseSettings(std::string_view bytes);

// Why a text cannot be stored in the file (a double quote, a line break, a character
// with no byte of its own), or nothing when it can.
std::optional<Text> textRefusal(const Text& text);

// The closest text the file can store: a double quote becomes an apostrophe, a line
// break (CR LF, CR or LF) a space, a letter with a mark outside Latin-1 its plain
// letter (č c, Đ D, Ł L, Œ OE), typographic quotes, dashes and the ellipsis their plain
// forms (' - ...), any other character a question mark.
Text storableText(const Text& text);

// A whole number from -32768 to 32767 (spaces around it allowed), or nothing.
std::optional<std::int16_t> parseInt16(const Text& text);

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
