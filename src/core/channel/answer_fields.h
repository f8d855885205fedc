// The fields of an information line ("+CPMS: "SM",9,10,...", "+CNMI: (0-2),(0-3)"), as the
// modem's answers and unasked codes write them: after the code's colon, split at commas
// outside quotes and parentheses, the quotes taken off, spaces outside quotes dropped.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/text.h"

// None when the line does not start with `code` ("+CPMS:").
std::optional<std::vector<Text>> answerFields(const Text& line, std::u16string_view code);
// A field that is a whole number of at most `digits` digits; none otherwise.
std::optional<int> fieldNumber(const Text& field, std::size_t digits = 6);
