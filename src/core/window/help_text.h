#pragma once

#include "base/text.h"

// The instructions shown on the help panel, eight lines each ended by CR LF.
inline Text helpText() {
    return u"- Set the COM port number (less then 20)\r\n"
           u"- Set Baud rate (9600).\r\n"
           u"- Set DevPass-password (not used in this application). \r\n"
           u"- Set Sample time - not used\r\n"
           u"- Set proper ucApp name (OK)\r\n"
           u"- Add users labels 1-8 - not used\r\n"
           u"- More devices can be connected to different ports and copy the exe version  under a "
           u"different name \r\n"
           u"and use the various COM ports.   \r\n";
}
