#pragma once

#include <array>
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

// The character sets of AT+CSCS: how a modem writes numbers and texts in text mode.
enum class Charset {
    kIra,     // 7-bit ASCII
    kGsm,     // GSM 7-bit default alphabet, one septet a byte (extension through 0x1B)
    kUcs2,    // hex digits of UTF-16 big endian, four a character
    kLatin1,  // ISO 8859-1, one byte a character
};

inline constexpr std::array<Charset, 4> kAllCharsets = {Charset::kIra, Charset::kGsm,
                                                        Charset::kUcs2, Charset::kLatin1};

// "IRA", "GSM", "UCS2", "8859-1": the names AT+CSCS takes, in any case.
std::optional<Charset> charset_from_name(std::string_view name);
std::string_view charset_name(Charset charset);

// Text in a character set; a character the set cannot carry becomes '?'.
std::string encode_charset(std::u32string_view text, Charset charset);
// Bytes in a character set back to text. Empty only for UCS2 that is not hex of whole
// characters. IRA bytes with the high bit set read as '?'.
std::optional<std::u32string> decode_charset(std::string_view bytes, Charset charset);

// Upper-case hex digits, two per byte.
std::string to_hex(std::string_view bytes);
// Empty for an odd length or a non-hex digit. Accepts either case.
std::optional<std::string> from_hex(std::string_view hex);

}  // namespace modem_sim
