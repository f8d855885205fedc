// The modem's health, read without disturbing anything: while the board is found and
// nothing else runs, the signal ("AT+CSQ"), the registration ("AT+CREG?", and "AT+CEREG?"
// where the module knows it), the operator ("AT+COPS?") and the SIM ("AT+CPIN?") are asked,
// quietly: three times a few seconds apart once the board is found (or back, or restarted),
// then every half minute. Registration notices are turned on where the modem offers them
// ("AT+CREG=2"), and handled; the polling stays as the safety net. It says the health line
// whenever it changes, and notes the moments that matter once each: the network lost and
// back, registration denied, the SIM's state changing. A link that flaps is summed up
// rather than noted each time.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "base/event_loop.h"
#include "health/health_state.h"
#include "session/modem_session.h"

class ModemHealth : public Conversation {
public:
    struct Events {
        // The health changed: the line to show (empty: not known) and how it stands.
        std::function<void(const HealthState& state)> changed;
        // A line of the program's own for the log.
        std::function<void(const Text& note)> note;
        // Another conversation is under way: nothing of this one goes out meanwhile.
        std::function<bool()> othersBusy;
    };

    static constexpr Millis firstRounds{3000};   // the first three rounds, this far apart
    static constexpr Millis pollPeriod{30000};   // then one each period
    // Losses this close together make a link that flaps: summed up, not noted each time.
    static constexpr Nanos flapWindow = std::chrono::minutes(2);
    static constexpr int flapLosses = 3;
    // A flapping link is summed up once it has been steady this long.
    static constexpr Millis steadyAfterFlapping{60000};

    ModemHealth(ModemSession& session, EventLoop& loop, Events events);

    // The board is found (or back, or restarted): the first rounds, then the polling.
    void start(Millis delay = Millis(100));
    const HealthState& state() const { return state_; }
    // A round is under way.
    bool busy() const { return running_; }

    bool drain() override;
    void portGone() override;

private:
    void tick();
    void round();
    // A quiet command of a round: the first waits its turn, the rest follow at once.
    void command(const Text& text, bool first, std::function<void(const AtAnswer&)> then);
    void roundDone();
    void registrationNotice(const ModemLine& line);
    // `fromNotice`: a registration notice said it; a loss or a return is noted after the
    // round it has asked for, with the signal and operator as they are then.
    void update(HealthState next, bool fromNotice = false);
    void noteChange(const HealthState& before, const HealthState& after, bool fromNotice);
    void flappingOver();

    ModemSession& session_;
    EventLoop& loop_;
    Events events_;
    std::unique_ptr<Timer> timer_;
    std::unique_ptr<Timer> steady_;
    HealthState state_;
    HealthState next_;       // the round's findings so far
    int roundsLeft_ = 0;     // of the first rounds
    bool polling_ = false;
    bool running_ = false;
    bool askEps_ = true;     // the module knows AT+CEREG (until it says otherwise)
    bool noticesAsked_ = false;
    Registration eps_ = Registration::Unknown;  // LTE's registration, where known
    bool wasRegistered_ = false;
    bool everRegistered_ = false;
    std::deque<Nanos> losses_;
    int flapped_ = 0;        // losses not noted while the link flaps
};
