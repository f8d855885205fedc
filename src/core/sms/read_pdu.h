// A stored or received message as a modem shows it in PDU mode (AT+CMGR with
// AT+CMGF=0): the service centre's address first, then an SMS-DELIVER (a message
// received) or an SMS-SUBMIT (a message stored to send, or sent).
#pragma once

#include "base/text.h"
#include "sms/user_data.h"

struct ReadPdu {
    bool submit = false;  // an SMS-SUBMIT; else an SMS-DELIVER
    Text serviceCentre;   // "+" first when international; empty when the PDU names none
    Text number;          // the sender of a received message, the destination of a stored one
    Text timeStamp;       // a received message's, as text mode writes it: "26/01/02,03:04:05+04"
    UserData userData;
    Text error;  // why the PDU cannot be read (whole); the rest holds what could be
};

// Reads the hex of a PDU as AT+CMGR shows it, service centre first. A status report, or
// anything that is not whole hex of a message, gives an error.
ReadPdu readPdu(const Text& hex);

// An SMS-STATUS-REPORT (TS 23.040 9.2.2.3): what became of a message sent with a report
// asked for, as "+CDS: <length>" brings it or AT+CMGR reads it from "SR".
struct StatusReport {
    int reference = -1;   // TP-MR: the "+CMGS: <mr>" of the message
    Text recipient;       // TP-RA
    Text sentStamp;       // TP-SCTS, as text mode writes time stamps
    Text doneStamp;       // TP-DT: when it was delivered, or the attempt ended
    int status = -1;      // TP-ST
    Text error;           // why the PDU is no status report
};
StatusReport readStatusReport(const Text& hex);
