// The receive path: characters are cut into lines, each line is shown and logged and
// handed to the AT channel, and the first line equal to the board's identification
// finds the board and starts text mode.
#include "form/form.h"
#include "units/line_framing.h"

namespace {

// How long the modem may take to answer "AT+CMGF=1".
constexpr Millis textModePatience{5000};

}  // namespace

void FormPcSms1::MSComm1_OnComm() {
    if (MSComm1.CommEvent() == comEvDeviceLost) {
        // Said now, not only at the next command: a found board may sit quiet for hours.
        if (!ending_) showCommError(comm_error::ioError);
        channel_.portClosed();
        return;
    }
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
    // A program that is ending leaves the window alone; the modem's answers still end
    // what the close waits for.
    if (!ending_) {
        TimerCom->stop();
        setStatus(u"COM:" + decimal(settings_.ComPort) + u" Baud:" + settings_.Baud +
                      u" COM data: " + line,
                  colours::lightGreen);
        if (line == settings_.ucAppName && !DeviceFound && !closing_) {
            DeviceFound = true;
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
        RichTextBox1.append(line + u"\r\n");
    }
    channel_.lineReceived(line);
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
            channel_.ask(atCommand(u"AT+CMGF=1", textModePatience, [this](const AtAnswer& a) {
                if (a.end != AtAnswer::End::WriteFailed || ending_) return;
                // The board went away right after answering: say so, and leave the log alone.
                textModeFailed_ = true;
                showCommError(a.commError);
            }));
            textModeTimer_->startOnce(Millis(1000));
            break;
        case TextModeStep::ClearLog:
            textModeStep_ = TextModeStep::Idle;
            // The log starts afresh with the line that found the board.
            if (!textModeFailed_) RichTextBox1.setText(foundLine_ + u"\r\n");
            break;
        case TextModeStep::Idle:
            break;
    }
}
