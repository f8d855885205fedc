/*
 * Formats the clock in local time: now to the second, or a wall time to the millisecond, with the
 * date and time of day cached per second.
 */
#include "units/local_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

Text localTimeText() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return latin1(std::string_view(buffer, n));
}

std::string_view LocalTimestamps::operator()(WallMillis time) {
    // Whole seconds and milliseconds, rounded down also before 1970.
    WallMillis second = time / 1000, millis = time % 1000;
    if (millis < 0) {
        millis += 1000;
        --second;
    }
    if (second != second_) {
        second_ = second;
        const std::time_t t = static_cast<std::time_t>(second);
        std::tm local{};
        if (!localtime_r(&t, &local)) local = std::tm{};
        // Years beyond four digits cannot come from a clock; they would be cut short.
        char day[32];
        // A stamp that is not exactly 19 characters is replaced by zeros, which keeps the fixed
        // places that the milliseconds are written into.
        if (std::strftime(day, sizeof day, "%Y-%m-%d %H:%M:%S", &local) != length - 4)
            std::snprintf(day, sizeof day, "%.19s", "0000-00-00 00:00:00");
        std::snprintf(text_, sizeof text_, "%.19s.000", day);
    }
    // The three digits go after the '.' at position 19; for 123 ms they are 1, 2 and 3.
    text_[20] = static_cast<char>('0' + millis / 100);
    text_[21] = static_cast<char>('0' + millis / 10 % 10);
    text_[22] = static_cast<char>('0' + millis % 10);
    return std::string_view(text_, length);
}

std::string localTimestamp(WallMillis time) {
    LocalTimestamps stamps;
    return std::string(stamps(time));
}
