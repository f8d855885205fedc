/*
 * Trims spaces, takes one optional sign, then accepts only digits.
 */
#include "units/int16_text.h"

std::optional<std::int16_t> parseInt16(const Text& text) {
    std::size_t i = 0, end = text.size();
    while (i < end && text[i] == u' ') ++i;
    while (end > i && text[end - 1] == u' ') --end;
    bool negative = false;
    if (i < end && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    if (i == end) return std::nullopt;
    long value = 0;
    for (; i < end; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
        value = value * 10 + (text[i] - u'0');
        // Stops once past 32768, the largest magnitude an int16 can have, so a long run of digits
        // cannot overflow; "-32768" passes and "32768" fails below.
        if (value > 32768) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < -32768 || value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
}
