// Finding the board: INIT on every tick of Timer1 knocks with "AT", and the watchdog
// reports a silent port.
#include "form/form.h"
#include "units/port_settings.h"

namespace {

// A knock may be answered until the next one: it gives way to any other command.
constexpr Millis knockPatience = FormPcSms1::searchPeriod;

}  // namespace

void FormPcSms1::SendCommand(AtCommand command) {
    command.done = [this, then = std::move(command.done)](const AtAnswer& a) {
        if (a.end == AtAnswer::End::WriteFailed && !session_.ending()) showCommError(a.commError);
        if (then) then(a);
    };
    session_.channel().ask(std::move(command));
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
    // A command or a message holds the line (after SAVE-CLOSE the panel stays usable
    // while the search runs): this knock is skipped, as it would land in a message body
    // or take another command's answer. The next tick knocks again.
    if (session_.channel().busy()) return;
    const Text portSettings = portSettingsText(settings_.Baud);
    try {
        session_.open(portSettings);
    } catch (const CommError& e) {
        // Timer1 runs on: the next tick tries again with the same settings. No knock went
        // out, so the watchdog has no answer to wait for: the failure stays on the status
        // line until a tick gets further.
        TimerCom->stop();
        if (session_.resuming())
            setStatus(u"COM Port comm-error! " + decimal(comm_error::ioError) +
                          u" - waiting for the device to come back...",
                      colours::lightRed);
        else
            showCommError(e.number());
        return;
    }
    setStatus(u"Searching for uC code...", colours::lightYellow);
    TimerCom->start();
    // A board may answer with its own identification line in place of OK.
    AtCommand knock = atCommand(u"AT", knockPatience);
    knock.alsoOk = settings_.ucAppName;
    knock.givesWay = true;
    SendCommand(std::move(knock));
}

void FormPcSms1::TimerCom_Timer() {
    TimerCom->stop();
    setStatus(u"No response!", colours::lightRed);
}
