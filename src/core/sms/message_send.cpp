#include "sms/message_send.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "channel/reply_table.h"
#include "sms/message_check.h"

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
// Each command that sets up or puts back a message's settings may take this long.
constexpr Millis setupPatience{5000};
// As the port is about to close, the modem may take this long over each command.
constexpr Millis closingPatience{2000};

const Text portClosedBeforeSending =
    u"SMS Msg send FAILED: the port was closed before the message went out!";

// The value a modem answers a read with: `+CSCS: "IRA"` with prefix u"+CSCS: " gives
// u"\"IRA\"".
std::optional<Text> valueOf(const AtAnswer& answer, const Text& prefix) {
    for (const Text& line : answer.lines)
        if (line.starts_with(prefix) && line.size() > prefix.size())
            return line.substr(prefix.size());
    return std::nullopt;
}

bool latin1Only(const Text& text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
}

}  // namespace

MessageSend::MessageSend(AtChannel& channel, SerialPort& port, EventLoop& loop, Events events)
    : channel_(channel),
      port_(port),
      events_(std::move(events)),
      // A phone joins the parts of a long message by sender and reference: a program
      // started again should not begin with the reference it began with last time.
      reference_(static_cast<std::uint8_t>(loop.now().count() / 1000003)) {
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
    number_ = number;
    body_ = body;
    commandOut_ = prompted_ = minimumWaitOver_ = verdictWaitOver_ = bodyCancelled_ = false;
    closing_ = false;
    triedAgain_ = false;
    note_.reset();
    putBack_.clear();
    pdus_.clear();
    part_ = 0;
    if (plainSms(body)) return sendCommand(u"AT+CMGS=" + number, body, true);
    // The modem is asked which character set it reads text mode in.
    setUp(u"AT+CSCS?", [this](const AtAnswer& a) { charsetKnown(a); }, {}, true);
}

void MessageSend::charsetKnown(const AtAnswer& a) {
    // A modem that restarted meanwhile ("RDY" ended the question) did not refuse it: its
    // character set is unknown, and the text is not sent as typed.
    if (a.end == AtAnswer::End::Error && classifyLine(a.result) != LineKind::Restart) {
        // A board that only relays: it knows no character sets, the text goes as typed.
        if (latin1Only(body_) && latin1Only(number_))
            return sendCommand(u"AT+CMGS=" + number_, body_, false);
        return conclude(u"SMS Msg send FAILED: the modem cannot say its character set (" +
                        a.result + u"), and this text has letters it cannot take as typed!");
    }
    const auto charset = valueOf(a, u"+CSCS: ");
    if (!a.ok() || !charset) return conclude(failedSetup(u"AT+CSCS?", a));
    // A modem reading ISO 8859-1 takes Latin text one byte a letter and turns it into
    // GSM 7-bit itself: a text of that alphabet in one SMS goes out as typed.
    const SmsParts parts = splitSms(body_);
    if (*charset == u"\"8859-1\"" && latin1Only(body_) && parts.coding == SmsCoding::Gsm7 &&
        parts.parts.size() == 1)
        return sendCommand(u"AT+CMGS=" + number_, body_, false);
    sendAsPdus(parts);
}

void MessageSend::sendAsPdus(const SmsParts& parts) {
    SubmitPdus made = submitPdus(number_, parts, parts.parts.size() > 1 ? ++reference_ : 0);
    if (!made.error.empty()) return conclude(u"SMS Msg send FAILED: " + made.error);
    pdus_ = std::move(made.pdus);
    // PDU mode for the message; text mode is due back from the moment this goes out.
    const Text command = u"AT+CMGF=0";
    setUp(command, [this, command](const AtAnswer& a) {
        if (!a.ok()) return conclude(failedSetup(command, a));
        sendPart();
    }, u"AT+CMGF=1");
}

void MessageSend::sendPart() {
    const SubmitPdu& pdu = pdus_[part_];
    sendCommand(u"AT+CMGS=" + decimal(static_cast<long>(pdu.tpduLength)), pdu.hex, false);
}

Text MessageSend::failed(const Text& why) const {
    if (pdus_.size() < 2) return u"SMS Msg send FAILED: " + why;
    return u"SMS Msg send FAILED: part " + decimal(static_cast<long>(part_ + 1)) + u" of " +
           decimal(static_cast<long>(pdus_.size())) + u": " + why;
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
    if (answer.end != AtAnswer::End::Error) return failed(u"no answer to " + command);
    return failed(answer.result);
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
        channel_.askNext(std::move(c));  // right after the set-up or the part before
}

void MessageSend::refused(const Text& result) {
    const Text note = failed(result);
    // A modem in PDU mode (restarted since it was put in text mode) refuses a text-mode
    // send command so. Nothing went out: once text mode is back, the message goes once.
    const bool mayBeMode = result == u"ERROR" || result == u"+CMS ERROR: 304";
    // A message in PDU mode (text mode is due back) is no text-mode send: not tried again.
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
        if (a.end == End::Error) return conclude(failed(a.result));
        return conclude(failed(u"no prompt from the modem!"));
    }
    // The body is out (or was dropped as the port closes).
    if (a.end == End::Ok && !bodyCancelled_ && !closing_ && part_ + 1 < pdus_.size()) {
        // This part went: the next follows at once, nothing in between.
        ++part_;
        timer_->stop();
        commandOut_ = prompted_ = minimumWaitOver_ = verdictWaitOver_ = false;
        return sendPart();
    }
    Text note;
    if (bodyCancelled_)
        note = portClosedBeforeSending;
    else if (a.end == End::Ok)
        note = u"SMS Msg send OK!";
    else if (a.end == End::Error)
        note = failed(a.result);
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
