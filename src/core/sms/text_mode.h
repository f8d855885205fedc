// Keeps the modem in SMS text mode ("AT+CMGF=1"). Once the board is found, the text-mode
// start sets it half a second later and, a second after that, lets the log start afresh.
// A modem that is not ready for it yet (a SIM still starting refuses it) is asked again
// every few seconds. Whenever the modem restarts (its start-up lines, claimed from the
// session), it is checked ("AT+CMGF?") once per restart: a module comes back in PDU mode.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "base/event_loop.h"
#include "session/modem_session.h"

class TextMode : public Conversation {
public:
    struct Events {
        // The modem refused text mode: it is not ready for SMS yet. `result` is its line.
        std::function<void(const Text& result)> notReady;
        // Text mode was taken after the modem had refused it.
        std::function<void()> ready;
        // A write failed with this number.
        std::function<void(int number)> commError;
        // The text-mode start is over and its command went out. `keepLog`: the board was
        // found again after its device went away; otherwise the log starts afresh.
        std::function<void(bool keepLog)> started;
    };

    // How often a modem that is not ready is asked again.
    static constexpr Millis retryPeriod{3000};

    TextMode(ModemSession& session, EventLoop& loop, Events events);

    // The board was found: the text-mode start. `keepLog`: found again after the device
    // went away, the log keeps the day's history.
    void start(bool keepLog);
    // Sets text mode; refused, it is tried again every few seconds until the modem takes it.
    void set();
    // Asks the modem whether it is still in text mode and sets it again if not. `then`
    // learns whether it had to be set again (and was).
    void check(std::function<void(bool restored)> then = nullptr);
    // No more tries and no start under way (the search starts again, the program ends).
    void stop();
    // The modem refused text mode the last time it was asked.
    bool notReady() const { return notReady_; }

    bool drain() override { return false; }
    void portGone() override { stop(); }

private:
    enum class Start { Idle, Command, Started };
    void startStep();
    void setThen(std::function<void(bool taken)> then);
    // A start-up line: the first of a restart checks text mode.
    void restarted(const ModemLine& line);

    ModemSession& session_;
    EventLoop& loop_;
    Events events_;
    std::unique_ptr<Timer> retry_;
    std::unique_ptr<Timer> startTimer_;
    Start start_ = Start::Idle;
    bool keepLog_ = false;
    bool startFailed_ = false;  // the start's command could not be written
    bool notReady_ = false;
    bool asking_ = false;  // a check is on its way: another would only repeat it
    std::vector<std::function<void(bool)>> waiting_;  // checks asked for meanwhile
    // The restart under way: when its first line came and the lines seen since.
    std::optional<Nanos> restartAt_;
    std::set<Text> restartLines_;
    bool restartChecked_ = false;  // the modem answered a check since it started
};
