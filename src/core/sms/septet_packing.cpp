/*
 * Packs GSM septets into octets and unpacks them back, both starting after the fill bits that
 * follow a header.
 */
#include "sms/septet_packing.h"

std::size_t fillBits(std::size_t udhOctets) {
    // Header bits are rounded up to a septet boundary: 6 octets are 48 bits, 48 % 7 is 6, so 1
    // fill bit is added, and headerSeptets gives 49 / 7 = 7.
    return (7 - udhOctets * 8 % 7) % 7;
}

std::size_t headerSeptets(std::size_t udhOctets) {
    return (udhOctets * 8 + fillBits(udhOctets)) / 7;
}

Octets packSeptets(const Octets& septets, std::size_t udhOctets) {
    const std::size_t fill = fillBits(udhOctets);
    Octets octets((fill + septets.size() * 7 + 7) / 8, 0);
    for (std::size_t i = 0; i < septets.size(); ++i) {
        const std::size_t bit = fill + i * 7;
        const unsigned septet = septets[i] & 0x7F;
        octets[bit / 8] |= static_cast<std::uint8_t>(septet << bit % 8);
        // A septet starting at bit 2 to 7 of an octet spills its top bits into the next octet; at
        // bit 0 or 1 it fits within the one octet.
        if (bit % 8 > 1) octets[bit / 8 + 1] |= static_cast<std::uint8_t>(septet >> (8 - bit % 8));
    }
    return octets;
}

Octets unpackSeptets(const Octets& octets, std::size_t count, std::size_t udhOctets) {
    const std::size_t fill = fillBits(udhOctets);
    Octets septets;
    septets.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t bit = fill + i * 7;
        // Reading stops once fewer than seven bits remain.
        if (bit + 7 > octets.size() * 8) break;
        unsigned value = octets[bit / 8] >> bit % 8;
        if (bit % 8 > 1) value |= static_cast<unsigned>(octets[bit / 8 + 1]) << (8 - bit % 8);
        septets.push_back(static_cast<std::uint8_t>(value & 0x7F));
    }
    return septets;
}
