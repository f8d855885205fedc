// The user data of a received or stored SMS (TP-UD, TS 23.040 9.2.3.24) read into its
// text: a header first when the message says so (its length octet, then its elements),
// then GSM 7-bit septets packed after the header's fill bits, UCS2 octet pairs, or
// 8-bit data.
#pragma once

#include <cstddef>
#include <optional>

#include "base/text.h"
#include "sms/concatenation.h"
#include "sms/data_coding.h"
#include "sms/octets.h"

struct UserData {
    SmsCoding coding = SmsCoding::Gsm7;
    Text text;                        // GSM 7-bit and UCS2: the message's text
    Octets data;                      // 8-bit data: its octets (the header left out)
    std::optional<SmsPartInfo> part;  // when the message is one part of a longer one
    Text error;                       // what was wrong; the rest holds what could be read
};

// Reads user data. `hasHeader` is the first octet's TP-UDHI. `septets` is the user data
// length of a GSM 7-bit message (header septets included); without it (text mode shows
// none) every whole septet counts, but a last one of 0 that only fills the last octet.
UserData readUserData(SmsCoding coding, bool hasHeader, const Octets& octets,
                      std::optional<std::size_t> septets);
