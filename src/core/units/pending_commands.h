// Commands written to the modem that still wait for their final result. The modem
// answers commands in the order they were written, each with one final result, so a
// final result answers the oldest command still waiting. A command that has waited
// longer than the patience is taken as never to be answered, so that a board that
// ignores one command does not shift every later answer for ever.
#pragma once

#include <deque>

#include "base/event_loop.h"
#include "base/text.h"

class PendingCommands {
public:
    explicit PendingCommands(Nanos patience) : patience_(patience) {}

    void written(const Text& command, Nanos at) { waiting_.push_back({command, at}); }
    // The oldest command still waiting at `now`, or nullptr.
    const Text* oldest(Nanos now);
    // A final result arrived at `now`: true if it answers a command still waiting (which
    // then waits no more), false if no command waits for one.
    bool answer(Nanos now);
    // Nothing written before now waits any more (the port closed, or the modem showed
    // that it has answered all of them).
    void clear() { waiting_.clear(); }

private:
    struct Command {
        Text text;
        Nanos at;
    };
    void forgetOld(Nanos now);

    Nanos patience_;
    std::deque<Command> waiting_;
};
