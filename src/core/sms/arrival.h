// A message that arrived, as it is shown and kept: who sent it, when the network stamped
// it, where the modem put it, and its text as the phone shows it.
#pragma once

#include <optional>

#include "base/text.h"
#include "sms/concatenation.h"

struct Arrival {
    Text sender;     // as the network gave it: a number ("+381641234567") or a name
    Text timeStamp;  // as the modem writes it: "26/12/13,10:05:00+04"; empty when unknown
    Text where;      // where it was stored ("SM 7"; "SM 7, SM 8" for a joined one), or "direct"
    Text text;
    std::optional<SmsPartInfo> part;  // one part of a long message, not joined (yet)
};
