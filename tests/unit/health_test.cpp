// The modem's health: read quietly beside everything else, never inside it; shown in words
// on a line of its own; its changes noted once each, a flapping link summed up.
#include <gtest/gtest.h>

#include "health/health_state.h"
#include "support/storing_module.h"

namespace {

std::size_t countOf(const Text& text, const Text& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != Text::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The modem's answers, read and said in words.
TEST(HealthLine, AnswersInWords) {
    struct Case {
        const char* csq;
        const char* creg;  // as answered to AT+CREG?
        const char* cops;
        const char* cpin;
        const char16_t* line;
        int level;
    };
    const Case cases[] = {
        {"+CSQ: 21,0", "+CREG: 0,1", "+COPS: 0,0,\"Telenor SRB\"", "+CPIN: READY",
         u"Signal -71 dBm (good) · Telenor SRB · home network", 2},
        {"+CSQ: 31,99", "+CREG: 2,5,\"00C3\",\"1A2B\"", "+COPS: 0,0,\"A1 SRB\",0", "+CPIN: READY",
         u"Signal -51 dBm (excellent) · A1 SRB · roaming", 1},
        {"+CSQ: 0,0", "+CREG: 0,1", "+COPS: 0,0,\"mts\"", "+CPIN: READY",
         u"Signal -113 dBm (poor) · mts · home network", 1},
        {"+CSQ: 99,99", "+CREG: 0,2", "+COPS: 0", "+CPIN: READY",
         u"Signal unknown · searching for a network", 1},
        {"+CSQ: 10,0", "+CREG: 0,0", "+COPS: 0", "+CPIN: READY",
         u"Signal -93 dBm (fair) · not on a network", 1},
        {"+CSQ: 15,0", "+CREG: 0,3", "+COPS: 0", "+CPIN: READY", u"Registration denied", 0},
        {"+CSQ: 15,0", "+CREG: 0,4", "+COPS: 0", "+CPIN: READY", u"Signal -83 dBm (good)", 1},
        {"+CSQ: 15,0", "+CREG: 0,2", "+COPS: 0", "+CPIN: SIM PIN", u"SIM asks for its PIN", 0},
        {"+CSQ: 15,0", "+CREG: 0,2", "+COPS: 0", "+CPIN: SIM PUK", u"SIM asks for its PUK", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csq + std::string(" ") + c.creg);
        HealthState s;
        ASSERT_TRUE(readSignal(latin1(c.csq), s.signalDbm));
        s.registration = *readRegistration(latin1(c.creg), true);
        s.operatorName = *readOperator(latin1(c.cops));
        s.sim = *readSim(latin1(c.cpin));
        EXPECT_EQ(healthLine(s), c.line);
        EXPECT_EQ(healthLevel(s), c.level);
    }
    std::optional<int> dbm;
    EXPECT_FALSE(readSignal(u"+CSQ: 32,0", dbm));
    EXPECT_FALSE(readSignal(u"+CSQ: 20", dbm));
    EXPECT_EQ(readRegistration(u"+CREG: 2", false), Registration::Searching);  // a notice
    EXPECT_EQ(readRegistration(u"+CEREG: 1,\"00C3\",\"01A2B3C4\",7", false), Registration::Home);
    EXPECT_EQ(healthLine(HealthState{}), u"");
}

TEST(Health, ShownOnItsLineAndNoticesTurnedOn) {
    StoringModule m;
    m.startAndSetUp();
    EXPECT_EQ(m["lblHealth"].text(), u"Signal -73 dBm (good) · Telenor SRB · home network");
    EXPECT_EQ(m["lblHealth"].background(), colours::green);
    EXPECT_EQ(m["lblHealth"].accessibleName, "Modem health");
    EXPECT_EQ(m.cregNotices, 2);
    EXPECT_EQ(m.log().find(u"+CSQ"), Text::npos) << "quiet: not in the log";
    // A notice changes the line at once; the polling reads the rest.
    m.setRegistration(2);
    m.loop.runFor(50ms);
    EXPECT_EQ(m["lblHealth"].text(), u"Signal -73 dBm (good) · searching for a network");
    m.loop.runFor(ModemHealth::firstRounds + 1s);
    EXPECT_EQ(m["lblHealth"].text(), u"Signal unknown · searching for a network");
    EXPECT_EQ(m["lblHealth"].background(), colours::lightYellow);
}

TEST(Health, NeverAskedInsideAnotherConversation) {
    StoringModule m;
    m.startAndSetUp();
    // A busy hour: messages in and out (Unicode ones in PDU mode), reads, all through the
    // polling rounds.
    for (int i = 0; i < 40; ++i) {
        m.window["txtTelBroj"].takeUserText(u"\"+381641234567\"");
        m.window["txtMsg"].takeUserText(i % 2 ? u"Pumpa radi" : u"Пумпа ради");
        m["cmdSendMsg"].press();
        m.loop.runFor(std::chrono::milliseconds(700 + 37 * i));
        m["cmdReadMsg(1)"].press();
        m.deliver(deliverPdu("+381641234567", u"Alarm " + decimal(i)));
        m.loop.runFor(std::chrono::milliseconds(2300 + 53 * i));
    }
    m.loop.runFor(10s);
    EXPECT_EQ(m.healthAmidOthers, 0);
    std::size_t polls = 0;
    for (const std::string& c : m.commands) polls += c == "AT+CSQ";
    EXPECT_GE(polls, 5u) << "the polling went on";
}

TEST(Health, ALossAndAReturnAreNotedOnceEachAndAFlappingLinkSummedUp) {
    StoringModule m;
    m.startAndSetUp();
    m.setRegistration(2);
    m.loop.runFor(ModemHealth::pollPeriod + 1s);  // polled meanwhile: still lost
    m.setRegistration(1);
    m.rssi = 20;
    m.loop.runFor(ModemHealth::firstRounds + 1s);
    EXPECT_EQ(countOf(m.log(), u"Network lost: searching (signal unknown)."), 1u) << show(m.log());
    EXPECT_EQ(countOf(m.log(), u"Network back: Telenor SRB, home network."), 1u) << show(m.log());
    m.setRegistration(3);
    m.loop.runFor(1s);
    EXPECT_EQ(countOf(m.log(), u"Registration denied by the network."), 1u);
    EXPECT_EQ(m["lblHealth"].background(), colours::lightRed);
    m.setRegistration(1);
    m.loop.runFor(1s);

    // Lost and back every few seconds for a minute: a few notes, then one summary.
    const std::size_t before = countOf(m.log(), u"Network ");
    for (int i = 0; i < 12; ++i) {
        m.setRegistration(2);
        m.loop.runFor(2s);
        m.setRegistration(1);
        m.rssi = 20;
        m.loop.runFor(3s);
    }
    m.loop.runFor(ModemHealth::steadyAfterFlapping + 5s);
    EXPECT_LE(countOf(m.log(), u"Network ") - before, 6u) << show(m.log());
    EXPECT_EQ(countOf(m.log(), u"Network unstable: lost "), 1u) << show(m.log());
    EXPECT_NE(m.log().find(u"within minutes; on the network again (Telenor SRB)."), Text::npos);
}

TEST(Health, TheSimsStateAndAnLteModule) {
    StoringModule m;
    m.lte = true;
    m.creg = 2;  // on LTE only: its GSM registration still searching
    m.startAndSetUp();
    EXPECT_EQ(m["lblHealth"].text(), u"Signal -73 dBm (good) · Telenor SRB · home network");
    m.sim = "SIM PUK";
    m.loop.runFor(ModemHealth::pollPeriod + 1s);
    EXPECT_EQ(m["lblHealth"].text(), u"SIM asks for its PUK");
    EXPECT_EQ(countOf(m.log(), u"SIM: asks for its PUK."), 1u) << show(m.log());
}

}  // namespace

namespace {

// An SMS-STATUS-REPORT for the message with reference `mr` to +381641234567, sent
// 13.12.2026 10:05:00 and settled 10:05:02 (+01:00), with status `st`.
std::string reportPdu(int mr, int st) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", mr);
    std::string out = std::string("079183610400000006") + hex + "0C91836114325476" + "62213101500040" +
                      "62213101502040";
    std::snprintf(hex, sizeof hex, "%02X", st);
    return out + hex;
}

struct Reporting : StoringModule {
    Reporting() {
        startAndSetUp();
        reportDelivery(true);
    }
    void reportDelivery(bool on) {
        if (window["chkReport"].checked() != on) window["chkReport"].press();
    }
    void send(const Text& text) {
        window["txtTelBroj"].takeUserText(u"\"+381641234567\"");
        window["txtMsg"].takeUserText(text);
        window["cmdSendMsg"].press();
        loop.runFor(5s);
    }
    void cds(int mr, int st) {
        port.receive("\r\n+CDS: 25\r\n" + reportPdu(mr, st) + "\r\n");
        loop.runFor(100ms);
    }
};

TEST(DeliveryReports, EachMessageIsMatchedByItsReferenceAndNotedOnce) {
    Reporting m;
    // A text-mode message: AT+CSMP's first octet asks for the report, for it alone.
    m.send(u"Pumpa 3 radi");
    EXPECT_EQ(m.sentFirstOctets.back(), 49);
    EXPECT_EQ(m.csmp, "17,167,0,0") << "put back after the message";
    m.cds(1, 0x00);
    EXPECT_EQ(countOf(m.log(), u"SMS to +381641234567 delivered (13.12.2026 10:05:02)."), 1u) << show(m.log());
    m.cds(1, 0x00);  // the same report again: the message is settled, the report is nobody's
    EXPECT_EQ(countOf(m.log(), u"Delivery report for no message sent from here (to +381641234567, "
                               u"reference 1): received by the phone."),
              1u);

    // A message of two parts in PDU mode: TP-SRR in each, delivered when both are.
    m.send(Text(100, u'Ж'));
    EXPECT_EQ(m.sentFirstOctets[1], 0x71);
    EXPECT_EQ(m.sentFirstOctets[2], 0x71);
    m.cds(3, 0x20);  // still trying: nothing said
    m.cds(2, 0x00);
    EXPECT_EQ(countOf(m.log(), u"SMS to +381641234567 delivered"), 1u) << "one part is not the message";
    m.cds(3, 0x00);
    EXPECT_EQ(countOf(m.log(), u"SMS to +381641234567 delivered"), 2u);

    // A long message whose first part failed: said once; its other part's reports after it
    // (still trying, then failed) are its own, heard without a word.
    m.send(Text(100, u'Ж'));  // parts 4 and 5
    m.cds(4, 0x43);
    m.cds(5, 0x20);
    m.cds(5, 0x46);
    EXPECT_EQ(countOf(m.log(), u"SMS to +381641234567 not delivered: not obtainable (TS 23.040)."), 1u);
    EXPECT_EQ(countOf(m.log(), u"Delivery report for no message"), 1u) << show(m.log());
    m.nextReference = 4;  // the references of what follows, as before

    // A failure in words; a report read from where the modem stored it.
    m.send(u"Tlak 2,4");
    m.cds(4, 0x41);
    EXPECT_EQ(countOf(m.log(), u"SMS to +381641234567 not delivered: incompatible destination (TS 23.040)."), 1u);
    m.send(u"Tlak 2,5");
    m.reports[3] = reportPdu(5, 0x00);
    m.port.receive("\r\n+CDSI: \"SR\",3\r\n");
    m.loop.runFor(1s);
    EXPECT_EQ(countOf(m.log(), u"SMS to +381641234567 delivered"), 3u) << show(m.log());
    EXPECT_EQ(m.readMemory, "SM") << "the read storage put back";

    // The send's own note stays as it was.
    EXPECT_EQ(countOf(m.log(), u"SMS Msg send OK!"), 5u);
}

// A module that restarted without a word refuses the text-mode send command; with a
// report asked for, its AT+CSMP goes back all the same, and the message is sent once text
// mode is back (the refusal came from the restart), with its report.
TEST(DeliveryReports, AQuietRestartBeforeAMessageWithAReport) {
    Reporting m;
    m.pduMode = true;
    m.cnmi = "0,0,0,0,0";
    m.cregNotices = 0;
    auto module = m.port.board;
    m.port.board = [&](const std::string& bytes) {
        if (bytes.rfind("AT+CMGS=\"", 0) == 0 && m.pduMode)
            return m.port.receiveAfter(10ms, "\r\n+CMS ERROR: 304\r\n");
        module(bytes);
    };
    m.send(u"Pumpa 3 radi");
    m.loop.runFor(3s);
    EXPECT_EQ(countOf(m.log(), u"SMS Msg send OK!"), 1u) << show(m.log());
    EXPECT_EQ(m.sentFirstOctets.back(), 49);
    EXPECT_EQ(m.csmp, "17,167,0,0");
    EXPECT_EQ(m.cnmi, "2,1,0,1,0") << "announcements set again";
    EXPECT_EQ(m.cregNotices, 2) << "registration notices turned on again";
    m.cds(1, 0x00);
    EXPECT_EQ(countOf(m.log(), u"SMS to +381641234567 delivered"), 1u);
}

TEST(DeliveryReports, AWrappedReferenceBelongsToTheNewestMessage) {
    Reporting m;
    m.nextReference = 255;
    m.send(u"Prva");   // 255
    m.send(u"Druga");  // 0
    m.cds(0, 0x00);
    m.cds(255, 0x46);
    EXPECT_EQ(countOf(m.log(), u"SMS to +381641234567 delivered"), 1u) << show(m.log());
    EXPECT_EQ(countOf(m.log(), u"not delivered: validity period expired"), 1u);
    // Without the box, no report is asked for.
    m.reportDelivery(false);
    m.send(u"Treca");
    EXPECT_EQ(m.sentFirstOctets.back(), 17);
}

}  // namespace
