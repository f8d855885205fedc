// The SMS panel: send a message, read or delete stored messages, clear the log.
#include "form/form.h"
#include <utility>

#include "sms/arrival_notes.h"
#include "sms/message_check.h"
#include "sms/network_time.h"
#include "sms/sms_address.h"
#include "units/local_time.h"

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
    send_.start(number, body, parts, reportDelivery_);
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
    // A message that arrived and is not shown yet (announced and still to be read, or
    // stored unannounced during a restart) is shown before the delete takes it.
    arrivals_.whenShown([this, n] {
        // Places freed: the storage is counted again (a full one may take messages again).
        SendCommand(atCommand(n > 0 ? u"AT+CMGD=" + decimal(n) : Text(u"AT+CMGD=1,4"),
                              deletePatience, [this](const AtAnswer& a) {
                                  if (a.ok()) arrivals_.countAgain();
                              }));
    });
}

void FormPcSms1::cmdReadAll_Click() {
    arrivals_.readAll();
}

void FormPcSms1::messageArrived(const Arrival& arrival) {
    // Kept before it is shown: a message in the log is in the file.
    ReceivedFile::Row row{localTimeText(), arrival.sender, isoTime(arrival.timeStamp),
                          arrival.where, arrival.text};
    if (arrival.part)
        row.text = u"[part " + decimal(arrival.part->index) + u" of " +
                   decimal(arrival.part->count) + u"] " + row.text;
    if (received_.append(row)) {
        receivedFileFailed_ = false;
    } else if (!std::exchange(receivedFileFailed_, true)) {
        logNote(u"The received messages file " + fromUtf8(received_.path().string()) +
                u" cannot be written (" + fromUtf8(received_.error()) +
                u"); messages are still shown here.");
    }
    RichTextBox1.appendDecoded(arrivalNote(arrival));
}

void FormPcSms1::cmdClearTB_Click() {
    RichTextBox1.setText(Text());
}
