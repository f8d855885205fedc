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
