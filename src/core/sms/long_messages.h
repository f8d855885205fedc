// The parts of long messages that arrived, held until the last one is in. Parts belong
// together by sender, reference and count; they may come in any order and from any
// place in the storage. A message still missing parts after `patience` is given up
// waiting for: it comes out as it is, each gap marked ("[part 2 of 3 missing]"), and a
// part of it that arrives later comes out on its own.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "base/event_loop.h"
#include "sms/arrival.h"

class LongMessages {
public:
    // gammu's daemon waits as long for the rest of a long message.
    static constexpr Nanos patience = std::chrono::minutes(10);

    // A message arrived. One that is not a part comes back at once, as does a part of a
    // message already given up on; a part comes back joined with the others once it was
    // the last one missing; otherwise it is held and nothing comes back.
    std::optional<Arrival> add(Arrival arrival, Nanos now);
    // The messages whose wait has ended by `now`, gaps marked, in the order they began.
    std::vector<Arrival> overdue(Nanos now);
    // When the first held message's wait ends; none while nothing is held.
    std::optional<Nanos> nextDue() const;
    bool empty() const { return held_.empty(); }

private:
    using Key = std::tuple<Text, unsigned, unsigned>;  // sender, reference, count
    struct Held {
        Nanos since{0};
        std::map<unsigned, Arrival> parts;  // by index
    };
    static Arrival joined(const Key& key, Held held);

    std::map<Key, Held> held_;
    std::deque<Key> givenUp_;  // the most recent ones, a bounded few
};
