// The computer's clock as people read it, for what is kept in files and shown.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "base/text.h"
#include "base/wall_time.h"

// Now, in local time: "2026-12-13 10:05:03".
Text localTimeText();

// Wall times in local time to the millisecond: "2026-12-13 10:05:00.123". The date and
// the time of day are worked out once a second and kept, the milliseconds each time, so
// that stamping a million lines (a log copied or saved) costs a moment. The time zone is
// the one in force when a second is first stamped (TZ, or the system's).
class LocalTimestamps {
public:
    static constexpr std::size_t length = 23;  // "YYYY-MM-DD hh:mm:ss.mmm"
    // Where the time of day starts: "hh:mm:ss.mmm" is the stamp's tail from here.
    static constexpr std::size_t timeOfDay = 11;

    // The stamp, valid until the next call.
    std::string_view operator()(WallMillis time);

private:
    WallMillis second_ = std::numeric_limits<WallMillis>::min();
    char text_[length + 1] = {};
};

// One stamp: "2026-12-13 10:05:00.123".
std::string localTimestamp(WallMillis time);
