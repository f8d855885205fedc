// The window's control set: names, places, captions, looks and start states.
#include <string>

#include "window/help_text.h"
#include "window/window_model.h"

namespace {

const Font sans825{"MS Sans Serif", 8.25, false};
const Font sans825Bold{"MS Sans Serif", 8.25, true};
const Font sans975{"MS Sans Serif", 9.75, false};
const Font sans975Bold{"MS Sans Serif", 9.75, true};
const Font arial12Bold{"Arial", 12, true};

// Bundles the WindowModel with the steps every new control needs, and returns the control so that
// callers can chain a setter or set more look fields.
struct Maker {
    WindowModel& w;

    Control& operator()(std::string name, ControlKind kind, Control* parent, const char* caption,
                        Place place, int tab, Font font = {}) {
        Control& c = w.add(std::move(name), kind, parent);
        // takeUserText stores the caption without calling the model's notify, and onUserText is
        // still empty here, so nothing runs.
        c.takeUserText(latin1(caption));
        c.place = place;
        c.tabIndex = tab;
        c.font = std::move(font);
        return c;
    }
};

// buildControls hides this frame, so a user cannot reach these buttons, but press() still runs
// their handlers.
void buildHiddenButtons(Maker& make, Control& frmNevidi) {
    make("cmdStartno", ControlKind::Button, &frmNevidi, "Startno", {2835, 210, 1170, 435}, 67);
    make("cmdIspis", ControlKind::Button, &frmNevidi, "?", {2100, 210, 540, 435}, 28, sans975Bold)
        .setBackground(Colour::rgb(255, 128, 0));
    make("cmdInicijalizacija", ControlKind::Button, &frmNevidi, "INIT", {1155, 210, 750, 360}, 14,
         sans975Bold);
}

void buildHelpPanel(Maker& make, Control& frmHelp) {
    Control& close = make("cmdCloseHelp", ControlKind::Button, &frmHelp, "Close",
                          {6300, 2730, 1065, 360}, 27, sans975);
    close.setBackground(colours::inactiveTitle);
    Control& text =
        make("Text1", ControlKind::MultiLineTextBox, &frmHelp, "", {105, 210, 7380, 2325}, 17);
    // The box is made with an empty caption and then filled with the help text, which does not go
    // through Maker's caption argument.
    text.takeUserText(helpText());
}

void buildSettingsPanel(Maker& make, Control& frmSet) {
    Control& frame7 = make("Frame7", ControlKind::Frame, &frmSet,
                           "User labels for Outputs:", {105, 840, 7365, 1695}, 29);
    // With the frame disabled, every output-name frame and box inside it is unusable, since
    // usable() checks each enclosing frame.
    frame7.setEnabled(false);
    static const int lefts[] = {210, 1995, 3780, 5565};
    // For n = 6: left is lefts[5 % 4] = 1995, top is 945 (second row), the frame's tab index is 40
    // and its box's is 41. Frames and boxes alternate from 30 to 45.
    for (int n = 1; n <= 8; ++n) {
        const std::string caption = "Out" + std::to_string(n) + ":";
        Control& frame =
            make(memberName("frmOutName", n), ControlKind::Frame, &frame7, caption.c_str(),
                 {lefts[(n - 1) % 4], n <= 4 ? 210 : 945, 1590, 645}, 28 + 2 * n);
        make(memberName("txtOutName", n), ControlKind::TextBox, &frame, "Text2",
             {105, 210, 1380, 285}, 29 + 2 * n)
            .align = Align::Centre;
    }

    Control& frame2 =
        make("Frame2", ControlKind::Frame, &frmSet,
             "COM:    Baud:       DevPas:   STime:      ucAppName:", {105, 210, 4740, 540}, 21);
    // Each row holds the left edge and the width of txtSet1 to txtSet5. Every box shares top 210
    // and height 240.
    static const int boxes[5][2] = {{105, 540}, {735, 645}, {1470, 645}, {2205, 645}, {2940, 960}};
    for (int i = 1; i <= 5; ++i) {
        Control& box = make(memberName("txtSet1", i), ControlKind::TextBox, &frame2, "-",
                            {boxes[i - 1][0], 210, boxes[i - 1][1], 240}, 21 + i);
        box.align = i <= 4 ? Align::Centre : Align::Left;
        box.masked = i == 3;  // the device password
    }
    make("cmdExit", ControlKind::Button, &frmSet, "SAVE-CLOSE", {5775, 3255, 1590, 435}, 20);
}

void buildSmsPanel(Maker& make, Control& frame1) {
    make("RichTextBox1", ControlKind::Log, &frame1, "", {210, 210, 5790, 1800}, 47);
    make("cmdClearTB", ControlKind::Button, &frame1, "Clear", {6195, 210, 1170, 330}, 48);
    // Under Clear: the log's times shown in a column at its left.
    make("chkTimes", ControlKind::CheckBox, &frame1, "Times", {6195, 630, 1170, 285}, 71);
    // Right of the log, under Times: the modem's health in a few words, wrapped. Not
    // reached by Tab (a label), named for a screen reader.
    Control& health = make("lblHealth", ControlKind::Label, &frame1, "", {6195, 975, 1170, 1035}, 72);
    health.accessibleName = "Modem health";

    Control& frame3 = make("Frame3", ControlKind::Frame, &frame1,
                           "Send msg:", {210, 2100, 3270, 2850}, 49, sans825Bold);
    make("Label1", ControlKind::Label, &frame3, "Tel. number:", {105, 315, 960, 285}, 52);
    make("txtTelBroj", ControlKind::TextBox, &frame3, "", {1050, 315, 2010, 285}, 50);
    make("Label3", ControlKind::Label, &frame3, "Format: \"+381641234567\"", {1155, 630, 1905, 240},
         66);
    make("Label2", ControlKind::Label, &frame3, "SMS msg.:", {105, 1050, 960, 285}, 53);
    make("txtMsg", ControlKind::MultiLineTextBox, &frame3, "", {1050, 1050, 2010, 1020}, 51);
    make("cmdSendMsg", ControlKind::Button, &frame3, "Send Msg", {1890, 2205, 1170, 330}, 54,
         sans825Bold);
    // Under the Send button: how much of an SMS the text takes, in the coding it will go in.
    make("lblCount", ControlKind::Label, &frame3, "0 / 160", {105, 2580, 2955, 225}, 69);
    // Left of the Send button: each message asks the network for a delivery report.
    make("chkReport", ControlKind::CheckBox, &frame3, "Report delivery", {105, 2205, 1680, 285}, 73);

    Control& frame4 = make("Frame4", ControlKind::Frame, &frame1,
                           "Read/Delete msg:", {3990, 2100, 3270, 2850}, 55, sans825Bold);
    // The tab indices fall as n rises. For n = 1, Read is 65 and Delete is 60; for n = 5, they are
    // 61 and 56. So the Delete buttons come first in tab order, from msg5 to msg1, then the Read
    // buttons in the same order.
    static const int tops[] = {315, 735, 1155, 1575, 1995};
    for (int n = 1; n <= 5; ++n) {
        const std::string read = "Read msg" + std::to_string(n);
        const std::string del = "Delete msg" + std::to_string(n);
        make(memberName("cmdReadMsg", n), ControlKind::Button, &frame4, read.c_str(),
             {210, tops[n - 1], 1170, 330}, 66 - n);
        make(memberName("cmdDelMsg", n), ControlKind::Button, &frame4, del.c_str(),
             {1890, tops[n - 1], 1170, 330}, 61 - n);
    }
    // This name is written out in full rather than built with memberName.
    make("cmdDelMsg(0)", ControlKind::Button, &frame4, "Delete ALL msgs", {1680, 2415, 1380, 330},
         68);
    // Under Read msg5, beside Delete ALL: every stored message, listed in the log.
    make("cmdReadAll", ControlKind::Button, &frame4, "Read all", {210, 2415, 1170, 330}, 70);
}

void buildOutputsPanel(Maker& make, Control& frmOuts) {
    static const int lefts[] = {105, 1995, 3885, 5775};
    for (int n = 1; n <= 8; ++n) {
        // For n from 1 to 3 the caption is Out1 to Out3; for every n from 4 to 8 it is Out4.
        const std::string caption = "Out" + std::to_string(n <= 3 ? n : 4);
        // Buttons sit four to a row: for n = 5, left is lefts[0] = 105 and top is 1260. Tab
        // indices 1 to 8 follow n.
        make(memberName("cmdOut", n), ControlKind::Button, &frmOuts, caption.c_str(),
             {lefts[(n - 1) % 4], n <= 4 ? 315 : 1260, 1695, 645}, n, sans975Bold)
            .setBackground(colours::buttonFace);
    }
    make("cmdAll1", ControlKind::Button, &frmOuts, "All Outputs=ON", {105, 2310, 3585, 540}, 10,
         sans975Bold)
        .setBackground(Colour::rgb(0, 128, 0));
    make("cmdAll0", ControlKind::Button, &frmOuts, "All Outputs=OFF", {3885, 2310, 3585, 540}, 9,
         sans975Bold)
        .setBackground(Colour::rgb(192, 0, 0));
}

}  // namespace

// Fills the model in a fixed order. Setters called while building (setVisible, setEnabled,
// setBackground) go through the model's notify as at any other time.
void buildControls(WindowModel& w) {
    Maker make{w};
    w.setCaption(u"Form2");

    // The window's direct children, uppermost first.
    Control& frmNevidi =
        make("frmNevidi", ControlKind::Frame, nullptr, "frmNevidise:", {2100, 315, 4110, 1065}, 13);
    // Hidden before its children are made. Hiding the frame is enough to make every button inside
    // it unusable.
    frmNevidi.setVisible(false);
    buildHiddenButtons(make, frmNevidi);

    Control& frmHelp =
        make("frmHelp", ControlKind::Frame, nullptr, "Help:", {105, 105, 7605, 5475}, 16);
    frmHelp.setVisible(false);
    // The help, settings and hidden frames all start hidden. Only the program's own calls show
    // them.
    frmHelp.setBackground(colours::highlight);
    frmHelp.foreground = colours::white;
    buildHelpPanel(make, frmHelp);

    Control& frmSet = make("frmSet", ControlKind::Frame, nullptr,
                           "Settings:", {105, 105, 7575, 5475}, 19, sans825Bold);
    frmSet.setVisible(false);
    frmSet.setBackground(Colour::rgb(192, 0, 0));
    frmSet.foreground = colours::white;
    buildSettingsPanel(make, frmSet);

    Control& frame1 =
        make("Frame1", ControlKind::Frame, nullptr, "Rx:", {105, 630, 7575, 5055}, 46, sans825Bold);
    // Disabled at the start, so every SMS control inside it stays unusable until the program
    // enables this frame.
    frame1.setEnabled(false);
    buildSmsPanel(make, frame1);

    make("cmdHelp", ControlKind::Button, nullptr, "Hlp", {105, 5775, 540, 330}, 12, sans975Bold)
        .setBackground(colours::inactiveTitle);
    make("cmdSet", ControlKind::Button, nullptr, "Set", {105, 105, 540, 360}, 11, sans975Bold)
        .setBackground(Colour::rgb(255, 0, 255));

    Control& frmOuts = make("frmOuts", ControlKind::Frame, nullptr,
                            "Outputs:", {105, 630, 7575, 3060}, 15, sans975Bold);
    // Disabled like Frame1, so the output buttons cannot be reached until the program enables this
    // frame.
    frmOuts.setEnabled(false);
    frmOuts.setBackground(colours::black);
    frmOuts.foreground = Colour::rgb(224, 224, 224);
    buildOutputsPanel(make, frmOuts);

    Control& devCode =
        make("lblDevCode", ControlKind::Label, nullptr, "???", {735, 5775, 6945, 330}, 18, sans975);
    devCode.setBackground(colours::black);
    devCode.foreground = colours::yellow;
    devCode.border = true;
    devCode.align = Align::Centre;

    Control& status =
        make("lblStatus", ControlKind::Label, nullptr, "--", {735, 105, 6960, 360}, 0, arial12Bold);
    status.border = true;
    status.align = Align::Centre;
}
