// Telephone numbers as a PDU carries them (TS 23.040 9.1.2.5): the count of digits, the
// type of number (0x91 international, 0x81 unknown or national), and the digits two to
// an octet, low half first, padded with F.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/text.h"
#include "sms/octets.h"

constexpr std::uint8_t internationalNumber = 0x91;  // 145: "+" and the country code
constexpr std::uint8_t unknownNumber = 0x81;        // 129: as dialled

struct AddressField {
    Octets octets;  // digit count, type, digits
    Text error;     // why the typed number cannot be sent to; the octets are then empty
};

// The number as the modem takes it: full-width digits and plus become ASCII.
Text typedNumber(const Text& typed);
// The destination as typed in the number box: a number between double quotes or
// without them ("+381641234567"), perhaps with its type after a comma (,145 or ,129).
// Full-width digits count as digits; a '+' in front makes it international (145), and
// a number without one is of type 129 unless its type is typed.
AddressField destinationField(const Text& typed);
// The number an address holds: digits ("+" first when international), or the name of an
// alphanumeric sender. `value` is the octets after the type; `digits` the count the
// address field gives (its semi-octets).
Text addressText(std::uint8_t type, const Octets& value, std::size_t digits);
