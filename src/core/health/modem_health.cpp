/*
 * Polls the modem's health in quiet rounds of chained commands and turns each change into an event
 * and, where it matters, a log note. A one-shot timer drives tick, which starts a round only when
 * the channel is idle and no other party is busy. Each command's answer callback issues the next,
 * so a round is one chain from AT+CSQ to AT+CPIN? (plus the notice setup once per start), ending
 * in roundDone, which arms the timer again. Findings collect in next_ and reach state_ only
 * through update; unsolicited registration lines take the same path at once. A second timer closes
 * a run of losses on a flapping link with one summary.
 */
#include "health/modem_health.h"

#include <utility>

namespace {

// How long each command of a round may wait for its answer.
constexpr Millis patience{5000};
// While another conversation is under way, whether it is over is asked this often.
constexpr Millis turnPeriod{100};

Text registrationWords(Registration r) {
    switch (r) {
        case Registration::Home: return u"home network";
        case Registration::Roaming: return u"roaming";
        case Registration::Searching: return u"searching";
        case Registration::NotSearching: return u"not searching";
        case Registration::Denied: return u"denied";
        case Registration::Unknown: break;
    }
    return u"unknown";
}

Text simWords(const Text& sim) {
    if (sim == u"READY") return u"ready";
    if (sim == u"SIM PIN") return u"asks for its PIN";
    if (sim == u"SIM PUK") return u"asks for its PUK";
    if (sim == u"NOT INSERTED") return u"missing";
    return sim;
}

Text signalNote(const HealthState& s) {
    return s.signalDbm ? decimal(*s.signalDbm) + u" dBm" : Text(u"unknown");
}

}  // namespace

ModemHealth::ModemHealth(ModemSession& session, EventLoop& loop, Events events)
    : session_(session), loop_(loop), events_(std::move(events)) {
    // Each timer is stopped first, so that its handler may start it again.
    timer_ = loop.makeOneShot([this] {
        timer_->stop();
        tick();
    });
    steady_ = loop.makeOneShot([this] {
        steady_->stop();
        flappingOver();
    });
    session_.join(*this);
    session_.unsolicited().claim(u"+CREG:", [this](const ModemLine& l) { registrationNotice(l); });
    session_.unsolicited().claim(u"+CEREG:", [this](const ModemLine& l) { registrationNotice(l); });
    session_.unsolicited().claimRestarts([this](const ModemLine&) {
        // The module forgot its notices; the next rounds turn them on again, once it has
        // started.
        noticesAsked_ = false;
        if (polling_) {
            // A restart repeats the three closely spaced rounds, but only while polling; a board
            // that stopped being polled stays unpolled.
            roundsLeft_ = 3;
            timer_->startOnce(firstRounds);
        }
    });
}

void ModemHealth::start(Millis delay) {
    polling_ = true;
    roundsLeft_ = 3;
    noticesAsked_ = false;
    // A start forgets an earlier refusal of AT+CEREG?, so the module is asked again.
    askEps_ = true;
    timer_->startOnce(delay);  // then as soon as nothing else runs
}

void ModemHealth::tick() {
    if (!polling_ || !session_.found() || session_.closing() || session_.ending()) return;
    // running_ covers a notice arriving during a round: the tick retries every 100 ms instead of
    // starting a second chain.
    if (running_ || !session_.channel().idle() || (events_.othersBusy && events_.othersBusy())) {
        timer_->startOnce(turnPeriod);  // never beside another command
        return;
    }
    round();
}

void ModemHealth::command(const Text& text, bool first, std::function<void(const AtAnswer&)> then) {
    AtCommand c = atCommand(text, patience, [this, then = std::move(then)](const AtAnswer& a) {
        // The port gone or about to close: the round ends here.
        if (a.end == AtAnswer::End::PortClosed || a.end == AtAnswer::End::WriteFailed ||
            session_.closing() || session_.ending()) {
            // This path does not arm the timer, so no further round follows until start is called
            // again.
            running_ = false;
            return;
        }
        then(a);
    });
    c.quiet = true;
    // Only the first command waits behind others; the rest use askNext, so nothing from another
    // party slips into the middle of a round.
    if (first)
        session_.channel().ask(std::move(c));
    else
        session_.channel().askNext(std::move(c));
}

void ModemHealth::round() {
    running_ = true;
    // next_ starts as a copy of state_, so a field the round does not read, such as the SIM when
    // no +CPIN line comes, keeps its value.
    next_ = state_;
    command(u"AT+CSQ", true, [this](const AtAnswer& a) {
        // A board that cannot tell (no answer, a refusal, an OK with nothing in it: one
        // that only relays what it knows) is not asked again until it is found anew.
        bool told = false;
        // The call comes before the OR so that every line is read, even after one has already been
        // understood.
        for (const Text& line : a.lines) told = readSignal(line, next_.signalDbm) || told;
        if (!told) {
            running_ = false;
            // With polling_ false, roundDone and the restart handler arm nothing; only start sets
            // it again.
            polling_ = false;
            return;
        }
        command(u"AT+CREG?", false, [this](const AtAnswer& a) {
            Registration gsm = Registration::Unknown;
            for (const Text& line : a.lines)
                if (const auto r = readRegistration(line, true)) gsm = *r;
            auto afterEps = [this, gsm] {
                // Registered on either network is registered.
                next_.registration = registered(eps_) && !registered(gsm) ? eps_ : gsm;
                command(u"AT+COPS?", false, [this](const AtAnswer& a) {
                    // The name is cleared first, so an answer without a +COPS line leaves it
                    // empty, not stale.
                    next_.operatorName.clear();
                    for (const Text& line : a.lines)
                        if (const auto o = readOperator(line)) next_.operatorName = *o;
                    command(u"AT+CPIN?", false, [this](const AtAnswer& a) {
                        for (const Text& line : a.lines)
                            if (const auto s = readSim(line)) next_.sim = *s;
                        // An error numbered 10 from AT+CPIN? is read as a missing SIM, even when
                        // no +CPIN line came.
                        if (a.end == AtAnswer::End::Error && errorNumber(a.result) == 10)
                            next_.sim = u"NOT INSERTED";
                        // The notices are set up once per start or restart; every later round ends
                        // here.
                        if (noticesAsked_) return roundDone();
                        noticesAsked_ = true;
                        command(u"AT+CREG=?", false, [this](const AtAnswer& a) {
                            bool offers = false;
                            for (const Text& line : a.lines)
                                offers = offers || (line.starts_with(u"+CREG:") &&
                                                    (line.find(u"0-2") != Text::npos ||
                                                     line.find(u",2") != Text::npos));
                            if (!offers) return roundDone();
                            command(u"AT+CREG=2", false, [this](const AtAnswer&) { roundDone(); });
                        });
                    });
                });
            };
            // afterEps is captured by value in the CEREG callback, so it outlives this lambda.
            if (!askEps_) return afterEps();
            command(u"AT+CEREG?", false, [this, afterEps](const AtAnswer& a) {
                if (a.end == AtAnswer::End::Error) askEps_ = false;  // a 2G module
                for (const Text& line : a.lines)
                    if (const auto r = readRegistration(line, true)) eps_ = *r;
                afterEps();
            });
        });
    });
}

void ModemHealth::roundDone() {
    running_ = false;
    update(next_);
    if (!polling_) return;
    // After start, roundsLeft_ is 3; rounds one, two and three bring it to 2, 1 and 0, so the
    // first two are followed by firstRounds and every round from the third on by pollPeriod.
    if (roundsLeft_ > 0) --roundsLeft_;
    timer_->startOnce(roundsLeft_ > 0 ? firstRounds : pollPeriod);
}

void ModemHealth::registrationNotice(const ModemLine& line) {
    const auto r = readRegistration(line.text, false);
    // Notices are ignored unless the board is found.
    if (!r || !session_.found()) return;
    HealthState next = state_;
    if (line.text.starts_with(u"+CEREG:")) {
        eps_ = *r;
        // An LTE notice that is not registered leaves the registration as it was, since GSM may
        // still hold it.
        next.registration = registered(eps_) ? eps_ : next.registration;
    } else {
        next.registration = *r;
    }
    // Off the network, the operator name no longer holds.
    if (!registered(next.registration)) next.operatorName.clear();
    // With fromNotice, noteChange skips the loss and return notes and leaves wasRegistered_
    // unchanged, so a later round's update weighs that change instead.
    update(next, true);
    // The signal and the operator as they are now: asked at once.
    if (polling_ && !running_) timer_->startOnce(Millis(100));
}

void ModemHealth::update(HealthState next, bool fromNotice) {
    // Equal states change nothing: no note and no event.
    if (next == state_) return;
    const HealthState before = std::exchange(state_, std::move(next));
    noteChange(before, state_, fromNotice);
    if (events_.changed) events_.changed(state_);
}

void ModemHealth::noteChange(const HealthState& before, const HealthState& after, bool fromNotice) {
    auto note = [this](const Text& text) {
        if (events_.note) events_.note(text);
    };
    // A SIM first seen as READY is not noted; any other first state, and each later change to a
    // known state, is.
    if (before.sim != after.sim && !after.sim.empty() && !(before.sim.empty() && after.sim == u"READY"))
        note(u"SIM: " + simWords(after.sim) + u".");
    if (after.registration == Registration::Denied && before.registration != Registration::Denied)
        note(u"Registration denied by the network.");
    const bool now = registered(after.registration);
    if (fromNotice || now == wasRegistered_) {
        // The operator's name comes with a later answer: a return noted without it says
        // nothing more.
        return;
    }
    wasRegistered_ = now;
    const Nanos t = loop_.now();
    if (!now) {
        if (!everRegistered_) return;  // never on a network yet: nothing was lost
        losses_.push_back(t);
        while (!losses_.empty() && t - losses_.front() > flapWindow) losses_.pop_front();
        // Once flapping, each further loss is counted and pushes the steady timer back, whatever
        // the window still holds.
        if (static_cast<int>(losses_.size()) >= flapLosses || flapped_ > 0) {
            ++flapped_;
            steady_->startOnce(steadyAfterFlapping);
            return;
        }
        note(u"Network lost: " + registrationWords(after.registration) + u" (signal " + signalNote(after) + u").");
        return;
    }
    // The first registration since construction is never noted.
    const bool first = !std::exchange(everRegistered_, true);
    if (first) return;  // on the network from the start: nothing to say
    // A return while flapping only restarts the wait for steadiness.
    if (flapped_ > 0) {
        steady_->startOnce(steadyAfterFlapping);
        return;
    }
    note(u"Network back: " + (after.operatorName.empty() ? Text() : after.operatorName + u", ") +
         registrationWords(after.registration) + u".");
}

void ModemHealth::flappingOver() {
    if (flapped_ == 0) return;
    const Text now = registered(state_.registration)
                         ? u"on the network again" + (state_.operatorName.empty() ? Text() : u" (" + state_.operatorName + u")")
                         : u"now " + registrationWords(state_.registration);
    // The first flapLosses - 1 losses were noted one by one, and flapped_ counts the rest. For
    // example, four losses in two minutes: two noted, two counted, and the summary says 2 + 3 - 1
    // = 4 times.
    if (events_.note)
        events_.note(u"Network unstable: lost " + decimal(flapped_ + flapLosses - 1) +
                     u" times within minutes; " + now + u".");
    flapped_ = 0;
    // Clearing losses_ makes the next loss start a fresh count.
    losses_.clear();
}

bool ModemHealth::drain() {
    // Only the timer stops: a round under way ends through the port-closed answers or finishes,
    // and returning false never holds up the close.
    timer_->stop();
    return false;
}

void ModemHealth::portGone() {
    // After the port is gone, polling stays off until start is called again.
    running_ = false;
    polling_ = false;
    timer_->stop();
}
