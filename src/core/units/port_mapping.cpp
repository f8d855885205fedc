/*
 * Maps a port number to a device path, preferring an entry in the program's folder and falling
 * back to fixed device-name ranges.
 */
#include "units/port_mapping.h"

#include <string>
#include <system_error>

std::filesystem::path comPortDevice(int number, const std::filesystem::path& exeFolder) {
    if (number < 1) return {};
    std::filesystem::path own = exeFolder / ("com" + std::to_string(number));
    std::error_code ec;
    // Any entry counts, a dangling symlink too, since symlink_status does not follow the link; 34
    // with no entry gives /dev/ttyUSB1.
    if (std::filesystem::symlink_status(own, ec).type() != std::filesystem::file_type::not_found &&
        !ec)
        return own;
    struct Range {
        int first;
        const char* prefix;
    };
    static const Range ranges[] = {{1, "/dev/ttyS"}, {33, "/dev/ttyUSB"}, {65, "/dev/ttyACM"}};
    for (const Range& r : ranges)
        if (number >= r.first && number < r.first + 32)
            return std::string(r.prefix) + std::to_string(number - r.first);
    return {};
}
