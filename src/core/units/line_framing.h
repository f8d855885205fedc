// Line framing of what the board sends: a carriage return ends a line, a line feed is
// dropped wherever it occurs, and every other character, control characters included,
// belongs to the line. A carriage return that finds the line empty ends nothing, so
// empty lines never come out. A board that never sends a carriage return must not grow
// a line without bound: a line is cut when it reaches maxLineLength characters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "base/text.h"

constexpr std::size_t maxLineLength = 65536;

// Takes received bytes (one byte, one character) into the partial line, up to and
// including the byte that completes a line, and returns how many it took: the same
// as framing byte after byte up to the first completed line, or over all of them.
// A completed line (never empty) is moved into `completed`; otherwise `completed` is
// left empty. Runs between line ends are scanned and copied in one piece.
inline std::size_t frameBytes(Text& partial, std::string_view bytes, Text& completed) {
    completed.clear();
    std::size_t at = 0;
    const auto complete = [&] {
        completed = std::move(partial);
        partial.clear();
        return at;
    };
    while (at < bytes.size()) {
        // The run up to the next CR or LF, no longer than the room left in the line.
        const std::size_t end = std::min(bytes.size(), at + (maxLineLength - partial.size()));
        std::size_t stop = at;
        while (stop < end && bytes[stop] != '\r' && bytes[stop] != '\n') ++stop;
        if (stop > at) {
            const std::size_t old = partial.size();
            partial.resize(old + (stop - at));
            std::transform(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(stop),
                           partial.begin() + static_cast<std::ptrdiff_t>(old), [](char c) {
                               return static_cast<char16_t>(static_cast<unsigned char>(c));
                           });
            at = stop;
            if (partial.size() >= maxLineLength) return complete();  // cut at its limit
            if (at == bytes.size()) break;
        }
        // A line feed is dropped; a carriage return ends the line unless it is empty.
        if (bytes[at++] == '\r' && !partial.empty()) return complete();
    }
    return at;
}
