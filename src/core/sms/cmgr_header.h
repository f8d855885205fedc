// The header line a modem answers AT+CMGR with in text mode. With AT+CSDH=1 it also
// names the first octet and the data coding, which say how the text line after it is
// written (TS 27.005 3.4.3):
//   received  +CMGR: <stat>,<oa>,[<alpha>],<scts>[,<tooa>,<fo>,<pid>,<dcs>,<sca>,<tosca>,<length>]
//   stored    +CMGR: <stat>,<da>,[<alpha>][,<toda>,<fo>,<pid>,<dcs>,[<vp>],<sca>,<tosca>,<length>]
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/text.h"

struct CmgrHeader {
    Text status;                             // "REC UNREAD", "REC READ", "STO UNSENT", "STO SENT"
    bool submit = false;                     // a message stored to send or sent; else one received
    Text number;                             // <oa> or <da>, as written
    Text timeStamp;                          // <scts> of a received message
    std::optional<std::uint8_t> firstOctet;  // <fo>, with AT+CSDH=1
    std::optional<std::uint8_t> dcs;         // <dcs>, with AT+CSDH=1
    std::optional<std::size_t> length;       // <length>, with AT+CSDH=1
};

// The header in a text-mode "+CMGR: " line; nothing when the line is not one (a PDU-mode
// header, a status report, another answer). A field that is not a number 0-255 (or a
// length) where one belongs is left out.
std::optional<CmgrHeader> readCmgrHeader(const Text& line);
