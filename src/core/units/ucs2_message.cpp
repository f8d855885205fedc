/*
 * Helpers for a UCS2 text-mode send. They decide whether UCS2 is needed, spot surrogates, encode
 * text as hex digits, and pull a value out of a modem's answer.
 */
#include "units/ucs2_message.h"

#include <algorithm>

bool needsUcs2(const Text& number, const Text& body) {
    auto wide = [](char16_t c) { return c > 0xFF; };
    return std::any_of(number.begin(), number.end(), wide) ||
           std::any_of(body.begin(), body.end(), wide);
}

bool outsideBmp(const Text& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; });
}

Text ucs2Hex(const Text& text) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    Text hex;
    hex.reserve(text.size() * 4);
    for (char16_t c : text)
        for (int shift = 12; shift >= 0; shift -= 4) hex.push_back(digits[(c >> shift) & 0xF]);
    return hex;
}

Text ucs2Number(const Text& typed) {
    // Only the quoted part is encoded; the closing quote and what follows stay: "+381",145 keeps
    // ",145" as typed.
    if (typed.size() >= 2 && typed.front() == u'"') {
        const std::size_t close = typed.find(u'"', 1);
        if (close != Text::npos)
            return u"\"" + ucs2Hex(typed.substr(1, close - 1)) + typed.substr(close);
    }
    // With no closing quote, the whole typed text, opening quote included, is encoded.
    return u"\"" + ucs2Hex(typed) + u"\"";
}

std::optional<Text> readValue(const Text& line, const Text& prefix) {
    // A line that is the bare prefix, with nothing after it, counts as no value.
    if (!line.starts_with(prefix) || line.size() == prefix.size()) return std::nullopt;
    return line.substr(prefix.size());
}
