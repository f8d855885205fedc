#include "sms/message_send.h"

#include <algorithm>
#include <utility>

#include "units/ucs2_message.h"

namespace {

// From its command the modem may take this long to prompt for the body; without the
// prompt the body would run as commands.
constexpr Millis promptPatience{10000};
// The body goes out this long after the command at the soonest.
constexpr Millis minimumWait{2000};
// The modem's verdict may take this long after the body (a slow network).
constexpr Millis verdictPatience{60000};
// The note comes this long after the body at the soonest.
constexpr Millis verdictWait{500};
// Each command that sets up or puts back a UCS2 message may take this long.
constexpr Millis setupPatience{5000};
// As the port is about to close, the modem may take this long over each command.
constexpr Millis closingPatience{2000};

const Text portClosedBeforeSending =
    u"SMS Msg send FAILED: the port was closed before the message went out!";

std::optional<Text> valueOf(const AtAnswer& answer, const Text& prefix) {
    for (const Text& line : answer.lines)
        if (auto value = readValue(line, prefix)) return value;
    return std::nullopt;
}

}  // namespace

MessageSend::MessageSend(AtChannel& channel, SerialPort& port, EventLoop& loop, Events events)
    : channel_(channel), port_(port), events_(std::move(events)) {
    timer_ = loop.makeTimer(Millis(1000), [this] {
        timer_->stop();
        if (stage_ == Stage::Command)
            minimumWaitOver();
        else if (stage_ == Stage::Body)
            verdictWaitOver();
    });
}

void MessageSend::start(const Text& number, const Text& body) {
    stage_ = Stage::Setup;
    body_ = body;
    commandOut_ = prompted_ = minimumWaitOver_ = verdictWaitOver_ = bodyCancelled_ = false;
    closing_ = false;
    triedAgain_ = false;
    note_.reset();
    putBack_.clear();
    if (!needsUcs2(number, body)) {
        sendCommand(u"AT+CMGS=" + number, body, true);
        return;
    }
    // A UCS2 message: the character set and the text-mode parameters are read first,
    // then set, each step once the modem has answered the one before.
    number_ = number;
    const Text readCharset = u"AT+CSCS?";
    setUp(readCharset, [this, readCharset](const AtAnswer& a) {
        const auto charset = valueOf(a, u"+CSCS: ");
        if (!a.ok() || !charset) return conclude(failedSetup(readCharset, a));
        charset_ = *charset;
        readParameters();
    }, {}, true);
}

void MessageSend::readParameters() {
    const Text command = u"AT+CSMP?";
    setUp(command, [this, command](const AtAnswer& a) {
        const auto parameters = valueOf(a, u"+CSMP: ");
        if (!a.ok() || !parameters) return conclude(failedSetup(command, a));
        parameters_ = *parameters;
        setCharset();
    });
}

void MessageSend::setCharset() {
    const Text command = u"AT+CSCS=\"UCS2\"";
    setUp(command, [this, command](const AtAnswer& a) {
        if (!a.ok()) return conclude(failedSetup(command, a));
        setParameters();
    }, u"AT+CSCS=" + charset_);
}

void MessageSend::setParameters() {
    const Text command = u"AT+CSMP=" + Text(ucs2SendParameters);
    setUp(command, [this, command](const AtAnswer& a) {
        if (!a.ok()) return conclude(failedSetup(command, a));
        sendCommand(u"AT+CMGS=" + ucs2Number(number_), ucs2Hex(body_), false);
    }, u"AT+CSMP=" + parameters_);
}

void MessageSend::setUp(const Text& command, std::function<void(const AtAnswer&)> next,
                        const Text& putBack, bool first) {
    AtCommand c = atCommand(command, setupPatience);
    // A setting is due to go back from the moment its command goes out: should the port
    // close before the modem answers, the modem may still take it.
    if (!putBack.empty()) c.written = [this, putBack] { putBack_.insert(putBack_.begin(), putBack); };
    c.done = [this, next = std::move(next), putBack](const AtAnswer& a) {
        if (a.end == AtAnswer::End::WriteFailed) return writeFailed(a.commError);
        if (!putBack.empty() && !a.ok() && !closing_) {
            // Refused: nothing changed, nothing goes back.
            const auto at = std::find(putBack_.begin(), putBack_.end(), putBack);
            if (at != putBack_.end()) putBack_.erase(at);
        }
        if (closing_ || a.end == AtAnswer::End::PortClosed) return conclude(portClosedBeforeSending);
        next(a);
    };
    if (first)
        channel_.ask(std::move(c));  // behind whatever was asked before
    else
        channel_.askNext(std::move(c));  // nothing else comes between the steps
}

Text MessageSend::failedSetup(const Text& command, const AtAnswer& answer) const {
    if (answer.end == AtAnswer::End::PortClosed) return portClosedBeforeSending;
    if (answer.end != AtAnswer::End::Error) return u"SMS Msg send FAILED: no answer to " + command;
    return u"SMS Msg send FAILED: " + answer.result;
}

void MessageSend::sendCommand(const Text& command, const Text& wireBody, bool first) {
    stage_ = Stage::Command;
    command_ = command;
    wireBody_ = wireBody;
    AtCommand c = atCommand(command, promptPatience,
                            [this](const AtAnswer& a) { commandAnswered(a); });
    c.written = [this] {
        commandOut_ = true;
        events_.sending();
        timer_->startOnce(minimumWait);
    };
    c.prompted = [this] {
        prompted_ = true;
        if (minimumWaitOver_ && !closing_) writeBody();
    };
    if (first)
        channel_.ask(std::move(c));  // behind whatever was asked before
    else
        channel_.askNext(std::move(c));  // right after the UCS2 set-up
}

void MessageSend::refused(const Text& result) {
    const Text note = u"SMS Msg send FAILED: " + result;
    // A modem in PDU mode (restarted since it was put in text mode) refuses a text-mode
    // send command so. Nothing went out: once text mode is back, the message goes once.
    const bool mayBeMode = result == u"ERROR" || result == u"+CMS ERROR: 304";
    // A UCS2 message's settings would be gone with the mode: it is not tried again.
    if (!mayBeMode || triedAgain_ || !putBack_.empty() || !events_.checkTextMode)
        return conclude(note);
    triedAgain_ = true;
    events_.checkTextMode([this, note](bool restored) {
        if (!restored || closing_) return conclude(note);
        commandOut_ = prompted_ = minimumWaitOver_ = false;
        sendCommand(command_, wireBody_, false);
    });
}

void MessageSend::minimumWaitOver() {
    minimumWaitOver_ = true;
    if (prompted_ && !closing_) writeBody();
    // Not prompted yet: the modem is waited for, up to the command's patience.
}

void MessageSend::writeBody() {
    try {
        channel_.writeBody(wireBody_, verdictPatience);
    } catch (const CommError& e) {
        return writeFailed(e.number());
    }
    stage_ = Stage::Body;
    events_.sending();
    timer_->startOnce(verdictWait);
}

void MessageSend::commandAnswered(const AtAnswer& a) {
    using End = AtAnswer::End;
    if (a.end == End::WriteFailed) return writeFailed(a.commError);
    if (stage_ == Stage::Command) {
        // No body went out.
        if (a.end == End::PortClosed || closing_) return conclude(portClosedBeforeSending);
        try {
            // Refused, or never prompted: should the modem show its prompt after all, ESC
            // takes it back to commands.
            channel_.writeRaw(u"\x1b");
        } catch (const CommError& e) {
            return writeFailed(e.number());
        }
        timer_->stop();
        if (a.end == End::Error && !prompted_) return refused(a.result);
        if (a.end == End::Error) return conclude(u"SMS Msg send FAILED: " + a.result);
        return conclude(u"SMS Msg send FAILED: no prompt from the modem!");
    }
    // The body is out (or was dropped as the port closes).
    Text note;
    if (bodyCancelled_)
        note = portClosedBeforeSending;
    else if (a.end == End::Ok)
        note = u"SMS Msg send OK!";
    else if (a.end == End::Error)
        note = u"SMS Msg send FAILED: " + a.result;
    else if (a.end == End::PortClosed || closing_)
        note = u"SMS Msg send: the port was closed before the modem answered!";
    else
        note = u"SMS Msg send: no answer from the modem!";
    if (verdictWaitOver_ || closing_) return conclude(note);
    note_ = note;  // said once the half second is over
}

void MessageSend::verdictWaitOver() {
    verdictWaitOver_ = true;
    if (note_) return conclude(*note_);
    events_.sending();  // a slow network: waited for, up to the verdict's patience
}

void MessageSend::conclude(const Text& note) {
    stage_ = Stage::PutBack;
    timer_->stop();
    note_ = note;
    putBackNext();
}

void MessageSend::putBackNext() {
    if (putBack_.empty()) return end(*note_);
    const Text command = putBack_.front();
    putBack_.erase(putBack_.begin());
    channel_.askNext(
        atCommand(command, closing_ ? closingPatience : setupPatience, [this](const AtAnswer& a) {
            // The port is gone: nothing more can go back.
            if (a.end == AtAnswer::End::PortClosed || a.end == AtAnswer::End::WriteFailed)
                putBack_.clear();
            putBackNext();
        }));
}

void MessageSend::end(const Text& note) {
    stage_ = Stage::Idle;
    events_.ended(note);
}

void MessageSend::writeFailed(int number) {
    stage_ = Stage::Idle;
    timer_->stop();
    putBack_.clear();
    events_.commError(number);
    events_.ended(Text());
}

bool MessageSend::portClosing() {
    if (!busy()) return false;
    closing_ = true;
    timer_->stop();
    try {
        // A modem left waiting for a body would swallow whatever comes next: what of the
        // body has not gone out yet is dropped, so that the ESC reaches it at once.
        const bool awaitingBody = stage_ == Stage::Command && commandOut_;
        const bool bodyDraining = stage_ == Stage::Body && !note_ && port_.OutBufferCount() > 0;
        if (awaitingBody || bodyDraining) {
            bodyCancelled_ = true;
            port_.setOutBufferCount(0);
            channel_.cancelBody();
        }
    } catch (const CommError&) {
        // The port is gone already.
    }
    if (putBack_.empty()) {
        // The verdict is in and only the half second was left: the note is said now.
        if (stage_ == Stage::Body && note_) conclude(*note_);
        return false;
    }
    channel_.dropQueued();
    if (channel_.idle())
        conclude(note_ ? *note_ : portClosedBeforeSending);  // between two steps
    else
        channel_.hurry(closingPatience);  // the modem finishes what it works on first
    return true;
}
