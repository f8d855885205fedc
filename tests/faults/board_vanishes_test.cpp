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
};

class BoardVanishes : public BoardAndProgram,
                      public ::testing::WithParamInterface<VanishCase> {
protected:
    bool reached(Stage stage) const {
        switch (stage) {
            case Stage::Searching:
                return board_->traceHas(R"(<< AT\r)");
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
    board_.emplace(folder_.path(), c.stage == Stage::Searching
                                       ? std::vector<std::string>{"--silent"}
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

    EXPECT_TRUE(waitUntil([&] { return program_->showsFailure(); }, 10s));
    const std::string failure = utf8(program_->status());
    std::cout << c.name << " shows: " << failure << "\n";
    EXPECT_EQ(program_->log().find(u"send OK"), Text::npos);

    // Nothing runs while nothing happens: no error reported again and again.
    const double cpuBefore = cpuSeconds();
    runEventsFor(3s);
    EXPECT_LT(cpuSeconds() - cpuBefore, 0.3) << "CPU seconds in 3 s of idling";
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
    ::testing::Values(VanishCase{"KilledWhileSearching", Stage::Searching, SIGKILL},
                      VanishCase{"StoppedWhileSearching", Stage::Searching, SIGTERM},
                      VanishCase{"KilledRightAfterAnswering", Stage::Answered, SIGKILL},
                      VanishCase{"StoppedRightAfterAnswering", Stage::Answered, SIGTERM},
                      VanishCase{"KilledAfterTextModeCommand", Stage::TextModeSent, SIGKILL},
                      VanishCase{"StoppedAfterTextModeCommand", Stage::TextModeSent, SIGTERM},
                      VanishCase{"KilledWhileSendPauses", Stage::SendPause, SIGKILL},
                      VanishCase{"StoppedWhileSendPauses", Stage::SendPause, SIGTERM}),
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
