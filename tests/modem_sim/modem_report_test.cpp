// Status reports of messages sent with one requested: when they come, what they hold, and how
// AT+CNMI's <ds> has the modem give them (+CDS, or stored in "SR" and +CDSI), on the modem's
// own clock.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "clocked_modem.h"
#include "concatenation.h"
#include "pdu.h"

namespace modem_sim {
namespace {

using namespace testing_support;

const std::string kTextSend = "AT+CMGS=\"+381641234567\"\rhello\x1a";
// "hello" to +381641234567 with TP-SRR (first octet 0x31), as a client asking for a report
// sends it.
const std::string kPduSend =
    "AT+CMGS=19\r079183610400000031000C918361143254760000FF05E8329BFD06\x1a";
const std::string kSent = PROMPT + line("+CMGS: 1") + OK;
const std::string kSentTime = "\"26/12/13,10:00:00+04\"";
// The report of message 1, delivered 2 s after it was sent: text mode fields, and the
// SMS-STATUS-REPORT from the default service centre.
const std::string kFields =
    "6,1,\"+381641234567\",145," + kSentTime + ",\"26/12/13,10:00:02+04\",0";
const std::string kReportPdu =
    "0791836104000000"  // service centre
    "06"                // SMS-STATUS-REPORT, no more messages, TP-SRQ 0
    "01"                // TP-MR
    "0C91836114325476"  // TP-RA +381641234567
    "62213101000040"    // TP-SCTS 26/12/13,10:00:00+04
    "62213101002040"    // TP-DT 26/12/13,10:00:02+04
    "00";               // TP-ST delivered
// The same up to its TP-DT, for the reports of message 1 with other times and statuses.
const std::string kReportHead = kReportPdu.substr(0, kReportPdu.size() - 16);
const std::string kRequested = "report for 1 to \"+381641234567\" requested: delivered";

// A message sent at 0; its report is due at 2000. `setup` goes first (its answers are not
// compared); `before` at 1900 (a command line begun), `after` at 3000.
struct ReportCase {
    const char* name;
    std::string setup;
    std::vector<int> statuses;  // as the control channel chose them
    std::string send;
    std::string before;
    std::string after;
    std::string expected;  // everything said after the setup's answers, the +CMGS answer too
    std::string note;      // a line the trace must hold
    int stored = 0;        // reports in "SR" at the end
};

const ReportCase kReportCases[] = {
    {"text mode, given directly",
     "AT+CMGF=1;+CSMP=49;+CNMI=2,1,0,1\r",
     {0},
     kTextSend,
     "",
     "",
     kSent + line("+CDS: " + kFields),
     "report for 1 to \"+381641234567\" given directly: delivered"},
    {"PDU mode, given directly",
     "AT+CNMI=2,1,0,1\r",
     {0},
     kPduSend,
     "",
     "",
     kSent + line("+CDS: 25\r\n" + kReportPdu),
     "report for 1 to \"+381641234567\" given directly: delivered"},
    {"text mode, stored and read",
     "AT+CMGF=1;+CSMP=49;+CNMI=2,1,0,2\r",
     {0},
     kTextSend,
     "",
     "AT+CPMS=\"SR\"\rAT+CMGR=1\rAT+CMGL=\"ALL\"\r",
     kSent + line("+CDSI: \"SR\",1") + line("+CPMS: 1,30,0,30,0,30") + OK +
         line("+CMGR: \"REC UNREAD\"," + kFields) + OK + line("+CMGL: 1,\"REC READ\"," + kFields) +
         OK,
     "report for 1 to \"+381641234567\" stored in SR at 1: delivered",
     1},
    {"PDU mode, stored and read",
     "AT+CNMI=2,1,0,2\r",
     {0},
     kPduSend,
     "",
     "AT+CPMS=\"SR\"\rAT+CPMS?\rAT+CMGR=1\rAT+CMGL=4\r",
     kSent + line("+CDSI: \"SR\",1") + line("+CPMS: 1,30,0,30,0,30") + OK +
         line("+CPMS: \"SR\",1,30,\"SM\",0,30,\"SM\",0,30") + OK +
         line("+CMGR: 0,,25\r\n" + kReportPdu) + OK + line("+CMGL: 1,1,,25\r\n" + kReportPdu) + OK,
     "report for 1 to \"+381641234567\" stored in SR at 1: delivered",
     1},
    {"ds 0: none",
     "AT+CMGF=1;+CSMP=49;+CNMI=2,1,0,0\r",
     {0},
     kTextSend,
     "",
     "",
     kSent,
     "report for 1 to \"+381641234567\" dropped, AT+CNMI asks for none: delivered"},
    {"no report asked for",
     "AT+CMGF=1;+CNMI=2,1,0,1\r",
     {0},
     kTextSend,
     "",
     "",
     kSent,
     "SMS to \"+381641234567\": hello"},
    {"mode 0 stores it unannounced",
     "AT+CMGF=1;+CSMP=49;+CNMI=0,0,0,1\r",
     {0},
     kTextSend,
     "",
     "",
     kSent,
     "report for 1 to \"+381641234567\" stored in SR at 1: delivered",
     1},
    {"mode 1 during a command: stored, announcement lost",
     "AT+CMGF=1;+CSMP=49;+CNMI=1,1,0,2\r",
     {0},
     kTextSend,
     "AT",
     "\r",
     kSent + OK,
     "report for 1 to \"+381641234567\" stored in SR at 1, announcement lost: delivered",
     1},
    {"mode 2 during a command: after its final result",
     "AT+CMGF=1;+CSMP=49;+CNMI=2,1,0,1\r",
     {0},
     kTextSend,
     "AT",
     "\r",
     kSent + OK + line("+CDS: " + kFields),
     "report for 1 to \"+381641234567\" given directly: delivered"},
    {"failed",
     "AT+CMGF=1;+CSMP=49;+CNMI=2,1,0,1\r",
     {0x41},
     kTextSend,
     "",
     "",
     kSent + line("+CDS: 6,1,\"+381641234567\",145," + kSentTime + ",\"26/12/13,10:00:02+04\",65"),
     "report for 1 to \"+381641234567\" given directly: failed (0x41)"},
    {"trying, then delivered",
     "AT+CNMI=2,1,0,1\r",
     {0x20, 0},
     kPduSend,
     "",
     "",
     kSent + line("+CDS: 25\r\n" + kReportHead + "6221310100204020") +  // 10:00:02, trying
         line("+CDS: 25\r\n" + kReportHead + "6221310100404000"),       // 10:00:04, delivered
     "report for 1 to \"+381641234567\" requested: trying (0x20), then delivered"},
    {"a network that never reports",
     "AT+CMGF=1;+CSMP=49;+CNMI=2,1,0,1\r",
     {},
     kTextSend,
     "",
     "",
     kSent,
     "report for 1 to \"+381641234567\" requested: none will come"},
};

class ModemReport : public testing::TestWithParam<ReportCase> {};

TEST_P(ModemReport, Routed) {
    const ReportCase& c = GetParam();
    Clocked m;
    m.feed(0, c.setup);
    m.modem.choose_reports(c.statuses);
    m.output.clear();
    m.feed(0, c.send);
    if (!c.before.empty()) m.feed(1900, c.before);
    m.at(2000);
    m.feed(3000, c.after);
    m.at(10'000);
    EXPECT_EQ(m.output, c.expected);
    EXPECT_TRUE(m.noted(c.note)) << testing::PrintToString(m.notes);
    EXPECT_EQ(m.modem.report_store().used(), c.stored);
}

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

std::string report_case_name(const testing::TestParamInfo<ReportCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ModemReport, testing::ValuesIn(kReportCases), report_case_name);

// Nothing comes before its time, and the time is the option's.
TEST(ModemReportTiming, ComesAfterTheDelay) {
    ModemConfig config = quiet_config();
    config.report_delay_ms = 5000;
    Clocked m(config);
    m.feed(0, "AT+CMGF=1;+CSMP=49;+CNMI=2,1,0,1\r");
    m.feed(100, kTextSend);
    EXPECT_TRUE(m.noted(kRequested));
    m.output.clear();
    m.at(5099);
    EXPECT_EQ(m.output, "");
    m.at(5100);
    EXPECT_EQ(m.output,
              line("+CDS: 6,1,\"+381641234567\",145," + kSentTime + ",\"26/12/13,10:00:05+04\",0"));
}

// The reference counts to 255 and wraps to 0; the report of each carries its own.
TEST(ModemReportTiming, ReferenceWraps) {
    Clocked m;
    m.feed(0, "AT+CMGF=1;+CNMI=2,1,0,1\r");
    for (int i = 1; i < 255; ++i) m.feed(0, kTextSend);
    m.feed(0, "AT+CSMP=49\r");
    m.output.clear();
    m.feed(0, kTextSend + kTextSend);
    EXPECT_EQ(m.output, PROMPT + line("+CMGS: 255") + OK + PROMPT + line("+CMGS: 0") + OK);
    m.output.clear();
    m.at(2000);
    EXPECT_EQ(
        m.output,
        line("+CDS: 6,255,\"+381641234567\",145," + kSentTime + ",\"26/12/13,10:00:02+04\",0") +
            line("+CDS: 6,0,\"+381641234567\",145," + kSentTime + ",\"26/12/13,10:00:02+04\",0"));
}

// Each part of a long message has its own reference and its own report.
TEST(ModemReportTiming, EachPartOfALongMessage) {
    Clocked m;
    m.feed(0, "AT+CNMI=2,1,0,1\r");
    m.output.clear();
    for (int part : {1, 2}) {
        const StoredMessage message{MessageStatus::kStoSent,
                                    "+381641234567",
                                    {},
                                    part == 1 ? std::string(153, 'a') : "bc",
                                    {},
                                    concatenation_header({9, 2, part})};
        std::string hex = encode_submit(message, "+381640000000").hex;
        hex.replace(16, 2, "71");  // TP-SRR besides TP-UDHI
        m.feed(0, "AT+CMGS=" + std::to_string(hex.size() / 2 - 8) + "\r" + hex + "\x1a");
    }
    EXPECT_EQ(m.output, PROMPT + line("+CMGS: 1") + OK + PROMPT + line("+CMGS: 2") + OK);
    m.output.clear();
    m.at(2000);
    EXPECT_EQ(m.output, line("+CDS: 25\r\n079183610400000006010C9183611432547662213101000040"
                             "6221310100204000") +
                            line("+CDS: 25\r\n079183610400000006020C9183611432547662213101000040"
                                 "6221310100204000"));
    EXPECT_TRUE(m.noted("report for 2 to \"+381641234567\" given directly: delivered"));
}

// A report waits for a modem that restarts, and for a full "SR"; a report due after a
// message delivered later does not hold that message back.
TEST(ModemReportTiming, WaitsAndDoesNotHoldBack) {
    ModemConfig config = quiet_config();
    Clocked m(config, MessageStore(1));
    m.feed(0, "AT+CMGF=1;+CSMP=49;+CNMI=2,1,0,2\r");
    m.feed(0, kTextSend);
    m.deliver(500, R"("+381601112222","Pumpa 3 radi")");
    m.output.clear();
    m.at(600);
    EXPECT_EQ(m.output, line("+CMTI: \"SM\",1"));
    m.feed(700, kTextSend);
    m.output.clear();
    m.at(2700);
    EXPECT_EQ(m.output, line("+CDSI: \"SR\",1"));
    EXPECT_TRUE(m.noted("report for 2 to \"+381641234567\" held, memory full: delivered"));
    m.output.clear();
    m.feed(3000, "AT+CPMS=\"SR\"\rAT+CMGD=1\r");
    m.at(3100);
    EXPECT_EQ(m.output, line("+CPMS: 1,1,1,1,1,1") + OK + OK + line("+CDSI: \"SR\",1"));
}

}  // namespace
}  // namespace modem_sim
