// The settings kept in the file beside the executable.
#pragma once

#include <array>
#include <cstdint>

#include "base/text.h"

struct AppSettings {
    std::int16_t ComPort = 1;
    Text Baud = u"9600";
    Text DevPass = u"-";
    std::int16_t STime = 0;
    Text ucAppName = u"OK";         // the line the board answers "AT" with
    std::array<Text, 9> OutName{};  // names of outputs 1 to 8; [0] unused

    // Every value at its default.
    static AppSettings defaults();
    bool operator==(const AppSettings&) const = default;
};
