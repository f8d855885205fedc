// What became of each message sent with a delivery report asked for. The modem gives each
// part a reference ("+CMGS: <mr>", 0-255, wrapping); the network's report names it and
// the recipient, and comes as "+CDS:" on the line (the SMS-STATUS-REPORT's PDU on the next
// line in PDU mode, its fields on the one line in text mode) or stored ("+CDSI:", read by
// the arrivals from where it was stored). A message is delivered when every part is; its
// fate is noted once. A report for nothing sent from here is shown as what it is. No
// report is no failure: a message is forgotten quietly after three days.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <vector>

#include "base/event_loop.h"
#include "session/modem_session.h"
#include "sms/read_pdu.h"

// TP-ST in words (TS 23.040 9.2.3.15), and whether it is final: delivered, still trying,
// or given up.
struct ReportStatus {
    enum class Kind { Delivered, Trying, Failed };
    Kind kind = Kind::Failed;
    Text words;
};
ReportStatus reportStatus(int status);

// A text-mode "+CDS: <fo>,<mr>,[<ra>],[<tora>],<scts>,<dt>,<st>"; an error when it is not one.
StatusReport readTextModeReport(const Text& line);

class DeliveryReports {
public:
    struct Events {
        // A line of the program's own for the log.
        std::function<void(const Text& note)> note;
    };

    static constexpr Nanos forgetAfter = std::chrono::hours(72);

    DeliveryReports(ModemSession& session, EventLoop& loop, Events events);

    // A message went out, every part with a report asked for: the number as typed and
    // each part's reference.
    void expect(const Text& number, const std::vector<int>& references);
    // A report arrived (its PDU read, or its text-mode line).
    void report(const StatusReport& report);
    // Messages still waiting for a report.
    std::size_t waiting() const { return sent_.size(); }

private:
    struct Sent {
        Text number;               // as typed, for the note
        Text digits;               // to match the report's recipient
        std::set<int> references;  // parts not delivered yet
        Text lastDone;             // the latest part's delivery time
        Nanos at{0};
        bool noted = false;        // a part failed and said so: the rest is heard silently
    };
    void direct(const ModemLine& header);
    void forgetOld();

    EventLoop& loop_;
    Events events_;
    std::deque<Sent> sent_;  // oldest first
};
