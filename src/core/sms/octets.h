// Octets of an SMS as they travel, and the hex digits a modem writes them as in PDU mode
// (and in text mode for a UCS2 or 8-bit message): two digits an octet.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"

using Octets = std::vector<std::uint8_t>;

// Each octet as two upper-case hex digits: {0x0A, 0xE8} -> u"0AE8".
Text hexText(const Octets& octets);
// Hex digits (either case) to octets; nothing for an odd count or a character that is
// not a hex digit.
std::optional<Octets> octetsFromHex(const Text& hex);
