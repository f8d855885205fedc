// The one error of the settings file, shared by its reader and its writer on disk.
#pragma once

#include <stdexcept>

// A settings file that cannot be read or written, with the reason.
class SettingsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
