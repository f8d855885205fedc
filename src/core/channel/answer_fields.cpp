/*
 * answerFields splits an information line into fields after its code, and fieldNumber reads a
 * field as a bounded decimal number.
 */
#include "channel/answer_fields.h"

std::optional<std::vector<Text>> answerFields(const Text& line, std::u16string_view code) {
    if (!line.starts_with(code)) return std::nullopt;
    // The first field exists from the start: "+CPMS: \"SM\",9" gives {"SM","9"}, and a line with
    // nothing after the code gives one empty field.
    std::vector<Text> out(1);
    bool quoted = false;
    int depth = 0;
    for (std::size_t i = code.size(); i < line.size(); ++i) {
        const char16_t c = line[i];
        if (c == u'"') {
            // A quote only toggles the state and is never kept, so a comma inside quotes stays in
            // the field.
            quoted = !quoted;
        } else if (quoted) {
            out.back().push_back(c);
        } else if (c == u',' && depth == 0) {
            out.emplace_back();
        } else if (c != u' ') {
            // Parentheses stay in the field's text; depth only stops commas from splitting, and a
            // stray ")" cannot push it below zero.
            if (c == u'(') ++depth;
            if (c == u')' && depth > 0) --depth;
            out.back().push_back(c);
        }
    }
    return out;
}

std::optional<int> fieldNumber(const Text& field, std::size_t digits) {
    // Empty, too long or signed fields give none; the default of six digits keeps n at most
    // 999999.
    if (field.empty() || field.size() > digits) return std::nullopt;
    int n = 0;
    for (char16_t c : field) {
        if (c < u'0' || c > u'9') return std::nullopt;
        n = n * 10 + (c - u'0');
    }
    return n;
}
