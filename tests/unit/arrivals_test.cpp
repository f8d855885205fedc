// Messages that arrive, from the modem's side: announced or not, at any index, in any
// coding and length, after restarts, with the storage filling; each shown once in words
// and kept in the received file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "sms/modem_storage.h"
#include "sms/network_time.h"
#include "support/storing_module.h"
#include "support/temp_folder.h"
#include "units/received_file.h"

namespace {

// This sender's messages are the ones the tests look for in the log.
const std::string sender = "+381641234567";
// The prefix of each log line for a message from sender; the time is taken from the PDU's stamp.
const Text shownFrom = u"SMS from +381641234567 (13.12.2026 10:05:00): ";

// Overlapping matches count too, since each search resumes one character past the last hit.
std::size_t countOf(const Text& text, const Text& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != Text::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The file is read in binary, so CR LF line ends stay as written.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file sits beside the settings file and is named after the rig's program name.
std::filesystem::path receivedFile(const Rig& rig) {
    return rig.folder / (rig.exeName + ".received.csv");
}

TEST(Arrivals, EachMessageIsReadAtItsIndexShownOnceAndKept) {
    struct Case {
        const char* name;
        int firstIndex;
        int before;  // messages already stored (and listed at the start)
        Text text;
        Text storedAt;
    };
    // With firstIndex 1 and six messages at 1 to 6, the new one takes index 7; with firstIndex 0
    // and an empty store, it takes 0.
    const Case cases[] = {
        {"index 0, GSM 7-bit", 0, 0, u"Pumpa 3 radi", u"SM 0"},
        {"index 7, Cyrillic in UCS2", 1, 6, u"Пумпа 3 ради, čćšžđ", u"SM 7"},
        {"a text with lines that end answers", 1, 0, u"Tlak\r\nOK\r\nERROR", u"SM 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoringModule m;
        m.firstIndex = c.firstIndex;
        // These are stored as read, so the start-up listing of unread messages skips them.
        for (int i = 0; i < c.before; ++i) m.store[i + 1] = {1, deliverPdu("+38160111", u"old")};
        m.startAndSetUp();
        // The modes the module lists, turned into the announcing setting.
        EXPECT_EQ(m.cnmi, "2,1,0,1,0") << "announcements set";
        m.deliver(deliverPdu(sender, c.text));
        m.loop.runFor(1s);
        // A second announcement of the same place, a restart's listing: nothing new.
        m.port.receive("\r\n+CMTI: \"SM\"," + utf8(c.storedAt.substr(3)) + "\r\n");
        m.loop.runFor(1s);
        // The repeated announcement still leaves one line; storedAt.substr(3) named the index, "SM
        // 7" giving "7".
        EXPECT_EQ(countOf(m.log(), shownFrom + c.text), 1u) << show(m.log());
        EXPECT_NE(m.log().find(u"+CMTI: \"SM\","), Text::npos) << "the modem's own line is shown too";
        EXPECT_FALSE(m.pduMode) << "text mode put back";
        const std::string file = fileText(receivedFile(m));
        // The header row comes first, then a row with the sender, the ISO send time and the place.
        EXPECT_EQ(file.substr(0, file.find("\r\n")), "arrived,sender,sent,stored,text");
        EXPECT_NE(file.find(",+381641234567,2026-12-13T10:05:00+01:00," + utf8(c.storedAt) + ","),
                  std::string::npos)
            << file;
        struct stat st {};
        ASSERT_EQ(::stat(receivedFile(m).c_str(), &st), 0);
        // Only the owner may read or write the received file.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST(Arrivals, AnAnnouncementBetweenACommandsEchoAndItsResultIsHandled) {
    StoringModule m;
    m.startAndSetUp();
    // Stored unread without an announcement, so only the +CMTI slipped into the delete's answer
    // tells of it.
    m.store[3] = {0, deliverPdu(sender, u"Alarm 2")};
    auto module = m.port.board;
    // The delete of 5 never reaches the module: its echo, the announcement and the OK come in one
    // piece.
    m.port.board = [&](const std::string& bytes) {
        if (bytes != "AT+CMGD=5\r") return module(bytes);
        m.port.receiveAfter(10ms, "AT+CMGD=5\r\r\n+CMTI: \"SM\",3\r\n\r\nOK\r\n");
    };
    m["cmdDelMsg(5)"].press();
    m.loop.runFor(2s);
    EXPECT_EQ(countOf(m.log(), shownFrom + u"Alarm 2"), 1u) << show(m.log());
}

TEST(Arrivals, ALongMessageIsJoinedOnceWholeAndAGapIsMarkedAfterTheWait) {
    const Text parts[] = {u"Prvi deo, ", u"drugi deo, ", u"treci deo."};
    auto part = [&](unsigned index, unsigned reference) {
        return deliverPdu(sender, parts[index - 1], SmsPartInfo{reference, 3, index});
    };
    StoringModule m;
    m.startAndSetUp();
    // Parts arrive out of order: part 3 lands at SM 1, part 1 at SM 2 and part 2 at SM 3, so the
    // stored column lists them in part order as SM 2, SM 3, SM 1.
    for (unsigned index : {3u, 1u, 2u}) {
        m.deliver(part(index, 7));
        m.loop.runFor(1s);
    }
    EXPECT_EQ(countOf(m.log(), shownFrom + u"Prvi deo, drugi deo, treci deo."), 1u) << show(m.log());
    EXPECT_EQ(countOf(m.log(), u"SMS from"), 1u);
    EXPECT_NE(fileText(receivedFile(m)).find(",\"SM 2, SM 3, SM 1\",\"Prvi deo, drugi deo, treci deo.\"\r\n"),
              std::string::npos)
        << fileText(receivedFile(m));

    // Part 2 of another never comes in time: the rest is shown, the gap marked, and the
    // part on its own when it comes after all.
    m.deliver(part(1, 8));
    // Reference 8 is a new message, and its part 2 is kept back.
    m.deliver(part(3, 8));
    // The rest is not shown at 9 minutes but is by 11, so the wait ends between the two.
    m.loop.runFor(9min);
    EXPECT_EQ(countOf(m.log(), u"SMS from"), 1u) << "still waiting";
    m.loop.runFor(2min);
    EXPECT_EQ(countOf(m.log(), shownFrom + u"Prvi deo, [part 2 of 3 missing]treci deo."), 1u)
        << show(m.log());
    m.deliver(part(2, 8));
    m.loop.runFor(1s);
    // The late part is shown on its own, labelled with its place in the message.
    EXPECT_EQ(countOf(m.log(), shownFrom + u"[part 2 of 3] drugi deo, "), 1u) << show(m.log());
}

TEST(Arrivals, AFillingStorageIsNamedAndDeleteAllBringsWhatWaited) {
    StoringModule m;
    // A capacity of 4 brings the warnings at 2 and 4 and leaves the fifth message waiting in the
    // network.
    m.capacity = 4;
    m.startAndSetUp();
    const Text low = u"SIM message storage: 2 of 4 used; new messages stop arriving when it is full. "
                     u"Delete all frees it.";
    const Text full = u"SIM message storage full: 4 of 4 used; new messages wait in the network until "
                      u"one is deleted. Delete all frees it.";
    for (int i = 1; i <= 5; ++i) {
        m.deliver(deliverPdu(sender, u"Poruka " + decimal(i)));
        m.loop.runFor(200ms);
        // Said on the status line as it is counted (the next line the board sends takes it).
        if (i == 4) {
            // Checked 200 ms after the fourth arrival, before a later line replaces the status.
            EXPECT_EQ(m.status(), full);
        }
        m.loop.runFor(800ms);
    }
    EXPECT_EQ(countOf(m.log(), low), 1u) << show(m.log());
    EXPECT_EQ(countOf(m.log(), full), 1u) << show(m.log());

    EXPECT_EQ(countOf(m.log(), u"Poruka 5"), 0u) << "still in the network";
    // Delete all frees the store, and the module brings the waiting fifth message 100 ms after its
    // OK.
    m["cmdDelMsg(0)"].press();
    m.loop.runFor(2s);
    EXPECT_EQ(countOf(m.log(), shownFrom + u"Poruka 5"), 1u) << show(m.log());
    // Full again after a run of arrivals, counted after the last of them: said again.
    for (int i = 6; i <= 8; ++i) m.deliver(deliverPdu(sender, u"Poruka " + decimal(i)));
    m.loop.runFor(2s);
    // Poruka 5 takes one place after the clear, so 6 to 8 fill the other three and the store is
    // full again.
    EXPECT_EQ(countOf(m.log(), shownFrom + u"Poruka 8"), 1u);
    EXPECT_EQ(countOf(m.log(), full), 2u) << show(m.log());
}

TEST(Arrivals, AModulesOwnWordForAFullStorageIsSaidInWords) {
    for (const char* line : {"+CIEV: \"SMSFULL\",1", "+QIND: \"smsfull\",\"SM\""}) {
        SCOPED_TRACE(line);
        StoringModule m;
        m.capacity = 2;
        m.startAndSetUp();
        // Filled behind the program's back with no +CMTI, so only the module's own line leads to
        // the count.
        m.store[1] = {1, deliverPdu(sender, u"a")};  // filled without a word
        m.store[2] = {1, deliverPdu(sender, u"b")};
        m.port.receive(std::string("\r\n") + line + "\r\n");
        m.loop.runFor(1s);
        EXPECT_EQ(countOf(m.log(), u"SIM message storage full: 2 of 2 used"), 1u) << show(m.log());
    }
}

TEST(Arrivals, WhatCameDuringARestartIsListedOnceAnnouncementsAreSetAgain) {
    StoringModule m;
    // Unread at the start, it is listed and thereby marked read, so a later listing leaves it out.
    m.store[1] = {0, deliverPdu(sender, u"Pre starta")};
    m.startAndSetUp();
    EXPECT_EQ(countOf(m.log(), shownFrom + u"Pre starta"), 1u) << "listed as the board is found";
    // Announcements go off and PDU mode comes back, so the next message is stored without a word.
    m.restart();
    m.deliver(deliverPdu(sender, u"Za vreme restarta"));  // stored, not announced
    m.loop.runFor(10s);
    // The program sets announcements again after the module's start-up lines.
    EXPECT_EQ(m.cnmi, "2,1,0,1,0");
    EXPECT_EQ(countOf(m.log(), shownFrom + u"Za vreme restarta"), 1u) << show(m.log());
    EXPECT_EQ(countOf(m.log(), shownFrom + u"Pre starta"), 1u);
}

// A delete never takes a message nobody has seen: one stored unannounced during a
// restart, one announced and still to be read behind a message going out.
TEST(Arrivals, ADeleteWaitsUntilWhatArrivedIsShown) {
    {
        StoringModule m;
        m.startAndSetUp();
        m.restart();
        m.deliver(deliverPdu(sender, u"Za vreme restarta"));
        m.loop.runFor(500ms);
        // The delete is pressed while the program is still setting up the restarted module.
        m["cmdDelMsg(0)"].press();
        m.loop.runFor(5s);
        EXPECT_EQ(countOf(m.log(), shownFrom + u"Za vreme restarta"), 1u) << show(m.log());
        EXPECT_TRUE(m.store.empty()) << "deleted after all";
    }
    {
        StoringModule m;
        m.startAndSetUp();
        m.window["txtTelBroj"].takeUserText(u"\"+381641234567\"");
        m.window["txtMsg"].takeUserText(u"Pumpa");
        m["cmdSendMsg"].press();
        m.loop.runFor(500ms);
        // The announcement arrives while the send holds the line.
        m.deliver(deliverPdu(sender, u"Za vreme slanja"));  // read once the send is over
        m.loop.runFor(100ms);
        m["cmdDelMsg(1)"].press();
        m.loop.runFor(5s);
        EXPECT_EQ(countOf(m.log(), shownFrom + u"Za vreme slanja"), 1u) << show(m.log());
        EXPECT_TRUE(m.store.empty());
    }
}

// A module that restarted without a word is found out by a refused send: text mode is put
// back, and so are its announcements.
TEST(Arrivals, AQuietRestartFoundByARefusedSendSetsAnnouncementsAgain) {
    StoringModule m;
    m.startAndSetUp();
    // A restart with none of the start-up lines: only the module's state changes.
    m.pduMode = true;  // restarted quietly
    m.cnmi = "0,0,0,0,0";
    auto module = m.port.board;
    m.port.board = [&](const std::string& bytes) {
        // A module in PDU mode refuses a text-mode send command.
        if (bytes.rfind("AT+CMGS=\"", 0) == 0 && m.pduMode)
            return m.port.receiveAfter(10ms, "\r\n+CMS ERROR: 304\r\n");
        module(bytes);
    };
    m.window["txtTelBroj"].takeUserText(u"\"+381641234567\"");
    m.window["txtMsg"].takeUserText(u"Pumpa");
    m["cmdSendMsg"].press();
    m.loop.runFor(8s);
    // Within 8 s of the refused send, text mode and announcements are both back.
    EXPECT_EQ(m.cnmi, "2,1,0,1,0");
    m.deliver(deliverPdu(sender, u"Posle"));
    m.loop.runFor(1s);
    EXPECT_EQ(countOf(m.log(), shownFrom + u"Posle"), 1u) << show(m.log());
}

TEST(Arrivals, AModemThatWillNotAnnounceHasItsStorageWatched) {
    StoringModule m;
    // Every AT+CNMI is refused, so no +CMTI ever comes and only the watch on the storage can find
    // the message.
    m.refusesCnmi = true;
    m.startAndSetUp();
    m.deliver(deliverPdu(sender, u"Tiho"));
    // One watch period plus a second is enough for a poll to find the message.
    m.loop.runFor(MessageArrivals::watchPeriod + 1s);
    EXPECT_EQ(countOf(m.log(), shownFrom + u"Tiho"), 1u) << show(m.log());
    EXPECT_TRUE(m.log().find(u"AT+CPMS") == Text::npos) << "the counts stay out of the log";
}

TEST(Arrivals, AModemThatAnnouncesAlreadyKeepsItsSettingAndDirectDeliveryIsRead) {
    StoringModule m;
    m.cnmi = "1,2,0,0,0";  // the board's firmware had it deliver on the line
    m.startAndSetUp();
    // The program changes no setting that already announces.
    for (const std::string& c : m.commands) EXPECT_NE(c.rfind("AT+CNMI=", 0), 0u) << c;
    // On the line in PDU mode (this module was left in it), even inside a command's answer.
    m.pduMode = true;
    // The message text OK must not be taken for the module's result.
    m.deliver(deliverPdu(sender, u"OK"));
    m.loop.runFor(1s);
    EXPECT_EQ(countOf(m.log(), shownFrom + u"OK"), 1u) << show(m.log());
    // In text mode: the header and the text on the next line, while a command runs.
    auto module = m.port.board;
    m.port.board = [&](const std::string& bytes) {
        if (bytes != "AT+CMGD=2\r") return module(bytes);
        // The +CMT header and its text ERROR arrive between the delete's echo and its OK.
        m.port.receiveAfter(10ms, "AT+CMGD=2\r\r\n+CMT: \"+381641234567\",,\"26/12/13,10:05:00+04\"\r\n"
                                  "ERROR\r\n\r\nOK\r\n");
    };
    m["cmdDelMsg(2)"].press();
    m.loop.runFor(1s);
    EXPECT_EQ(countOf(m.log(), shownFrom + u"ERROR"), 1u) << show(m.log());
    EXPECT_NE(m.log().find(u"AT+CMGD=2\r\n+CMT:"), Text::npos) << "the delete got its own OK";
}

TEST(Arrivals, AHuaweiStoringInMeIsReadThereAndTheReadStorageGoesBack) {
    StoringModule m;
    // Arrivals are announced in ME, and AT+CMGR fails unless the read memory is switched there
    // first.
    m.memoryStored = "ME";
    m.startAndSetUp();
    m.deliver(deliverPdu(sender, u"Iz ME"));
    m.loop.runFor(1s);
    EXPECT_EQ(countOf(m.log(), shownFrom + u"Iz ME"), 1u) << show(m.log());
    // The read memory is set back to SM afterwards.
    EXPECT_EQ(m.readMemory, "SM");
}

TEST(Arrivals, ClosingDuringAReadPutsTextModeBackFirstAndAsksNothingMore) {
    for (const auto at : {5ms, 15ms, 25ms}) {  // in PDU mode, the read on its way, after it
        SCOPED_TRACE(at.count());
        StoringModule m;
        m.startAndSetUp();
        m.deliver(deliverPdu(sender, u"Alarm"));
        m.loop.runFor(at);
        m["cmdSet"].press();
        m.loop.runFor(1s);
        EXPECT_FALSE(m.port.PortOpen());
        EXPECT_FALSE(m.pduMode) << "left in PDU mode";
        // The last command the module hears puts text mode back.
        EXPECT_EQ(m.commands.back(), "AT+CMGF=1");
    }
}

TEST(Arrivals, ReadAllListsEveryStoredMessageJoined) {
    StoringModule m;
    m.startAndSetUp();
    m.store[1] = {1, deliverPdu(sender, u"Prva")};
    // Two parts of one long message under reference 9, at indices 4 and 2; part 2 is unread.
    m.store[2] = {0, deliverPdu(sender, u"B", SmsPartInfo{9, 2, 2})};
    m.store[4] = {1, deliverPdu(sender, u"A", SmsPartInfo{9, 2, 1})};
    m["cmdReadAll"].press();
    m.loop.runFor(1s);
    const Text log = m.log();
    // The parts are joined in part order, A then B, under their indices 2+4, and the whole is
    // unread because part 2 was.
    EXPECT_NE(log.find(u"SMS 1, read, from +381641234567 (13.12.2026 10:05:00): Prva\r\n"
                       u"SMS 2+4, unread, from +381641234567 (13.12.2026 10:05:00): AB"),
              Text::npos)
        << show(log);
    const auto listing = std::find(m.commands.begin(), m.commands.end(), "AT+CMGL=4");
    ASSERT_NE(listing, m.commands.end());
    EXPECT_EQ(*(listing + 1), "AT+CMGF=1") << "text mode back at once";
}

TEST(Arrivals, AReceivedFileThatCannotBeWrittenIsSaidOnceAndReceptionGoesOn) {
    StoringModule m;
    // A folder at the file's path makes every write fail.
    std::filesystem::create_directory(receivedFile(m));  // a folder where the file belongs
    m.startAndSetUp();
    for (const Text& text : {Text(u"Jedan"), Text(u"Dva")}) {
        m.deliver(deliverPdu(sender, text));
        m.loop.runFor(1s);
        EXPECT_EQ(countOf(m.log(), shownFrom + text), 1u);
    }
    // The failure is said once, though both writes failed.
    EXPECT_EQ(countOf(m.log(), u"cannot be written"), 1u) << show(m.log());
}

TEST(ReceivedFile, ATrickyTextReadsBackExactlyWithACsvReader) {
    TempFolder folder;
    ReceivedFile file(folder.path() / "pcsms.received.csv");
    // A comma, quotes, CR LF, a bare LF, non-ASCII letters and a trailing space must all survive
    // the quoting.
    const Text text = u"Tlak, \"visok\"\r\nPumpa 3\nđ € Ж ";
    ASSERT_TRUE(file.append({u"2026-12-13 10:05:03", u"+381641234567", u"2026-12-13T10:05:00+01:00",
                             u"SM 7", text}));
    // An empty field must read back as empty.
    ASSERT_TRUE(file.append({u"2026-12-13 10:06:00", u"Telenor", u"", u"direct", u"x"}));
    // Python's csv module reads the file back, so python3 must be on the path for this test to
    // pass.
    std::ofstream(folder.path() / "read.py")
        << "import csv,sys\n"
           "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
           "sys.stdout.buffer.write(repr(rows).encode())\n";
    const std::string command = "python3 " + (folder.path() / "read.py").string() + " " +
                                (folder.path() / "pcsms.received.csv").string();
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ASSERT_EQ(::pclose(p), 0) << out;
    EXPECT_EQ(out,
              "[['arrived', 'sender', 'sent', 'stored', 'text'], ['2026-12-13 10:05:03', '+381641234567', "
              "'2026-12-13T10:05:00+01:00', 'SM 7', 'Tlak, \"visok\"\\r\\nPumpa 3\\nđ € Ж '], "
              "['2026-12-13 10:06:00', 'Telenor', '', 'direct', 'x']]");
}

// What the modem says of its settings and storage, read.
TEST(ModemStorage, AnswersRead) {
    // Each field takes a value from the listed choices; in the second case only 1 is allowed in
    // the first and last fields, so 1 is taken there.
    EXPECT_EQ(announcingCnmi(readCnmiChoices({u"+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)"})), u"AT+CNMI=2,1,0,1,0");
    EXPECT_EQ(announcingCnmi(readCnmiChoices({u"+CNMI: (1),(0,1,2,3),(0,2),(1,2),(1)"})), u"AT+CNMI=1,1,0,1,1");
    EXPECT_EQ(announcingCnmi(readCnmiChoices({u"+CNMI: (0,1,2),(0,1,2,3),(0,2),(0,1,2),(0,1)"})), u"AT+CNMI=2,1,0,1,0");
    // With no choices read, the setting falls back to AT+CNMI=2,1,0,0,0.
    EXPECT_EQ(announcingCnmi(std::nullopt), u"AT+CNMI=2,1,0,0,0");
    EXPECT_FALSE(readCnmiChoices({u"+CNMI: (a-b)"}));
    EXPECT_TRUE(readCnmi({u"+CNMI: 2,1,0,0,0"})->announces());
    // A first or second field of 0 does not announce.
    EXPECT_FALSE(readCnmi({u"+CNMI: 0,1,0,0,0"})->announces());
    EXPECT_FALSE(readCnmi({u"+CNMI: 2,0,0,0,0"})->announces());
    // The receive counts are the third memory's.
    const auto counts = readStorageCounts({u"+CPMS: \"SM\",9,10,\"SM\",9,10,\"ME\",3,50"});
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->read.memory, u"SM");
    EXPECT_EQ(counts->receive.memory, u"ME");
    EXPECT_EQ(counts->receive.used, 3);
    EXPECT_EQ(counts->receive.total, 50);
    EXPECT_FALSE(readStorageCounts({u"+CPMS: 9,10,9,10,9,10"}));  // the answer to a setting
    const auto at = readCmti(u"+CMTI: \"ME\",12");
    ASSERT_TRUE(at);
    EXPECT_EQ(at->memory, u"ME");
    EXPECT_EQ(at->index, 12);
    EXPECT_FALSE(readCmti(u"+CMTI: \"SM\""));
    EXPECT_EQ(shownTime(u"26/12/13,10:05:00+04"), u"13.12.2026 10:05:00");
    // The zone counts quarter hours: +04 gives +01:00, and -22 gives 22 × 15 = 330 minutes, that
    // is -05:30.
    EXPECT_EQ(isoTime(u"26/12/13,10:05:00+04"), u"2026-12-13T10:05:00+01:00");
    EXPECT_EQ(isoTime(u"26/12/13,10:05:00-22"), u"2026-12-13T10:05:00-05:30");
    // An unreadable time is shown as it came and gives no ISO time.
    EXPECT_EQ(shownTime(u"garbage"), u"garbage");
    EXPECT_EQ(isoTime(u"garbage"), u"");
}

}  // namespace
