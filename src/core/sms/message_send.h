// One message on its way, from its command to the modem's verdict, as a state with
// timers. The modem takes "AT+CMGS=<number>", prompts with "> ", takes the body up to
// Ctrl-Z and answers "+CMGS: <mr>" and OK, or an error. The body goes out two seconds
// after the command at the soonest, and only once the modem has prompted for it; the
// note comes half a second after the body at the soonest, once the verdict is in.
// Plain ASCII in one SMS that reads the same in the modem's IRA and GSM alphabets goes
// out so, exactly as typed. Any other message goes out as the phone will show it: the
// modem's character set is asked first; a modem in IRA takes the rest of ASCII as typed,
// one in ISO 8859-1 Latin text in one SMS; any other text goes out in PDU mode (GSM 7-bit
// or UCS2, in parts when it is long), each part with its own verdict, and text mode is
// put back afterwards. A board that cannot say its character set (it only relays)
// gets the text as typed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/event_loop.h"
#include "session/modem_session.h"
#include "sms/sms_parts.h"
#include "sms/submit_pdu.h"

class MessageSend : public Conversation {
public:
    struct Events {
        // The message is on its way: the status line says so.
        std::function<void()> sending;
        // The send is over; `note` is what the log says of the message (empty when a
        // failed write was reported instead).
        std::function<void(const Text& note)> ended;
        // A write failed with this number.
        std::function<void(int number)> commError;
        // The send command was refused in a way that may mean the modem lost text mode
        // (a restart): `then` learns whether text mode had to be set again (and was).
        std::function<void(std::function<void(bool restored)> then)> checkTextMode;
        // Every part went out with a delivery report asked for: the number as typed and
        // the reference the modem gave each part ("+CMGS: <mr>"), to match the reports by.
        std::function<void(const Text& number, const std::vector<int>& references)> reportsDue;
    };

    MessageSend(ModemSession& session, EventLoop& loop, Events events);

    // Starts sending; the number and body, cut into its parts, have been checked (whyNotSent).
    // With `report`, each part asks for a delivery report: a PDU by its TP-SRR, a text-mode
    // message by the first octet of AT+CSMP (set for it alone and put back after).
    void start(const Text& number, const Text& body, const SmsParts& parts, bool report = false);
    bool busy() const { return stage_ != Stage::Idle; }
    // The last message went out whole: the modem took every part.
    bool sent() const { return sent_; }
    // The reference the modem gave each part of the last message ("+CMGS: <mr>"), in
    // order; -1 for a part it gave none.
    const std::vector<int>& references() const { return references_; }
    // The port is about to close. A modem that may be waiting for the body is told to
    // drop it (what of the body has not gone out yet is dropped first). True when the
    // modem's settings are still to be put back: the close then waits until the channel
    // is idle; each goes out once the modem has answered the command before it.
    bool drain() override;

private:
    enum class Stage {
        Idle,
        SetUp,      // asking the character set, PDU mode
        Queued,     // the send command waits its turn
        Prompting,  // the send command is out: the prompt and two seconds are awaited
        Body,       // the body is out: the verdict and half a second are awaited
        Cancelled,  // ESC went out in place of (the rest of) the body
        PutBack,    // the fate is known: settings go back, then the note
    };

    // A step of the set-up: one command, its answer read by `next`; `putBack` is the
    // command that undoes it. The first step waits its turn behind other commands; the
    // rest follow it with nothing in between.
    void setUp(const Text& command, std::function<void(const AtAnswer&)> next,
               const Text& putBack = {}, bool first = false);
    void charsetKnown(const AtAnswer& answer);
    void sendAsPdus(const SmsParts& parts);
    // A message in text mode: with a report asked for, AT+CSMP's first octet is set first.
    void sendAsText(const Text& body, bool first);
    void sendPart();
    // The send command; `wireBody` is the body as it goes out (the text, or a PDU in hex).
    // The first step of a message waits its turn; after the set-up it follows at once.
    void sendCommand(const Text& command, const Text& wireBody, bool first);
    // "SMS Msg send FAILED: " and, for a message in parts, which part failed and which
    // went out before it.
    Text failed(const Text& why) const;
    // A note on a message whose fate is not known: "SMS Msg send: ..." likewise.
    Text unknown(const Text& why) const;
    Text portClosedNote() const;
    void commandAnswered(const AtAnswer& answer);
    // A refusal of the send command before any prompt: nothing of the body went out.
    void refused(const Text& result);
    void promptedOrWaited();
    void writeBody();
    void verdictOrWaited();
    // The message's fate is known: the settings go back, then the note.
    void conclude(const Text& note);
    void putBackNext();
    void end(const Text& note);
    Text failedSetup(const Text& command, const AtAnswer& answer) const;
    // A write failed: reported, and the send is over without a note.
    void writeFailed(int number);
    bool closing() const { return session_.closing() || session_.ending(); }

    ModemSession& session_;
    AtChannel& channel_;
    Events events_;
    std::unique_ptr<Timer> timer_;

    Stage stage_ = Stage::Idle;
    // The two facts a stage joins: the prompt and the two seconds (Prompting), the
    // verdict and the half second (Body). Both cleared as the stage begins.
    bool arrived_ = false;
    bool waited_ = false;
    Text number_, body_;
    SmsParts parts_;
    Text wireBody_;
    Text command_;                   // the send command, for a second try
    bool triedAgain_ = false;        // sent once more after text mode was put back
    std::vector<SubmitPdu> pdus_;    // a message sent in PDU mode, one a part
    std::size_t part_ = 0;           // the part on its way
    std::uint8_t reference_ = 0;     // the last long message's reference
    std::optional<Text> note_;       // the note, once known
    std::vector<Text> putBack_;      // commands that put back what the message changed
    bool report_ = false;            // a delivery report is asked for
    std::vector<int> references_;    // "+CMGS: <mr>" of each part that went out
    bool sent_ = false;              // every part went out
};
