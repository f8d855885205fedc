#include "units/storable_text.h"

std::optional<Text> textRefusal(const Text& text) {
    for (char16_t c : text) {
        if (c == u'"') return u"it holds a double quote, which the settings file cannot store";
        if (c == u'\r' || c == u'\n')
            return u"it holds a line break, which the settings file cannot store";
        if (c > 0xFF) return u"it holds a character that the settings file cannot store";
    }
    return std::nullopt;
}

namespace {

// The plain letters of U+0100 to U+017F (Latin Extended-A), sixteen to a row; the
// ligatures Ĳ ĳ Œ œ are written as two letters below.
constexpr std::u16string_view plainLatinA =
    u"AaAaAaCcCcCcCcDd"
    u"DdEeEeEeEeEeGgGg"
    u"GgGgHhHhIiIiIiIi"
    u"IiIiJjKkkLlLlLlL"
    u"lLlNnNnNnnNnOoOo"
    u"OoOoRrRrRrSsSsSs"
    u"SsTtTtTtUuUuUuUu"
    u"UuUuWwYyYZzZzZzs";

// The closest storable text for one character that the file cannot store.
std::u16string_view closeSubstitute(char16_t c) {
    switch (c) {
        case u'"':
        case u'\x2018':  // ‘ ’ ‚ ‛ “ ” „ ‟ ′ ″
        case u'\x2019':
        case u'\x201A':
        case u'\x201B':
        case u'\x201C':
        case u'\x201D':
        case u'\x201E':
        case u'\x201F':
        case u'\x2032':
        case u'\x2033':
            return u"'";
        case u'\x2010':  // hyphens, dashes and the minus sign
        case u'\x2011':
        case u'\x2012':
        case u'\x2013':
        case u'\x2014':
        case u'\x2015':
        case u'\x2212':
            return u"-";
        case u'\x2026':
            return u"...";
        case u'\x0132':
            return u"IJ";
        case u'\x0133':
            return u"ij";
        case u'\x0152':
            return u"OE";
        case u'\x0153':
            return u"oe";
        default:
            break;
    }
    if (c >= 0x100 && c < 0x180) return plainLatinA.substr(c - 0x100, 1);
    return u"?";
}

}  // namespace

Text storableText(const Text& text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out.push_back(u' ');
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] < 0xE000) {
            ++i;  // one character beyond 16 bits, written as a pair
            out.push_back(u'?');
        } else if (c == u'"' || c > 0xFF) {
            out += closeSubstitute(c);
        } else {
            out.push_back(c);
        }
    }
    return out;
}
