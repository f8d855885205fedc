// Where the running program lies, learned from the system rather than from argv.
#pragma once

#include <filesystem>

#include "units/executable_info.h"

// The running executable as /proc/self/exe names it: see executableInfo.
ExecutableInfo currentExecutable();

// The folder and the program's name for an executable path: the whole file name, dots
// and all ("pump.house"), less only a trailing ".exe" of a copy brought from Windows.
ExecutableInfo executableInfo(const std::filesystem::path& exe);
