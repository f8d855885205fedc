// Colours of the window: red, green, blue triples, or one of the desktop's own roles.
#pragma once

#include <cstdint>

struct Colour {
    enum class Role : std::uint8_t { Rgb, ButtonFace, Highlight, InactiveTitle };
    Role role = Role::Rgb;
    std::uint8_t r = 0, g = 0, b = 0;

    static constexpr Colour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {Role::Rgb, r, g, b};
    }
    static constexpr Colour system(Role role) { return {role, 0, 0, 0}; }
    bool operator==(const Colour&) const = default;
};

namespace colours {
constexpr Colour black = Colour::rgb(0, 0, 0);
constexpr Colour white = Colour::rgb(255, 255, 255);
constexpr Colour yellow = Colour::rgb(255, 255, 0);
constexpr Colour buttonFace = Colour::system(Colour::Role::ButtonFace);
constexpr Colour highlight = Colour::system(Colour::Role::Highlight);
constexpr Colour inactiveTitle = Colour::system(Colour::Role::InactiveTitle);
// An output button switched on.
constexpr Colour outputOn = Colour::rgb(0, 192, 0);

// The only backgrounds the status line is ever given.
constexpr Colour lightYellow = Colour::rgb(255, 255, 192);  // searching
constexpr Colour lightGreen = Colour::rgb(192, 255, 192);   // a line arrived
constexpr Colour green = Colour::rgb(0, 192, 0);            // the board was found
constexpr Colour lightRed = Colour::rgb(255, 128, 128);     // no answer, or the port failed
}  // namespace colours
