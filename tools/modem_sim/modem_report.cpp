// Status reports: what the network says became of a message sent with a report requested
// (TP-SRR in PDU mode, AT+CSMP's first octet in text mode), and how the modem gives it to its
// client, as AT+CNMI's <ds> says.
#include <cstdio>

#include "escape.h"
#include "inbox_file.h"
#include "modem.h"
#include "pdu.h"

namespace modem_sim {

namespace {

constexpr int kInternationalType = 145;
constexpr int kNationalType = 129;

// The simulator's clock has no date: the centre takes every message at the fixed time of
// messages without a time stamp, 26/12/13,10:00:00+04, and a status is stamped as much later
// as it comes after the message. A report comes at most 20 minutes after: the day stays.
std::string stamp_after(Modem::Millis after) {
    const std::string base = kDefaultTimestamp;
    const long long seconds = 10 * 3600 + after.count() / 1000;
    char time[16];
    std::snprintf(time, sizeof time, "%02lld:%02lld:%02lld", seconds / 3600 % 24, seconds / 60 % 60,
                  seconds % 60);
    return base.substr(0, 9) + time + base.substr(17);
}

}  // namespace

// Each status the network is to report comes report_delay later than the one before, the
// first that long after the message was sent. A network that never reports sends nothing.
void Modem::request_reports(const SubmitPdu& message, int reference) {
    const std::string name = report_name(reference, message.number);
    if (report_statuses_.empty()) {
        trace(name + " requested: none will come");
        return;
    }
    std::string words;
    Millis after{0};
    for (const int status : report_statuses_) {
        words += (words.empty() ? "" : ", then ") + status_words(status);
        after += Millis(config_.report_delay_ms);
        StoredMessage report;
        report.report = StatusReport{reference, message.number, stamp_after(Millis(0)),
                                     stamp_after(after), status};
        enter_network({now_ + after, std::move(report), {}});
    }
    trace(name + " requested: " + words);
}

// <ds> 1: given at once as +CDS; 2: stored in "SR" and announced as +CDSI; 0: not routed to the
// client at all, and dropped. Under <mode> 0 a report is stored and not announced, under
// <mode> 1 one that comes while a command is in progress is stored and its announcement lost,
// as for messages.
bool Modem::route_report(Arrival& arrival) {
    const StatusReport& report = *arrival.part.report;
    const std::string name = report_name(report.reference, report.recipient);
    const std::string words = status_words(report.status);
    const int mode = indications_[0];
    const int ds = indications_[3];
    if (ds == 0) {
        trace(name + " dropped, AT+CNMI asks for none: " + words);
        return true;
    }
    const bool lost = mode == 1 && command_in_progress();
    if (ds == 1 && mode != 0 && !lost) {
        trace(name + " given directly: " + words);
        if (text_mode_) {
            announce("+CDS: " + report_fields(report));
        } else {
            const EncodedPdu pdu = encode_status_report(report, service_centre_);
            announce("+CDS: " + std::to_string(pdu.tpdu_length) + "\r\n" + pdu.hex);
        }
        return true;
    }
    const auto index = report_store_.add(arrival.part);
    if (!index) return wait(arrival, "held, memory full");
    const std::string stored = name + " stored in SR at " + std::to_string(*index);
    if (mode == 0) {
        trace(stored + ": " + words);
    } else if (lost) {
        trace(stored + ", announcement lost: " + words);
    } else {
        trace(stored + ": " + words);
        announce("+CDSI: \"SR\"," + std::to_string(*index));
    }
    return true;
}

// <fo>,<mr>,<ra>,<tora>,<scts>,<dt>,<st>: the text mode form of +CDS, and of a stored report
// read (after its <stat>).
std::string Modem::report_fields(const StatusReport& report) const {
    const int type = report.recipient.starts_with('+') ? kInternationalType : kNationalType;
    return std::to_string(kStatusReportFirstOctet) + "," + std::to_string(report.reference) +
           ",\"" + to_charset(report.recipient) + "\"," + std::to_string(type) + ",\"" +
           report.sent + "\",\"" + report.discharged + "\"," + std::to_string(report.status);
}

}  // namespace modem_sim
