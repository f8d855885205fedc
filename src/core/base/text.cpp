/*
 * Converts between UTF-16 Text and UTF-8 in three ways. utf8 encodes and joins surrogate pairs.
 * fromUtf8 decodes leniently and does not check continuation bytes. nextUtf8 decodes one character
 * strictly and yields U+FFFD for any ill-formed start.
 */
#include "base/text.h"

std::string utf8(const Text& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Only a high surrogate followed by a low one is joined, e.g. D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600; a lone surrogate is encoded as its own three-byte value.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        // The byte count follows the value: below 0x80 one byte, below 0x800 two, below 0x10000
        // three, above that four.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

Text fromUtf8(std::string_view s) {
    Text out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t c = b;
        int extra = 0;
        // A byte from 0x80 to 0xBF falls through all three branches and stays a character of its
        // own value.
        if (b >= 0xF0) {
            c = b & 0x07, extra = 3;
        } else if (b >= 0xE0) {
            c = b & 0x0F, extra = 2;
        } else if (b >= 0xC0) {
            c = b & 0x1F, extra = 1;
        }
        ++i;
        // Continuation bytes lose their top two bits unchecked, and a sequence cut short at the
        // end keeps only the bits it has.
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        // A value above U+FFFF is split into a surrogate pair, the same way appendCharacter does
        // it.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

char32_t nextUtf8(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int extra = 0;
    char32_t c = 0, least = 0;
    // Starting at 0xC2 excludes C0 and C1, which could only begin overlong two-byte forms.
    if (b >= 0xC2 && b < 0xE0) {
        extra = 1, c = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b < 0xF0) {
        extra = 2, c = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b < 0xF5) {
        extra = 3, c = b & 0x07, least = 0x10000;
    } else {
        return 0xFFFD;
    }
    // The loop works on a copy, so i moves past the sequence only when it is well formed;
    // otherwise only the leading byte is used up.
    std::size_t at = i;
    for (int k = 0; k < extra; ++k, ++at) {
        if (at >= s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (static_cast<unsigned char>(s[at]) & 0x3F);
    }
    // least rejects overlong forms, e.g. E0 80 80 gives 0, below 0x800, so U+FFFD; F4 90 80 80
    // gives 0x110000, above the limit.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0xFFFD;
    i = at;
    return c;
}
