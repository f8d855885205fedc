// Text mode held: set once the board is found, asked again while the modem is not
// ready, and put back when a module that restarted lost it; a message refused because
// of it goes out once text mode is back, exactly once.
#include <gtest/gtest.h>

#include "support/rig.h"

namespace {

// A GSM module as these boards carry: it answers the knock, keeps a message mode (text
// or PDU, PDU after a restart), refuses text mode until it is ready, and refuses a
// text-mode send command while in PDU mode.
struct Module : Rig {
    bool textMode = false;
    Nanos readyAt{0};  // before this, AT+CMGF=1 gets +CME ERROR: 14 (SIM busy)
    int sent = 0;      // messages the module sent

    Module() {
        port.board = [this](const std::string& bytes) {
            auto answer = [this](const std::string& text) { port.receiveAfter(10ms, text); };
            if (bytes == "AT\r") {
                answer("\r\nOK\r\n");
            } else if (bytes == "AT+CMGF=1\r") {
                if (loop.now() < readyAt) return answer("\r\n+CME ERROR: 14\r\n");
                textMode = true;
                answer("\r\nOK\r\n");
            } else if (bytes == "AT+CMGF?\r") {
                answer(std::string("\r\n+CMGF: ") + (textMode ? "1" : "0") + "\r\n\r\nOK\r\n");
            } else if (bytes.rfind("AT+CMGS=", 0) == 0) {
                answer(textMode ? "\r\n> " : "\r\n+CMS ERROR: 304\r\n");
            } else if (bytes.ends_with("\x1a\r")) {
                ++sent;
                answer("\r\n+CMGS: 1\r\n\r\nOK\r\n");
            } else if (bytes.ends_with("\r")) {
                answer("\r\nERROR\r\n");  // what else it is asked, it cannot do
            }
        };
    }
    // The module restarts, saying so or not: back in PDU mode.
    void restart(bool sayingSo) {
        textMode = false;
        if (sayingSo)
            port.receive("\r\nRDY\r\n\r\n+CFUN: 1\r\n\r\n+CPIN: READY\r\n\r\nCall Ready\r\n"
                         "\r\nSMS Ready\r\n");
    }
    void send() {
        window["txtTelBroj"].takeUserText(u"\"+381641234567\"");
        window["txtMsg"].takeUserText(u"hi");
        window["cmdSendMsg"].press();
        loop.runFor(5s);
    }
    std::size_t count(const std::string& bytes) const {
        const std::string w = port.written();
        std::size_t n = 0;
        for (std::size_t at = w.find(bytes); at != std::string::npos; at = w.find(bytes, at + 1)) ++n;
        return n;
    }
};

TEST(TextMode, AModuleThatRestartsIsPutBackAndTheNextMessageGoesOnce) {
    for (const bool sayingSo : {true, false}) {
        SCOPED_TRACE(sayingSo ? "with its start-up lines" : "without a word");
        Module module;
        module.start();
        module.loop.runFor(4s);
        ASSERT_TRUE(module.textMode);
        module.restart(sayingSo);
        module.loop.runFor(1s);
        // Its start-up lines: asked once, not once a line, and set again.
        EXPECT_EQ(module.count("AT+CMGF?\r"), sayingSo ? 1u : 0u);
        EXPECT_EQ(module.textMode, sayingSo);
        module.send();
        EXPECT_EQ(module.sent, 1);
        EXPECT_TRUE(module.log().ends_with(u"\r\nSMS Msg send OK!")) << show(module.log());
        // Silent: the send's refusal (+CMS ERROR: 304) had it asked, set, and sent again.
        EXPECT_EQ(module.count("AT+CMGS="), sayingSo ? 1u : 2u);
    }
}

TEST(TextMode, ARefusalThatIsNotTheModeFailsTheSendOnce) {
    Module module;
    module.start();
    module.loop.runFor(4s);
    module.port.board = [&](const std::string& bytes) {
        if (bytes.rfind("AT+CMGS=", 0) == 0) module.port.receiveAfter(10ms, "\r\nERROR\r\n");
        if (bytes == "AT+CMGF?\r") module.port.receiveAfter(10ms, "\r\n+CMGF: 1\r\n\r\nOK\r\n");
    };
    module.send();
    EXPECT_EQ(module.count("AT+CMGS="), 1u);
    EXPECT_TRUE(module.log().ends_with(u"\r\nSMS Msg send FAILED: ERROR")) << show(module.log());
}

TEST(TextMode, AModuleNotReadyIsAskedAgainAndSendWaitsForIt) {
    Module module;
    module.readyAt = 8s;
    module.start();
    module.loop.runFor(4s);  // found at 2 s, text mode refused at 2.5 s
    EXPECT_TRUE(module.status().starts_with(u"The modem is not ready for SMS yet (+CME ERROR: 14)"))
        << show(module.status());
    module.window["txtTelBroj"].takeUserText(u"\"+381641234567\"");
    module.window["txtMsg"].takeUserText(u"hi");
    module["cmdSendMsg"].press();
    EXPECT_EQ(module.status(), u"SMS not sent: the modem is not ready for SMS yet; try again in a moment.");
    EXPECT_EQ(module.count("AT+CMGS="), 0u);
    module.loop.runFor(4545ms);  // asked again at 5.52, 8.53 s: taken at 8.54 s
    EXPECT_EQ(module.count("AT+CMGF=1\r"), 3u);
    EXPECT_TRUE(module.textMode);
    EXPECT_EQ(module.status(), u"The modem is ready for SMS.");
    // Only now is it asked to announce messages, a moment later (refused, as this module
    // refuses all it cannot do).
    EXPECT_EQ(module.port.written().find("AT+CNMI"), std::string::npos);
    module.loop.runFor(1600ms);
    EXPECT_EQ(module.port.written().find("AT+CNMI"), module.port.written().rfind("AT+CMGF=1\r") + 10);
    module.send();
    EXPECT_EQ(module.sent, 1);
}

TEST(TextMode, ASimAskingForItsPinIsNamed) {
    Module module;
    module.start();
    module.loop.runFor(4s);
    module.port.receive("\r\n+CPIN: SIM PIN\r\n");
    module.loop.runFor(1ms);
    EXPECT_TRUE(module.status().starts_with(u"The SIM card asks for its PIN")) << show(module.status());
    EXPECT_EQ(module.statusColour(), colours::lightRed);
}

}  // namespace
