// A stored message read back as the phone shows it. The modem's text-mode answer to
// "AT+CMGR=<n>" is shown as it came, but text mode cannot always carry the text: a UCS2
// message comes as hex digits, an accented GSM letter as '?' from a modem in IRA, a part
// of a long message says nothing of the others. So the message is read once more in PDU
// mode, where the modem gives it as the network carried it ("AT+CMGF=0", "AT+CMGR=<n>",
// "AT+CMGF=1", each of them quiet), and its text is shown when it says more.
#pragma once

#include <functional>
#include <vector>

#include "channel/at_channel.h"

class MessageRead {
public:
    struct Events {
        // The message's text as the phone shows it, to be logged after the modem's lines.
        std::function<void(const Text& text)> decoded;
        // A write failed with this number.
        std::function<void(int number)> commError;
    };

    MessageRead(AtChannel& channel, Events events);

    // The modem answered "AT+CMGR=<index>" in text mode.
    void answered(int index, const AtAnswer& textMode);
    // The port is about to close. True when text mode is still to be put back: the
    // close then waits until the channel is idle.
    bool portClosing();

private:
    void readAsPdu();
    void putTextModeBack();
    void conclude();

    AtChannel& channel_;
    Events events_;
    int index_ = 0;
    std::vector<Text> textLines_;  // the text as text mode gave it, line by line
    Text pdu_;                     // the PDU read, in hex
    bool pduMode_ = false;         // "AT+CMGF=0" went out and text mode is not back yet
    bool reading_ = false;
    bool closing_ = false;
};

// What the log adds for a message read as this PDU, given the text text mode showed
// for it: "SMS text: ..." when the text says more than text mode did, "SMS part 2 of 3:
// ..." for a part of a long message, "SMS 8-bit data (hex): ..." for data; nothing when
// text mode showed it all already or the PDU cannot be read.
Text decodedNote(const Text& pduHex, const std::vector<Text>& textModeLines);
