// The real program in-process: the Qt window drawn offscreen, the real serial port and
// event loop, against modem-sim on a pseudo-terminal. The user's actions go through
// the widgets (clicks, typing); what the program shows is read from the window model,
// what it wrote from the simulator's trace. The program keeps a wire trace of its own,
// shown when a test fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "program.h"
#include "simulated_board.h"
#include "support/answer_yes.h"

namespace fs = std::filesystem;

namespace {

// Runs Qt's events until done() or 15 seconds passed; returns done().
bool waitUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        QTest::qWait(10);
    }
    return true;
}

bool endsWith(const Text& text, const Text& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Notes whether a widget was disabled at any moment while it is watched.
class DisabledWatch : public QObject {
public:
    explicit DisabledWatch(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }

    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange && !widget_->isEnabled()) seen = true;
        return false;
    }

private:
    QWidget* widget_;
};

const char* const number = "\"+381641234567\"";  // as the user types it, quotes and all
const char* const message = "hello from pcsms";

// A long text: the phrase `times` times, each numbered ("1. phrase 2. phrase ..."), so that
// parts joined in a wrong order or twice never read as the text.
std::string numbered(const std::string& phrase, int times) {
    std::string text;
    for (int i = 1; i <= times; ++i) text += (i > 1 ? " " : "") + std::to_string(i) + ". " + phrase;
    return text;
}

// 89 characters, Cyrillic most: two UCS2 parts.
const std::string longCyrillic = numbered("Здраво, свете!", 5);

class RealWindow : public ::testing::Test {
protected:
    // Starts the board (holding `inbox` in its SIM memory, if given) and the program, and
    // waits until the program has found the board and put it in text mode: the log
    // then holds only the answer that found it.
    void start(std::vector<std::string> simOptions, const std::string& inbox = {},
               Dialogs* dialogs = nullptr) {
        ASSERT_NO_FATAL_FAILURE(startBoard(std::move(simOptions), inbox));
        ASSERT_NO_FATAL_FAILURE(startProgram(dialogs));
    }
    void startBoard(std::vector<std::string> simOptions, const std::string& inbox = {}) {
        if (!inbox.empty()) {
            const fs::path file = folder_.path() / "inbox";
            std::ofstream(file, std::ios::binary) << inbox;
            simOptions.insert(simOptions.end(), {"--inbox", file.string()});
        }
        board_.emplace(MODEM_SIM, folder_.path(), simOptions);
        ASSERT_TRUE(board_->waitReady()) << "modem-sim did not start: " << board_->errors();
    }
    void startProgram(Dialogs* dialogs = nullptr) {
        trace_.emplace(folder_.path() / "wire.trace");
        program_.emplace(ExecutableInfo{folder_.path(), "pcsms"}, dialogs, &*trace_);
        ASSERT_TRUE(program_->start());
        ASSERT_TRUE(waitUntil([&] {
            return board_->traceHasLine(R"(<< AT+CMGF=1\r)") && log().starts_with(u"OK\r\n") &&
                   program_->model["Frame1"].enabled() && arrivalsSetUp();
        })) << "the board was not found and put in text mode";
    }
    // Once text mode is set the program makes sure the board announces new messages and
    // lists the unread ones in PDU mode: done when text mode is back after the listing.
    bool arrivalsSetUp() {
        const std::vector<std::string> lines = board_->traceLines();
        const auto listing = std::find(lines.begin(), lines.end(), R"(<< AT+CMGL=0\r)");
        const auto back = std::find(listing, lines.end(), R"(<< AT+CMGF=1\r)");
        return back != lines.end() && std::find_if(back, lines.end(), [](const std::string& line) {
                                          return line.starts_with(">> ");
                                      }) != lines.end();
    }

    void TearDown() override {
        if (!HasFailure()) return;
        if (program_)
            std::cerr << "--- status: " << utf8(program_->model["lblStatus"].text())
                      << "\n--- log:\n"
                      << utf8(log()) << "\n";
        if (board_) std::cerr << "--- simulator:\n" << board_->trace() << board_->errors();
        if (trace_) std::cerr << "--- the program's wire trace:\n" << readWholeFile(trace_->file());
    }

    template <typename W>
    W* widget(const char* name) {
        W* found = program_->window.findChild<W*>(QString::fromUtf8(name));
        if (!found) throw std::runtime_error(std::string("no widget ") + name);
        return found;
    }

    void typeMessage(const char* to, const char* text) {
        typeInto(widget<QLineEdit>("txtTelBroj"), to);
        typeInto(widget<QPlainTextEdit>("txtMsg"), text);
    }
    // Types UTF-8 text key by key, as a keyboard with those letters would (QTest's own
    // typing takes ASCII only).
    static void typeInto(QWidget* target, const char* text) {
        for (const QChar c : QString::fromUtf8(text)) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
        }
    }

    Text log() const { return program_->model.log.text(); }

    // Destroyed in reverse: the program first, then its trace, the board, the folder.
    TempFolder folder_;
    std::optional<SimulatedBoard> board_;
    std::optional<WireTrace> trace_;
    std::optional<Program> program_;
};

struct UserCase {
    const char* name;
    std::vector<std::string> simOptions;
    std::string inbox;
    const char* typed;      // the message typed first, with the number (nullptr: none)
    const char* button;     // then clicked
    const char* logEnd;     // the log ends with this once the board has answered
    const char* traceLine;  // a line of the simulator's trace afterwards
    bool locksButton;       // the clicked button is disabled until the board answers
};

void PrintTo(const UserCase& c, std::ostream* out) {
    *out << c.name;
}

class UserAction : public RealWindow, public ::testing::WithParamInterface<UserCase> {};

TEST_P(UserAction, ReachesTheBoard) {
    const UserCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(c.simOptions, c.inbox));
    if (c.typed) typeMessage(number, c.typed);
    auto* button = widget<QPushButton>(c.button);
    ASSERT_TRUE(button->isEnabled());
    const DisabledWatch watch(button);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return endsWith(log(), fromUtf8(c.logEnd)); }))
        << "the log does not end with: " << c.logEnd;
    EXPECT_TRUE(board_->traceHasLine(c.traceLine)) << c.traceLine;
    EXPECT_TRUE(!c.locksButton || watch.seen) << "the button was never disabled";
    EXPECT_TRUE(button->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Sms, UserAction,
    ::testing::Values(
        UserCase{"SendsAMessage",
                 {},
                 {},
                 message,
                 "cmdSendMsg",
                 "\r\n+CMGS: 1\r\nOK\r\n\r\nSMS Msg send OK!",
                 R"(SMS to "+381641234567": hello from pcsms)",
                 true},
        // Letters no byte carries: a UCS2 message, the character set put back after it.
        UserCase{"SendsAUnicodeMessage",
                 {},
                 {},
                 "Здраво, čćšžđ!",
                 "cmdSendMsg",
                 "AT+CMGF=1\r\nOK\r\n\r\nSMS Msg send OK!",
                 R"(SMS to "+381641234567": Здраво, čćšžđ!)",
                 true},
        // Latin-1 letters go out one byte each, as ever.
        UserCase{"SendsALatin1Message",
                 {"--charset", "8859-1"},
                 {},
                 "Grüße, café",
                 "cmdSendMsg",
                 "\r\n+CMGS: 1\r\nOK\r\n\r\nSMS Msg send OK!",
                 R"(SMS to "+381641234567": Grüße, café)",
                 true},
        UserCase{"ReportsARefusedMessage",
                 {"--fail-send"},
                 {},
                 message,
                 "cmdSendMsg",
                 "\r\n+CMS ERROR: 500\r\n\r\nSMS Msg send FAILED: +CMS ERROR: 500",
                 R"(SMS to "+381641234567" failed: hello from pcsms)",
                 true},
        // The first part refused: the second never goes, and text mode comes back.
        UserCase{"ReportsARefusedPart",
                 {"--fail-send"},
                 {},
                 longCyrillic.c_str(),
                 "cmdSendMsg",
                 "\r\n+CMS ERROR: 500\r\nAT+CMGF=1\r\nOK\r\n\r\n"
                 "SMS Msg send FAILED: part 1 of 2: +CMS ERROR: 500",
                 R"(<< AT+CMGF=0\r)",
                 true},
        // A stored Unicode message reads as the modem gives it: its hex, never decoded.
        // The modem's hex as it came, then the text its PDU carries.
        UserCase{"ReadsAUnicodeMessageAsThePhoneShowsIt",
                 {},
                 "\"+381601112223\",\"Здраво\"\n",
                 nullptr,
                 "cmdReadMsg(1)",
                 "\r\n04170434044004300432043E\r\nOK\r\nSMS text: Здраво\r\n",
                 R"(<< AT+CMGF=0\r)",
                 false},
        UserCase{"ReadsAStoredMessage",
                 {},
                 "\"+381601112223\",\"Pump 3 pressure low\"\n",
                 nullptr,
                 "cmdReadMsg(1)",
                 // Read in PDU mode first (which marks it read), then shown in text mode.
                 "\r\n+CMGR: \"REC READ\",\"+381601112223\",,\"26/12/13,10:00:00+04\"\r\n"
                 "Pump 3 pressure low\r\nOK\r\n",
                 R"(<< AT+CMGR=1\r)",
                 false}),
    [](const ::testing::TestParamInfo<UserCase>& info) { return info.param.name; });

// One message as `gammu geteachsms` prints it: a "Location ..." line for each of its parts
// (gammu joins the parts of a long message), its "Name : value" lines, then after a blank
// line its text up to the next blank line.
struct GammuMessage {
    std::vector<std::string> locations;
    std::map<std::string, std::string> fields;
    std::string text;
};

std::vector<GammuMessage> readGammuMessages(const std::string& output) {
    std::vector<GammuMessage> messages;
    std::istringstream in(output);
    enum { kOutside, kFields, kText } part = kOutside;
    for (std::string line; std::getline(in, line);) {
        if (part == kOutside && line.starts_with("Location ")) {
            messages.push_back({{line}, {}, {}});
            part = kFields;
        } else if (part == kFields && line.starts_with("Location ")) {
            messages.back().locations.push_back(line);
        } else if (part == kFields && line.empty()) {
            part = kText;
        } else if (part == kFields) {
            const auto colon = line.find(" : ");
            if (colon == std::string::npos) continue;  // "SMS message"
            std::string name = line.substr(0, colon);
            name.erase(name.find_last_not_of(' ') + 1);
            messages.back().fields[name] = line.substr(colon + 3);
        } else if (part == kText && line.empty()) {
            part = kOutside;
        } else if (part == kText) {
            std::string& text = messages.back().text;
            text += (text.empty() ? "" : "\n") + line;
        }
    }
    return messages;
}

// How a message goes out to the board.
enum class Route {
    kTextMode,  // as ever: AT+CMGS="<number>" and the text, nothing asked before
    kAsTyped,   // the character set asked first, then the text as typed in text mode
    kPdu,       // the character set asked, PDU mode, one AT+CMGS=<length> a part, text mode
};

struct KeptCase {
    const char* name;
    std::vector<std::string> simOptions;
    std::string typed;
    Route route;
    std::size_t parts;   // the SMS it takes
    const char* coding;  // how gammu names the message's coding
};

void PrintTo(const KeptCase& c, std::ostream* out) {
    *out << c.name;
}

// Text as the board's trace shows a text-mode body: one byte a character (the trace
// passes bytes from 0x80 up as they are).
std::string latin1Bytes(const std::string& utf8Text) {
    std::string bytes;
    for (const char16_t c : fromUtf8(utf8Text)) bytes.push_back(static_cast<char>(c));
    return bytes;
}

// What the board received from line `from` of its trace on, as traced, but a PDU as
// "<< <pdu>\x1a" and its length as "AT+CMGS=<length>": the trace's part lines tell what
// the PDUs held.
std::vector<std::string> receivedSince(const std::vector<std::string>& lines, std::size_t from) {
    static const std::regex pdu(R"(<< [0-9A-F]+\\x1a)");
    static const std::regex pduCommand(R"(<< AT\+CMGS=[0-9]+\\r)");
    // The modem's health, asked in rounds while nothing else runs, comes before or after
    // a message, never inside it (the unit tests check that on the wire): it is left out.
    static const std::set<std::string> health = {R"(<< AT+CSQ\r)", R"(<< AT+CREG?\r)",
                                                  R"(<< AT+CEREG?\r)", R"(<< AT+COPS?\r)",
                                                  R"(<< AT+CPIN?\r)", R"(<< AT+CREG=?\r)",
                                                  R"(<< AT+CREG=2\r)"};
    std::vector<std::string> received;
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (!lines[i].starts_with("<< ") || health.count(lines[i])) continue;
        if (std::regex_match(lines[i], pdu))
            received.push_back(R"(<< <pdu>\x1a)");
        else if (std::regex_match(lines[i], pduCommand))
            received.push_back(R"(<< AT+CMGS=<length>\r)");
        else
            received.push_back(lines[i]);
    }
    return received;
}

// What the board should receive for the case's message, in receivedSince's form. The
// program ends a body with Ctrl-Z and CR, which the board takes as an empty line.
std::vector<std::string> expectedWire(const KeptCase& c) {
    std::vector<std::string> wire;
    if (c.route != Route::kTextMode) wire.push_back(R"(<< AT+CSCS?\r)");
    if (c.route != Route::kPdu) {
        wire.insert(wire.end(), {R"(<< AT+CMGS="+381641234567"\r)",
                                 "<< " + latin1Bytes(c.typed) + R"(\x1a)", R"(<< \r)"});
        return wire;
    }
    wire.push_back(R"(<< AT+CMGF=0\r)");
    for (std::size_t i = 0; i < c.parts; ++i)
        wire.insert(wire.end(), {R"(<< AT+CMGS=<length>\r)", R"(<< <pdu>\x1a)", R"(<< \r)"});
    wire.push_back(R"(<< AT+CMGF=1\r)");
    return wire;
}

// The mode the board was left in, '0' PDU (its mode at start) or '1' text: that of the
// last AT+CMGF=<n> it answered with OK.
char modeLeft(const std::vector<std::string>& lines) {
    char mode = '0', asked = 0;
    for (const std::string& line : lines) {
        if (line.starts_with("<< AT+CMGF=") && line.size() > 11) {
            asked = line[11];
        } else if (line.starts_with(">> ") && asked) {
            if (line == R"(>> \r\nOK\r\n)") mode = asked;
            asked = 0;
        }
    }
    return mode;
}

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& start) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.starts_with(start); });
    return found;
}

class SentMessage : public RealWindow, public ::testing::WithParamInterface<KeptCase> {
protected:
    // gammu, a client written elsewhere, on the board's port, with its configuration and
    // HOME in the test's folder and a UTF-8 locale, so that it prints texts as they are.
    // What it says on stderr (its progress) is kept apart, shown when it fails.
    std::string runGammu(const std::string& command) {
        const fs::path home = folder_.path() / "home";
        fs::create_directories(home);
        const fs::path rc = folder_.path() / "gammurc";
        std::ofstream(rc) << "[gammu]\ndevice = " << (folder_.path() / "com1").string()
                          << "\nconnection = at\n";
        const fs::path output = folder_.path() / "gammu.out";
        const fs::path errors = folder_.path() / "gammu.err";
        ChildProcess gammu({"/usr/bin/env", "HOME=" + home.string(), "LC_ALL=C.UTF-8", "gammu",
                            "-c", rc.string(), command},
                           output, errors);
        const std::optional<int> status = gammu.waitForExit(std::chrono::seconds(60));
        EXPECT_EQ(status, 0) << "gammu " << command << " failed:\n"
                             << readWholeFile(output) << readWholeFile(errors);
        return readWholeFile(output);
    }
};

// What the user typed is what the phone gets: the board takes the message once, whole, in
// the way its text calls for, and is left in text mode; gammu reads the board's copy back
// from its memory (the parts of a long one joined), once the program has let the port go.
TEST_P(SentMessage, ReadsBackInGammuAsTyped) {
    const KeptCase& c = GetParam();
    std::vector<std::string> options = c.simOptions;
    options.push_back("--keep-sent");
    ASSERT_NO_FATAL_FAILURE(start(options));
    const std::size_t startedAt = board_->traceLines().size();
    typeMessage(number, c.typed.c_str());
    QTest::mouseClick(widget<QPushButton>("cmdSendMsg"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return endsWith(log(), u"SMS Msg send OK!"); }))
        << "the message was not sent";

    const std::vector<std::string> lines = board_->traceLines();
    EXPECT_EQ(receivedSince(lines, startedAt), expectedWire(c));
    EXPECT_EQ(linesStartingWith(lines, "SMS to "),
              std::vector<std::string>{R"(SMS to "+381641234567": )" + c.typed});
    EXPECT_EQ(modeLeft(lines), '1') << "the board was not left in text mode";

    const auto disconnects = [&] {
        const std::vector<std::string> now = board_->traceLines();
        return std::count(now.begin(), now.end(), "client disconnected");
    };
    const auto before = disconnects();
    program_.reset();
    ASSERT_TRUE(waitUntil([&] { return disconnects() > before; }))
        << "the program did not let the port go";

    const std::string output = runGammu("geteachsms");
    const std::vector<GammuMessage> messages = readGammuMessages(output);
    ASSERT_EQ(messages.size(), 1u) << output;
    const GammuMessage& kept = messages.front();
    EXPECT_EQ(kept.locations.size(), c.parts) << output;
    for (const std::string& location : kept.locations)
        EXPECT_NE(location.find("folder \"Outbox\""), std::string::npos) << output;
    EXPECT_EQ(kept.fields.at("Status"), "Sent") << output;
    EXPECT_EQ(kept.fields.at("Remote number"), "\"+381641234567\"") << output;
    EXPECT_EQ(kept.fields.at("Coding"), c.coding) << output;
    EXPECT_EQ(kept.text, c.typed) << output;
}

const char* const gsm7 = "Default GSM alphabet (no compression)";
const char* const ucs2 = "Unicode (no compression)";

// Each text short (one SMS) and long (two or three), to a board in IRA, the character set
// modems start in; a long GSM 7-bit part holds 153 characters, a UCS2 one 67.
INSTANTIATE_TEST_SUITE_P(
    KeptByTheBoard, SentMessage,
    ::testing::Values(
        KeptCase{"Ascii",
                 {},
                 "Pump 3 restarted, pressure 2.4 bar, water level 78%, all fine.",
                 Route::kTextMode,
                 1,
                 gsm7},
        KeptCase{"AsciiLong",
                 {},
                 numbered("Pump 3 restarted, pressure 2.4 bar, water level 78%, all fine.", 3),
                 Route::kPdu,
                 2,
                 gsm7},
        KeptCase{"Latin1", {}, "Grüße, café, señor", Route::kPdu, 1, gsm7},
        KeptCase{"Latin1Long", {}, numbered("Grüße, café, señor", 10), Route::kPdu, 2, gsm7},
        // A modem reading ISO 8859-1 takes Latin-1 letters as typed, one byte each.
        KeptCase{"Latin1AsTyped",
                 {"--charset", "8859-1"},
                 "Grüße, café, señor",
                 Route::kAsTyped,
                 1,
                 gsm7},
        KeptCase{"SerbianLatin",
                 {},
                 "Pumpa 3 je ponovo pokrenuta, pritisak 2,4 bara, čćšžđ",
                 Route::kPdu,
                 1,
                 ucs2},
        KeptCase{"SerbianLatinLong",
                 {},
                 numbered("Pumpa 3 je ponovo pokrenuta, pritisak 2,4 bara, čćšžđ", 2),
                 Route::kPdu,
                 2,
                 ucs2},
        KeptCase{"Cyrillic", {}, "Здраво, свете!", Route::kPdu, 1, ucs2},
        KeptCase{"CyrillicLong", {}, numbered("Здраво, свете!", 8), Route::kPdu, 3, ucs2},
        KeptCase{"Unicode", {}, "Здраво, čćšžđ!", Route::kPdu, 1, ucs2},
        // Cyrillic, Serbian Latin and Latin-1 letters in one message, as a pump station
        // reports.
        KeptCase{"CyrillicSerbianAndLatin1",
                 {},
                 "Здраво! Pumpa 3 je ponovo pokrenuta u 14:35, pritisak 2,4 bara, nivo vode "
                 "78%, sve u redu. Grüße",
                 Route::kPdu,
                 2,
                 ucs2}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return info.param.name; });

// A modem left waiting for a message body by a program that went away (an adapter pulled
// during a send, a program killed) takes whatever comes next as the body. ESC as the port
// opens brings it back: the next message goes to its own number with its own text.
TEST_F(RealWindow, AModemLeftAtThePromptIsBroughtBackWhenThePortOpens) {
    ASSERT_NO_FATAL_FAILURE(startBoard({"--keep-body"}));
    {
        // The earlier program: it asked to send, got the prompt, and was gone.
        const int fd = ::open((folder_.path() / "com1").c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        const std::string command = "AT+CMGF=1\rAT+CMGS=\"+381641234567\"\r";
        ASSERT_EQ(::write(fd, command.data(), command.size()),
                  static_cast<ssize_t>(command.size()));
        ASSERT_TRUE(waitUntil([&] { return board_->trace().find(R"(>> \r\n> )") != std::string::npos; }))
            << "the modem did not prompt";
        ::close(fd);
    }
    ASSERT_NO_FATAL_FAILURE(startProgram());
    typeMessage("\"+381600000000\"", "Second message");
    QTest::mouseClick(widget<QPushButton>("cmdSendMsg"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return endsWith(log(), u"SMS Msg send OK!"); }))
        << "the message was not sent";
    EXPECT_TRUE(board_->traceHasLine(R"(SMS to "+381600000000": Second message)"));
    EXPECT_EQ(board_->trace().find(R"(SMS to "+381641234567")"), std::string::npos)
        << "the earlier number got a message";
}

TEST_F(RealWindow, ClosingWithYesWhileTheModemWaitsForTheBodyCancelsTheMessage) {
    AnswerYes user;
    ASSERT_NO_FATAL_FAILURE(start({}, {}, &user));
    typeMessage(number, message);
    // Close as soon as the modem's prompt is out: the send is then pausing before the body.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (board_->trace().find(R"(>> \r\n> )") == std::string::npos) return;
        closer.stop();
        program_->window.close();
    });
    closer.start(10);

    QTest::mouseClick(widget<QPushButton>("cmdSendMsg"), Qt::LeftButton);
    // The board carries out bytes that came just before the port closed after its
    // "client disconnected" line: wait for both.
    ASSERT_TRUE(waitUntil([&] {
        return board_->traceHasLine("client disconnected") && board_->traceHasLine(R"(<< \x1b)");
    })) << "the port did not close after an ESC";
    EXPECT_TRUE(program_->loop.quitRequested());
    EXPECT_EQ(log().find(u"SMS Msg"), Text::npos) << "the ended send still wrote its verdict";
    // The last thing the board received is the ESC that cancels the message.
    const std::vector<std::string> lines = board_->traceLines();
    const auto lastReceived =
        std::find_if(lines.rbegin(), lines.rend(),
                     [](const std::string& line) { return line.starts_with("<< "); });
    EXPECT_EQ(*lastReceived, R"(<< \x1b)");
    EXPECT_EQ(board_->trace().find("SMS to"), std::string::npos);
}

}  // namespace

// Messages sent to the board's SIM, as the simulated network brings them: each shown once
// in words and kept in the received file, a long one joined, a filling SIM named, what
// waited in the network brought by Delete ALL, what came during a restart listed after it.
TEST_F(RealWindow, MessagesThatArriveAreShownOnceKeptAndNeverLost) {
    const fs::path control = folder_.path() / "ctl";
    ASSERT_NO_FATAL_FAILURE(start({"--control", control.string(), "--capacity", "5"}));
    auto network = [&](const std::string& line) { std::ofstream(control) << line << "\n"; };
    auto shown = [&](const std::string& text) {
        const Text line = u"SMS from +381641234567 (13.12.2026 10:00:00): " + fromUtf8(text);
        std::size_t n = 0;
        for (std::size_t at = log().find(line); at != Text::npos; at = log().find(line, at + 1)) ++n;
        return n;
    };
    const fs::path received = folder_.path() / "pcsms.received.csv";

    network(R"(deliver "+381641234567","Здраво, пумпа 3 ради")");
    ASSERT_TRUE(waitUntil([&] { return shown("Здраво, пумпа 3 ради") == 1; })) << "not shown";
    EXPECT_NE(readWholeFile(received).find(",+381641234567,2026-12-13T10:00:00+01:00,SM 1,"
                                           "\"Здраво, пумпа 3 ради\"\r\n"),
              std::string::npos)
        << readWholeFile(received);

    const std::string longText(200, 'a');
    network(R"(deliver "+381641234567",")" + longText + R"(" order=2,1)");
    ASSERT_TRUE(waitUntil([&] { return shown(longText) == 1; })) << "the long one not shown whole";
    EXPECT_TRUE(waitUntil([&] {
        return log().find(u"SIM message storage: 3 of 5 used") != Text::npos;
    })) << "two places left, not said";

    network(R"(deliver "+381641234567","Cetvrta")");
    network(R"(deliver "+381641234567","Peta")");
    network(R"(deliver "+381641234567","Sesta")");  // no place: waits in the network
    ASSERT_TRUE(waitUntil([&] { return log().find(u"SIM message storage full: 5 of 5 used") != Text::npos; }))
        << "the full SIM not named";
    EXPECT_EQ(shown("Sesta"), 0u);
    QTest::mouseClick(widget<QPushButton>("cmdDelMsg(0)"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown("Sesta") == 1; })) << "what waited never came";

    // A restart forgets the announcements; what comes meanwhile is listed after it.
    network("restart");
    network(R"(deliver "+381641234567","Za vreme restarta")");
    ASSERT_TRUE(waitUntil([&] { return shown("Za vreme restarta") == 1; })) << "lost in the restart";
    QTest::qWait(1000);
    for (const char* text : {"Здраво, пумпа 3 ради", "Cetvrta", "Peta", "Sesta", "Za vreme restarta"})
        EXPECT_EQ(shown(text), 1u) << text;
    EXPECT_EQ(shown(longText), 1u);
}

// The modem's health as the simulated network changes: the line right of the log says it
// in words, the log notes the loss and the return once each.
TEST_F(RealWindow, TheHealthLineFollowsTheNetwork) {
    const fs::path control = folder_.path() / "ctl";
    ASSERT_NO_FATAL_FAILURE(start({"--control", control.string(), "--signal", "21"}));
    auto network = [&](const std::string& line) { std::ofstream(control) << line << "\n"; };
    auto* health = widget<QLabel>("lblHealth");
    ASSERT_TRUE(waitUntil([&] {
        return health->text() == QString::fromUtf8("Signal -71 dBm (good) · Telenor SRB · home network");
    })) << health->text().toStdString();
    EXPECT_EQ(health->accessibleName(), "Modem health");

    network("network lost");
    ASSERT_TRUE(waitUntil([&] {
        return health->text() == QString::fromUtf8("Signal unknown · searching for a network");
    })) << health->text().toStdString();
    network("network back");
    ASSERT_TRUE(waitUntil([&] { return log().find(u"Network back: Telenor SRB, home network.") != Text::npos; }))
        << utf8(log());
    EXPECT_NE(log().find(u"Network lost: searching (signal unknown)."), Text::npos) << utf8(log());
    EXPECT_EQ(log().find(u"+CSQ"), Text::npos) << "the health's answers stay out of the log";
}

// Report delivery on: a message in text mode and one in PDU mode each ask the network for
// a report, and the simulated network's reports are matched to them and noted once.
TEST_F(RealWindow, DeliveryReportsAreMatchedToTheirMessages) {
    const fs::path control = folder_.path() / "ctl";
    ASSERT_NO_FATAL_FAILURE(start({"--control", control.string(), "--report-delay", "500"}));
    auto* report = widget<QCheckBox>("chkReport");
    QTest::mouseClick(report, Qt::LeftButton);
    ASSERT_TRUE(report->isChecked());
    auto count = [&](const Text& what) {
        std::size_t n = 0;
        for (std::size_t at = log().find(what); at != Text::npos; at = log().find(what, at + 1)) ++n;
        return n;
    };
    const Text delivered = u"SMS to +381641234567 delivered (13.12.2026 10:00:";
    auto send = [&](const char* text) {
        const std::size_t sent = count(u"SMS Msg send OK!");
        widget<QLineEdit>("txtTelBroj")->clear();
        widget<QPlainTextEdit>("txtMsg")->clear();
        typeMessage(number, text);
        QTest::mouseClick(widget<QPushButton>("cmdSendMsg"), Qt::LeftButton);
        return waitUntil([&] { return count(u"SMS Msg send OK!") == sent + 1; });
    };
    ASSERT_TRUE(send("Pumpa 3 radi"));
    ASSERT_TRUE(waitUntil([&] { return count(delivered) == 1; })) << utf8(log());
    // A Cyrillic one, in PDU mode; then the network fails the next.
    ASSERT_TRUE(send("Пумпа 3 ради"));
    ASSERT_TRUE(waitUntil([&] { return count(delivered) == 2; })) << utf8(log());
    std::ofstream(control) << "report failed\n";
    ASSERT_TRUE(send("Pumpa 4 stoji"));
    ASSERT_TRUE(waitUntil([&] {
        return count(u"SMS to +381641234567 not delivered: incompatible destination (TS 23.040).") == 1;
    })) << utf8(log());
    EXPECT_EQ(count(u"SMS Msg send OK!"), 3u);
    EXPECT_TRUE(board_->traceHasLine(R"(<< AT+CSMP=49,167,0,0\r)"));
}
