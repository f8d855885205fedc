/*
 * Parses the text of a deliver control line into a Delivery. The quoted fields up to the first
 * unquoted space go to message_from_fields, and message_parts on that message gives the count of
 * parts, which bounds every option that names parts. The options follow as space-separated words:
 * order= must name each part exactly once, hold= any list of parts, and ref= is range-checked only
 * after all options, since its range depends on ref16. Without order=, the parts arrive one after
 * another.
 */
#include "delivery.h"

#include <algorithm>
#include <charconv>

#include "inbox_file.h"

namespace modem_sim {

namespace {

// A long message has at most this many parts: the count is one octet.
constexpr int kMaxParts = 255;

bool is_space(char c) {
    return c == ' ' || c == '\t';
}

// Where the quoted fields end: at the first space outside quotes.
std::size_t fields_end(std::string_view text) {
    // Inside quotes a backslash skips the next character, so an escaped quote does not end the
    // field and spaces stay part of the fields; "\"a b\",\"c\" order=2,1" ends at the space before
    // order.
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (quoted && text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && is_space(text[i])) {
            return i;
        }
    }
    return text.size();
}

// Decimal only, and the whole text: an empty text or trailing characters fail.
std::optional<int> number(std::string_view text, int low, int high) {
    int n = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (err != std::errc() || end != text.data() + text.size() || n < low || n > high) {
        return std::nullopt;
    }
    return n;
}

// "3,1,2" as numbers from 1 to `parts`; empty when it is not such a list.
std::optional<std::vector<int>> part_list(std::string_view text, int parts) {
    // Splits at commas; an empty item, as in "1,,2", a trailing comma or an empty list, fails the
    // whole list. Repeats pass here, so the caller checks them where they matter.
    std::vector<int> out;
    while (true) {
        const auto comma = text.find(',');
        const auto n = number(text.substr(0, comma), 1, parts);
        if (!n) return std::nullopt;
        out.push_back(*n);
        if (comma == std::string_view::npos) return out;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace

ParsedDelivery parse_delivery(std::string_view text) {
    // Text after the quoted fields is options.
    if (text.empty() || text.front() != '"')
        return {std::nullopt, "deliver needs \"sender\",\"text\""};
    const std::size_t end = fields_end(text);
    Delivery d;
    try {
        // A bad field is reported by InboxError, whose message becomes the error.
        d.message = message_from_fields(text.substr(0, end));
    } catch (const InboxError& e) {
        return {std::nullopt, std::string("deliver: ") + e.what()};
    }
    // The count of parts does not depend on the reference.
    d.parts = static_cast<int>(message_parts(d.message, 0).size());
    // Checked before the options, because their part lists are measured against d.parts.
    if (d.parts > kMaxParts) {
        return {std::nullopt, "deliver: text needs " + std::to_string(d.parts) +
                                  " parts, more than " + std::to_string(kMaxParts)};
    }
    const std::string parts_named = "from 1 to " + std::to_string(d.parts);
    std::string_view rest = text.substr(end);
    std::optional<std::string_view> reference;
    while (true) {
        while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) break;
        std::size_t word_end = 0;
        while (word_end < rest.size() && !is_space(rest[word_end])) ++word_end;
        const std::string_view word = rest.substr(0, word_end);
        rest.remove_prefix(word_end);
        if (word == "ref16") {
            d.reference16 = true;
        } else if (word.starts_with("order=")) {
            // Sorted, the list must be exactly 1 to parts: for 3 parts "3,1,2" passes, while
            // "1,1,2" or "1,2" fail. A list that did not parse gives an empty sorted list and
            // fails too.
            auto order = part_list(word.substr(6), d.parts);
            std::vector<int> sorted = order.value_or(std::vector<int>{});
            std::ranges::sort(sorted);
            bool each_once = order && static_cast<int>(sorted.size()) == d.parts;
            for (int i = 0; each_once && i < d.parts; ++i) each_once = sorted[i] == i + 1;
            if (!each_once) {
                return {std::nullopt, "deliver: order= names each part " + parts_named + " once"};
            }
            d.order = std::move(*order);
        } else if (word.starts_with("hold=")) {
            // hold= may repeat a part or name any subset; it is not checked against order.
            auto held = part_list(word.substr(5), d.parts);
            if (!held) return {std::nullopt, "deliver: hold= names parts " + parts_named};
            d.held = std::move(*held);
        } else if (word.starts_with("ref=")) {
            // Kept as text until the loop ends, because ref16 may come after it; a later ref=
            // replaces an earlier one.
            reference = word.substr(4);
        } else {
            return {std::nullopt, "deliver: unknown option " + std::string(word)};
        }
    }
    if (reference) {
        // ref=300 fails without ref16 and passes with it.
        d.reference = number(*reference, 0, d.reference16 ? 65535 : 255);
        if (!d.reference) {
            return {std::nullopt, "deliver: ref= takes 0 to 255, or to 65535 with ref16"};
        }
    }
    // Without order=, three parts come as 1, 2, 3.
    if (d.order.empty()) {
        for (int i = 1; i <= d.parts; ++i) d.order.push_back(i);
    }
    return {std::move(d), {}};
}

}  // namespace modem_sim
