// GSM 7-bit text packed eight septets to seven octets, low bits first (TS 23.038 6.1.2.1).
// When a user data header comes first, the text starts on a septet boundary counted
// from the start of the user data: fill bits pad the header to it (TS 23.040 9.2.3.24).
#pragma once

#include <cstddef>

#include "sms/octets.h"

// The fill bits after a header of this many octets (its length octet included): 0 to 6.
std::size_t fillBits(std::size_t udhOctets);
// The septets a header of this many octets takes, its fill bits included; the user data
// length of a GSM 7-bit message counts these and the text's septets.
std::size_t headerSeptets(std::size_t udhOctets);
// The septets (each below 0x80) packed into the octets that follow a header of
// `udhOctets` octets: the first septet starts after the fill bits.
Octets packSeptets(const Octets& septets, std::size_t udhOctets = 0);
// `count` septets from the octets that follow a header of `udhOctets` octets. Septets the
// octets run out before read as nothing: fewer than `count` come back.
Octets unpackSeptets(const Octets& octets, std::size_t count, std::size_t udhOctets = 0);
