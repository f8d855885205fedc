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

TEST(SettingsPanel, SaveCloseWithUnchangedValuesStillWritesAndRestarts) {
    Rig rig;
    rig.startAndFind();
    rig["cmdSet"].press();
    rig["cmdExit"].press();
    EXPECT_TRUE(std::filesystem::exists(rig.ini()));
    EXPECT_EQ(rig.status(), u"Status:");
    EXPECT_EQ(rig.statusColour(), colours::lightYellow);
    EXPECT_FALSE(rig["frmSet"].visible());
    rig.port.writes.clear();
    rig.loop.runFor(2100ms);
    EXPECT_EQ(rig.port.written().substr(0, 4), "\x1b" "AT\r");  // looked for again, and found
    EXPECT_TRUE(rig.form->session().found());
}

TEST(SettingsPanel, ANewPortNumberReachesThePort) {
    Rig rig;
    rig.start();
    rig["cmdSet"].press();
    rig["txtSet1(1)"].takeUserText(u"9");
    rig["cmdExit"].press();
    EXPECT_EQ(rig.port.CommPort(), 9);
    rig.loop.runFor(2001ms);
    EXPECT_EQ(rig.status(), u"Searching for uC code...");
}

TEST(HelpPanel, ShowsTheInstructionsAboveTheSettings) {
    Rig rig;
    rig.start();
    EXPECT_EQ(rig["Text1"].text(), helpText());
    EXPECT_EQ(helpText().size(), 356u);  // eight lines with their spaces and CR LF
    EXPECT_TRUE(helpText().starts_with(u"- Set the COM port number (less then 20)\r\n"));
    EXPECT_TRUE(helpText().ends_with(u"\r\nand use the various COM ports.   \r\n"));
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
