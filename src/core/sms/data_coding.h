// How the text of an SMS is coded, and the data coding scheme octet (TP-DCS, TS 23.038
// section 4) that names it.
#pragma once

#include <cstdint>

#include "base/text.h"

enum class SmsCoding {
    Gsm7,      // the GSM 7-bit default alphabet, packed
    EightBit,  // octets the sender meant for an application, not text
    Ucs2,      // UTF-16, two octets a character, high octet first
};

// The coding a data coding scheme names: the general groups (0x00-0x7F, with or without
// a message class), the message waiting groups (0xC0-0xEF) and the class group
// (0xF0-0xFF). Reserved groups and alphabets read as GSM 7-bit, as a receiver must take
// them; compressed text, which no phone here expands, reads as 8-bit data.
SmsCoding codingOfDcs(std::uint8_t dcs);
// The data coding scheme a message of ours goes out with: 0x00, 0x04 or 0x08 (no class).
std::uint8_t dcsOf(SmsCoding coding);
// The coding in a word or two for the log: "GSM 7-bit", "8-bit data", "Unicode".
Text codingName(SmsCoding coding);
