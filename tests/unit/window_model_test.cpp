#include <gtest/gtest.h>

#include <set>

#include "window/window_model.h"

namespace {

TEST(ControlSet, StartStatesAndLooks) {
    WindowModel w;
    EXPECT_EQ(w.caption(), u"Form2");
    EXPECT_EQ(w["lblStatus"].text(), u"--");
    EXPECT_EQ(w["lblDevCode"].text(), u"???");
    EXPECT_FALSE(w["Frame1"].enabled());
    EXPECT_FALSE(w["frmSet"].visible());
    EXPECT_FALSE(w["frmHelp"].visible());
    EXPECT_FALSE(w["frmNevidi"].visible());
    EXPECT_FALSE(w["frmOuts"].enabled());
    EXPECT_FALSE(w["Frame7"].enabled());
    EXPECT_TRUE(w["txtSet1(3)"].masked);
    EXPECT_EQ(w["Label3"].text(), u"Format: \"+381641234567\"");
    EXPECT_EQ(w["cmdDelMsg(0)"].text(), u"Delete ALL msgs");
    EXPECT_EQ(w["cmdOut(8)"].text(), u"Out4");
    EXPECT_EQ(w["frmOutName(5)"].text(), u"Out5:");
    EXPECT_EQ(w["txtOutName(8)"].text(), u"Text2");
    EXPECT_EQ(w["cmdSet"].background(), Colour::rgb(255, 0, 255));
    EXPECT_EQ(w["cmdOut(1)"].background(), colours::buttonFace);
    EXPECT_EQ(w["lblStatus"].font.family, "Arial");
    EXPECT_EQ(w.log.text(), u"");
}

// Places of a sample of controls, in twips inside their containers.
TEST(ControlSet, Places) {
    WindowModel w;
    struct Case {
        const char* name;
        const char* parent;
        int left, top, width, height;
    };
    const Case cases[] = {
        {"lblStatus", nullptr, 735, 105, 6960, 360},
        {"Frame1", nullptr, 105, 630, 7575, 5055},
        {"cmdSendMsg", "Frame3", 1890, 2205, 1170, 330},
        {"cmdReadMsg(5)", "Frame4", 210, 1995, 1170, 330},
        {"cmdDelMsg(1)", "Frame4", 1890, 315, 1170, 330},
        {"frmOutName(6)", "Frame7", 1995, 945, 1590, 645},
        {"txtSet1(5)", "Frame2", 2940, 210, 960, 240},
        {"cmdOut(7)", "frmOuts", 3885, 1260, 1695, 645},
        {"cmdInicijalizacija", "frmNevidi", 1155, 210, 750, 360},
    };
    for (const Case& c : cases) {
        const Control& control = w[c.name];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(control.parent() ? control.parent()->name() : std::string(),
                  c.parent ? c.parent : "");
        EXPECT_EQ(control.place.left, c.left);
        EXPECT_EQ(control.place.top, c.top);
        EXPECT_EQ(control.place.width, c.width);
        EXPECT_EQ(control.place.height, c.height);
    }
}

TEST(ControlSet, StackingAndTabOrder) {
    WindowModel w;
    std::vector<std::string> top;
    for (const Control* c : w.topLevel()) top.push_back(c->name());
    EXPECT_EQ(top, (std::vector<std::string>{"frmNevidi", "frmHelp", "frmSet", "Frame1", "cmdHelp",
                                             "cmdSet", "frmOuts", "lblDevCode", "lblStatus"}));
    // Every tab position from 0 to 69 is taken exactly once (69: the SMS counter).
    std::set<int> tabs;
    for (const Control& c : w.all()) EXPECT_TRUE(tabs.insert(c.tabIndex).second) << c.name();
    EXPECT_EQ(tabs.size(), 70u);
    EXPECT_EQ(*tabs.rbegin(), 69);
    EXPECT_EQ(w["cmdDelMsg(5)"].tabIndex, 56);
    EXPECT_EQ(w["cmdReadMsg(1)"].tabIndex, 65);
    EXPECT_EQ(w["txtOutName(8)"].tabIndex, 45);
}

TEST(ControlSet, UsableOnlyWhenEveryContainerIs) {
    WindowModel w;
    EXPECT_TRUE(w["cmdSet"].usable());
    EXPECT_TRUE(w["cmdHelp"].usable());
    EXPECT_FALSE(w["cmdSendMsg"].usable());     // Frame1 disabled
    EXPECT_FALSE(w["txtOutName(1)"].usable());  // Frame7 disabled, frmSet hidden
    w["frmSet"].setVisible(true);
    EXPECT_TRUE(w["txtSet1(1)"].usable());
    EXPECT_FALSE(w["txtOutName(1)"].usable());
    w["Frame1"].setEnabled(true);
    EXPECT_TRUE(w["cmdSendMsg"].usable());
}

TEST(Log, AppendsExactlyAndTellsOfEachChange) {
    WindowModel w;
    std::vector<LogChange> heard;
    w.log.onChange = [&](LogChange change) { heard.push_back(change); };
    w.log.append(u"OK\r\n");
    w.log.append(u"\x01\x7f\r\n");
    EXPECT_EQ(w.log.text(), u"OK\r\n\x01\x7f\r\n");
    w.log.setText(u"");
    EXPECT_EQ(w.log.text(), u"");
    EXPECT_EQ(heard,
              (std::vector<LogChange>{LogChange::Grew, LogChange::Grew, LogChange::Replaced}));
}

TEST(Model, ChangesAreReported) {
    WindowModel w;
    std::vector<std::string> seen;
    w.onChange = [&](Control& c, Change what) {
        seen.push_back(c.name() + ":" + std::to_string(static_cast<int>(what)));
    };
    w["lblStatus"].setText(u"x");
    w["lblStatus"].setText(u"x");  // no change, no report
    w["Frame1"].setEnabled(true);
    w["lblStatus"].setBackground(colours::green);
    w["txtMsg"].takeUserText(u"typed");  // the user's own typing is not echoed back
    EXPECT_EQ(seen, (std::vector<std::string>{"lblStatus:0", "Frame1:1", "lblStatus:3"}));
    EXPECT_EQ(w["txtMsg"].text(), u"typed");
}

}  // namespace
