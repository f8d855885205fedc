// A 16-bit whole number written as text, as the settings file and the settings panel's
// boxes hold it.
#pragma once

#include <cstdint>
#include <optional>

#include "base/text.h"

// A whole number from -32768 to 32767 (spaces around it allowed), or nothing.
std::optional<std::int16_t> parseInt16(const Text& text);
