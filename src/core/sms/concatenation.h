// The user data header that makes an SMS one part of a longer message (TS 23.040
// 9.2.3.24.1 and .8): the reference all parts share, how many parts there are, and which
// one this is.
#pragma once

#include <cstdint>
#include <optional>

#include "sms/octets.h"

struct SmsPartInfo {
    unsigned reference = 0;  // 0-255, or 0-65535 when the sender used a 16-bit one
    unsigned count = 0;      // parts in the message, 1 or more
    unsigned index = 0;      // this part, 1 to count
    bool operator==(const SmsPartInfo&) const = default;
};

// The header our parts go out with, its length octet first: 05 00 03 <reference>
// <count> <index>.
Octets concatenationHeader(std::uint8_t reference, std::uint8_t count, std::uint8_t index);
// The part a user data header (its length octet first) names, by its 8-bit (00) or
// 16-bit (08) reference element; nothing when it names none, or an impossible one (no
// parts, part 0, a part past the count), which a receiver ignores.
std::optional<SmsPartInfo> concatenationOf(const Octets& header);
