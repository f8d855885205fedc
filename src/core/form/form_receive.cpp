// What the session reports of the board, shown: each line the modem sends on the status
// line and in the log, the board found (and found again), the device gone, a SIM that
// asks for its PIN.
#include "form/form.h"
#include "health/health_state.h"

void FormPcSms1::HandleRxLine(const ModemLine& line, ModemSession::Finding finding) {
    // A program that is ending leaves the window alone.
    if (session_.ending()) return;
    TimerCom->stop();
    setStatus(comData_ + line.text, colours::lightGreen);
    if (finding != ModemSession::Finding::None) {
        lblDevCode.setText(u"Kestrova:  uC code=" + line.text + u"   PC code=" +
                           fromUtf8(exe_.name));
        Timer1->stop();
        setStatus(u"Found: " + line.text, colours::green);
        // Found again during a send (a search restarted by SAVE-CLOSE): the send gives
        // the panel back when it ends.
        if (!send_.busy()) Frame1.setEnabled(true);
        foundLine_ = line.text;
        foundTime_ = line.time;
        window_["cmdStartno"].press();
    }
    // The echo and answer of the program's own quiet reading stay out of the log.
    if (!line.quiet) RichTextBox1.appendLine(line.text, line.time);
    // Whoever it answered, the modem has no room left for messages.
    if (line.kind == LineKind::Error && errorNumber(line.text) == 322) arrivals_.storageFullSeen();
    if (finding == ModemSession::Finding::FoundAgain) logNote(u"The board is back: found again.");
}

void FormPcSms1::simAsks(const ModemLine& line) {
    if (session_.ending()) return;
    const bool puk = line.text.starts_with(u"+CPIN: SIM PUK");
    if (!puk && !line.text.starts_with(u"+CPIN: SIM PIN")) return;
    setStatus(u"The SIM card asks for its " + Text(puk ? u"PUK" : u"PIN") +
                  u": put it in a phone and enter it there (or turn the PIN off); "
                  u"pcsms does not send it.",
              colours::lightRed);
}

void FormPcSms1::cmdStartno_Click() {
    // Found again after the device went away, the log keeps the day's history.
    textMode_.start(session_.lastFinding() == ModemSession::Finding::FoundAgain);
}

void FormPcSms1::deviceLost(bool first) {
    if (session_.ending()) return;
    // While the board was still being searched for, the search's tick opens the port
    // again anyway. A board already found is searched for again the same way.
    if (first)
        logNote(u"COM Port comm-error! " + decimal(comm_error::ioError) +
                u": the device went away; opening it again every " +
                decimal(searchPeriod.count() / 1000) + u" s.");
    TimerCom->stop();
    textMode_.stop();
    Frame1.setEnabled(false);
    Timer1->start();
}

void FormPcSms1::showHealth(const HealthState& state) {
    Control& line = window_["lblHealth"];
    line.setText(healthLine(state));
    // The words say it; the colour only helps the eye.
    switch (healthLevel(state)) {
        case 2: line.setBackground(colours::green); break;
        case 1: line.setBackground(colours::lightYellow); break;
        case 0: line.setBackground(colours::lightRed); break;
        default: line.setBackground(colours::buttonFace); break;
    }
}

void FormPcSms1::logNote(const Text& note) {
    const std::uint64_t size = RichTextBox1.size();
    const bool freshLine = size == 0 || RichTextBox1.at(size - 1) == '\n';
    RichTextBox1.append((freshLine ? Text() : Text(u"\r\n")) + note + u"\r\n");
}
