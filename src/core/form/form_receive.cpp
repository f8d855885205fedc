// The receive path: characters are cut into lines, each line is shown and logged,
// and the first line equal to the board's identification finds the board.
#include "form/form.h"
#include "units/line_framing.h"
#include "units/ucs2_message.h"

void FormPcSms1::MSComm1_OnComm() {
    if (MSComm1.CommEvent() == comEvDeviceLost) {
        // Said now, not only at the next command: a found board may sit quiet for hours.
        showCommError(comm_error::ioError);
        return;
    }
    if (MSComm1.CommEvent() != comEvReceive) return;
    takeLines([this](const Text& line) { HandleRxLine(line); });
    noticePrompt(RxLine);
}

void FormPcSms1::takeLines(const std::function<void(const Text&)>& handle) {
    // Everything waiting is looked at in one piece and taken up to the end of one line at
    // a time. What follows that line stays waiting in the port while the line is handled,
    // so a receive event nested in one of HandleRxLine's pauses takes it first, before
    // anything newer: bytes are never handled out of the order they came in.
    for (;;) {
        const std::string_view waiting = MSComm1.peekInput();
        if (waiting.empty()) break;  // nothing waiting: nothing is added
        // RxLine is emptied before the line is handled: nested receive events during
        // HandleRxLine's pauses start a line of their own.
        Text line;
        MSComm1.takeInput(frameBytes(RxLine, waiting, line));
        if (!line.empty()) handle(line);
    }
}

void FormPcSms1::noticePrompt(const Text& text) {
    if (!sendOutcome_ || !awaitingBody_ || !text.starts_with(u'>')) return;
    sendOutcome_->prompted();
    // The modem takes a command only once it has answered every one before it.
    pending_.clear();
}

void FormPcSms1::routeAnswer(const Text& line) {
    noticePrompt(line);
    // A board that answers the knock with its own identification line, not a result code.
    const Text* oldest = pending_.oldest(loop_.now());
    const bool knockAnswered = oldest && *oldest == u"AT" && line == settings_.ucAppName;
    if ((isFinalResult(line) || knockAnswered) && pending_.answer(loop_.now())) return;
    if (modemAnswer_) {
        if (isFinalResult(line))
            modemAnswer_->final = line;
        else if (!modemAnswer_->value && !modemAnswer_->prefix.empty())
            modemAnswer_->value = readValue(line, modemAnswer_->prefix);
        return;
    }
    if (sendOutcome_) sendOutcome_->see(line);
}

void FormPcSms1::HandleRxLine(const Text& line) {
    routeAnswer(line);
    TimerCom->stop();
    setStatus(
        u"COM:" + decimal(settings_.ComPort) + u" Baud:" + settings_.Baud + u" COM data: " + line,
        colours::lightGreen);
    if (line == settings_.ucAppName && !DeviceFound) {
        DeviceFound = true;
        lblDevCode.setText(u"Kestrova:  uC code=" + line + u"   PC code=" + fromUtf8(exe_.name));
        Timer1->stop();
        setStatus(u"Found: " + line, colours::green);
        // Found again during a send (a search restarted by SAVE-CLOSE): the send gives
        // the panel back when it ends.
        if (!sendOutcome_) Frame1.setEnabled(true);
        // The text-mode start handles a failure of its own: the line is logged after it.
        window_["cmdStartno"].press();
    }
    RichTextBox1.append(line + u"\r\n");
}

void FormPcSms1::cmdStartno_Click() {
    PumpWait(0.5);
    if (sendOutcome_) {
        // Found again inside a send's pause: the command would land in the message
        // body. The send writes it when it ends.
        textModeAfterSend_ = true;
        PumpWait(1);
        RichTextBox1.setText(Text());
        return;
    }
    try {
        SendCommand(u"AT+CMGF=1");
    } catch (const CommError& e) {
        // The board went away right after answering: say so, and leave the log alone.
        showCommError(e.number());
        return;
    }
    PumpWait(1);
    RichTextBox1.setText(Text());
}
