// A GSM module that stores the messages the network brings and announces them as it is
// set to: echo on, text or PDU mode (PDU after a restart), AT+CNMI with the modes it
// lists, a storage of a few places numbered from 0 or 1 (a message that finds it full
// waits in the network until a place is freed), AT+CPMS, AT+CMGR, AT+CMGL, AT+CMGD, and
// "+CMT:" delivery when asked for it. Every answer comes 10 ms after its command.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "sms/concatenation.h"
#include "support/rig.h"

// An SMS-DELIVER from `sender` ("+381641234567"), stamped 13.12.2026 10:05:00 +01:00,
// via +381640000000, in hex: GSM 7-bit when the text allows, UCS2 otherwise; a part of
// a long message with a concatenation header (8-bit reference).
std::string deliverPdu(const std::string& sender, const Text& text,
                       std::optional<SmsPartInfo> part = std::nullopt);

struct StoringModule : Rig {
    int firstIndex = 1;
    int capacity = 10;
    bool refusesCnmi = false;   // every AT+CNMI gets ERROR
    std::string cnmi = "0,0,0,0,0";
    std::string memoryStored = "SM";  // where arriving messages go ("ME": a Huawei's way)
    std::string readMemory = "SM";
    bool pduMode = true;
    struct Stored {
        int status = 0;  // 0 unread, 1 read
        std::string pdu;
    };
    std::map<int, Stored> store;           // by index
    std::vector<std::string> network;      // messages waiting for a place
    std::vector<std::string> commands;     // every command, as it came
    // Its health: the signal (0-31, 99 unknown), the registration (+CREG <stat>), the
    // operator, the SIM; whether it has LTE (AT+CEREG) and notices turned on (AT+CREG=2).
    int rssi = 20;
    int creg = 1;
    std::string operatorName = "Telenor SRB";
    std::string sim = "READY";
    bool lte = false;
    int cereg = 1;  // its LTE registration, with `lte`
    int cregNotices = 0;
    // Health commands that came while another command was unanswered, a message body
    // awaited, or the module in PDU mode (inside another conversation).
    int healthAmidOthers = 0;
    // Sending: the reference of the next message (+CMGS: <mr>, wrapping at 255), the
    // text-mode parameters, the messages' first octets as they went (a PDU's, or AT+CSMP's).
    int nextReference = 1;
    std::string csmp = "17,167,0,0";
    std::vector<int> sentFirstOctets;
    std::map<int, std::string> reports;  // delivery reports stored in "SR", by index
    // The network changes: with notices on, the module says so.
    void setRegistration(int stat);

    StoringModule();
    // The network brings a message: stored and announced as AT+CNMI says (or delivered on
    // the line with mt 2), or held when the storage is full.
    void deliver(const std::string& pdu);
    // The module restarts: PDU mode, announcements off, its start-up lines.
    void restart();
    // Starts the program and runs until the board is found and set up.
    void startAndSetUp();
    int used() const { return static_cast<int>(store.size()); }
    int mt() const { return cnmi.size() > 2 ? cnmi[2] - '0' : 0; }

private:
    void answer(const std::string& bytes);
    void storeOrHold(const std::string& pdu);
    Nanos answeredBy_{0};  // when the last answer goes out
    bool prompted_ = false;
    std::string body_;
};
