// The receive path: characters are cut into lines, each line is shown and logged,
// and the first line equal to the board's identification finds the board.
#include <utility>

#include "main_window/form.h"

namespace {

// A board that never sends a carriage return must not grow the line without bound.
constexpr std::size_t maxLineLength = 65536;

}  // namespace

void FormPcSms1::MSComm1_OnComm() {
    if (MSComm1.CommEvent() == comEvDeviceLost) {
        // Said now, not only at the next command: a found board may sit quiet for hours.
        showCommError(comm_error::ioError);
        return;
    }
    if (MSComm1.CommEvent() != comEvReceive) return;
    do {
        const Text chars = MSComm1.Input();  // nothing waiting: nothing is added
        for (char16_t c : chars) {
            if (c == u'\n') continue;
            if (c != u'\r') {
                RxLine.push_back(c);
                if (RxLine.size() < maxLineLength) continue;
            } else if (RxLine.empty()) {
                continue;
            }
            // The line is complete. Nested receive events during HandleRxLine's pauses
            // must start a line of their own, so RxLine is emptied first.
            const Text line = std::exchange(RxLine, Text());
            HandleRxLine(line);
        }
    } while (MSComm1.InBufferCount() != 0);
}

void FormPcSms1::HandleRxLine(const Text& line) {
    if (sendOutcome_) sendOutcome_->see(line);
    try {
        TimerCom->stop();
        lblStatus.setBackground(colours::lightGreen);
        setStatus(u"COM:" + decimal(settings_.ComPort) + u" Baud:" + settings_.Baud +
                  u" COM data: " + line);
        if (line == settings_.ucAppName && !DeviceFound) {
            DeviceFound = true;
            lblDevCode.setText(u"Kestrova:  uC code=" + line + u"   PC code=" +
                               fromUtf8(exe_.name));
            setStatus(u"Found: " + line);
            Timer1->stop();
            lblStatus.setBackground(colours::green);
            Frame1.setEnabled(true);
            window_["cmdStartno"].press();
        }
        RichTextBox1.append(line + u"\r\n");
    } catch (const CommError&) {
        setStatus(u"???");
    }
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
