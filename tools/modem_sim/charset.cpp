/*
 * Converts text between Unicode code points and the byte forms an SMS or an AT+CSCS character set
 * uses: UTF-8, GSM 7-bit septets, packed septet octets, UTF-16 big endian and hex digits.
 * encode_charset and decode_charset pick a path by charset: UCS2 goes through ucs2_encode or
 * ucs2_decode wrapped in to_hex or from_hex, GSM through the gsm7 codecs, and IRA and Latin-1 map
 * bytes straight to code points under a range limit. The only shared state is the constant lookup
 * tables.
 */
#include "charset.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace modem_sim {

namespace {

// Put in by the UTF-8 and UTF-16 codecs for malformed or out-of-range input.
constexpr char32_t kReplacement = 0xFFFD;
constexpr char kGsmEscape = 0x1B;

// GSM 7-bit default alphabet; 0x1B is the escape to the extension table.
constexpr std::array<char32_t, 128> kGsmBasic = {
    U'@', U'£', U'$', U'¥', U'è', U'é', U'ù', U'ì', U'ò', U'Ç',  U'\n', U'Ø', U'ø', U'\r', U'Å',
    U'å', U'Δ', U'_', U'Φ', U'Γ', U'Λ', U'Ω', U'Π', U'Ψ', U'Σ',  U'Θ',  U'Ξ', 0,    U'Æ',  U'æ',
    U'ß', U'É', U' ', U'!', U'"', U'#', U'¤', U'%', U'&', U'\'', U'(',  U')', U'*', U'+',  U',',
    U'-', U'.', U'/', U'0', U'1', U'2', U'3', U'4', U'5', U'6',  U'7',  U'8', U'9', U':',  U';',
    U'<', U'=', U'>', U'?', U'¡', U'A', U'B', U'C', U'D', U'E',  U'F',  U'G', U'H', U'I',  U'J',
    U'K', U'L', U'M', U'N', U'O', U'P', U'Q', U'R', U'S', U'T',  U'U',  U'V', U'W', U'X',  U'Y',
    U'Z', U'Ä', U'Ö', U'Ñ', U'Ü', U'§', U'¿', U'a', U'b', U'c',  U'd',  U'e', U'f', U'g',  U'h',
    U'i', U'j', U'k', U'l', U'm', U'n', U'o', U'p', U'q', U'r',  U's',  U't', U'u', U'v',  U'w',
    U'x', U'y', U'z', U'ä', U'ö', U'ñ', U'ü', U'à',
};

// The septet that follows the escape, and the character the pair stands for.
struct Extension {
    char septet;
    char32_t ch;
};
constexpr std::array<Extension, 10> kGsmExtension = {{
    {0x0A, U'\f'},
    {0x14, U'^'},
    {0x28, U'{'},
    {0x29, U'}'},
    {0x2F, U'\\'},
    {0x3C, U'['},
    {0x3D, U'~'},
    {0x3E, U']'},
    {0x40, U'|'},
    {0x65, U'€'},
}};

// Returns -1 for a non-hex character so from_hex can reject the pair.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct CharsetName {
    Charset charset;
    std::string_view name;
};
constexpr std::array<CharsetName, 4> kCharsetNames = {{
    {Charset::kIra, "IRA"},
    {Charset::kGsm, "GSM"},
    {Charset::kUcs2, "UCS2"},
    {Charset::kLatin1, "8859-1"},
}};

constexpr char kUnknown = '?';

}  // namespace

std::optional<Charset> charset_from_name(std::string_view name) {
    for (const auto& entry : kCharsetNames) {
        // The lengths must match, and each input character, upper-cased, must equal the stored
        // one, so "ucs2" matches "UCS2" but "UCS" does not. This relies on every stored name being
        // upper-case already.
        const bool same = std::equal(
            name.begin(), name.end(), entry.name.begin(), entry.name.end(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
            });
        if (same) return entry.charset;
    }
    return std::nullopt;
}

std::string_view charset_name(Charset charset) {
    for (const auto& entry : kCharsetNames) {
        if (entry.charset == charset) return entry.name;
    }
    return "IRA";
}

std::string encode_charset(std::u32string_view text, Charset charset) {
    std::string out;
    switch (charset) {
        case Charset::kUcs2:
            return to_hex(ucs2_encode(text));
        case Charset::kGsm:
            for (char32_t ch : text) {
                // Goes one character at a time so that a single unencodable character becomes '?'
                // instead of failing the whole text; an extension character yields two bytes,
                // escape then septet.
                const auto septets = gsm7_encode(std::u32string_view(&ch, 1));
                out += septets ? *septets : std::string(1, kUnknown);
            }
            return out;
        case Charset::kIra:
        case Charset::kLatin1: {
            // For example, U+00E9 becomes the byte 0xE9 in Latin-1 but '?' in IRA.
            const char32_t limit = charset == Charset::kIra ? 0x80 : 0x100;
            for (char32_t ch : text) out += ch < limit ? static_cast<char>(ch) : kUnknown;
            return out;
        }
    }
    return out;
}

std::optional<std::u32string> decode_charset(std::string_view bytes, Charset charset) {
    std::u32string out;
    switch (charset) {
        case Charset::kUcs2: {
            const auto octets = from_hex(bytes);
            // An odd byte count cannot hold whole UTF-16 units, and ucs2_decode would silently
            // drop the last byte, so it is rejected here.
            if (!octets || octets->size() % 2 != 0) return std::nullopt;
            return ucs2_decode(*octets);
        }
        case Charset::kGsm:
            return gsm7_decode(bytes);
        case Charset::kIra:
        case Charset::kLatin1:
            for (char c : bytes) {
                const auto byte = static_cast<unsigned char>(c);
                // Latin-1 bytes are the code points themselves.
                out += charset == Charset::kIra && byte >= 0x80 ? char32_t(kUnknown) : byte;
            }
            return out;
    }
    return out;
}

// Decodes one sequence per pass: the lead byte gives the number of continuation bytes and its own
// payload bits. Any bad lead, truncation, bad continuation, overlong form, surrogate or value past
// U+10FFFF emits one U+FFFD and advances a single byte, so the following bytes are tried again as
// leads.
std::u32string utf8_decode(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        // The last needed byte is at i+extra, so a 3-byte lead with only two bytes left fails
        // here.
        if (i + extra >= text.size() && extra > 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation adds 6 bits: C3 A9 gives 0x03, then (0x03<<6)|0x29 = 0xE9.
            cp = (cp << 6) | (cont & 0x3F);
        }
        // This is the smallest code point that needs each length. C0 80 decodes to 0, which is
        // below 0x80, so it is rejected as overlong.
        constexpr char32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += kReplacement;
            ++i;
            continue;
        }
        out += cp;
        i += extra + 1;
    }
    return out;
}

// Writes 1 to 4 bytes by range, after turning surrogates and values past U+10FFFF into U+FFFD. For
// example, U+20AC gives E2 82 AC.
std::string utf8_encode(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) {
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The basic table is searched first, so a character found there never uses the escape. Slot 0x1B
// is skipped because it holds the escape, not a character. Returns nullopt at the first character
// found in neither table.
std::optional<std::string> gsm7_encode(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) {
        bool found = false;
        for (std::size_t s = 0; s < kGsmBasic.size(); ++s) {
            if (kGsmBasic[s] == cp && s != static_cast<std::size_t>(kGsmEscape)) {
                out += static_cast<char>(s);
                found = true;
                break;
            }
        }
        for (std::size_t e = 0; !found && e < kGsmExtension.size(); ++e) {
            if (kGsmExtension[e].ch == cp) {
                out += kGsmEscape;
                out += kGsmExtension[e].septet;
                found = true;
            }
        }
        if (!found) return std::nullopt;
    }
    return out;
}

std::u32string gsm7_decode(std::string_view septets) {
    std::u32string out;
    for (std::size_t i = 0; i < septets.size(); ++i) {
        const char s = static_cast<char>(septets[i] & 0x7F);
        if (s != kGsmEscape) {
            out += kGsmBasic[static_cast<unsigned char>(s)];
            continue;
        }
        if (++i == septets.size()) break;  // a dangling escape shows nothing
        const char ext = static_cast<char>(septets[i] & 0x7F);
        char32_t cp = U' ';  // unknown extensions read as space, as phones show them
        for (const auto& e : kGsmExtension) {
            if (e.septet == ext) cp = e.ch;
        }
        out += cp;
    }
    return out;
}

// Places each septet above the bits already pending and emits whole octets from the bottom;
// leftover bits are flushed as a last octet. For "hi" (0x68, 0x69): acc becomes 0x34E8 with 14
// bits, E8 is emitted, and 0x34 is flushed, giving E8 34. fill_bits leaves that many low zero bits
// first.
std::string pack_septets(std::string_view septets, int fill_bits) {
    std::string out;
    unsigned acc = 0;
    int bits = fill_bits;
    for (char s : septets) {
        acc |= static_cast<unsigned>(s & 0x7F) << bits;
        bits += 7;
        while (bits >= 8) {
            out += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) out += static_cast<char>(acc & 0xFF);
    return out;
}

// Septet n starts at bit fill_bits + 7n and may straddle two octets, so it joins each octet with
// the next before shifting. E8 34 yields 0x68, then 0x34E8>>7 = 0x69. count comes from the caller
// because padding bits look like a septet. Reading stops when the starting octet is past the data.
std::string unpack_septets(std::string_view octets, std::size_t count, int fill_bits) {
    std::string out;
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t bit = fill_bits + n * 7;
        const std::size_t byte = bit / 8;
        if (byte >= octets.size()) break;
        unsigned value = static_cast<unsigned char>(octets[byte]);
        if (byte + 1 < octets.size()) value |= static_cast<unsigned char>(octets[byte + 1]) << 8;
        out += static_cast<char>((value >> (bit % 8)) & 0x7F);
    }
    return out;
}

// A code point above U+FFFF becomes a surrogate pair: U+1F600 gives v=0xF600, then D83D and DE00.
std::string ucs2_encode(std::u32string_view text) {
    std::string out;
    auto put = [&out](unsigned unit) {
        out += static_cast<char>(unit >> 8);
        out += static_cast<char>(unit & 0xFF);
    };
    for (char32_t cp : text) {
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            const unsigned v = cp - 0x10000;
            put(0xD800 | (v >> 10));
            put(0xDC00 | (v & 0x3FF));
        } else {
            put(cp <= 0xFFFF ? cp : kReplacement);
        }
    }
    return out;
}

// Reads two bytes per unit and ignores a trailing odd byte. A high surrogate followed by a low one
// becomes one code point and consumes both units; an unpaired surrogate becomes U+FFFD.
std::u32string ucs2_decode(std::string_view bytes) {
    std::u32string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t unit =
            (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = (static_cast<unsigned char>(bytes[i + 2]) << 8) |
                                 static_cast<unsigned char>(bytes[i + 3]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out += 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
                continue;
            }
        }
        out += (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : unit;
    }
    return out;
}

// The high nibble comes first; the unsigned cast keeps bytes above 0x7F from indexing with a
// negative value.
std::string to_hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
    }
    return out;
}

std::optional<std::string> from_hex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hex_value(hex[i]);
        const int lo = hex_value(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi << 4 | lo);
    }
    return out;
}

}  // namespace modem_sim
