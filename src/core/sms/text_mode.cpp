#include "sms/text_mode.h"

#include <algorithm>
#include <utility>

namespace {

// How long the modem may take to answer "AT+CMGF=1" or "AT+CMGF?".
constexpr Millis patience{5000};
// From the board found to "AT+CMGF=1", and from that to the log starting afresh.
constexpr Millis startDelay{500};
constexpr Millis startedDelay{1000};
// A module says its start-up lines within this time of each other; a line after it, or
// one already said, belongs to the next restart.
constexpr Nanos restartSpan = std::chrono::seconds(60);

}  // namespace

TextMode::TextMode(ModemSession& session, EventLoop& loop, Events events)
    : session_(session), loop_(loop), events_(std::move(events)) {
    retry_ = loop.makeOneShot([this] {
        retry_->stop();
        set();
    });
    startTimer_ = loop.makeOneShot([this] {
        startTimer_->stop();
        if (!session_.closing() && !session_.ending()) startStep();
    });
    session_.join(*this);
    session_.unsolicited().claimRestarts([this](const ModemLine& line) { restarted(line); });
}

void TextMode::start(bool keepLog) {
    start_ = Start::Command;
    keepLog_ = keepLog;
    startFailed_ = false;
    startTimer_->startOnce(startDelay);
}

void TextMode::startStep() {
    switch (start_) {
        case Start::Command:
            // Behind a message already on its way, if there is one.
            start_ = Start::Started;
            setThen(nullptr);
            startTimer_->startOnce(startedDelay);
            break;
        case Start::Started:
            start_ = Start::Idle;
            // The board went away right after answering: the log is left alone.
            if (!startFailed_ && events_.started) events_.started(keepLog_);
            break;
        case Start::Idle:
            break;
    }
}

void TextMode::set() {
    setThen(nullptr);
}

void TextMode::setThen(std::function<void(bool taken)> then) {
    retry_->stop();
    session_.channel().ask(atCommand(u"AT+CMGF=1", patience, [this, then](const AtAnswer& a) {
        if (a.end == AtAnswer::End::WriteFailed) {
            notReady_ = false;
            if (start_ == Start::Started) startFailed_ = true;
            events_.commError(a.commError);
        } else if (a.end == AtAnswer::End::Error) {
            notReady_ = true;
            events_.notReady(a.result);
            retry_->startOnce(retryPeriod);
        } else if (a.ok() && std::exchange(notReady_, false)) {
            events_.ready();
        }
        // No answer at all: a board that only relays, as ever; nothing more is asked.
        if (then) then(a.ok());
    }));
}

void TextMode::check(std::function<void(bool restored)> then) {
    if (then) waiting_.push_back(std::move(then));
    if (asking_) return;
    asking_ = true;
    session_.channel().ask(atCommand(u"AT+CMGF?", patience, [this](const AtAnswer& a) {
        asking_ = false;
        auto tell = [this](bool restored) {
            for (auto& waiter : std::exchange(waiting_, {})) waiter(restored);
        };
        // The modem restarted once more while it was asked: asked again.
        if (a.end == AtAnswer::End::Restart) return check();
        // Answered: the restart under way is checked. Refused or unanswered (a module still
        // starting), its next start-up line asks again.
        if (a.ok()) restartChecked_ = true;
        const bool lost = a.ok() && std::find(a.lines.begin(), a.lines.end(),
                                              Text(u"+CMGF: 0")) != a.lines.end();
        if (!lost) return tell(false);
        setThen(tell);
    }));
}

void TextMode::stop() {
    retry_->stop();
    startTimer_->stop();
    start_ = Start::Idle;
    notReady_ = false;
}

void TextMode::restarted(const ModemLine& line) {
    // A module that has just started comes back in PDU mode: text mode is checked, once
    // for all the lines of one restart.
    const Nanos now = loop_.now();
    const bool sameRestart = restartAt_ && now - *restartAt_ < restartSpan &&
                             !restartLines_.count(line.text) && !line.text.ends_with(u"RDY");
    if (sameRestart) {
        restartLines_.insert(line.text);
        if (restartChecked_) return;
    } else {
        restartAt_ = now;
        restartLines_ = {line.text};
        restartChecked_ = false;
    }
    if (session_.found()) check();
}
