// What the settings file can hold: one byte a character (Latin-1), no double quote, no
// line break. The check for a text typed in, and the fold of a text that must be saved
// anyway into the closest one the file can hold.
#pragma once

#include <optional>

#include "base/text.h"

// Why a text cannot be stored in the file (a double quote, a line break, a character
// with no byte of its own), or nothing when it can.
std::optional<Text> textRefusal(const Text& text);

// The closest text the file can store: a double quote becomes an apostrophe, a line
// break (CR LF, CR or LF) a space, a letter with a mark outside Latin-1 its plain
// letter (č c, Đ D, Ł L, Œ OE), typographic quotes, dashes and the ellipsis their plain
// forms (' - ...), any other character a question mark.
Text storableText(const Text& text);
