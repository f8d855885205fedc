// The wall clock's time as the program keeps it: milliseconds since 1970-01-01 00:00 UTC.
// Eight bytes, whatever the time zone; turned into local time only when shown.
#pragma once

#include <cstdint>

using WallMillis = std::int64_t;
