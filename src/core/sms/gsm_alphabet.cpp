/*
 * Converts between text and GSM septets. A reverse table, built on first use, maps each character
 * below U+0400 to its default code, or to its extension code with the high bit set. codeOf reads
 * that table and handles the euro sign apart. Counting, checking and encoding all go through
 * codeOf, while decoding reads the default and extension tables directly.
 */
#include "sms/gsm_alphabet.h"

#include <algorithm>
#include <array>

namespace {

// The default alphabet by code; 0x1B is the escape to the extension table.
constexpr char16_t defaultTable[128] = {
    u'@',      u'\u00A3', u'$',      u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',
    u'\u00F2', u'\u00C7', u'\n',     u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5',
    u'\u0394', u'_',      u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',
    u'\u03A3', u'\u0398', u'\u039E', u'\x1B',   u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',
    u' ',      u'!',      u'"',      u'#',      u'\u00A4', u'%',      u'&',      u'\'',
    u'(',      u')',      u'*',      u'+',      u',',      u'-',      u'.',      u'/',
    u'0',      u'1',      u'2',      u'3',      u'4',      u'5',      u'6',      u'7',
    u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',      u'?',
    u'\u00A1', u'A',      u'B',      u'C',      u'D',      u'E',      u'F',      u'G',
    u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',
    u'P',      u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',
    u'X',      u'Y',      u'Z',      u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',
    u'\u00BF', u'a',      u'b',      u'c',      u'd',      u'e',      u'f',      u'g',
    u'h',      u'i',      u'j',      u'k',      u'l',      u'm',      u'n',      u'o',
    u'p',      u'q',      u'r',      u's',      u't',      u'u',      u'v',      u'w',
    u'x',      u'y',      u'z',      u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',
};

// An extension table entry: the code that follows the escape, and the character it stands for.
struct Extension {
    std::uint8_t code;
    char16_t character;
};
constexpr Extension extensionTable[] = {
    {0x0A, u'\f'}, {0x14, u'^'}, {0x28, u'{'}, {0x29, u'}'}, {0x2F, u'\\'},
    {0x3C, u'['},  {0x3D, u'~'}, {0x3E, u']'}, {0x40, u'|'}, {0x65, u'\u20AC'},
};

// What a character becomes: its default code, or 0x80 | its extension code; 0xFF when
// it is in neither. Indexed by character up to U+03FF (the Greek capitals); the euro
// sign, the only character above, is handled on its own.
constexpr std::uint8_t none = 0xFF;
// 0x400 covers every character of both tables except the euro sign.
constexpr std::size_t indexedUpTo = 0x400;
const std::array<std::uint8_t, indexedUpTo>& codes() {
    // The table is built once, on the first call, as a function-local static.
    static const std::array<std::uint8_t, indexedUpTo> table = [] {
        std::array<std::uint8_t, indexedUpTo> t;
        t.fill(none);
        for (std::uint8_t code = 0; code < 128; ++code)
            if (code != gsmEscape) t[defaultTable[code]] = code;
        for (const Extension& e : extensionTable)
            if (e.character < indexedUpTo) t[e.character] = 0x80 | e.code;
        return t;
    }();
    return table;
}

std::uint8_t codeOf(char16_t c) {
    // The euro sign lies above the indexed range, so its code 0x80 | 0x65 = 0xE5 is given here.
    if (c == u'\u20AC') return 0x80 | 0x65;
    return c < indexedUpTo ? codes()[c] : none;
}

}  // namespace

std::size_t gsmSeptetsOf(char16_t c) {
    const std::uint8_t code = codeOf(c);
    // The high bit means an escape plus a code: 'A' takes 1 septet, and '[' and '€' take 2 each.
    return code == none ? 0 : code & 0x80 ? 2 : 1;
}

bool gsmEncodable(const Text& text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return codeOf(c) != none; });
}

std::size_t gsmSeptetCount(const Text& text) {
    std::size_t count = 0;
    for (char16_t c : text) count += gsmSeptetsOf(c);
    return count;
}

std::optional<Octets> gsmSeptets(const Text& text) {
    Octets septets;
    septets.reserve(text.size());
    for (char16_t c : text) {
        const std::uint8_t code = codeOf(c);
        if (code == none) return std::nullopt;
        // An extension character becomes two octets: "€5" gives 1B 65 35.
        if (code & 0x80) septets.push_back(gsmEscape);
        septets.push_back(code & 0x7F);
    }
    return septets;
}

Text gsmText(const Octets& septets) {
    Text text;
    text.reserve(septets.size());
    for (std::size_t i = 0; i < septets.size(); ++i) {
        // The high bit is masked off, so any octet indexes within the 128-entry table.
        const std::uint8_t code = septets[i] & 0x7F;
        if (code != gsmEscape) {
            text.push_back(defaultTable[code]);
            continue;
        }
        // Only the first escape is consumed here. A following escape is read again on the next
        // turn, so 1B 1B 3C gives " [".
        if (i + 1 == septets.size() || (septets[i + 1] & 0x7F) == gsmEscape) {
            text.push_back(u' ');
            continue;
        }
        const std::uint8_t next = septets[++i] & 0x7F;
        const auto e = std::find_if(std::begin(extensionTable), std::end(extensionTable),
                                    [next](const Extension& x) { return x.code == next; });
        // An escaped code that is not in the extension table falls back to its default character:
        // 1B 41 gives 'A'.
        text.push_back(e != std::end(extensionTable) ? e->character : defaultTable[next]);
    }
    return text;
}
