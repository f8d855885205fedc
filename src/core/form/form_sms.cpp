// The SMS panel: send a message, read or delete stored messages, clear the log.
#include <algorithm>

#include "form/form.h"

namespace {

// How long a sent message may wait for the modem's verdict after its terminator.
constexpr Nanos answerTimeout = std::chrono::seconds(60);

// Why a send would let typed text run as modem commands, or nothing when it is safe.
Text unsafeSend(const Text& number, const Text& body) {
    if (number.find_first_of(u"\r\n") != Text::npos)
        return u"SMS not sent: the number holds a line break!";
    if (body.find_first_of(u"\x1a\x1b") != Text::npos)
        return u"SMS not sent: the message holds Ctrl-Z or ESC!";
    auto wide = [](char16_t c) { return c > 0xFF; };
    if (std::any_of(number.begin(), number.end(), wide) ||
        std::any_of(body.begin(), body.end(), wide))
        return u"SMS not sent: a character cannot be sent to the modem!";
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
    sendButton.setEnabled(true);
    Frame1.setEnabled(true);
}

Text FormPcSms1::sendMessage(const Text& number, const Text& body) {
    sendOutcome_.emplace();
    // However this ends (a verdict, a failed write, the program ending), the send is over.
    struct Over {
        FormPcSms1& form;
        ~Over() {
            form.sendOutcome_.reset();
            form.awaitingBody_ = false;
        }
    } over{*this};

    SendCommand(u"AT+CMGS=" + number);
    awaitingBody_ = true;
    setStatus(u"sending...");
    PumpWait(2);
    if (sendOutcome_->state() != SendOutcome::State::Failed) {
        MSComm1.Output(body);
        MSComm1.Output(u"\x1a\r");
        awaitingBody_ = false;
        const Nanos giveUp = loop_.now() + answerTimeout;
        setStatus(u"sending...");
        PumpWait(0.5);
        // A slow network: wait on for the modem's verdict, but not for ever, and not
        // once the port has closed itself (the board went away and was told so).
        auto waiting = [&] {
            return sendOutcome_->state() == SendOutcome::State::Waiting && MSComm1.PortOpen();
        };
        if (waiting()) setStatus(u"sending...");
        while (waiting() && loop_.now() < giveUp) PumpWait(0.1);
    }
    switch (sendOutcome_->state()) {
        case SendOutcome::State::Sent:
            return u"SMS Msg send OK!";
        case SendOutcome::State::Failed:
            return u"SMS Msg send FAILED: " + sendOutcome_->failure();
        case SendOutcome::State::Waiting:
            break;
    }
    return u"SMS Msg send: no answer from the modem!";
}

void FormPcSms1::beforePortCloses() {
    // A modem left waiting for a message body would swallow whatever comes next.
    if (!awaitingBody_) return;
    awaitingBody_ = false;
    try {
        MSComm1.Output(u"\x1b");
    } catch (const CommError&) {
        // The port is gone already.
    }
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
