// How a message that arrived, and a stored message listed, read in the log.
#pragma once

#include <optional>
#include <vector>

#include "sms/arrival.h"
#include "sms/modem_storage.h"
#include "sms/read_pdu.h"

// A received message (an SMS-DELIVER) read out of its PDU, `where` it was stored; none
// for a PDU that holds no received message (one stored to send, a status report,
// something unreadable). 8-bit data comes as "8-bit data (hex): ..." text.
std::optional<Arrival> arrivalOf(const ReadPdu& pdu, const Text& where);
// "SMS from +381641234567 (13.12.2026 10:05:00): Pumpa 3 radi"; a part given up on says
// which it is: "...: [part 2 of 3] ...".
Text arrivalNote(const Arrival& arrival);
// The log's lines for a listing of every stored message, in order, a long message's
// parts joined at its first part: "SMS 3, unread, from +381... (13.12.2026 10:05:00):
// text", "SMS 4, sent, to +381...: text", "SMS 7+8, read, from ...". A stored message
// that cannot be read says so with its index.
std::vector<Text> listingNotes(const std::vector<ListedMessage>& listing);
