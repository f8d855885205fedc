// A message whose text one byte a character cannot carry goes out as a UCS2 message in
// text mode: with the character set "UCS2" the modem takes the number and the text as
// hex digits of UTF-16, four to a character (TS 27.005 3.1, TS 27.007 +CSCS), and the
// text-mode parameters ask for data coding 8 (UCS2). Such a message holds at most 70
// characters.
#pragma once

#include <optional>

#include "base/text.h"

constexpr std::size_t ucs2MaxCharacters = 70;
// Text-mode parameters of a UCS2 message: SMS-SUBMIT with a relative validity period,
// 24 hours, protocol 0, data coding 8.
inline constexpr char16_t ucs2SendParameters[] = u"17,167,0,8";

// True when a character of the number or of the text is 256 or above.
bool needsUcs2(const Text& number, const Text& body);
// True when the text holds half of a surrogate pair: a character outside the Basic
// Multilingual Plane (an emoji), which a UCS2 message cannot carry.
bool outsideBmp(const Text& text);
// Each character as four upper-case hex digits: u"Зд" -> u"04170434".
Text ucs2Hex(const Text& text);
// The number as typed, its digits in hex: "+381" between double quotes becomes
// "002B003300380031" between double quotes; anything after the closing quote (a type)
// stays. A number typed without quotes gets them.
Text ucs2Number(const Text& typed);
// The value a modem answers a read with: `+CSCS: "IRA"` with prefix u"+CSCS: " gives
// u"\"IRA\"", `+CSMP: 17,167,0,0` gives u"17,167,0,0". Nothing when the line is not it.
std::optional<Text> readValue(const Text& line, const Text& prefix);
