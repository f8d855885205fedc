// A stored message read back as the phone shows it. Text mode cannot always carry the
// text (a UCS2 message comes as hex digits, an accented GSM letter as '?' from a modem in
// IRA, a part of a long message says nothing of the others), and it cannot say where the
// text ends: a message with a line "OK" would end the answer early. So the message is
// first read quietly in PDU mode, where the modem gives it as the network carried it
// ("AT+CMGF=0", "AT+CMGR=<n>", "AT+CMGF=1", each of them quiet); then "AT+CMGR=<n>" in
// text mode shows the modem's own lines as they come, the message's own lines known to
// be the message's whatever they say; and its text is logged when it says more.
#pragma once

#include <functional>
#include <vector>

#include "session/modem_session.h"

class MessageRead : public Conversation {
public:
    struct Events {
        // The message's text as the phone shows it, to be logged after the modem's lines.
        std::function<void(const Text& text)> decoded;
        // A write failed with this number.
        std::function<void(int number)> commError;
    };

    MessageRead(ModemSession& session, Events events);

    // Reads the message stored at `index`.
    void read(int index);
    bool busy() const { return stage_ != Stage::Idle; }
    // The port is about to close. True when text mode is still to be put back: the
    // close then waits until the channel is idle.
    bool drain() override;

private:
    enum class Stage { Idle, PduMode, Pdu, TextModeBack, TextMode };
    void readAsPdu();
    void putTextModeBack();
    void readInTextMode();
    void conclude();
    // A write failed: said, and the read is over.
    bool writeFailed(const AtAnswer& answer);

    ModemSession& session_;
    AtChannel& channel_;
    Events events_;
    std::vector<int> waiting_;     // reads asked for while one is under way
    Stage stage_ = Stage::Idle;
    int index_ = 0;
    Text pdu_;                     // the PDU read, in hex
    bool pduMode_ = false;         // "AT+CMGF=0" went out and text mode is not back yet
};

// The lines text mode shows for the text of a message read as this PDU, as the receive
// path cuts them (a CR ends a line, an LF is dropped, no line is empty); none when text
// mode shows the message as hex digits (UCS2, 8-bit data) or the PDU cannot be read.
std::vector<Text> textModeLines(const Text& pduHex);
// What the log adds for a message read as this PDU, given the text text mode showed
// for it: "SMS text: ..." when the text says more than text mode did, "SMS part 2 of 3:
// ..." for a part of a long message, "SMS 8-bit data (hex): ..." for data, each with
// "[cut short: ...]" after it when the PDU ends early; nothing when text mode showed it
// all already or the PDU cannot be read.
Text decodedNote(const Text& pduHex, const std::vector<Text>& textModeLines);
