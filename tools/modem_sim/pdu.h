#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "message_store.h"

// The PDU mode side of SMS: reading what a client sends with AT+CMGS and writing stored
// messages the way AT+CMGR and AT+CMGL show them.
namespace modem_sim {

// The alphabet a data coding scheme (TP-DCS) names.
Alphabet alphabet_of(unsigned dcs);

// The data coding scheme (TP-DCS) of an alphabet: 0, 4 or 8.
unsigned dcs_of(Alphabet alphabet);

// How a stored message travels: as its alphabet says, or GSM 7-bit when its text allows and
// UCS2 otherwise.
Alphabet stored_alphabet(const StoredMessage& message);

// The user data length of a stored message's text, header left out: septets of GSM 7-bit
// (an escaped character counts two), octets of UCS2 or 8-bit data.
std::size_t text_length(const StoredMessage& message);

struct SubmitPdu {
    std::string number;  // destination, "+" first when international
    std::string text;    // UTF-8; 8-bit data shows as hex digits
    Alphabet alphabet = Alphabet::kGsm7;
    std::string header;             // user data header without its length octet; empty for none
    bool report_requested = false;  // TP-SRR: the sender wants a status report
};

struct SubmitDecoding {
    std::optional<SubmitPdu> pdu;
    std::string error;  // why the PDU was refused, when pdu is empty
};

// Decodes the hex of an SMS-SUBMIT (service centre address first) that AT+CMGS=<length>
// announced; <length> counts the octets after the service centre address. The user data must
// fit one SMS (160 septets or 140 octets, header included), and a header must be well formed.
SubmitDecoding decode_submit(std::string_view hex, int tpdu_length);

struct EncodedPdu {
    std::string hex;
    int tpdu_length = 0;  // octets after the service centre address
};

// A stored copy of a message sent is an SMS-SUBMIT with these: relative validity period
// (TP-VPF 2), no reply path, no status report; kept 24 hours; no message reference. A part of
// a long message has the user data header indicator (TP-UDHI) as well.
constexpr int kStoredSubmitFirstOctet = 0x11;
constexpr int kStoredSubmitValidity = 0xA7;
// A stored received message is an SMS-DELIVER with no more messages waiting.
constexpr int kDeliverFirstOctet = 0x04;
constexpr int kUserDataHeaderIndicator = 0x40;

// The first octet (TP-MTI and the rest) of the PDU a stored message reads as.
int first_octet(const StoredMessage& message);

// Encodes a received message as an SMS-DELIVER from service centre smsc (may be empty).
EncodedPdu encode_deliver(const StoredMessage& message, std::string_view smsc);
// Encodes a message to send, or sent, as an SMS-SUBMIT to its number, via smsc (may be empty).
EncodedPdu encode_submit(const StoredMessage& message, std::string_view smsc);
// A status report is an SMS-STATUS-REPORT for a message sent from here (TP-SRQ 0), with no
// more messages waiting (TP-MMS): 0x06.
constexpr int kStatusReportFirstOctet = 0x06;
// TP-SRR in an SMS-SUBMIT's first octet: a status report is requested.
constexpr int kStatusReportRequest = 0x20;

// Encodes a status report as an SMS-STATUS-REPORT from service centre smsc (may be empty):
// TP-MR, TP-RA, TP-SCTS, TP-DT and TP-ST, no parameter indicator.
EncodedPdu encode_status_report(const StatusReport& report, std::string_view smsc);
// The PDU a stored message reads as: SMS-STATUS-REPORT for a status report, SMS-SUBMIT for
// "STO UNSENT" and "STO SENT", else SMS-DELIVER.
EncodedPdu encode_stored(const StoredMessage& message, std::string_view smsc);

// True for what a message can be sent to: digits, '*' and '#', up to 20, optionally after '+'.
bool is_phone_number(std::string_view number);

// True when text fits one SMS: 160 GSM 7-bit septets, or 70 UCS2 characters.
bool fits_single_sms(std::string_view text);

// True for "yy/MM/dd,hh:mm:ss+zz" (or "-zz"), the zone in quarters of an hour.
bool valid_timestamp(std::string_view timestamp);

}  // namespace modem_sim
