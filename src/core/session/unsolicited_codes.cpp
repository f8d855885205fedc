/*
 * Keeps claims in the order they were made, plus one one-shot handler. dispatch gives a line to
 * the one-shot handler alone when one is set, and otherwise to every matching claim in order. An
 * empty prefix never matches.
 */
#include "session/unsolicited_codes.h"

#include <utility>

void UnsolicitedCodes::claim(Text prefix, Handler handler) {
    claims_.push_back(Claim{std::move(prefix), false, std::move(handler)});
}

void UnsolicitedCodes::claimRestarts(Handler handler) {
    claims_.push_back(Claim{{}, true, std::move(handler)});
}

void UnsolicitedCodes::takeNextLine(Handler handler) {
    nextLine_ = std::move(handler);
}

bool UnsolicitedCodes::dispatch(const ModemLine& line) {
    // std::exchange clears the one-shot handler before it runs, so a handler that calls
    // takeNextLine again arms it for the following line instead of losing it.
    if (Handler next = std::exchange(nextLine_, nullptr)) {
        next(line);
        return true;
    }
    bool claimed = false;
    const bool restart = line.kind == LineKind::Restart;
    // A handler may claim more as it runs: the claims are walked by index.
    for (std::size_t i = 0; i < claims_.size(); ++i) {
        const Claim& c = claims_[i];
        const bool mine = c.restarts ? restart : (!c.prefix.empty() && line.text.starts_with(c.prefix));
        if (!mine) continue;
        claimed = true;
        // The handler is copied because a handler that claims more grows claims_, which may
        // reallocate it and leave `c` dangling.
        const Handler handler = c.handler;
        handler(line);
    }
    return claimed;
}
