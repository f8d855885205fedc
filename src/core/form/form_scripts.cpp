// Scripts: a message handed over by `pcsms --send` goes the road a click gives it, in
// its turn; `--status` gets the board's state in words; each message that arrived is
// told to whoever runs `--on-receive`.
#include "form/form.h"

#include <utility>

#include "health/health_state.h"
#include "sms/message_check.h"
#include "sms/network_time.h"
#include "sms/sms_address.h"

namespace {

// A script may give the number as a user types it in the box, "+381641234567" with its
// quotes, or bare, as shells make easy; both mean the same.
Text quotedNumber(const Text& number) {
    // A number that already holds a quote is taken as typed and passed on unchanged.
    if (number.find(u'"') != Text::npos) return number;
    const std::size_t comma = number.find(u',');  // a type after it: "+381...",145
    // With no comma the whole number is wrapped, so +123 becomes "+123".
    if (comma == Text::npos) return u"\"" + number + u"\"";
    // With a comma only the part before it is quoted and the type stays after it: +123,145 becomes
    // "+123",145.
    return u"\"" + number.substr(0, comma) + u"\"" + number.substr(comma);
}

// The references are joined by spaces, and a negative one (no reference given) shows as "?": {7,
// -1} gives "7 ?". An empty list gives a single "?".
Text referencesText(const std::vector<int>& references) {
    Text text;
    for (int reference : references)
        text += (text.empty() ? Text() : Text(u" ")) +
                (reference < 0 ? Text(u"?") : decimal(reference));
    return text.empty() ? Text(u"?") : text;
}

}  // namespace

// The number is put in its typed form before any check, so the log and the refusal show it as a
// user would have typed it. Each check that fails answers `reply` at once and returns without
// queueing.
void FormPcSms1::sendFromScript(const Text& numberGiven, const Text& body, ScriptReply reply) {
    const Text number = typedNumber(quotedNumber(numberGiven));
    SmsParts parts = splitSms(body);
    if (session_.ending() || session_.closing())
        return reply(ScriptVerdict::Failed, u"SMS not sent: pcsms is closing the port.");
    if (!session_.found())
        return reply(ScriptVerdict::NoBoard, u"SMS not sent: the board is not found yet.");
    if (const Text why = whyNotSent(number, body, parts); !why.empty()) {
        logNote(u"A message from the command line to " + number + u" refused: " + why);
        return reply(ScriptVerdict::Failed, why);
    }
    if (scriptQueue_.size() >= scriptQueueBound)
        return reply(ScriptVerdict::Failed,
                     u"SMS not sent: " + decimal(scriptQueueBound) +
                         u" messages from the command line wait already; try again later.");
    // If no send is busy, the loop below takes this message straight away.
    scriptQueue_.push_back({number, body, std::move(parts), std::move(reply)});
    startScriptMessages();
}

void FormPcSms1::startScriptMessages() {
    // A message that fails its turn's checks is answered and the loop moves on at once, so one
    // stale message never holds up those behind it. The loop stops once send_ reports busy.
    while (!send_.busy() && !scriptQueue_.empty()) {
        ScriptMessage message = std::move(scriptQueue_.front());
        scriptQueue_.pop_front();
        // At its turn it is checked as a click is: the board may have gone meanwhile.
        if (session_.ending() || session_.closing()) {
            message.reply(ScriptVerdict::Failed, u"SMS not sent: pcsms is closing the port.");
            continue;
        }
        if (!session_.found()) {
            message.reply(ScriptVerdict::NoBoard, u"SMS not sent: the board is not found now.");
            continue;
        }
        if (textMode_.notReady()) {
            message.reply(ScriptVerdict::Failed,
                          u"SMS not sent: the modem is not ready for SMS yet; try again in a "
                          u"moment.");
            continue;
        }
        logNote(u"A message from the command line to " + message.number + u" (" +
                decimal(static_cast<long long>(message.parts.parts.size())) + u" SMS):");
        Frame1.setEnabled(false);
        window_["cmdSendMsg"].setEnabled(false);
        setStatus(u"sending...");
        // Records which status change showed "sending...", so the send's end can tell whether that
        // text still stands.
        sendingShown_ = statusChanges_;
        // Holding the reply here marks this send as a script's, so its end answers this script and
        // not a click.
        scriptSending_ = std::move(message.reply);
        send_.start(message.number, message.body, message.parts, reportDelivery_);
    }
    // Waiting messages keep the panel: a click comes after them.
    if (!scriptQueue_.empty()) {
        Frame1.setEnabled(false);
        window_["cmdSendMsg"].setEnabled(false);
    }
}

void FormPcSms1::scriptSendEnded(const Text& note) {
    // std::exchange empties scriptSending_ before the reply runs, so a send started by a click,
    // with no reply held, answers nobody, and no reply runs twice. An empty note falls back to a
    // failed write.
    if (ScriptReply reply = std::exchange(scriptSending_, nullptr)) {
        if (send_.sent())
            reply(ScriptVerdict::Sent, referencesText(send_.references()));
        else
            reply(
                ScriptVerdict::Failed,
                note.empty() ? Text(u"SMS Msg send FAILED: the port could not be written.") : note);
    }
    // Whichever send just ended, the next waiting message gets its turn.
    startScriptMessages();
}

Text FormPcSms1::scriptStatus() const {
    const Text port = u" (COM " + decimal(settings_.ComPort) + u")";
    Text status;
    // The board line is chosen in this order: found, resuming, ending or closing, then not found
    // yet. Each case ends its line with a newline.
    if (session_.found())
        status =
            u"Board: found, answered " + foundLine_ + port + u"\n" +
            (textMode_.notReady() ? u"Modem: not ready for SMS yet\n" : u"Modem: ready for SMS\n");
    else if (session_.resuming())
        status = u"Board: not found: its device went away; waiting for it" + port + u"\n";
    else if (session_.ending() || session_.closing())
        status = u"Board: not found: pcsms is closing the port" + port + u"\n";
    else
        status = u"Board: not found yet" + port + u"\n";
    // The network line is added only when the health state gives some words.
    if (const Text network = healthLine(health_.state()); !network.empty())
        status += u"Network: " + network + u"\n";
    if (!scriptQueue_.empty())
        status += u"Messages from the command line waiting: " +
                  decimal(static_cast<long long>(scriptQueue_.size())) + u"\n";
    return status;
}

// With no hook set, nothing is built.
void FormPcSms1::arrivedForScripts(const Arrival& arrival) {
    if (!arrivalHook_) return;
    ScriptArrival told{arrival.sender, isoTime(arrival.timeStamp), arrival.text};
    // A part whose others never came gets a prefix, for example "[part 2 of 3] hello".
    if (arrival.part)
        told.text = u"[part " + decimal(arrival.part->index) + u" of " +
                    decimal(arrival.part->count) + u"] " + told.text;
    arrivalHook_(told);
}

void FormPcSms1::noteFromScripts(const Text& note) {
    // A program that is ending leaves its log alone.
    if (!session_.ending()) logNote(note);
}
