// A board left to run on its own: the USB adapter pulled and plugged back, the modem
// restarting (back in PDU mode), a SIM not ready for SMS yet. The program gets over each
// by itself, and afterwards a message goes out exactly once. The simulator is told what
// happens through its control FIFO; what went over the line is read from its trace.
#include <iostream>
#include <optional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "fault_rig.h"

namespace faults {
namespace {

const Text sentOk = u"SMS Msg send OK!";
const std::string sendCommand = R"(<< AT+CMGS=)";
const std::string textModeCommand = R"(<< AT+CMGF=1\r)";

std::size_t occurrences(const Text& text, const Text& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != Text::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class Unattended : public BoardAndProgram {
protected:
    // The simulator with its control FIFO, and the program against it.
    void start(const std::vector<std::string>& options = {}) {
        board_.emplace(folder_.path(), options, Simulator::Control::Fifo);
        ASSERT_TRUE(board_->waitReady());
        writeSettings(folder_.path());
        program_.emplace(folder_.path());
    }
    // The board is found and the modem was told text mode `times` times since the start.
    bool foundInTextMode(std::size_t times) {
        return waitUntil([&] {
            return program_->form.session().found() && program_->model["Frame1"].enabled() &&
                   board_->traceCount(textModeCommand) >= times;
        });
    }
    void typeMessage(const char* text) {
        QTest::keyClicks(program_->window.findChild<QLineEdit*>("txtTelBroj"), "\"+381641234567\"");
        QTest::keyClicks(program_->window.findChild<QPlainTextEdit*>("txtMsg"), text);
    }
    // Presses Send Msg and waits until the send has ended with a note in the log.
    void sendAndWait() {
        const std::size_t notes = occurrences(program_->log(), u"SMS Msg send");
        program_->click("cmdSendMsg");
        EXPECT_EQ(program_->status(), u"sending...");
        EXPECT_TRUE(waitUntil(
            [&] {
                return program_->model["cmdSendMsg"].enabled() &&
                       occurrences(program_->log(), u"SMS Msg send") > notes;
            },
            30s))
            << "the send never ended";
    }
    // The message went out once and the log says so once.
    void expectSentOnce(const char* text) {
        EXPECT_EQ(occurrences(program_->log(), sentOk), 1u);
        EXPECT_EQ(program_->log().find(u"FAILED"), Text::npos);
        EXPECT_EQ(board_->traceCount(std::string(R"(SMS to "+381641234567": )") + text + "\n"), 1u);
        EXPECT_EQ(board_->traceCount("SMS to "), 1u);
    }
};

// The adapter is pulled out of a found board and comes back (another device node behind
// the same link): the program says so, waits without spinning, finds it again by itself,
// keeps the log, and sends.
TEST_F(Unattended, ADeviceUnpluggedAndBackIsFoundAgainAndSends) {
    start();
    ASSERT_TRUE(foundInTextMode(1)) << "the board was not found and put in text mode";
    const Text before = program_->log();

    board_->control("unplug 6000");
    ASSERT_TRUE(waitUntil([&] { return program_->status() == u"COM Port comm-error! 8020"; }, 10s));
    EXPECT_TRUE(program_->showsFailure());
    EXPECT_FALSE(program_->model["Frame1"].enabled());
    ASSERT_TRUE(waitUntil(
        [&] {
            return program_->status() ==
                   u"COM Port comm-error! 8020 - waiting for the device to come back...";
        },
        10s));
    EXPECT_TRUE(program_->showsFailure());
    EXPECT_FALSE(program_->model["Frame1"].enabled());

    // Opening a missing device every two seconds costs next to nothing.
    const double cpuBefore = cpuSeconds();
    runEventsFor(3s);
    const double waiting = cpuSeconds() - cpuBefore;
    std::cout << "CPU in 3 s of waiting for the device " << waiting * 1000 << " ms\n";
    // Measured on a shared 2-core machine: 1.9 to 2.3 ms (3.0 to 6.2 under ASan); a loop
    // polling at 5 % of a core would take 150 ms.
    EXPECT_LT(waiting, bound(0.010, 0.020)) << "CPU seconds in 3 s of waiting";

    ASSERT_TRUE(waitUntil([&] { return program_->status() == u"Found: OK"; }, 20s))
        << "the board was not found again";
    ASSERT_TRUE(foundInTextMode(2)) << "text mode was not set again";
    EXPECT_TRUE(board_->traceHas("device back: /dev/pts/"));

    const Text log = program_->log();
    EXPECT_EQ(log.substr(0, before.size()), before) << "the log was cleared";
    const std::size_t gone = log.find(
        u"COM Port comm-error! 8020: the device went away; opening it again every 2 s.\r\n");
    const std::size_t back = log.find(u"The board is back: found again.\r\n");
    EXPECT_NE(gone, Text::npos);
    EXPECT_NE(back, Text::npos);
    EXPECT_LT(gone, back);
    EXPECT_EQ(occurrences(log, u"the device went away"), 1u) << "said once, not at every try";

    typeMessage("back again");
    sendAndWait();
    expectSentOnce("back again");
    EXPECT_EQ(board_->traceCount(sendCommand), 1u);
}

struct RestartCase {
    const char* name;
    const char* command;
    // The send command goes out this many times: a quiet restart is noticed only when
    // the modem, back in PDU mode, refuses the text-mode send command; it goes once more.
    std::size_t sendCommands;
};

class ModemRestarts : public Unattended, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(ModemRestarts, TextModeComesBackAndTheMessageGoesOnce) {
    const RestartCase& c = GetParam();
    start();
    ASSERT_TRUE(foundInTextMode(1)) << "the board was not found and put in text mode";
    const std::size_t readyLines = board_->traceCount("\nready\n");

    board_->control(c.command);
    ASSERT_TRUE(waitUntil([&] { return board_->traceCount("\nready\n") > readyLines; }))
        << "the modem never got ready again";
    // A modem that says it started is asked about text mode and put back in it.
    if (c.sendCommands == 1) {
        ASSERT_TRUE(foundInTextMode(2)) << "text mode was not put back";
    }

    typeMessage("after the restart");
    sendAndWait();
    expectSentOnce("after the restart");
    EXPECT_EQ(board_->traceCount(sendCommand), c.sendCommands);
    EXPECT_EQ(board_->traceCount(textModeCommand), 2u) << "text mode set once at start, once after";
    EXPECT_TRUE(program_->form.session().found());
}

INSTANTIATE_TEST_SUITE_P(Faults, ModemRestarts,
                         ::testing::Values(RestartCase{"Sim800", "restart", 1},
                                           RestartCase{"Quectel", "restart quectel", 1},
                                           RestartCase{"Quiet", "restart quiet", 2}),
                         [](const ::testing::TestParamInfo<RestartCase>& info) {
                             return info.param.name;
                         });

// The SIM is not ready for SMS for a while after power-up: the modem refuses text mode.
// The program says so, asks again by itself, refuses a send meanwhile without writing it,
// and sends once the modem is ready.
TEST_F(Unattended, AModemNotReadyForSmsIsAskedAgainAndSendsOnceReady) {
    start({"--not-ready", "6000"});
    ASSERT_TRUE(waitUntil([&] {
        return program_->status() ==
               u"The modem is not ready for SMS yet (ERROR): asking again every 3 seconds.";
    })) << "the refusal of text mode was not shown";
    EXPECT_EQ(program_->model["lblStatus"].background(), colours::lightYellow);
    EXPECT_TRUE(program_->model["Frame1"].enabled());

    typeMessage("when ready");
    program_->click("cmdSendMsg");
    EXPECT_EQ(program_->status(),
              u"SMS not sent: the modem is not ready for SMS yet; try again in a moment.");
    EXPECT_TRUE(program_->model["cmdSendMsg"].enabled());

    ASSERT_TRUE(
        waitUntil([&] { return program_->status() == u"The modem is ready for SMS."; }, 20s))
        << "the modem's readiness was not noticed";
    EXPECT_EQ(board_->traceCount(sendCommand), 0u) << "a refused send went out";

    sendAndWait();
    expectSentOnce("when ready");
    EXPECT_EQ(board_->traceCount(sendCommand), 1u);
}

// The modem restarts while a Latin message is being set up (its character set asked, a
// slow network delaying the answer): the restart's "RDY" ends the question, and with the
// modem's memory its answer. The text never goes out as typed to a modem reading 7-bit IRA,
// where its accents would arrive as "?": the send fails and the note names the restart.
// Text mode is put back, and the next click sends the message once, right.
TEST_F(Unattended, AModemRestartingWhileAMessageIsSetUpNeverGetsItGarbled) {
    start({"--answer-delay", "1500"});
    ASSERT_TRUE(foundInTextMode(1)) << "the board was not found and put in text mode";
    QTest::keyClicks(program_->window.findChild<QLineEdit*>("txtTelBroj"), "\"+381641234567\"");
    auto* body = program_->window.findChild<QPlainTextEdit*>("txtMsg");
    for (const QChar c : QString::fromUtf8("Grüße")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(body, &press);
    }
    program_->click("cmdSendMsg");
    ASSERT_TRUE(waitUntil([&] { return board_->traceHas(R"(<< AT+CSCS?\r)"); }));
    board_->control("restart quectel");
    ASSERT_TRUE(waitUntil([&] { return program_->model["cmdSendMsg"].enabled(); }, 60s))
        << "the send never ended";

    EXPECT_TRUE(board_->traceHas(R"(>> \r\nRDY\r\n)"));
    EXPECT_FALSE(board_->traceHas(R"(>> \r\n+CSCS: )")) << "the question was answered after all";
    EXPECT_EQ(occurrences(program_->log(), u"\r\nSMS Msg send FAILED: RDY"), 1u)
        << utf8(program_->log());
    EXPECT_EQ(board_->traceCount(sendCommand), 0u) << "the message went out";
    EXPECT_EQ(board_->traceCount("SMS to "), 0u);

    // The modem said it started: text mode is asked about and put back by itself.
    ASSERT_TRUE(foundInTextMode(2)) << "text mode was not put back";
    sendAndWait();
    EXPECT_EQ(occurrences(program_->log(), sentOk), 1u);
    EXPECT_EQ(board_->traceCount("SMS to \"+381641234567\": Grüße\n"), 1u) << "sent garbled";
    EXPECT_EQ(board_->traceCount("SMS to "), 1u);
}

}  // namespace
}  // namespace faults
