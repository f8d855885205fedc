// Port numbers to serial devices.
#pragma once

#include <filesystem>

// The device for port number n: an entry "com<n>" in the executable's folder when
// there is one (usually a symlink to /dev/serial/by-id/...); otherwise 1-32 are
// /dev/ttyS0-31, 33-64 /dev/ttyUSB0-31 and 65-96 /dev/ttyACM0-31. Empty for any
// other number.
std::filesystem::path comPortDevice(int number, const std::filesystem::path& exeFolder);
