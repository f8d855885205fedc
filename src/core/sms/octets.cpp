/*
 * Converts between octets and hex text, two digits per octet with the high half first;
 * octetsFromHex rejects the whole text at the first bad digit rather than skipping it.
 */
#include "sms/octets.h"

namespace {

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

}  // namespace

Text hexText(const Octets& octets) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    Text hex;
    hex.reserve(octets.size() * 2);
    for (std::uint8_t o : octets) {
        // The high half comes first, so 0xE8 gives 'E' and then '8'.
        hex.push_back(digits[o >> 4]);
        hex.push_back(digits[o & 0xF]);
    }
    return hex;
}

std::optional<Octets> octetsFromHex(const Text& hex) {
    // Odd counts are refused up front, so each step reads a whole pair.
    if (hex.size() % 2 != 0) return std::nullopt;
    Octets octets;
    octets.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]), low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        octets.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return octets;
}
