// Finding the board: the command line writer, INIT on every tick of Timer1, and the
// watchdog that reports a silent port.
#include "form/form.h"
#include "units/port_settings.h"

void FormPcSms1::SendCommand(const Text& command) {
    MSComm1.Output(command + u"\r");
    // The send's own command is answered after its body: the send reads that answer.
    if (!sendOutcome_) pending_.written(command, loop_.now());
}

void FormPcSms1::showCommError(int number) {
    switch (number) {
        case comm_error::invalidPort:
            setStatus(u"Invalid Port Number!", colours::lightRed);
            break;
        case comm_error::portAlreadyOpen:
            setStatus(u"Port already open!", colours::lightRed);
            break;
        default:
            setStatus(u"COM Port comm-error! " + decimal(number), colours::lightRed);
    }
}

void FormPcSms1::cmdInicijalizacija_Click() {
    // A send owns the line (after SAVE-CLOSE the panel stays usable while the search
    // runs): this knock is skipped, as it would land in the message body. The next tick
    // knocks again.
    if (sendOutcome_) return;
    try {
        MSComm1.setSettings(portSettingsText(settings_.Baud));
        MSComm1.setHandshaking(0);
        setStatus(u"Searching for uC code...", colours::lightYellow);
        TimerCom->start();
        if (!MSComm1.PortOpen()) {
            pending_.clear();
            MSComm1.setPortOpen(true);
        }
        MSComm1.setDTREnable(false);
        MSComm1.setRTSEnable(false);
        MSComm1.setRThreshold(1);
        MSComm1.setInputLen(1);
        SendCommand(u"AT");
    } catch (const CommError& e) {
        // Timer1 runs on: the next tick tries again with the same settings.
        showCommError(e.number());
    }
}

void FormPcSms1::TimerCom_Timer() {
    TimerCom->stop();
    setStatus(u"No response!", colours::lightRed);
}
