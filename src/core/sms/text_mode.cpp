#include "sms/text_mode.h"

#include <algorithm>
#include <utility>

namespace {

// How long the modem may take to answer "AT+CMGF=1" or "AT+CMGF?".
constexpr Millis patience{5000};
// How often a modem that is not ready is asked again.
constexpr Millis retryPeriod{3000};

}  // namespace

TextMode::TextMode(AtChannel& channel, EventLoop& loop, Events events)
    : channel_(channel), events_(std::move(events)) {
    retry_ = loop.makeTimer(retryPeriod, [this] {
        retry_->stop();
        set();
    });
}

void TextMode::set() {
    setThen(nullptr);
}

void TextMode::setThen(std::function<void(bool taken)> then) {
    retry_->stop();
    channel_.ask(atCommand(u"AT+CMGF=1", patience, [this, then](const AtAnswer& a) {
        if (a.end == AtAnswer::End::WriteFailed) {
            notReady_ = false;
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
    auto tell = [this](bool restored) {
        asking_ = false;
        for (auto& waiter : std::exchange(waiting_, {})) waiter(restored);
    };
    channel_.ask(atCommand(u"AT+CMGF?", patience, [this, tell](const AtAnswer& a) {
        const bool lost = a.ok() && std::find(a.lines.begin(), a.lines.end(),
                                              Text(u"+CMGF: 0")) != a.lines.end();
        if (!lost) return tell(false);
        setThen(tell);
    }));
}

void TextMode::stop() {
    retry_->stop();
    notReady_ = false;
}
