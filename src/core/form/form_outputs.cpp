// The board's outputs. A failed write here ends the program.
#include "form/form.h"

void FormPcSms1::cmdAll1_Click() {
    try {
        SendCommand(u"AT+AOH");
    } catch (const CommError& e) {
        StopOnCommError(e.number());
    }
}

void FormPcSms1::cmdAll0_Click() {
    try {
        SendCommand(u"AT+AOL");
    } catch (const CommError& e) {
        StopOnCommError(e.number());
    }
}

void FormPcSms1::cmdOut_Click(int n) {
    try {
        const auto& colour = window_("cmdOut", n).background();
        if (colour == colours::buttonFace)
            SendCommand(u"AT+O" + decimal(n) + u"H");
        else if (colour == colours::outputOn)
            SendCommand(u"AT+O" + decimal(n) + u"L");
    } catch (const CommError& e) {
        StopOnCommError(e.number());
    }
}

void FormPcSms1::cmdIspis_Click() {
    try {
        TimerCom->start();
        PumpWait(0.2);
        SendCommand(u"AT+AOR");
    } catch (const CommError& e) {
        StopOnCommError(e.number());
    }
}

void FormPcSms1::StopOnCommError(int number) {
    setStatus(u"COM Port communication error! Close App! " + decimal(number));
    PumpWait(3);
    endProgram();
    throw ProgramEnding{};
}
