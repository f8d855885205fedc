// The board vanishes (its simulator ends, so the far end of the line closes) at each
// stage of the program's work with it. The program stays up, says so on the status
// line, idles while the board is away, and finds the board again by itself once it is
// back under the same link (a new device node behind it).
#include <signal.h>

#include <iostream>
#include <optional>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "fault_rig.h"

namespace faults {
namespace {

enum class Stage {
    Searching,     // AT went out to a board that has not answered
    Answered,      // the board answered OK: the pause before text mode
    TextModeSent,  // AT+CMGF=1 went out: the pause after it
    SendPause,     // the modem prompted for a message body: the send's pause
};

struct VanishCase {
    const char* name;
    Stage stage;
    int signal;  // SIGKILL leaves the link behind, SIGTERM lets the simulator remove it
    double idleCpu;  // bound on the CPU seconds of 3 s of idling afterwards
};

// Measured on a shared 2-core machine, plain build / ASan: 2.9-3.9 / 4.0-6.1 ms in 3 s of
// idling after a loss while searching, 6.6-12.0 / 9.2-18.2 ms after the others (the status
// and the log drawn, the port tried again). A loop polling at 5 % of a core would take 150 ms.
constexpr double searchingIdle = 0.015, foundIdle = 0.040;

class BoardVanishes : public BoardAndProgram,
                      public ::testing::WithParamInterface<VanishCase> {
protected:
    bool reached(Stage stage) const {
        switch (stage) {
            case Stage::Searching:  // the knock, with the ESC that goes first at each open
                return board_->traceHas(R"(<< \x1bAT\r)") || board_->traceHas(R"(<< AT\r)");
            case Stage::Answered:
                return program_->form.session().found();
            case Stage::TextModeSent:
                return board_->traceHas(R"(<< AT+CMGF=1\r)");
            case Stage::SendPause:
                return board_->traceHas(R"(>> \r\n> )");
        }
        return false;
    }
};

TEST_P(BoardVanishes, TheProgramReportsItIdlesAndFindsTheBoardAgainByItself) {
    const VanishCase& c = GetParam();
    // A board that answers, late enough for the knock to be its last word: a failure shown
    // can then only be its loss, never a search that went unanswered.
    board_.emplace(folder_.path(), c.stage == Stage::Searching
                                       ? std::vector<std::string>{"--answer-delay", "1500"}
                                       : std::vector<std::string>{});
    ASSERT_TRUE(board_->waitReady());
    writeSettings(folder_.path());
    program_.emplace(folder_.path());

    // Watched from a timer, so the board also vanishes while a handler pauses.
    bool gone = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!reached(c.stage)) return;
        watch.stop();
        board_->vanish(c.signal);
        gone = true;
    });
    watch.start(2);

    if (c.stage == Stage::SendPause) {
        ASSERT_TRUE(waitUntil([&] {
            return board_->traceHas(R"(<< AT+CMGF=1\r)") && program_->log() == u"OK\r\n" &&
                   program_->model["Frame1"].enabled();
        })) << "the board was not found and put in text mode";
        QTest::keyClicks(program_->window.findChild<QLineEdit*>("txtTelBroj"), "\"+381641234567\"");
        QTest::keyClicks(program_->window.findChild<QPlainTextEdit*>("txtMsg"), "hello");
        program_->click("cmdSendMsg");
        EXPECT_TRUE(waitUntil([&] { return program_->model["cmdSendMsg"].enabled(); }))
            << "the send never ended";
    }
    ASSERT_TRUE(waitUntil([&] { return gone; })) << "the stage was never reached";

    // The loss itself is shown (later, with the link gone, the search's next try may show
    // "Invalid Port Number!"); a search that went unanswered would show "No response!".
    EXPECT_TRUE(waitUntil(
        [&] {
            return program_->status().starts_with(u"COM Port comm-error! 8020") &&
                   program_->showsFailure();
        },
        10s))
        << utf8(program_->status());
    const std::string failure = utf8(program_->status());
    std::cout << c.name << " shows: " << failure << "\n";
    EXPECT_EQ(program_->log().find(u"send OK"), Text::npos);

    // Nothing runs while nothing happens: no error reported again and again.
    const double cpuBefore = cpuSeconds();
    runEventsFor(3s);
    const double idle = cpuSeconds() - cpuBefore;
    std::cout << c.name << ": CPU in 3 s of idling " << idle * 1000 << " ms\n";
    EXPECT_LT(idle, c.idleCpu) << "CPU seconds in 3 s of idling";
    EXPECT_TRUE(program_->showsFailure()) << utf8(program_->status());
    EXPECT_FALSE(program_->loop.quitRequested());

    board_.emplace(folder_.path());
    ASSERT_TRUE(board_->waitReady());
    EXPECT_TRUE(waitUntil([&] {
        return program_->form.session().found() && board_->traceHas(R"(<< AT+CMGF=1\r)");
    })) << "the board was not found again";
    if (c.stage != Stage::Searching) {
        EXPECT_NE(program_->log().find(u"The board is back: found again."), Text::npos)
            << "the log keeps the day and notes the resume";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BoardVanishes,
    ::testing::Values(
        VanishCase{"KilledWhileSearching", Stage::Searching, SIGKILL, searchingIdle},
        VanishCase{"StoppedWhileSearching", Stage::Searching, SIGTERM, searchingIdle},
        VanishCase{"KilledRightAfterAnswering", Stage::Answered, SIGKILL, foundIdle},
        VanishCase{"StoppedRightAfterAnswering", Stage::Answered, SIGTERM, foundIdle},
        VanishCase{"KilledAfterTextModeCommand", Stage::TextModeSent, SIGKILL, foundIdle},
        VanishCase{"StoppedAfterTextModeCommand", Stage::TextModeSent, SIGTERM, foundIdle},
        VanishCase{"KilledWhileSendPauses", Stage::SendPause, SIGKILL, foundIdle},
        VanishCase{"StoppedWhileSendPauses", Stage::SendPause, SIGTERM, foundIdle}),
    [](const ::testing::TestParamInfo<VanishCase>& info) { return info.param.name; });

// The board the test plays finds, switches to text mode and prompts for the body as
// the modem does, and is gone the moment the body has come, before its verdict.
TEST(BoardVanishesBeforeTheVerdict, TheSendStopsWaitingAndClaimsNoSuccess) {
    TempFolder folder;
    writeSettings(folder.path());
    std::optional<OwnBoard> board(std::in_place, folder.path());
    Program program(folder.path());
    std::string heard;
    QTimer modem;
    QObject::connect(&modem, &QTimer::timeout, [&] {
        heard += board->drain();
        if (heard.find('\x1a') != std::string::npos) {
            modem.stop();
            board.reset();
            return;
        }
        for (std::size_t cr; (cr = heard.find('\r')) != std::string::npos; heard.erase(0, cr + 1)) {
            const std::string answer = heard.rfind("AT+CMGS=", 0) == 0 ? "\r\n> " : "\r\nOK\r\n";
            board->writeSome(answer.data(), answer.size());
        }
    });
    modem.start(5);
    ASSERT_TRUE(waitUntil([&] {
        return program.log() == u"OK\r\n" && program.model["Frame1"].enabled();
    })) << "the board was not found and put in text mode";

    QTest::keyClicks(program.window.findChild<QLineEdit*>("txtTelBroj"), "\"+381641234567\"");
    QTest::keyClicks(program.window.findChild<QPlainTextEdit*>("txtMsg"), "hello");
    const auto clicked = std::chrono::steady_clock::now();
    program.click("cmdSendMsg");
    waitUntil([&] { return program.model["cmdSendMsg"].enabled(); }, 40s);
    const auto took = std::chrono::steady_clock::now() - clicked;
    std::cout << "the send ended after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms, showing: " << utf8(program.status()) << "\n";
    EXPECT_FALSE(board) << "the body never came";
    EXPECT_LT(took, 30s) << "a board that is gone was waited for";
    EXPECT_TRUE(waitUntil([&] { return program.showsFailure(); }, 5s)) << utf8(program.status());
    EXPECT_TRUE(program.log().ends_with(
        u"\r\nSMS Msg send: the port was closed before the modem answered!"))
        << utf8(program.log());
    EXPECT_TRUE(program.model["cmdSendMsg"].enabled());
    EXPECT_TRUE(program.model["Frame1"].enabled());
}

}  // namespace
}  // namespace faults
