/*
 * Joins the parts of long messages. `add` files each part under its sender, reference and count,
 * and returns the whole message once enough distinct indexes are in. `overdue` gives up on groups
 * held for `patience` or longer, joining them with gaps marked and remembering their keys so that
 * late parts pass alone. `nextDue` tells a caller when `overdue` is next worth calling.
 */
#include "sms/long_messages.h"

#include <algorithm>
#include <utility>

namespace {

// Messages given up on whose late parts still come out alone rather than wait again.
constexpr std::size_t givenUpKept = 256;

}  // namespace

std::optional<Arrival> LongMessages::add(Arrival arrival, Nanos now) {
    // A part count below 2 makes an ordinary message, so its part info is dropped.
    if (!arrival.part || arrival.part->count < 2) {
        arrival.part.reset();
        return arrival;
    }
    const SmsPartInfo part = *arrival.part;
    const Key key{arrival.sender, part.reference, part.count};
    if (std::find(givenUp_.begin(), givenUp_.end(), key) != givenUp_.end()) return arrival;
    auto [at, fresh] = held_.try_emplace(key);
    if (fresh) at->second.since = now;
    at->second.parts.try_emplace(part.index, std::move(arrival));  // a part again: kept once
    // The group is done when the number of distinct indexes reaches count; for example, with count
    // 3 and indexes 1 and 3 held, it waits.
    if (at->second.parts.size() < part.count) return std::nullopt;
    Held whole = std::move(at->second);
    held_.erase(at);
    return joined(key, std::move(whole));
}

std::vector<Arrival> LongMessages::overdue(Nanos now) {
    std::vector<std::pair<Nanos, Key>> due;
    for (const auto& [key, held] : held_)
        if (now - held.since >= patience) due.emplace_back(held.since, key);
    // Pairs sort by `since` first, so groups come out in the order their first part arrived.
    std::sort(due.begin(), due.end());
    std::vector<Arrival> out;
    for (const auto& [since, key] : due) {
        auto at = held_.find(key);
        out.push_back(joined(key, std::move(at->second)));
        held_.erase(at);
        givenUp_.push_back(key);
        // Only the newest 256 keys are kept; a late part of an older one is held again.
        if (givenUp_.size() > givenUpKept) givenUp_.pop_front();
    }
    return out;
}

std::optional<Nanos> LongMessages::nextDue() const {
    std::optional<Nanos> first;
    for (const auto& [key, held] : held_)
        if (!first || held.since < *first) first = held.since;
    if (!first) return std::nullopt;
    return *first + patience;
}

Arrival LongMessages::joined(const Key& key, Held held) {
    const unsigned count = std::get<2>(key);
    // The whole message is sent when its first part is; the earliest part held stands in.
    const Arrival& first = held.parts.begin()->second;
    Arrival out;
    out.sender = first.sender;
    out.timeStamp = first.timeStamp;
    // With count 3 and parts 1 and 3 held, the text is part 1, then "[part 2 of 3 missing]", then
    // part 3.
    for (unsigned index = 1; index <= count; ++index) {
        const auto part = held.parts.find(index);
        if (part == held.parts.end()) {
            out.text += u"[part " + decimal(index) + u" of " + decimal(count) + u" missing]";
            continue;
        }
        out.text += part->second.text;
        if (!part->second.where.empty())
            out.where += (out.where.empty() ? u"" : u", ") + part->second.where;
    }
    return out;
}
