// The SMS panel: send a message, read or delete stored messages, clear the log.
#include <algorithm>
#include <utility>

#include "form/form.h"
#include "units/ucs2_message.h"

namespace {

// How long a sent message may wait for the modem's verdict after its terminator.
constexpr Nanos answerTimeout = std::chrono::seconds(60);
// How long after its command a message may wait for the modem's prompt; without it the
// body would run as commands.
constexpr Nanos promptTimeout = std::chrono::seconds(10);
// How long a command that sets up a UCS2 message may wait for its final result.
constexpr double setupTimeoutSeconds = 5;
// How long the modem may take over a command when the port is about to close.
constexpr Nanos closingAnswerTimeout = std::chrono::seconds(2);

const Text portClosedBeforeSending =
    u"SMS Msg send FAILED: the port was closed before the message went out!";

// The number goes out as typed after "AT+CMGS=": one quoted number ("+381641234567",
// quotes and all), perhaps with the type of address after it (,145), or one number
// without quotes. A quote inside, or anything else after the quotes or a ';' without
// them, would end the command and start another.
bool oneNumber(const Text& number) {
    const auto quotes = std::count(number.begin(), number.end(), u'"');
    if (quotes == 0) return number.find(u';') == Text::npos;
    if (quotes != 2 || number.front() != u'"') return false;
    const Text after = number.substr(number.find(u'"', 1) + 1);
    return after.empty() || (after.size() > 1 && after.front() == u',' &&
                             std::all_of(after.begin() + 1, after.end(),
                                         [](char16_t c) { return c >= u'0' && c <= u'9'; }));
}

// Why a send would let typed text run as modem commands, or nothing when it is safe.
Text unsafeSend(const Text& number, const Text& body) {
    if (number.find_first_of(u"\r\n") != Text::npos)
        return u"SMS not sent: the number holds a line break!";
    if (std::any_of(number.begin(), number.end(), isControlCharacter))
        return u"SMS not sent: the number holds a control character!";
    if (!oneNumber(number))
        return u"SMS not sent: the number must be one number, as in \"+381641234567\"!";
    if (body.find_first_of(u"\x1a\x1b") != Text::npos)
        return u"SMS not sent: the message holds Ctrl-Z or ESC!";
    if (outsideBmp(number) || outsideBmp(body))
        return u"SMS not sent: a character cannot be sent to the modem!";
    if (needsUcs2(number, body) && body.size() > ucs2MaxCharacters)
        return u"SMS not sent: more than 70 characters in a Unicode message!";
    return {};
}

}  // namespace

void FormPcSms1::cmdSendMsg_Click() {
    Control& sendButton = window_["cmdSendMsg"];
    const Text number = window_["txtTelBroj"].text();
    const Text body = window_["txtMsg"].text();
    if (const Text why = unsafeSend(number, body); !why.empty()) {
        setStatus(why);
        return;
    }

    Frame1.setEnabled(false);
    sendButton.setEnabled(false);
    setStatus(u"sending...");
    Text note;
    try {
        note = sendMessage(number, body);
    } catch (const CommError& e) {
        showCommError(e.number());  // no note: nothing can be said of the message
    }
    if (!note.empty()) RichTextBox1.append(u"\r\n" + note);
    // A send that ends without a verdict says so on the status line too.
    if (lblStatus.text() == u"sending..." && !note.empty()) setStatus(note);
    if (std::exchange(textModeAfterSend_, false) && MSComm1.PortOpen()) {
        try {
            SendCommand(u"AT+CMGF=1");
        } catch (const CommError& e) {
            showCommError(e.number());
        }
    }
    sendButton.setEnabled(true);
    Frame1.setEnabled(true);
    askCloseAfterBody();  // the send ended before its body went out
}

Text FormPcSms1::sendMessage(const Text& number, const Text& body) {
    // However this ends (a verdict, a failed write, the program ending), the send is over.
    struct Over {
        FormPcSms1& form;
        ~Over() {
            form.sendOutcome_.reset();
            form.modemAnswer_.reset();
            form.awaitingBody_ = false;
            form.bodyCancelled_ = false;
            form.settingsToPutBack_.clear();
        }
    } over{*this};
    sendOutcome_.emplace();
    if (!needsUcs2(number, body)) return sendBody(u"AT+CMGS=" + number, body);

    // A UCS2 message. The character set and the text-mode parameters are read first and
    // put back as they were afterwards, whatever became of the message.
    auto failed = [this](const Text& command, const std::optional<Text>& result) -> Text {
        if (!MSComm1.PortOpen()) return portClosedBeforeSending;
        if (!result || !isErrorResult(*result))
            return u"SMS Msg send FAILED: no answer to " + command;
        return u"SMS Msg send FAILED: " + *result;
    };
    auto refused = [](const std::optional<Text>& result) {
        return !result || isErrorResult(*result);
    };
    std::optional<Text> charset, parameters, result;
    const Text readCharset = u"AT+CSCS?", readParameters = u"AT+CSMP?";
    result = askModem(readCharset, u"+CSCS: ", &charset);
    if (refused(result) || !charset) return failed(readCharset, result);
    result = askModem(readParameters, u"+CSMP: ", &parameters);
    if (refused(result) || !parameters) return failed(readParameters, result);
    // Each setting is to be put back from the moment its command goes out: should the
    // port close before the modem answers, the modem may still take it, and what was
    // read goes back as the port closes.
    const Text setCharset = u"AT+CSCS=\"UCS2\"";
    settingsToPutBack_ = {u"AT+CSCS=" + *charset};
    result = askModem(setCharset);
    if (refused(result)) {
        settingsToPutBack_.clear();  // nothing changed: nothing more
        return failed(setCharset, result);
    }
    const Text setParameters = u"AT+CSMP=" + Text(ucs2SendParameters);
    settingsToPutBack_.insert(settingsToPutBack_.begin(), u"AT+CSMP=" + *parameters);
    result = askModem(setParameters);
    Text note;
    if (refused(result)) {
        if (!settingsToPutBack_.empty()) settingsToPutBack_.erase(settingsToPutBack_.begin());
        note = failed(setParameters, result);
    } else {
        note = sendBody(u"AT+CMGS=" + ucs2Number(number), ucs2Hex(body));
    }
    try {
        // Each leaves the list only as it goes out: should the port close while one is
        // answered, the rest still go out as it closes.
        while (!settingsToPutBack_.empty() && MSComm1.PortOpen()) {
            const Text command = settingsToPutBack_.front();
            settingsToPutBack_.erase(settingsToPutBack_.begin());
            askModem(command);
        }
    } catch (const CommError&) {
        // The port went away: what the message came to is still worth the note.
    }
    return note;
}

std::optional<Text> FormPcSms1::askModem(const Text& command, const Text& prefix,
                                         std::optional<Text>* value) {
    modemAnswer_.emplace(ModemAnswer{prefix, std::nullopt, Text()});
    SendCommand(command);
    PumpWait(setupTimeoutSeconds,
             [this] { return !modemAnswer_->final.empty() || !MSComm1.PortOpen(); });
    const ModemAnswer answer = *std::exchange(modemAnswer_, std::nullopt);
    if (value) *value = answer.value;
    if (answer.final.empty()) return std::nullopt;
    return answer.final;
}

// The message from its command to the modem's verdict; returns the note for the log.
Text FormPcSms1::sendBody(const Text& command, const Text& body) {
    SendCommand(command);
    const Nanos promptGiveUp = loop_.now() + promptTimeout;
    awaitingBody_ = true;
    setStatus(u"sending...");
    // The port closed under the send (Set, the device gone): it ends at once.
    auto portClosed = [this] { return !MSComm1.PortOpen(); };
    PumpWait(2, portClosed);
    // The body goes out two seconds after the command, once the modem has prompted for
    // it: a modem slow to prompt is waited for, a while.
    auto unprompted = [&] {
        return !portClosed() && !sendOutcome_->promptSeen() &&
               sendOutcome_->state() == SendOutcome::State::Waiting;
    };
    while (unprompted() && loop_.now() < promptGiveUp) PumpWait(0.1);
    if (portClosed()) return portClosedBeforeSending;
    if (!sendOutcome_->promptSeen() || sendOutcome_->state() == SendOutcome::State::Failed) {
        // Refused, or never prompted: no body. Should the modem show its prompt after
        // all, ESC takes it back to commands.
        MSComm1.Output(u"\x1b");
        awaitingBody_ = false;
        askCloseAfterBody();
        if (sendOutcome_->state() == SendOutcome::State::Failed)
            return u"SMS Msg send FAILED: " + sendOutcome_->failure();
        return u"SMS Msg send FAILED: no prompt from the modem!";
    }
    MSComm1.Output(body);
    MSComm1.Output(u"\x1a\r");
    // Until the port has sent the terminator, a close drops the rest and sends ESC.
    awaitingBody_ = false;
    sendOutcome_->bodyWritten();
    askCloseAfterBody();
    const Nanos giveUp = loop_.now() + answerTimeout;
    setStatus(u"sending...");
    PumpWait(0.5, portClosed);
    // A slow network: wait on for the modem's verdict, but not for ever.
    auto waiting = [&] {
        return !portClosed() && sendOutcome_->state() == SendOutcome::State::Waiting;
    };
    if (waiting()) setStatus(u"sending...");
    while (waiting() && loop_.now() < giveUp) PumpWait(0.1);
    switch (sendOutcome_->state()) {
        case SendOutcome::State::Sent:
            return u"SMS Msg send OK!";
        case SendOutcome::State::Failed:
            return u"SMS Msg send FAILED: " + sendOutcome_->failure();
        case SendOutcome::State::Waiting:
            break;
    }
    if (bodyCancelled_) return portClosedBeforeSending;
    if (portClosed()) return u"SMS Msg send: the port was closed before the modem answered!";
    return u"SMS Msg send: no answer from the modem!";
}

void FormPcSms1::beforePortCloses() {
    if (!sendOutcome_) return;
    try {
        // A modem left waiting for a message body would swallow whatever comes next.
        // What of the body has not gone out yet is dropped, so that the ESC reaches it
        // at once.
        if (awaitingBody_ || MSComm1.OutBufferCount() > 0) {
            awaitingBody_ = false;
            bodyCancelled_ = true;
            MSComm1.setOutBufferCount(0);
            MSComm1.Output(u"\x1b");
        }
        // A UCS2 message's settings go back as they were, so that the next program to
        // use the modem finds them so. A modem busy with a command may drop what is
        // typed meanwhile: each goes out once the modem has answered the one before.
        const std::vector<Text> putBack = std::exchange(settingsToPutBack_, {});
        if (putBack.empty()) return;
        if ((modemAnswer_ && modemAnswer_->final.empty()) || sendOutcome_->awaitingVerdict() ||
            bodyCancelled_)
            awaitFinalResult();
        for (const Text& command : putBack) {
            MSComm1.Output(command + u"\r");
            awaitFinalResult();
        }
    } catch (const CommError&) {
        // The port is gone already.
    }
}

void FormPcSms1::awaitFinalResult() {
    bool answered = false;
    // What comes in is taken here, straight from the port: the program may be ending,
    // when no handler runs any more.
    auto take = [&] {
        takeLines([&](const Text& line) {
            if (!ending_) RichTextBox1.append(line + u"\r\n");
            answered = answered || isFinalResult(line);
        });
    };
    struct Restore {
        FormPcSms1& form;
        std::function<void()> onComm;
        ~Restore() {
            form.MSComm1.OnComm = std::move(onComm);
            form.closingPort_ = false;
        }
    } restore{*this, std::exchange(MSComm1.OnComm, take)};
    closingPort_ = true;  // nothing else runs meanwhile
    const Nanos deadline = loop_.now() + closingAnswerTimeout;
    take();
    while (!answered && MSComm1.PortOpen() && loop_.now() < deadline) loop_.runPending(deadline);
}

void FormPcSms1::cmdReadMsg_Click(int n) {
    SendCommand(u"AT+CMGR=" + decimal(n));
}

void FormPcSms1::cmdDelMsg_Click(int n) {
    SendCommand(n > 0 ? u"AT+CMGD=" + decimal(n) : Text(u"AT+CMGD=1,4"));
}

void FormPcSms1::cmdClearTB_Click() {
    RichTextBox1.setText(Text());
}
