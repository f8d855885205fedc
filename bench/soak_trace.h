// What the simulator's trace (modem-sim --trace) tells of a soak run: which messages
// went out and how often, whether the modem was ever left waiting for a message body
// while commands came, how often the device went and the modem restarted, and what
// became of the messages the network brought, what the network was asked to report of the
// messages sent and what it reported.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace soak {

struct TraceFigures {
    // `SMS to` lines (whole messages sent) by the tag that starts their text ("#12 ...").
    std::map<long, int> sentByTag;
    int sent = 0;      // every `SMS to` line
    int untagged = 0;  // `SMS to` lines whose text has no tag
    int refusedPdus = 0;
    // Send commands the modem answered with an error in place of its prompt (a modem
    // restarted into PDU mode, or not ready for SMS).
    int sendCommandsRefused = 0;
    // Prompts for a body ("> "), and what ended them: a body (Ctrl-Z) or ESC, a command
    // line the modem took as body text (the modem left at the prompt), or the modem
    // itself dropping it (device gone, restart, client closed).
    int prompts = 0;
    int promptsLeft = 0;
    int promptsDropped = 0;
    bool promptAtEnd = false;
    std::vector<std::string> leftAt;  // the first lines taken as body text
    int devicesGone = 0, devicesBack = 0, restarts = 0, clientsConnected = 0;
    // Messages from the network: `SMS from` lines (whole ones) and `SMS part` lines.
    struct Arrivals {
        int stored = 0;            // stored in a slot (announced or not)
        int announcementLost = 0;  // of them, announced while a command ran, mode 1
        int direct = 0;            // given with +CMT, not stored
        int held = 0;              // found the storage full: waited in the network
        int waited = 0;            // came while the modem was not ready
    } messagesIn, partsIn;
    int deleteAll = 0;         // AT+CMGD=1,4
    int sendsRefusedFull = 0;  // `SMS to ... refused, memory full` (--keep-sent's copy)
    int sendsRefusedNoNetwork = 0;  // `SMS to ... refused, no network` (+CMS ERROR: 331)
    int networkLost = 0, networkBack = 0;  // `network: searching ...`, `network: home ...`

    // The status reports asked for (`report for N to "<number>" requested: ...`), one per
    // message or part sent with TP-SRR, in the order sent, and what became of them.
    struct Report {
        int reference = -1;
        std::string number;
        long tag = -1;          // the message's tag, from its `SMS to` line; -1 for a part
                                // of a long message that never went out whole
        std::string requested;  // `delivered`, `trying (0x20), then failed (0x41)`, ...
        std::vector<std::string> given;  // the statuses that reached the client
        int dropped = 0;        // not routed (AT+CNMI asks for none, or announcement lost)
        int unheard = 0;        // said on the line while no client had the device open
        int waited = 0;         // held or waited in the network, told once each
    };
    std::vector<Report> reports;
};

// What a report asked for ends with: Delivered, Failed, or None (a network that never
// reports).
enum class ReportEnd { Delivered, Failed, None };
ReportEnd reportEnd(const std::string& requested);

// Reads the trace's text.
TraceFigures readTrace(const std::string& trace);

// The tag at the start of a message's text: "#12 Pump 3" is 12; -1 without one.
long tagOf(const std::string& text);

}  // namespace soak
