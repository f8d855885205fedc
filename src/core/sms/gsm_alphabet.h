// The GSM 7-bit default alphabet and its extension table (TS 23.038 6.2.1): a message
// whose every character is in them goes out at 7 bits a character, 160 to an SMS. The
// extension characters (€ [ ] { } \ ~ ^ | and form feed) take two septets: the escape
// 0x1B and their code.
#pragma once

#include <cstddef>
#include <optional>

#include "base/text.h"
#include "sms/octets.h"

constexpr std::uint8_t gsmEscape = 0x1B;

// The septets a character takes: 1 in the default alphabet, 2 in the extension table,
// 0 when neither holds it.
std::size_t gsmSeptetsOf(char16_t c);
// True when every character of the text is in the alphabet or the extension table.
bool gsmEncodable(const Text& text);
// The septets the text takes, escaped characters counting two; a character the alphabet
// has not counts nothing.
std::size_t gsmSeptetCount(const Text& text);
// The text as septets, one an octet (extension characters as 0x1B and their code);
// nothing when a character is in neither table.
std::optional<Octets> gsmSeptets(const Text& text);
// Septets (one an octet, the high bit ignored) back to text. An escape before a code the
// extension table has not reads as that code's default character, and an escape before
// another escape or at the end as a space, as receiving phones show them.
Text gsmText(const Octets& septets);
