// The receive path: characters are cut into lines, each line is shown and logged,
// and the first line equal to the board's identification finds the board.
#include "form/form.h"
#include "units/line_framing.h"

void FormPcSms1::MSComm1_OnComm() {
    if (MSComm1.CommEvent() == comEvDeviceLost) {
        // Said now, not only at the next command: a found board may sit quiet for hours.
        showCommError(comm_error::ioError);
        return;
    }
    if (MSComm1.CommEvent() != comEvReceive) return;
    // Everything waiting is looked at in one piece and taken up to the end of one line at
    // a time. What follows that line stays waiting in the port while the line is handled,
    // so a receive event nested in one of HandleRxLine's pauses takes it first, before
    // anything newer: bytes are never handled out of the order they came in.
    for (;;) {
        const std::string_view waiting = MSComm1.peekInput();
        if (waiting.empty()) return;  // nothing waiting: nothing is added
        // RxLine is emptied before the line is handled: nested receive events during
        // HandleRxLine's pauses start a line of their own.
        Text line;
        MSComm1.takeInput(frameBytes(RxLine, waiting, line));
        if (!line.empty()) HandleRxLine(line);
    }
}

void FormPcSms1::HandleRxLine(const Text& line) {
    if (sendOutcome_) sendOutcome_->see(line);
    TimerCom->stop();
    setStatus(
        u"COM:" + decimal(settings_.ComPort) + u" Baud:" + settings_.Baud + u" COM data: " + line,
        colours::lightGreen);
    if (line == settings_.ucAppName && !DeviceFound) {
        DeviceFound = true;
        lblDevCode.setText(u"Kestrova:  uC code=" + line + u"   PC code=" + fromUtf8(exe_.name));
        Timer1->stop();
        setStatus(u"Found: " + line, colours::green);
        Frame1.setEnabled(true);
        // The text-mode start handles a failure of its own: the line is logged after it.
        window_["cmdStartno"].press();
    }
    RichTextBox1.append(line + u"\r\n");
}

void FormPcSms1::cmdStartno_Click() {
    PumpWait(0.5);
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
