// A message as the PDUs that send it (SMS-SUBMIT, TS 23.040 9.2.2.2), one for each part,
// for "AT+CMGS=<length>" in PDU mode. No service centre is given ("00"), so the modem
// uses its own. Each part asks for a status report only when told to, keeps 24 hours (relative validity
// period 167), and leaves the message reference to the modem (0). The parts of a longer
// message carry a header naming the message by the caller's reference, their count and
// their place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/text.h"
#include "sms/sms_parts.h"

constexpr std::uint8_t validity24Hours = 167;

struct SubmitPdu {
    Text hex;                    // "00" (no service centre) and the TPDU, upper-case hex
    std::size_t tpduLength = 0;  // the octets after the "00": AT+CMGS=<tpduLength>
};

struct SubmitPdus {
    std::vector<SubmitPdu> pdus;  // one a part, in order
    Text error;                   // why none can be made; pdus is then empty
};

// The PDUs that send the parts to the number as typed in the number box (see
// destinationField). `reference` names a message of more than one part; give each such
// message a new one. More parts than smsMaxParts, or a number that cannot be an
// address, give an error and no PDU.
SubmitPdus submitPdus(const Text& typedNumber, const SmsParts& parts, std::uint8_t reference,
                      bool statusReport = false);
