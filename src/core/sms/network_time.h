// The time stamp the network puts on a message (TP-SCTS), as a modem writes it in text
// mode and as this program reads it out of a PDU: "yy/MM/dd,hh:mm:ss±zz", the zone in
// quarters of an hour.
#pragma once

#include "base/text.h"

// "13.12.2026 10:05:00": the sender's own time, as a phone shows it. A stamp that is not
// of this form is given back as it is.
Text shownTime(const Text& stamp);
// "2026-12-13T10:05:00+01:00" (ISO 8601 with the sender's offset), for files; empty for
// a stamp that is not of this form.
Text isoTime(const Text& stamp);
