// The SMS panel: send a message, read or delete stored messages, clear the log.
#include "form/form.h"
#include "sms/message_check.h"
#include "sms/sms_address.h"

namespace {

// How long the modem may take to answer a delete (deleting all may take a module several
// seconds).
constexpr Millis deletePatience{10000};

}  // namespace

void FormPcSms1::cmdSendMsg_Click() {
    if (send_.busy()) return;  // one message at a time (the button is disabled meanwhile)
    const Text number = typedNumber(window_["txtTelBroj"].text());
    const Text body = window_["txtMsg"].text();
    const SmsParts parts = splitSms(body);  // cut once, for the checks and the send
    if (const Text why = whyNotSent(number, body, parts); !why.empty()) {
        setStatus(why);
        return;
    }
    if (textMode_.notReady()) {
        setStatus(u"SMS not sent: the modem is not ready for SMS yet; try again in a moment.");
        return;
    }
    Frame1.setEnabled(false);
    window_["cmdSendMsg"].setEnabled(false);
    setStatus(u"sending...");
    sendingShown_ = statusChanges_;
    send_.start(number, body, parts);
}

void FormPcSms1::messageEnded(const Text& note) {
    if (session_.ending()) return;  // the window is closing: nothing more is said
    if (!note.empty()) {
        RichTextBox1.append(u"\r\n" + note);
        // A send that ends while the status line still shows "sending..." says so there too.
        if (statusChanges_ == sendingShown_) setStatus(note);
    }
    window_["cmdSendMsg"].setEnabled(true);
    Frame1.setEnabled(true);
}

void FormPcSms1::cmdReadMsg_Click(int n) {
    read_.read(n);
}

void FormPcSms1::cmdDelMsg_Click(int n) {
    SendCommand(
        atCommand(n > 0 ? u"AT+CMGD=" + decimal(n) : Text(u"AT+CMGD=1,4"), deletePatience));
}

void FormPcSms1::cmdClearTB_Click() {
    RichTextBox1.setText(Text());
}
