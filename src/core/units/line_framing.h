// Line framing of what the board sends: a carriage return ends a line, a line feed is
// dropped wherever it occurs, and every other character, control characters included,
// belongs to the line. A carriage return that finds the line empty ends nothing, so
// empty lines never come out. A board that never sends a carriage return must not grow
// a line without bound: a line is cut when it reaches maxLineLength characters.
#pragma once

#include <cstddef>
#include <utility>

#include "base/text.h"

constexpr std::size_t maxLineLength = 65536;

// Takes one received character into the partial line. When it completes a line, the
// line is moved into `completed`, `partial` is left empty and the result is true.
inline bool frameCharacter(Text& partial, char16_t c, Text& completed) {
    if (c == u'\n') return false;
    if (c != u'\r') {
        partial.push_back(c);
        if (partial.size() < maxLineLength) return false;
    } else if (partial.empty()) {
        return false;
    }
    completed = std::move(partial);
    partial.clear();
    return true;
}
