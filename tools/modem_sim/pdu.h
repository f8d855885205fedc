#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "message_store.h"

// The PDU mode side of SMS: reading what a client sends with AT+CMGS and writing stored
// messages the way AT+CMGR and AT+CMGL show them.
namespace modem_sim {

enum class Alphabet { kGsm7, kEightBit, kUcs2 };

// The alphabet a data coding scheme (TP-DCS) names.
Alphabet alphabet_of(unsigned dcs);

// How a stored message travels: GSM 7-bit when its text allows, UCS2 otherwise.
Alphabet stored_alphabet(const StoredMessage& message);

struct SubmitPdu {
    std::string number;  // destination, "+" first when international
    std::string text;    // UTF-8; 8-bit data shows as hex digits
};

struct SubmitDecoding {
    std::optional<SubmitPdu> pdu;
    std::string error;  // why the PDU was refused, when pdu is empty
};

// Decodes the hex of an SMS-SUBMIT (service centre address first) that AT+CMGS=<length>
// announced; <length> counts the octets after the service centre address.
SubmitDecoding decode_submit(std::string_view hex, int tpdu_length);

struct DeliverPdu {
    std::string hex;
    int tpdu_length = 0;  // octets after the service centre address
};

// Encodes a stored message as an SMS-DELIVER from service centre smsc (may be empty).
DeliverPdu encode_deliver(const StoredMessage& message, std::string_view smsc);

// True for what a message can be sent to: digits, '*' and '#', up to 20, optionally after '+'.
bool is_phone_number(std::string_view number);

// True when text fits one SMS: 160 GSM 7-bit septets, or 70 UCS2 characters.
bool fits_single_sms(std::string_view text);

// True for "yy/MM/dd,hh:mm:ss+zz" (or "-zz"), the zone in quarters of an hour.
bool valid_timestamp(std::string_view timestamp);

}  // namespace modem_sim
