// Text as the window and the serial line see it: one char16_t per character.
// Received bytes become characters 0-255 one to one; text typed by the user may
// hold any character and is checked where it must become bytes again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using Text = std::u16string;

// Plain ASCII (or Latin-1) bytes to text, one byte to one character.
inline Text latin1(std::string_view bytes) {
    Text t;
    t.reserve(bytes.size());
    for (unsigned char c : bytes) t.push_back(c);
    return t;
}

// Integers as plain decimal: no spaces, no leading zeros, a minus sign only when negative.
inline Text decimal(long long n) {
    const std::string s = std::to_string(n);
    return latin1(s);
}

// A control character (0-31 and 127): it would disturb what is drawn, and on the line
// it may end a command or a message body.
inline bool isControlCharacter(char16_t c) {
    return c < 0x20 || c == 0x7F;
}

// Text to UTF-8, for messages outside the window (traces, test output).
std::string utf8(const Text& text);
// UTF-8 to text, for strings coming from the platform (file names).
Text fromUtf8(std::string_view s);

// The character of UTF-8 that starts at s[i], i moved past it. A byte that starts no
// well-formed character (one cut short, overlong, a surrogate, a stray continuation
// byte) is U+FFFD and goes alone.
char32_t nextUtf8(std::string_view s, std::size_t& i);
// Appends a character: two char16_t (a surrogate pair) above U+FFFF.
inline void appendCharacter(Text& text, char32_t c) {
    if (c < 0x10000) {
        text.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        text.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}
