// The outputs panel: hidden and disabled, but its handlers work when pressed from code.
#include <gtest/gtest.h>

#include "support/rig.h"

namespace {

TEST(Outputs, PanelStaysDisabledBeneathTheSmsPanel) {
    Rig rig;
    rig.startAndFind();
    EXPECT_FALSE(rig["frmOuts"].enabled());
    EXPECT_FALSE(rig["cmdOut(1)"].usable());
    const auto& top = rig.window.topLevel();
    EXPECT_LT(std::find(top.begin(), top.end(), &rig["Frame1"]),
              std::find(top.begin(), top.end(), &rig["frmOuts"]));
}

// Each command goes out once the board has answered the one before. The outputs are all
// off, as at start: a button switches its output on, whatever colour it is painted.
TEST(Outputs, BytesOnTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"cmdOut(5)", "AT+O5H\r"}, {"cmdOut(7)", "AT+O7H\r"}, {"cmdOut(2)", "AT+O2H\r"},
        {"cmdAll1", "AT+AOH\r"},   {"cmdAll0", "AT+AOL\r"},
    };
    Rig rig;
    rig.startAndFind();
    rig["cmdOut(2)"].setBackground(colours::outputOn);
    for (const auto& [button, bytes] : cases) {
        rig.port.writes.clear();
        rig[button].press();
        rig.loop.runFor(100ms);
        EXPECT_EQ(rig.port.writeLog(), bytes) << button;
    }
}

TEST(Outputs, QueryWaitsAndStartsTheWatchdog) {
    Rig rig;
    rig.startAndFind();
    rig.port.board = nullptr;  // the board stays silent
    rig.port.writes.clear();
    const Nanos pressed = rig.loop.now();
    rig.loop.after(0ns, [&] { rig["cmdIspis"].press(); });
    rig.loop.runFor(4s);
    ASSERT_EQ(rig.port.writes.size(), 1u);
    EXPECT_EQ(rig.port.writes[0].bytes, "AT+AOR\r");
    EXPECT_EQ(rig.port.writes[0].at, pressed + 200ms);
    EXPECT_EQ(rig.status(), u"No response!");  // 3000 ms after the press
}

TEST(Outputs, FailedWriteEndsTheProgramWithoutThePrompt) {
    Rig rig;
    rig.startAndFind();
    rig["cmdSet"].press();  // the port is closed now
    std::vector<Text> seen;
    rig.loop.after(2900ms, [&] { seen.push_back(rig.status()); });
    rig.loop.after(0ns, [&] { rig["cmdAll0"].press(); });
    rig.loop.runFor(10s);
    EXPECT_EQ(seen, std::vector<Text>{u"COM Port communication error! Close App! 8012"});
    EXPECT_TRUE(rig.loop.quitRequested());
    EXPECT_TRUE(rig.dialogs.shown.empty());  // no closing prompt
    EXPECT_TRUE(rig.form->session().ending());
}

}  // namespace
