/*
 * A scripted GSM module for the tests. Its constructor hands every write the program makes on the
 * fake port to answer, which records the command, changes the module's state and queues a reply 10
 * ms later, echo first. deliver and storeOrHold play the network's side: a message goes onto the
 * line, into the lowest free place, or into the waiting list when the store is full, and a delete
 * posts the waiting list back through deliver. deliverPdu builds the hex messages the store holds,
 * and restart and setRegistration push the module's own unsolicited lines.
 */
#include "support/storing_module.h"

#include <gtest/gtest.h>

#include "sms/gsm_alphabet.h"
#include "sms/octets.h"
#include "sms/septet_packing.h"

namespace {

std::string hex(const Octets& octets) {
    return utf8(hexText(octets));
}

// A count below 256 as the two hex digits of one octet; a larger count keeps only its low octet
// through the cast.
std::string twoDigits(std::size_t n) {
    return hex(Octets{static_cast<std::uint8_t>(n)});
}

}  // namespace

std::string deliverPdu(const std::string& sender, const Text& text, std::optional<SmsPartInfo> part) {
    // A leading '+' is dropped, then the digits go in pairs with each pair swapped and an odd last
    // digit padded with F: "123" gives "21F3".
    const std::string digits = sender.substr(sender[0] == '+' ? 1 : 0);
    std::string address;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        address += i + 1 < digits.size() ? digits[i + 1] : 'F';
        address += digits[i];
    }
    Octets header;
    // A part carries the concatenation header before its user data; each field keeps only its low
    // octet through the casts.
    if (part)
        header = concatenationHeader(static_cast<std::uint8_t>(part->reference),
                                     static_cast<std::uint8_t>(part->count),
                                     static_cast<std::uint8_t>(part->index));
    const auto septets = gsmSeptets(text);
    std::string userData;
    std::size_t length = 0;
    // When the text fits the GSM alphabet, the length counts septets, the header's included, and
    // the septets are packed with the header's size passed along; otherwise each UTF-16 unit goes
    // out high octet first and the length counts octets.
    if (septets) {
        length = (header.empty() ? 0 : headerSeptets(header.size())) + septets->size();
        userData = hex(header) + hex(packSeptets(*septets, header.size()));
    } else {
        Octets octets;
        for (char16_t c : text) {
            octets.push_back(static_cast<std::uint8_t>(c >> 8));
            octets.push_back(static_cast<std::uint8_t>(c & 0xFF));
        }
        length = header.size() + octets.size();
        userData = hex(header) + hex(octets);
    }
    // The address length counts digits, not octets: "+381641234567" gives 12, written as one hex
    // octet.
    return std::string("0791836104000000") + (part ? "44" : "04") + twoDigits(digits.size()) +
           "91" + address + "00" + (septets ? "00" : "08") + "62213101500040" +
           twoDigits(length) + userData;
}

StoringModule::StoringModule() {
    // Every write the program makes on the port reaches answer.
    port.board = [this](const std::string& bytes) { answer(bytes); };
}

void StoringModule::startAndSetUp() {
    start();
    // 6 s of virtual time must cover the search, text mode and the announcement setup; a board not
    // found by then fails the test, showing the status line.
    loop.runFor(6s);
    ASSERT_TRUE(form->session().found()) << show(status());
}

void StoringModule::answer(const std::string& bytes) {
    // A write that does not end in CR is a message body after the "> " prompt; it is kept for the
    // first-octet record and gets no reply.
    if (bytes.empty() || bytes.back() != '\r') {
        body_ = bytes;  // a message's body, its Ctrl-Z to follow
        return;
    }
    const std::string c = bytes.substr(0, bytes.size() - 1);
    commands.push_back(c);
    // A health query counts as interleaved when the last reply, due 10 ms after its command, has
    // not gone out yet, when a send awaits its body, or when the module is in PDU mode.
    const bool health = c == "AT+CSQ" || c.rfind("AT+CREG", 0) == 0 || c.rfind("AT+CEREG", 0) == 0 ||
                        c == "AT+COPS?" || c == "AT+CPIN?";
    if (health && (loop.now() < answeredBy_ || prompted_ || pduMode)) ++healthAmidOthers;
    answeredBy_ = loop.now() + 10ms;
    if (c.rfind("AT+CMGS=", 0) == 0) {
        prompted_ = true;
        return port.receiveAfter(10ms, c + "\r\r\n> ");
    }
    // While prompted, the next CR-ended write closes the send: there is no echo, only +CMGS with
    // the next reference.
    if (prompted_) {  // the body, up to its Ctrl-Z
        prompted_ = false;
        // In PDU mode the record takes the body's third and fourth hex digits, so a body starting
        // "0011" records 17; in text mode stoi reads AT+CSMP's first field, so "17,167,0,0"
        // records 17.
        sentFirstOctets.push_back(pduMode ? std::stoi(body_.substr(2, 2), nullptr, 16) : std::stoi(csmp));
        const int mr = nextReference;
        // References wrap from 255 back to 0.
        nextReference = (nextReference + 1) % 256;
        return port.receiveAfter(10ms, "\r\n+CMGS: " + std::to_string(mr) + "\r\n\r\nOK\r\n");
    }
    std::string out = c + "\r";  // the echo
    auto reply = [&](const std::string& text) { out += "\r\n" + text + "\r\n"; };
    auto ok = [&] { reply("OK"); };
    if (c == "AT" || c == "AT+CMGF=1" || c == "AT+CMGF=0") {
        // The last character picks the mode: AT+CMGF=0 sets PDU mode, AT+CMGF=1 text mode.
        if (c != "AT") pduMode = c.back() == '0';
        ok();
    } else if (c == "AT+CMGF?") {
        reply(std::string("+CMGF: ") + (pduMode ? "0" : "1"));
        ok();
    } else if (c.rfind("AT+CNMI", 0) == 0 && refusesCnmi) {
        reply("ERROR");
    } else if (c == "AT+CNMI?") {
        reply("+CNMI: " + cnmi);
        ok();
    } else if (c == "AT+CNMI=?") {
        reply("+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)");
        ok();
    } else if (c.rfind("AT+CNMI=", 0) == 0) {
        // AT+CNMI=2,1,0,1,0 stores "2,1,0,1,0", and mt() then reads its third character, 1.
        cnmi = c.substr(8);
        ok();
    } else if (c == "AT+CSMP?") {
        reply("+CSMP: " + csmp);
        ok();
    } else if (c.rfind("AT+CSMP=", 0) == 0) {
        csmp = c.substr(8);
        ok();
    } else if (c == "AT+CSCS?") {
        reply("+CSCS: \"IRA\"");
        ok();
    } else if (c == "AT+CSQ") {
        reply("+CSQ: " + std::to_string(rssi) + ",0");
        ok();
    } else if (c == "AT+CREG?") {
        reply("+CREG: " + std::to_string(cregNotices) + "," + std::to_string(creg));
        ok();
    } else if (c == "AT+CREG=?") {
        reply("+CREG: (0-2)");
        ok();
    } else if (c.rfind("AT+CREG=", 0) == 0) {
        // AT+CREG=2 sets notices to 2, read from the last character.
        cregNotices = c.back() - '0';
        ok();
    } else if (c == "AT+CEREG?" && lte) {
        reply("+CEREG: 0," + std::to_string(cereg));
        ok();
    } else if (c == "AT+COPS?") {
        // The operator is named only while the module is registered.
        reply(creg == 1 || creg == 5 || (lte && cereg == 1) ? "+COPS: 0,0,\"" + operatorName + "\"" : std::string("+COPS: 0"));
        ok();
    } else if (c == "AT+CPIN?") {
        reply("+CPIN: " + sim);
        ok();
    } else if (c == "AT+CPMS?") {
        // All three memories report the same counts; the first is whatever AT+CPMS= chose, the
        // third is where arrivals go.
        const std::string n = std::to_string(used()) + "," + std::to_string(capacity);
        reply("+CPMS: \"" + readMemory + "\"," + n + ",\"SM\"," + n + ",\"" + memoryStored + "\"," + n);
        ok();
    } else if (c.rfind("AT+CPMS=\"", 0) == 0) {
        // Nine characters precede the memory name, so AT+CPMS="ME" sets "ME".
        readMemory = c.substr(9, 2);
        ok();
    } else if (c.rfind("AT+CMGR=", 0) == 0) {
        const int index = std::stoi(c.substr(8));
        const auto at = store.find(index);
        // Reports come only from SR in PDU mode. A missing index, or reading a memory other than
        // the arrivals', gives +CMS ERROR: 321 with no OK.
        if (readMemory == "SR" && reports.count(index) && pduMode) {
            reply("+CMGR: 0,,25\r\n" + reports[index]);
            ok();
        } else if (at == store.end() || readMemory != memoryStored) {
            reply("+CMS ERROR: 321");
        } else if (pduMode) {
            // The status goes out before it is set to read, so a first read says unread. The
            // length is the PDU's octets less the 8 of the fixed 16-digit prefix that deliverPdu
            // writes.
            reply("+CMGR: " + std::to_string(at->second.status) + ",," +
                  std::to_string(at->second.pdu.size() / 2 - 8) + "\r\n" + at->second.pdu);
            at->second.status = 1;
            ok();
        } else {
            // Text mode gives a fixed reply whatever is stored, and marks nothing read.
            reply("+CMGR: \"REC READ\",\"+381641234567\",,\"26/12/13,10:05:00+04\"\r\n(text)");
            ok();
        }
    } else if (c.rfind("AT+CMGL=", 0) == 0 && pduMode) {
        // Only AT+CMGL=4 lists read messages as well; in text mode, a listing falls through to
        // ERROR.
        const bool all = c == "AT+CMGL=4";
        for (auto& [index, m] : store) {
            if (!all && m.status != 0) continue;
            reply("+CMGL: " + std::to_string(index) + "," + std::to_string(m.status) + ",," +
                  std::to_string(m.pdu.size() / 2 - 8) + "\r\n" + m.pdu);
            m.status = 1;
        }
        ok();
    } else if (c.rfind("AT+CMGD=", 0) == 0) {
        // AT+CMGD=1,4 empties the store; any other form erases the index stoi reads, which stops
        // at a comma.
        if (c == "AT+CMGD=1,4")
            store.clear();
        else
            store.erase(std::stoi(c.substr(8)));
        ok();
        // A place is free: the network brings what waited.
        std::vector<std::string> waiting;
        // Swapping first lets deliver hold again whatever still finds no place. The OK goes out
        // first, and every waiting message arrives 100 ms later, in the order it waited.
        waiting.swap(network);
        port.receiveAfter(10ms, out);
        for (const std::string& pdu : waiting) loop.after(100ms, [this, pdu] { deliver(pdu); });
        return;
    } else {
        reply("ERROR");
    }
    port.receiveAfter(10ms, out);
}

void StoringModule::deliver(const std::string& pdu) {
    // With mt 2 and announcements on, PDU mode puts the message straight on the line and stores
    // nothing; text mode falls back to storing.
    if (mt() == 2 && cnmi[0] != '0') {
        const std::string length = std::to_string(pdu.size() / 2 - 8);
        if (pduMode) return port.receive("\r\n+CMT: ," + length + "\r\n" + pdu + "\r\n");
    }
    storeOrHold(pdu);
}

void StoringModule::storeOrHold(const std::string& pdu) {
    if (used() >= capacity) {
        network.push_back(pdu);
        return;
    }
    // The lowest free index from firstIndex: with 1 and 2 taken and firstIndex 1, the message goes
    // to 3.
    int index = firstIndex;
    while (store.count(index)) ++index;
    store[index] = Stored{0, pdu};
    // A message is announced only when both the mode and mt are nonzero.
    if (cnmi[0] != '0' && mt() != 0)
        port.receive("\r\n+CMTI: \"" + memoryStored + "\"," + std::to_string(index) + "\r\n");
}

void StoringModule::setRegistration(int stat) {
    creg = stat;
    // Losing registration also loses the signal reading.
    if (stat != 1 && stat != 5) rssi = 99;
    if (cregNotices > 0) port.receive("\r\n+CREG: " + std::to_string(stat) + "\r\n");
}

void StoringModule::restart() {
    // The store and the waiting messages survive a restart; only the settings the program made go
    // back to their start values.
    cregNotices = 0;
    pduMode = true;
    cnmi = "0,0,0,0,0";
    readMemory = "SM";
    port.receive("\r\nRDY\r\n\r\n+CFUN: 1\r\n\r\n+CPIN: READY\r\n\r\nCall Ready\r\n\r\nSMS Ready\r\n");
}
