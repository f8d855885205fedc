// The settings and help panels.
#include <gtest/gtest.h>

#include "window/help_text.h"
#include "support/rig.h"

namespace {

TEST(SettingsPanel, SetClosesThePortAndShowsThePanel) {
    Rig rig;
    rig.startAndFind();
    ASSERT_TRUE(rig.port.PortOpen());
    rig["cmdSet"].press();
    EXPECT_FALSE(rig.port.PortOpen());
    EXPECT_TRUE(rig["frmSet"].visible());
    EXPECT_TRUE(rig["Frame1"].enabled());  // beneath the panel, still enabled
    EXPECT_TRUE(rig["txtSet1(1)"].usable());
    EXPECT_FALSE(rig["txtOutName(1)"].usable());  // output names cannot be edited
    rig.loop.runFor(10s);
    EXPECT_FALSE(rig.port.PortOpen());  // the search has ended: nothing reopens it
}

TEST(SettingsPanel, WhileSearchingTheSearchGoesOnUnderThePanel) {
    Rig rig;
    rig.start();
    rig.loop.runFor(2001ms);
    rig["cmdSet"].press();
    rig.loop.runFor(2000ms);
    EXPECT_TRUE(rig.port.PortOpen());  // INIT opened it again
    rig["cmdExit"].press();
    EXPECT_FALSE(rig.port.PortOpen());  // SAVE-CLOSE closes it before writing
    EXPECT_FALSE(rig["frmSet"].visible());
}

TEST(HelpPanel, ShowsTheInstructionsAboveTheSettings) {
    Rig rig;
    rig.start();
    EXPECT_EQ(rig["Text1"].text(), helpText());
    // It tells of every box of the settings panel, in the panel's order.
    std::size_t at = 0;
    for (const char16_t* box :
         {u"COM port", u"Baud", u"DevPass", u"Sample time", u"ucApp name", u"labels 1-8"}) {
        const std::size_t found = helpText().find(box, at);
        EXPECT_NE(found, Text::npos) << show(box);
        if (found != Text::npos) at = found;
    }
    rig["cmdSet"].press();
    rig["cmdHelp"].press();
    EXPECT_TRUE(rig["frmHelp"].visible());
    // The help lies above the settings panel in the stacking order.
    const auto& top = rig.window.topLevel();
    EXPECT_LT(std::find(top.begin(), top.end(), &rig["frmHelp"]),
              std::find(top.begin(), top.end(), &rig["frmSet"]));
    rig["cmdCloseHelp"].press();
    EXPECT_FALSE(rig["frmHelp"].visible());
    EXPECT_TRUE(rig["frmSet"].visible());  // what lay beneath stays
}

}  // namespace
