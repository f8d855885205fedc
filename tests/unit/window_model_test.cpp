#include <gtest/gtest.h>

#include <set>

#include "window/window_model.h"

namespace {

// What the logic and the user start from: the panels hidden or disabled until the board
// is found, the password masked, the log empty.
TEST(ControlSet, StartStates) {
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
    EXPECT_EQ(w.log.text(), u"");
}

// The window's layout, in twips inside each control's container: the places of its
// panels and of a control of each group in them. (That every control fits its container
// and no two that take clicks or typing overlap: the next test.)
TEST(ControlSet, Layout) {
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
        {"chkTimes", "Frame1", 6195, 630, 1170, 285},  // under Clear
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

bool overlap(const Place& a, const Place& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// Every control lies whole inside its container (the top ones inside the window), so
// nothing is cut off; no two controls that take clicks or typing in one container cover
// each other, so each can be reached. (The panels at the top cover one another by design.)
TEST(ControlSet, EveryControlFitsAndNoneHidesAnother) {
    WindowModel w;
    for (const Control& c : w.all()) {
        SCOPED_TRACE(c.name());
        const int width = c.parent() ? c.parent()->place.width : WindowModel::clientWidth;
        const int height = c.parent() ? c.parent()->place.height : WindowModel::clientHeight;
        EXPECT_GT(c.place.width, 0);
        EXPECT_GT(c.place.height, 0);
        EXPECT_GE(c.place.left, 0);
        EXPECT_GE(c.place.top, 0);
        EXPECT_LE(c.place.left + c.place.width, width);
        EXPECT_LE(c.place.top + c.place.height, height);
    }
    auto takesInput = [](const Control& c) {
        return c.kind() != ControlKind::Label && c.kind() != ControlKind::Frame;
    };
    for (const Control& a : w.all()) {
        if (!a.parent() || !takesInput(a)) continue;
        for (const Control* b : a.parent()->children()) {
            if (b != &a && takesInput(*b)) {
                EXPECT_FALSE(overlap(a.place, b->place)) << a.name() << " and " << b->name();
            }
        }
    }
}

TEST(ControlSet, StackingAndTabOrder) {
    WindowModel w;
    std::vector<std::string> top;
    for (const Control* c : w.topLevel()) top.push_back(c->name());
    EXPECT_EQ(top, (std::vector<std::string>{"frmNevidi", "frmHelp", "frmSet", "Frame1", "cmdHelp",
                                             "cmdSet", "frmOuts", "lblDevCode", "lblStatus"}));
    // Every tab position from 0 to 73 is taken exactly once (69: the SMS counter, 70: Read
    // all, 71: the log's Times, 72: the health line, 73: Report delivery).
    std::set<int> tabs;
    for (const Control& c : w.all()) EXPECT_TRUE(tabs.insert(c.tabIndex).second) << c.name();
    EXPECT_EQ(tabs.size(), 74u);
    EXPECT_EQ(*tabs.rbegin(), 73);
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
    w["chkTimes"].setChecked(true);
    w["chkTimes"].setChecked(true);
    w["chkTimes"].takeUserChecked(false);  // nor the user's own toggle
    EXPECT_EQ(seen, (std::vector<std::string>{"lblStatus:0", "Frame1:1", "lblStatus:3",
                                              "chkTimes:4"}));
    EXPECT_EQ(w["txtMsg"].text(), u"typed");
    EXPECT_FALSE(w["chkTimes"].checked());
}

// A check box: the user's toggle (the drawn box's, or a press) runs its handler with the
// new state; the program's setChecked runs none.
TEST(Model, ACheckBoxTellsTheUsersTogglesOnly) {
    WindowModel w;
    Control& box = w["chkTimes"];
    EXPECT_EQ(box.kind(), ControlKind::CheckBox);
    EXPECT_EQ(box.text(), u"Times");
    std::vector<bool> heard;
    box.onClick = [&] { heard.push_back(box.checked()); };
    box.setChecked(true);
    box.press();
    box.takeUserChecked(true);
    box.press();
    EXPECT_EQ(heard, (std::vector<bool>{false, true, false}));
}

}  // namespace
