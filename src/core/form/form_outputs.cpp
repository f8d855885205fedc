// The board's outputs. A failed write here ends the program.
#include "form/form.h"

namespace {

// The board answers its own commands late or never: the next command waits this long.
constexpr Millis outputPatience{1000};
// The "?" query goes out this long after its press.
constexpr Millis queryDelay{200};
// A failed write on the outputs panel is shown this long before the program ends.
constexpr Millis stopDelay{3000};

}  // namespace

void FormPcSms1::outputCommand(const Text& command) {
    session_.channel().ask(atCommand(command, outputPatience, [this](const AtAnswer& a) {
        if (a.end == AtAnswer::End::WriteFailed && !session_.ending()) StopOnCommError(a.commError);
    }));
}

void FormPcSms1::cmdAll1_Click() {
    outputCommand(u"AT+AOH");
}

void FormPcSms1::cmdAll0_Click() {
    outputCommand(u"AT+AOL");
}

void FormPcSms1::cmdOut_Click(int n) {
    // The program keeps no state of the outputs: each press switches its output on.
    outputCommand(u"AT+O" + decimal(n) + u"H");
}

void FormPcSms1::cmdIspis_Click() {
    TimerCom->start();
    queryTimer_->startOnce(queryDelay);
}

void FormPcSms1::StopOnCommError(int number) {
    setStatus(u"COM Port communication error! Close App! " + decimal(number));
    // Shown for three seconds, while other events run; then the program ends.
    stopTimer_->startOnce(stopDelay);
}
