// What a modem says of its message storage and of how it announces new messages, read
// out of the answers to "AT+CNMI?", "AT+CNMI=?", "AT+CPMS?" and "AT+CMGL=<stat>" (PDU
// mode), and the "AT+CNMI" this program asks for.
#pragma once

#include <optional>
#include <vector>

#include "base/text.h"

struct CnmiSetting {
    int mode = 0, mt = 0, bm = 0, ds = 0, bfr = 0;
    // New messages reach the line: mode 0 keeps them in the modem, mt 0 says nothing.
    bool announces() const { return mode != 0 && mt != 0; }
};
// "+CNMI: 2,1,0,0,0"; none when the answer has no such line.
std::optional<CnmiSetting> readCnmi(const std::vector<Text>& lines);

// The values a modem lists for each field of AT+CNMI ("+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)").
using CnmiChoices = std::vector<std::vector<int>>;
std::optional<CnmiChoices> readCnmiChoices(const std::vector<Text>& lines);
// The AT+CNMI that stores each new message and announces it with +CMTI: mode 2 where
// the modem lists it (an announcement waits while a command runs), else 1; delivery
// reports on the line (ds 1, else 2: stored and announced); the other fields off where the
// modem allows. Without a list, "AT+CNMI=2,1,0,0,0".
Text announcingCnmi(const std::optional<CnmiChoices>& choices);
// The same with mode 1, for a modem that refused mode 2 without listing its modes.
Text announcingCnmiMode1();

struct MemoryCount {
    Text memory;  // "SM", "ME", ...
    int used = 0;
    int total = 0;
};
// "+CPMS: "SM",9,10,"SM",9,10,"SM",9,10": the storage read and deleted from (the first)
// and the one new messages are stored in (the last listed).
struct StorageCounts {
    MemoryCount read;
    MemoryCount receive;
};
std::optional<StorageCounts> readStorageCounts(const std::vector<Text>& lines);

// One message of an "AT+CMGL" listing in PDU mode: "+CMGL: <index>,<stat>,[<alpha>],<length>"
// and the PDU on the next line.
struct ListedMessage {
    int index = 0;
    int status = 0;  // 0 unread, 1 read, 2 unsent, 3 sent
    Text pdu;
};
std::vector<ListedMessage> readListing(const std::vector<Text>& lines);

// The index a "+CMTI: "SM",7" (or a stored report's "+CDSI: "SR",3") names, with its
// memory; none for another line.
struct StoredAt {
    Text memory;
    int index = 0;
};
std::optional<StoredAt> readCmti(const Text& line);
