// The text line after a text-mode "+CMGR:" header, read as its header says it is written
// (TS 27.005 3.1, <data>): a GSM 7-bit message's text comes as the modem gave it, in its
// character set; a UCS2 or 8-bit message's octets, and any message's with a user data
// header, come as hex digits, the header's octets first.
#pragma once

#include "base/text.h"
#include "sms/cmgr_header.h"
#include "sms/user_data.h"

// The message in the line. Without <fo> and <dcs> (AT+CSDH=0) the line is the text as it
// came. A line that should be hex and is not stays as it came, with an error.
UserData readTextModeBody(const CmgrHeader& header, const Text& line);
