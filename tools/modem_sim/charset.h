#pragma once

#include <optional>
#include <string>
#include <string_view>

// Conversions between the encodings an SMS passes through: UTF-8 (how this program keeps
// text), the GSM 7-bit default alphabet, UCS2 (UTF-16 big endian) and hex digits.
namespace modem_sim {

// Invalid UTF-8 sequences decode to U+FFFD.
std::u32string utf8_decode(std::string_view text);
std::string utf8_encode(std::u32string_view text);

// Text as GSM 7-bit default alphabet septets, one per byte, with the extension table reached
// through the 0x1B escape. Empty when some character has no GSM encoding.
std::optional<std::string> gsm7_encode(std::u32string_view text);
std::u32string gsm7_decode(std::string_view septets);

// Packs septets into octets, starting after fill_bits padding bits (used after a user data
// header), and back.
std::string pack_septets(std::string_view septets, int fill_bits = 0);
std::string unpack_septets(std::string_view octets, std::size_t count, int fill_bits = 0);

// UTF-16 big endian bytes; characters beyond the BMP become surrogate pairs.
std::string ucs2_encode(std::u32string_view text);
std::u32string ucs2_decode(std::string_view bytes);

// Upper-case hex digits, two per byte.
std::string to_hex(std::string_view bytes);
// Empty for an odd length or a non-hex digit. Accepts either case.
std::optional<std::string> from_hex(std::string_view hex);

}  // namespace modem_sim
