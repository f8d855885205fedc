/*
 * Commands that waited past the patience are dropped, oldest first, before each look or answer, so
 * an ignored command stops taking later results.
 */
#include "units/pending_commands.h"

void PendingCommands::forgetOld(Nanos now) {
    while (!waiting_.empty() && now - waiting_.front().at > patience_) waiting_.pop_front();
}

const Text* PendingCommands::oldest(Nanos now) {
    forgetOld(now);
    return waiting_.empty() ? nullptr : &waiting_.front().text;
}

bool PendingCommands::answer(Nanos now) {
    forgetOld(now);
    if (waiting_.empty()) return false;
    waiting_.pop_front();
    return true;
}
