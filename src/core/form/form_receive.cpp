// The receive path: characters are cut into lines, each line is shown and logged and
// handed to the AT channel, and the first line equal to the board's identification
// finds the board and starts text mode.
#include "form/form.h"
#include "channel/reply_table.h"
#include "units/line_framing.h"

void FormPcSms1::MSComm1_OnComm() {
    if (MSComm1.CommEvent() == comEvDeviceLost) return deviceLost();
    if (MSComm1.CommEvent() != comEvReceive) return;
    // Everything waiting is taken a line at a time, each line handled before the next.
    for (;;) {
        const std::string_view waiting = MSComm1.peekInput();
        if (waiting.empty()) break;
        Text line;
        MSComm1.takeInput(frameBytes(RxLine, waiting, line));
        if (!line.empty()) HandleRxLine(line);
    }
    // The modem's prompt for a message body comes without a line end.
    channel_.partialLine(RxLine);
}

void FormPcSms1::HandleRxLine(const Text& line) {
    // The answers to the program's own second reading of a message stay out of the log.
    const bool quiet = leavesOutOfLog(line);
    // A program that is ending leaves the window alone; the modem's answers still end
    // what the close waits for.
    if (!ending_) {
        TimerCom->stop();
        setStatus(u"COM:" + decimal(settings_.ComPort) + u" Baud:" + settings_.Baud +
                      u" COM data: " + line,
                  colours::lightGreen);
        bool foundAgain = false;
        if (line == settings_.ucAppName && !DeviceFound && !closing_) {
            DeviceFound = true;
            foundAgain = resuming_;
            if (resuming_) {
                resuming_ = false;
                resumed_ = true;
            }
            lblDevCode.setText(u"Kestrova:  uC code=" + line + u"   PC code=" +
                               fromUtf8(exe_.name));
            Timer1->stop();
            setStatus(u"Found: " + line, colours::green);
            // Found again during a send (a search restarted by SAVE-CLOSE): the send gives
            // the panel back when it ends.
            if (!send_.busy()) Frame1.setEnabled(true);
            foundLine_ = line;
            window_["cmdStartno"].press();
        }
        if (!quiet) RichTextBox1.append(line + u"\r\n");
        if (foundAgain) logNote(u"The board is back: found again.");
        if (line.starts_with(u"+CPIN: SIM PIN") || line.starts_with(u"+CPIN: SIM PUK"))
            setStatus(u"The SIM card asks for its " +
                          Text(line.starts_with(u"+CPIN: SIM PUK") ? u"PUK" : u"PIN") +
                          u": put it in a phone and enter it there (or turn the PIN off); "
                          u"pcsms does not send it.",
                      colours::lightRed);
    }
    channel_.lineReceived(line);
    // A module that has just started comes back in PDU mode: text mode is checked.
    if (DeviceFound && !ending_ && !closing_ && saysModemStarted(line)) textMode_.check();
}

void FormPcSms1::cmdStartno_Click() {
    textModeStep_ = TextModeStep::Command;
    textModeFailed_ = false;
    textModeTimer_->startOnce(Millis(500));
}

void FormPcSms1::textModeStep() {
    switch (textModeStep_) {
        case TextModeStep::Command:
            // Behind a message already on its way, if there is one.
            textModeStep_ = TextModeStep::ClearLog;
            textMode_.set();
            textModeTimer_->startOnce(Millis(1000));
            break;
        case TextModeStep::ClearLog:
            textModeStep_ = TextModeStep::Idle;
            // The log starts afresh with the line that found the board; found again after
            // the device came back, the log keeps the day's history.
            if (!textModeFailed_ && !resumed_) RichTextBox1.setText(foundLine_ + u"\r\n");
            break;
        case TextModeStep::Idle:
            break;
    }
}

void FormPcSms1::deviceLost() {
    const bool found = DeviceFound || resuming_;
    // Said now, not only at the next command: a found board may sit quiet for hours.
    if (!ending_) showCommError(comm_error::ioError);
    channel_.portClosed();
    if (ending_ || closing_ || !found) return;
    // While the board was still being searched for, the search's tick opens the port
    // again anyway. A board already found is searched for again the same way: the
    // adapter may come back (even as another device node behind the same link).
    if (!resuming_)
        logNote(u"COM Port comm-error! " + decimal(comm_error::ioError) +
                u": the device went away; opening it again every 2 s.");
    resuming_ = true;
    DeviceFound = false;
    TimerCom->stop();
    textModeTimer_->stop();
    textModeStep_ = TextModeStep::Idle;
    textMode_.stop();
    Frame1.setEnabled(false);
    Timer1->start();
}

void FormPcSms1::logNote(const Text& note) {
    const std::uint64_t size = RichTextBox1.size();
    const bool freshLine = size == 0 || RichTextBox1.at(size - 1) == '\n';
    RichTextBox1.append((freshLine ? Text() : Text(u"\r\n")) + note + u"\r\n");
}
