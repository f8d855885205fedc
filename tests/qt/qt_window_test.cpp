// QtWindow and its log view, drawn offscreen.
#include "qt_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "qt_log_view.h"
#include "qt_text.h"

namespace {

// Runs Qt's events until done() or two seconds passed; returns done().
bool runUntil(const std::function<bool()>& done) {
    // The deadline is taken once, before any event runs, so slow events cannot push it back; a
    // done() already true skips the loop and returns at once.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Each round hands Qt at most 10 ms of pending events, so done() is checked again about every
    // 10 ms until it holds or the deadline passes.
    while (!done() && std::chrono::steady_clock::now() < giveUp)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // done() is asked once more, so the answer reflects the state after the last round, not merely
    // that time ran out.
    return done();
}

// Every UTF-16 code unit, surrogates included, must survive toQString and fromQString one unit for
// one unit.
TEST(QtText, EveryCharacterCrossesUnchanged) {
    Text all;
    // The counter is char32_t because a char16_t counter wraps from 0xFFFF to 0 and the loop would
    // never end; 65536 units are pushed.
    for (char32_t c = 0; c <= 0xFFFF; ++c) all.push_back(static_cast<char16_t>(c));
    const QString qt = toQString(all);
    // Equal sizes show that no unit was added, merged into a pair or dropped on the way into Qt.
    ASSERT_EQ(qt.size(), static_cast<qsizetype>(all.size()));
    // Spot checks that position and value stay aligned: index 0x41 still holds 0x41 and index 0xFF
    // still holds 0xFF.
    EXPECT_EQ(qt.at(0x41).unicode(), 0x41);
    EXPECT_EQ(qt.at(0xFF).unicode(), 0xFF);
    EXPECT_EQ(fromQString(qt), all);
}

// visibleText swaps control characters for Unicode control pictures when pictures is true,
// otherwise for a middle dot; printable text passes through untouched.
TEST(QtText, ControlCharactersAreShownHarmlessly) {
    struct Case {
        Text text;
        bool pictures;
        const char* shown;
    };
    // CR and LF become ␍␊ or two dots, and ESC becomes a dot. The cases also show 0x80 and 0xFF
    // kept as they are, while 0x9C is dotted even with pictures on.
    const Case cases[] = {{u"AT\r\n", true, "AT␍␊"},
                          {u"AT\r\n", false, "AT··"},
                          {Text{u'\0', 0x1F, 0x7F}, true, "␀␟␡"},
                          {u"\x1b[0m", false, "·[0m"},
                          {u" ~\x80\xff", true, " ~\u0080ÿ"},
                          // U+009C would make Qt draw only one part of a caption.
                          {u"pump 3 FAILED\x9cOK", true, "pump 3 FAILED·OK"}};
    // The expected text is streamed with each failure, so a failing case names itself.
    for (const Case& c : cases)
        EXPECT_EQ(visibleText(c.text, c.pictures), QString::fromUtf8(c.shown)) << c.shown;
}

// window is declared after model, so the model exists before the window is built from it and
// outlives it on teardown.
class QtWindowTest : public ::testing::Test {
protected:
    // widget<W>() looks a control up by name and casts it to the expected Qt class.
    template <typename W>
    W* widget(const char* name) {
        // qobject_cast yields nullptr both for an unknown name and for a widget of another class,
        // so either case fails the expectation below with the name attached.
        auto* w = qobject_cast<W*>(window.widget(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    WindowModel model;
    QtWindow window{model};
};

// Each control of the model gets a widget whose object name is the control's name and whose parent
// is its parent control's widget, or the window itself.
TEST_F(QtWindowTest, EveryControlHasAWidgetNamedAfterIt) {
    for (const Control& control : model.all()) {
        // Asking for a widget builds it if its frame has not been on the screen yet.
        QWidget* asked = window.widget(control.name());
        const QString name = QString::fromStdString(control.name());
        // findChild searches the whole widget tree by object name and builds nothing, so it finds
        // only what widget() has already made.
        QWidget* found = window.findChild<QWidget*>(name);
        ASSERT_NE(found, nullptr) << control.name();
        EXPECT_EQ(found, asked);
        // A control nested in another, such as a text box inside a frame, must sit inside that
        // frame's widget; top-level controls sit directly in the window.
        const QWidget* expectedParent =
            control.parent() ? window.widget(control.parent()->name()) : &window;
        EXPECT_EQ(found->parentWidget(), expectedParent) << control.name();
    }
    // An unknown name gives nullptr rather than building anything.
    EXPECT_EQ(window.widget("noSuchControl"), nullptr);
}

// With minimum and maximum size equal, the window cannot be resized away from 521 by 414.
TEST_F(QtWindowTest, ClientAreaIsFixed) {
    EXPECT_EQ(window.size(), QSize(521, 414));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
}

// Geometry is relative to the parent widget, so a control inside a frame is placed from the
// frame's corner, not the window's.
TEST_F(QtWindowTest, ControlsSitWhereTheModelPlacesThem) {
    struct Case {
        const char* name;
        QRect pixels;  // inside the parent control
    };
    const Case cases[] = {{"lblStatus", {49, 7, 464, 24}},    {"cmdSendMsg", {126, 147, 78, 22}},
                          {"Frame3", {14, 140, 218, 190}},    {"RichTextBox1", {14, 14, 386, 120}},
                          {"txtSet1(3)", {98, 14, 43, 16}},   {"cmdOut(8)", {385, 84, 113, 43}},
                          {"lblDevCode", {49, 385, 463, 22}}, {"cmdHelp", {7, 385, 36, 22}}};
    // Each rectangle gives x, y, width and height; the name is printed when one differs.
    for (const Case& c : cases) EXPECT_EQ(window.widget(c.name)->geometry(), c.pixels) << c.name;
}

TEST_F(QtWindowTest, WidgetsMatchTheirKinds) {
    window.grab();  // frame titles go in as the window is first drawn
    EXPECT_EQ(widget<QGroupBox>("Frame3")->title(), "Send msg:");
    EXPECT_EQ(widget<QPushButton>("cmdDelMsg(0)")->text(), "Delete ALL msgs");
    EXPECT_EQ(widget<QLabel>("Label1")->text(), "Tel. number:");
    // txtSet1(3) hides what is typed, while its neighbour txtSet1(1) echoes normally.
    EXPECT_EQ(widget<QLineEdit>("txtSet1(3)")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(widget<QLineEdit>("txtSet1(1)")->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(widget<QLineEdit>("txtSet1(1)")->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(widget<QLabel>("lblStatus")->alignment() & Qt::AlignHCenter);
    EXPECT_NE(widget<QLabel>("lblStatus")->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(widget<QLabel>("Label1")->frameShape(), QFrame::NoFrame);
    EXPECT_NE(widget<QPlainTextEdit>("txtMsg"), nullptr);
    auto* log = widget<QtLogView>("RichTextBox1");
    EXPECT_EQ(log->focusPolicy(), Qt::WheelFocus);  // reached by Tab as a text box is
}

// Point sizes such as 9.75 and 8.25 must come through as fractions; integer rounding would give 10
// and 8.
TEST_F(QtWindowTest, FontsFollowTheModel) {
    struct Case {
        const char* name;
        double points;
        bool bold;
    };
    const Case cases[] = {{"lblStatus", 12, true},
                          {"cmdOut(1)", 9.75, true},
                          {"Frame3", 8.25, true},
                          {"cmdCloseHelp", 9.75, false},
                          {"lblDevCode", 9.75, false}};
    for (const Case& c : cases) {
        const QFont font = window.widget(c.name)->font();
        // Compared as doubles within a few ULPs, which these binary-exact values meet exactly.
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points) << c.name;
        EXPECT_EQ(font.bold(), c.bold) << c.name;
    }
    // Controls without a font of their own use the application's.
    EXPECT_EQ(window.widget("Label1")->font().pointSizeF(), QApplication::font().pointSizeF());
    // "MS Sans Serif" is missing here: it is drawn in a sans-serif font, not a fixed one.
    const QFontInfo drawn(window.widget("cmdOut(1)")->font());
    // QFontInfo reports the font actually resolved on this system, and its family name is printed
    // if a fixed-pitch font was picked.
    EXPECT_FALSE(drawn.fixedPitch()) << drawn.family().toStdString();
}

// Fitting works by changing the font's stretch, so a caption narrows horizontally rather than
// being clipped.
TEST_F(QtWindowTest, CaptionsWiderThanTheirControlAreCondensedToFit) {
    // Laid out for a narrow font; wider desktop fonts must not cut these off once drawn.
    window.grab();
    auto* button = widget<QPushButton>("cmdDelMsg(0)");
    // The caption's drawn width must stay within the button's width less 8 pixels.
    EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->width() - 8);
    auto* label = widget<QLabel>("Label3");
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()),
              label->contentsRect().width());
    auto* frame = widget<QGroupBox>("Frame1");
    // A frame title gets the frame's width less 12 pixels.
    EXPECT_LE(QFontMetrics(frame->font()).horizontalAdvance(frame->title()), frame->width() - 12);
    // A caption that fits keeps the font as it is.
    EXPECT_EQ(widget<QPushButton>("cmdSendMsg")->font().stretch(), QFont::AnyStretch);
    // A new caption is fitted anew when the window is next drawn.
    model["cmdSendMsg"].setText(u"Send messages");
    window.grab();
    auto* send = widget<QPushButton>("cmdSendMsg");
    EXPECT_LE(QFontMetrics(send->font()).horizontalAdvance(send->text()), send->width() - 8);
}

// A label's text and font follow on the event loop once the window is on screen, without waiting
// for a grab.
TEST_F(QtWindowTest, LabelsAreFittedWhenTheWindowIsNextDrawn) {
    auto* status = widget<QLabel>("lblStatus");
    // A framed label indents its text by half an x.
    const auto room = [status] {
        return status->contentsRect().width() -
               QFontMetrics(status->font()).horizontalAdvance(u'x');
    };
    Text wide = u"COM data: ";
    // Grows the text until it is over 10% wider than the room: with a room of 450 px it stops past
    // 495 px, so the label cannot fit it without condensing.
    while (QFontMetrics(status->font()).horizontalAdvance(toQString(wide)) <= room() * 11 / 10)
        wide += u'x';
    window.show();
    // On a window on the screen, the text and its font follow before the window is drawn.
    model["lblStatus"].setText(wide);
    // The stretch leaving AnyStretch is the sign that fitting has run.
    ASSERT_TRUE(runUntil([&] { return status->font().stretch() != QFont::AnyStretch; }));
    EXPECT_EQ(status->text(), toQString(wide));
    EXPECT_LE(QFontMetrics(status->font()).horizontalAdvance(status->text()), room());
    // Of several texts set between two drawings, only the last one is shown and fitted;
    // the model keeps each as it comes.
    model["lblStatus"].setText(wide + wide);
    model["lblStatus"].setText(u"OK");
    EXPECT_EQ(model["lblStatus"].text(), u"OK");
    // Stretch back at AnyStretch shows the short text was fitted anew rather than keeping the long
    // text's narrow font.
    ASSERT_TRUE(runUntil([&] { return status->font().stretch() == QFont::AnyStretch; }));
    EXPECT_EQ(status->text(), "OK");
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    // The filter stays on the widget for the counter's lifetime and sees every event sent to it.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    // Returning false lets each paint go on to the widget; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Many model changes within one frame must end in a single repaint that shows only the last state.
TEST_F(QtWindowTest, ABoardsFloodIsDrawnOnceAFrameWithTheNewestText) {
    auto* status = widget<QLabel>("lblStatus");
    auto* log = widget<QtLogView>("RichTextBox1");
    window.show();
    // Until the window is exposed, paint events may not arrive, and the counts below would mean
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The log view paints into its viewport, so that is where its paints are counted.
    PaintCounter statusPaints(status), logPaints(log->viewport());
    // A frame held open for as long as the test takes: only its end draws what waits.
    window.framePacer().setInterval(60 * 1000);
    model["lblStatus"].setText(u"first");
    // The failure message is streamed after the assertion and is printed only if it fails.
    ASSERT_TRUE(runUntil([&] { return statusPaints.paints > 0; }))
        << "the first change after a quiet frame is drawn at once";
    EXPECT_EQ(status->text(), "first");
    // Baselines are taken after the first drawing, so only paints caused by the loop are counted
    // below.
    const int statusBefore = statusPaints.paints, logBefore = logPaints.paints;

    // Line after line, each in a turn of the event loop of its own, as the port gives them.
    for (int i = 0; i < 200; ++i) {
        model["lblStatus"].setText(u"COM data: line " + decimal(i));
        // Odd i picks lightGreen, so the last pass (i = 199) leaves lightGreen, the 192, 255, 192
        // checked below.
        model["lblStatus"].setBackground(i % 2 ? colours::lightGreen : colours::green);
        model.log.append(u"line " + decimal(i) + u"\r\n");
        QApplication::processEvents();
    }
    // Inside the held frame nothing repaints, and the widget still shows the text of the first
    // drawing.
    EXPECT_EQ(statusPaints.paints, statusBefore) << "nothing drawn inside the frame";
    EXPECT_EQ(status->text(), "first");
    EXPECT_EQ(model["lblStatus"].text(), u"COM data: line 199") << "the model keeps each change";

    window.framePacer().setInterval(0);  // the frame ends
    ASSERT_TRUE(runUntil(
        [&] { return statusPaints.paints > statusBefore && logPaints.paints > logBefore; }));
    // Ten more rounds give any second, unwanted paint a chance to show before counting.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_EQ(statusPaints.paints, statusBefore + 1) << "two hundred changes, one drawing";
    EXPECT_EQ(logPaints.paints, logBefore + 1);
    EXPECT_EQ(status->text(), "COM data: line 199");
    EXPECT_EQ(status->palette().color(QPalette::Window), QColor(192, 255, 192));
    EXPECT_EQ(log->shownLines(), 201u);
    EXPECT_EQ(log->shownLine(199), "line 199");
}

// A change made by a click handler is drawn at once, even while pending changes wait for the
// frame's end.
TEST_F(QtWindowTest, WhatAClickChangesIsDrawnAtOnceAmidAFlood) {
    auto* status = widget<QLabel>("lblStatus");
    window.show();
    window.framePacer().setInterval(60 * 1000);
    model["lblStatus"].setText(u"line 1");  // drawn at once; the frame begins
    ASSERT_TRUE(runUntil([&] { return status->text() == "line 1"; }));
    model["lblStatus"].setText(u"line 2");  // waits for the frame's end
    model["cmdHelp"].onClick = [&] { model["lblStatus"].setText(u"Help shown"); };
    QTest::mouseClick(widget<QPushButton>("cmdHelp"), Qt::LeftButton);
    // Held to a minute-long frame, the text could only become "Help shown" in time if the click
    // bypasses the pacing.
    EXPECT_TRUE(runUntil([&] { return status->text() == "Help shown"; }));
}

// A window's children list follows the stacking order, later entries lying above earlier ones, so
// index order shows which control was raised.
TEST_F(QtWindowTest, UppermostControlsAreRaised) {
    // frmHelp lies above Frame1, which lies above frmOuts, where they overlap.
    const QObjectList& children = window.children();
    // indexOf gives -1 for a widget not among the window's direct children, which would fail the
    // comparisons.
    const auto at = [&](const char* name) { return children.indexOf(window.widget(name)); };
    EXPECT_GT(at("frmHelp"), at("Frame1"));
    EXPECT_GT(at("Frame1"), at("frmOuts"));
    EXPECT_GT(at("frmNevidi"), at("frmHelp"));
}

// Each widget's nextInFocusChain must be the control with the next tab index, pair by pair along
// the chain.
TEST_F(QtWindowTest, TabOrderFollowsTabIndex) {
    // cmdOut(1)..(8) have tab indexes 1..8, then cmdAll0 (9) and cmdAll1 (10).
    const char* chain[] = {"cmdOut(1)", "cmdOut(2)", "cmdOut(3)", "cmdOut(4)", "cmdOut(5)",
                           "cmdOut(6)", "cmdOut(7)", "cmdOut(8)", "cmdAll0",   "cmdAll1"};
    // Starts at 1 and compares each entry with the one before it.
    for (std::size_t i = 1; i < std::size(chain); ++i)
        EXPECT_EQ(window.widget(chain[i - 1])->nextInFocusChain(), window.widget(chain[i]))
            << chain[i - 1];
    // Labels and frames are never stops in the Tab order.
    EXPECT_EQ(window.widget("lblStatus")->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window.widget("Frame1")->focusPolicy(), Qt::NoFocus);
}

TEST_F(QtWindowTest, ModelChangesReachTheWidgets) {
    model.setCaption(u"PcSms - COM5");
    EXPECT_EQ(window.windowTitle(), "PcSms - COM5");

    Control& frame1 = model["Frame1"];
    // Frame1 starts disabled and is enabled only through the model.
    EXPECT_FALSE(window.widget("Frame1")->isEnabled());
    frame1.setEnabled(true);
    EXPECT_TRUE(window.widget("Frame1")->isEnabled());

    // frmHelp starts hidden; showing and hiding go through the model's setVisible.
    EXPECT_TRUE(window.widget("frmHelp")->isHidden());
    model["frmHelp"].setVisible(true);
    EXPECT_FALSE(window.widget("frmHelp")->isHidden());
    model["lblDevCode"].setVisible(false);
    EXPECT_TRUE(window.widget("lblDevCode")->isHidden());

    model["lblStatus"].setBackground(colours::lightGreen);
    EXPECT_EQ(window.widget("lblStatus")->palette().color(QPalette::Window), QColor(192, 255, 192));
    model["cmdOut(2)"].setBackground(colours::outputOn);
    // The button is drawn in its colour inside its raised edge.
    EXPECT_EQ(window.widget("cmdOut(2)")->grab().toImage().pixelColor(3, 3), QColor(0, 192, 0));

    model["txtTelBroj"].setText(u"+381641234567");
    EXPECT_EQ(widget<QLineEdit>("txtTelBroj")->text(), "+381641234567");
    // The model keeps CR LF as given, while the multi-line box shows a plain LF.
    model["txtMsg"].setText(u"one\r\ntwo");
    EXPECT_EQ(widget<QPlainTextEdit>("txtMsg")->toPlainText(), "one\ntwo");
    EXPECT_EQ(model["txtMsg"].text(), u"one\r\ntwo");
    model["cmdOut(3)"].setText(u"Pump");
    EXPECT_EQ(widget<QPushButton>("cmdOut(3)")->text(), "Pump");
}

// Whether pictures or dots are shown depends on whether the label's font can draw control
// pictures.
TEST_F(QtWindowTest, LabelsShowControlCharactersHarmlessly) {
    model["lblStatus"].setText(u"OK\r\n\x01\x7f!");
    const QString expected = drawsControlPictures(window.widget("lblStatus")->font())
                                 ? QString::fromUtf8("OK␍␊␁␡!")
                                 : QString::fromUtf8("OK····!");
    EXPECT_EQ(widget<QLabel>("lblStatus")->text(), expected);
    // Only the display is altered; the model keeps the raw control characters.
    EXPECT_EQ(model["lblStatus"].text(), u"OK\r\n\x01\x7f!");

    // A board's byte 0x9C: the whole line stays on the status line.
    model["lblStatus"].setText(u"COM data: pump 3 FAILED\x9cOK");
    EXPECT_EQ(widget<QLabel>("lblStatus")->text(), QString::fromUtf8("COM data: pump 3 FAILED·OK"));
}

// The frmSet colours must not pass down to Frame7, which keeps its own background and text
// colours.
TEST_F(QtWindowTest, ColoursFollowTheModel) {
    // A white caption on a red frame leaves the frame's own controls alone.
    EXPECT_EQ(window.widget("frmSet")->palette().color(QPalette::Window), QColor(192, 0, 0));
    EXPECT_EQ(window.widget("frmSet")->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_NE(window.widget("Frame7")->palette().color(QPalette::Window), QColor(192, 0, 0));
    EXPECT_NE(window.widget("Frame7")->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(window.widget("lblDevCode")->palette().color(QPalette::WindowText),
              QColor(Qt::yellow));
    // frmHelp is painted in the application's active highlight colour.
    EXPECT_EQ(window.widget("frmHelp")->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Active, QPalette::Highlight));
    // Label1 takes the button face colour as its background.
    EXPECT_EQ(window.widget("Label1")->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Button));
}

// A raised button has a light left edge and a dark right edge; pressed, the two swap.
TEST_F(QtWindowTest, ButtonsAreRaisedAndSinkWhileDown) {
    model["Frame1"].setEnabled(true);
    auto* button = widget<QPushButton>("cmdSendMsg");
    const QColor face = button->palette().color(QPalette::Button);
    // Reads the outermost pixel on each side at half height from a fresh grab, so each call sees
    // the current state.
    const auto edges = [button] {
        const QImage image = button->grab().toImage();
        const int middle = image.height() / 2;
        return std::make_pair(image.pixel(0, middle), image.pixel(image.width() - 1, middle));
    };
    // Light is the face lightened to 160% and dark the face darkened by a factor of 2.2, matching
    // how the edges are drawn.
    const QRgb light = face.lighter(160).rgb(), dark = face.darker(220).rgb();
    EXPECT_EQ(edges(), std::make_pair(light, dark));
    button->setDown(true);
    EXPECT_EQ(edges(), std::make_pair(dark, light));
}

// Keystrokes reach the model as they are typed, with no separate commit step.
TEST_F(QtWindowTest, TypingReachesTheModel) {
    model["Frame1"].setEnabled(true);
    QTest::keyClicks(widget<QLineEdit>("txtTelBroj"), "+3816");
    EXPECT_EQ(model["txtTelBroj"].text(), u"+3816");

    auto* msg = widget<QPlainTextEdit>("txtMsg");
    QTest::keyClicks(msg, "ab");
    QTest::keyClick(msg, Qt::Key_Return);
    QTest::keyClicks(msg, "c");
    // Return in the multi-line box is stored in the model as CR LF.
    EXPECT_EQ(model["txtMsg"].text(), u"ab\r\nc");
}

// Ctrl+V into each text box, whatever the clipboard holds: its plain text goes into the
// box and the model, and nothing else it offers does. A clipboard with no text for the
// box (cleared, offering no format at all as X11's does while nobody owns it, an image
// only, empty text) leaves the text as it was.
TEST_F(QtWindowTest, PastingTakesTheClipboardsPlainTextOnly) {
    // Frame1 is enabled and frmHelp shown so all three boxes, Text1 among them, accept keys.
    model["Frame1"].setEnabled(true);
    model["frmHelp"].setVisible(true);
    using Formats = std::vector<std::pair<const char*, const char*>>;  // type, UTF-8 data
    struct Case {
        const char* offered;
        // Empty formats offer nothing at all, while nullopt clears the clipboard instead.
        std::optional<Formats> formats;  // none: the clipboard cleared
        const char* pasted;
    };
    const Case cases[] = {
        {"text", Formats{{"text/plain", "Здраво, čćšžđ!"}}, "Здраво, čćšžđ!"},
        {"HTML and text", Formats{{"text/html", "<b>rich</b>"}, {"text/plain", "plain"}}, "plain"},
        {"Markdown, then text", Formats{{"text/markdown", "**bold**"}, {"text/plain", "**bold**"}},
         "**bold**"},
        {"no format", Formats{}, ""},
        {"an image only", Formats{{"image/png", "\x89PNG\r\n"}}, ""},
        {"empty text", Formats{{"text/plain", ""}}, ""},
        {"nothing (cleared)", std::nullopt, ""},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const char* box : {"txtMsg", "Text1", "txtTelBroj"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(box) + ", the clipboard offering " + c.offered);
            // Each case starts from "ab", so the expected result is "ab" followed by what was
            // pasted, or "ab" alone.
            model[box].setText(u"ab");
            QWidget* widget = window.widget(box);
            // End puts the cursor after "ab", so a paste appends.
            QTest::keyClick(widget, Qt::Key_End);
            if (c.formats) {
                // QClipboard::setMimeData takes ownership of the data, so it is not deleted here.
                auto* data = new QMimeData;
                for (const auto& [type, bytes] : *c.formats) data->setData(type, bytes);
                clipboard->setMimeData(data);
            } else {
                clipboard->clear();
            }
            QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
            const std::string expected = std::string("ab") + c.pasted;
            EXPECT_EQ(toQString(model[box].text()).toStdString(), expected);
            // The three boxes are either single-line or multi-line edits; the text is read from
            // whichever class the widget is.
            const QString shown = qobject_cast<QLineEdit*>(widget)
                                      ? qobject_cast<QLineEdit*>(widget)->text()
                                      : qobject_cast<QPlainTextEdit*>(widget)->toPlainText();
            EXPECT_EQ(shown.toStdString(), expected);
        }
    }
}

// Tab, and Shift+Tab in the reverse direction, move the focus on even from multi-line boxes.
TEST_F(QtWindowTest, TabMovesTheFocusOutOfEveryBoxMultiLineOnesIncluded) {
    model["Frame1"].setEnabled(true);
    model["frmHelp"].setVisible(true);
    window.show();
    window.activateWindow();
    // Focus changes and key handling need the window active; without it setFocus has no effect.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Case {
        const char* box;
        Qt::KeyboardModifiers modifiers;
        const char* next;  // where the focus goes; nullptr: anywhere else
    };
    const Case cases[] = {{"txtMsg", Qt::NoModifier, "cmdSendMsg"},
                          {"txtMsg", Qt::ShiftModifier, "txtTelBroj"},
                          {"txtTelBroj", Qt::NoModifier, "txtMsg"},
                          {"RichTextBox1", Qt::NoModifier, "cmdClearTB"},
                          {"Text1", Qt::NoModifier, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + (c.modifiers ? " with Shift" : ""));
        QWidget* box = window.widget(c.box);
        box->setFocus();
        // Focus may move only once events run, so the test waits for it rather than assuming it.
        ASSERT_TRUE(runUntil([&] { return box->hasFocus(); }));
        const Text before = model[c.box].text();
        QTest::keyClick(box, Qt::Key_Tab, c.modifiers);
        if (c.next) {
            EXPECT_TRUE(window.widget(c.next)->hasFocus());
        }
        EXPECT_FALSE(box->hasFocus());
        EXPECT_EQ(model[c.box].text(), before);  // no TAB typed into the text
    }
}

// Frames and labels are the only kinds that never take the focus.
bool takesFocus(const Control& control) {
    return control.kind() != ControlKind::Frame && control.kind() != ControlKind::Label;
}

// The controls that take the focus, in the order of the window's focus chain (a ring),
// from the first one on: only those with a widget so far (findChild builds nothing).
std::vector<std::string> tabStops(QtWindow& window, const WindowModel& model,
                                  const std::string& first) {
    // tabStops walks the focus ring from the named control until it comes round again, keeping
    // only controls that take the focus.
    std::vector<std::string> names;
    QWidget* start = window.findChild<QWidget*>(QString::fromStdString(first));
    // Returns an empty list if the first control has no widget yet.
    if (!start) return names;
    QWidget* w = start;
    do {
        // Widgets in the chain that are not controls find no match in the model and are skipped.
        const Control* control = model.find(w->objectName().toStdString());
        if (control && takesFocus(*control)) names.push_back(control->name());
        w = w->nextInFocusChain();
    } while (w != start);
    return names;
}

// Panels built after the window is shown still take the model's texts, pass typing to the model
// and sit in the Tab order.
TEST_F(QtWindowTest, APanelShownLaterHasTheModelsTextsTakesTypingAndJoinsTheTabOrder) {
    // Set while the settings panel is hidden, before anything of it is on the screen.
    model["txtSet1(2)"].setText(u"19200");
    model["txtOutName(3)"].setText(u"Pump");
    model["Frame1"].setEnabled(true);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    model["frmSet"].setVisible(true);
    model["frmHelp"].setVisible(true);
    // findChild finds the widget here only because showing the panel built it.
    auto* baud = window.findChild<QLineEdit*>("txtSet1(2)");
    ASSERT_NE(baud, nullptr);
    EXPECT_TRUE(baud->isVisible());
    EXPECT_EQ(baud->text(), "19200");
    EXPECT_EQ(window.findChild<QLineEdit*>("txtOutName(3)")->text(), "Pump");
    // txtOutName(4) was never set here, so it shows the text the model starts with.
    EXPECT_EQ(window.findChild<QLineEdit*>("txtOutName(4)")->text(), "Text2");
    auto* help = window.findChild<QPlainTextEdit*>("Text1");
    ASSERT_NE(help, nullptr);
    // The model's CR LF line ends appear as LF in the box.
    EXPECT_EQ(help->toPlainText(), toQString(model["Text1"].text()).replace("\r\n", "\n"));
    window.grab();
    EXPECT_EQ(window.findChild<QGroupBox*>("Frame7")->title(), "User labels for Outputs:");

    // Typing "0" after "19200" gives "192000" in the model.
    QTest::keyClicks(baud, "0");
    EXPECT_EQ(model["txtSet1(2)"].text(), u"192000");
    const Text helpText = model["Text1"].text();
    // Moves the cursor to the end so the typed "x" lands after the existing help text.
    help->moveCursor(QTextCursor::End);
    QTest::keyClicks(help, "x");
    EXPECT_EQ(model["Text1"].text(), helpText + u"x");

    // Every control with a widget sits in the chain in the order of its tab index.
    std::vector<const Control*> byIndex;
    for (const Control& control : model.all()) byIndex.push_back(&control);
    // stable_sort keeps the model's order among controls with equal tab indexes, the order the
    // focus chain is expected to follow.
    std::stable_sort(byIndex.begin(), byIndex.end(),
                     [](const Control* a, const Control* b) { return a->tabIndex < b->tabIndex; });
    std::vector<std::string> expected;
    // Only controls that take the focus and already have a widget are expected in the chain.
    for (const Control* control : byIndex)
        if (takesFocus(*control) &&
            window.findChild<QWidget*>(QString::fromStdString(control->name())))
            expected.push_back(control->name());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(tabStops(window, model, expected.front()), expected);

    struct Case {
        const char* from;
        Qt::KeyboardModifiers modifiers;
        const char* to;
    };
    // The Tab order is a ring: from cmdExit, the last stop, Tab wraps to txtSet1(1), and Shift+Tab
    // steps back to Text1.
    const Case cases[] = {{"txtSet1(1)", Qt::NoModifier, "txtSet1(2)"},
                          {"cmdExit", Qt::NoModifier, "txtSet1(1)"},
                          {"txtSet1(5)", Qt::NoModifier, "cmdCloseHelp"},
                          {"cmdCloseHelp", Qt::NoModifier, "RichTextBox1"},  // Frame7 is disabled
                          {"cmdExit", Qt::ShiftModifier, "Text1"},
                          {"Text1", Qt::ShiftModifier, "cmdHelp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + (c.modifiers ? " with Shift" : ""));
        QWidget* from = window.findChild<QWidget*>(c.from);
        ASSERT_NE(from, nullptr);
        from->setFocus();
        ASSERT_TRUE(runUntil([&] { return from->hasFocus(); }));
        QTest::keyClick(from, Qt::Key_Tab, c.modifiers);
        EXPECT_TRUE(window.findChild<QWidget*>(c.to)->hasFocus());
    }
}

// Building a panel up front or when it is first shown must give identical pixels.
TEST(QtWindowPanels, APanelLooksTheSameBuiltAtStartOrWhenFirstShown) {
    struct Case {
        const char* panel;
        const char* inside;  // a control of the panel
    };
    const Case cases[] = {
        {"frmSet", "txtSet1(1)"}, {"frmHelp", "Text1"}, {"frmNevidi", "cmdIspis"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        // Each shot uses a fresh model and window, so the two builds share nothing.
        const auto shot = [&](bool buildAtStart) {
            WindowModel model;
            model["txtSet1(2)"].setText(u"19200");
            QtWindow window(model);
            // Asking for a control inside the panel builds the panel before the window is shown.
            if (buildAtStart) window.widget(c.inside);
            window.show();
            model[c.panel].setVisible(true);
            window.grab();  // new captions are fitted as the window is drawn
            return window.widget(c.panel)->grab().toImage();
        };
        // QImage equality compares size, format and every pixel.
        const QImage atStart = shot(true), whenShown = shot(false);
        EXPECT_FALSE(atStart.isNull());
        EXPECT_EQ(atStart, whenShown);
    }
}

TEST_F(QtWindowTest, ACheckBoxIsReachedByTabToggledByTheUserAndFollowsTheModel) {
    model["Frame1"].setEnabled(true);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* box = widget<QCheckBox>("chkTimes");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Times");
    EXPECT_FALSE(box->isChecked());
    // Screen readers must see a check box named "Times".
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::CheckBox);
    EXPECT_EQ(reader->text(QAccessible::Name), "Times");

    Control& control = model["chkTimes"];
    std::vector<bool> heard;
    // The handler records checked() when it runs, so the list shows the state is already updated
    // before onClick is called.
    control.onClick = [&] { heard.push_back(control.checked()); };
    QWidget* before = window.widget("cmdReadAll");
    before->setFocus();
    ASSERT_TRUE(runUntil([&] { return before->hasFocus(); }));
    // chkTimes is expected next after cmdReadAll in the Tab order.
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(box->hasFocus()) << "after Read all";
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(control.checked());
    // Clicks 8 pixels in at half height, on the indicator, to toggle it back.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_FALSE(control.checked());
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    // Setting the state from the model updates the widget but calls no onClick.
    control.setChecked(true);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(heard.size(), 2u) << "the program's own change runs no handler";
}

TEST_F(QtWindowTest, ClickingAButtonPressesItsControl) {
    int presses = 0;
    model["cmdClearTB"].onClick = [&] { ++presses; };
    model["Frame1"].setEnabled(true);
    QTest::mouseClick(widget<QPushButton>("cmdClearTB"), Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

// The log's lines as the view draws them, joined by LF.
QString shownLog(const QtLogView& log) {
    QStringList lines;
    for (std::uint64_t i = 0; i < log.shownLines(); ++i) lines << log.shownLine(i);
    return lines.join(u'\n');
}

TEST_F(QtWindowTest, LogShowsLinesAfterAFlush) {
    auto& log = *widget<QtLogView>("RichTextBox1");
    // A CR and its LF split across two appends still make one line break.
    for (const char16_t* piece : {u"A\r", u"\n", u"B", u"\r\nC"}) model.log.append(piece);
    EXPECT_EQ(shownLog(log), "") << "drawn at the next flush, not piece by piece";
    EXPECT_TRUE(runUntil([&] { return !shownLog(log).isEmpty(); }));
    EXPECT_EQ(shownLog(log), "A\nB\nC");
    EXPECT_EQ(log.shownLines(), 3u);
    // The model keeps the text with its original CR LF line ends.
    EXPECT_EQ(model.log.text(), u"A\r\nB\r\nC");

    model.log.append(u"\x07tail");
    // setText replaces the whole log and discards appended text not yet drawn.
    model.log.setText(u"");  // replacing drops what waits to be drawn
    EXPECT_EQ(shownLog(log), "");
    // Waits three flush delays to show the dropped text never comes back.
    QTest::qWait(3 * QtLogView::flushDelayMs);
    EXPECT_EQ(shownLog(log), "");

    model.log.append(u"\x07x");
    EXPECT_TRUE(runUntil([&] { return !shownLog(log).isEmpty(); }));
    // BEL is drawn as its control picture or as a dot, depending on the font.
    EXPECT_EQ(shownLog(log), QString::fromUtf8(drawsControlPictures(log.font()) ? "␇x" : "·x"));
}

TEST_F(QtWindowTest, QuestionBoxDefaultsToYes) {
    struct Case {
        const char* user;
        std::function<void(QMessageBox*)> act;
        Answer answer;
    };
    const Case cases[] = {
        {"presses Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); },
         Answer::Yes},
        {"presses Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); },
         Answer::Cancel},
        {"clicks No", [](QMessageBox* box) { box->button(QMessageBox::No)->click(); }, Answer::No},
    };
    for (const Case& c : cases) {
        QString shownTitle, shownText;
        // A zero-delay timer fires once the message box's own event loop runs, which lets the test
        // inspect and answer the modal box.
        QTimer::singleShot(0, &window, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shownTitle = box->windowTitle();
            shownText = box->text();
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(box->parentWidget(), &window) << "modal over the window";
            c.act(box);
        });
        // askYesNoCancel blocks until the box is closed, then maps the button used to an Answer.
        EXPECT_EQ(window.dialogs().askYesNoCancel(u"Save <b>now</b>?", u"pcsms"), c.answer)
            << c.user;
        EXPECT_EQ(shownTitle, "pcsms");
        EXPECT_EQ(shownText, "Save <b>now</b>?");
    }
}

TEST_F(QtWindowTest, WarningIsModalWithOk) {
    bool seen = false;
    QTimer::singleShot(0, &window, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The text is checked with LF, so the CR LF given is shown as a single line break.
        seen = box->icon() == QMessageBox::Warning && box->text() == "Port\nbusy" &&
               box->standardButtons() == QMessageBox::Ok;
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Given as the window itself, where the logic wants its dialogs (as Program does).
    Dialogs& dialogs = window;
    dialogs.warn(u"pcsms", u"Port\r\nbusy");
    EXPECT_TRUE(seen);
}

// Each close() asks onCloseRequest exactly once, and the window closes only if it returns true.
TEST_F(QtWindowTest, ClosingAsksTheLogic) {
    for (bool allowed : {false, true}) {
        int asked = 0;
        window.onCloseRequest = [&] {
            ++asked;
            return allowed;
        };
        window.show();
        // close() returns false and leaves the window visible when the logic refuses.
        EXPECT_EQ(window.close(), allowed);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(window.isVisible(), !allowed);
    }
}

TEST_F(QtWindowTest, PaintsABlackWindowWithItsControls) {
    window.show();
    const QImage shot = window.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(521, 414));
    // A pixel near the corner, outside every control, shows the black window background.
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::black));
    // Inside the status line, above its text: the button face.
    EXPECT_EQ(shot.pixelColor(60, 10), QApplication::palette().color(QPalette::Button));
    // Setting PCSMS_SCREENSHOT to a file name saves the grabbed image there; the test passes
    // either way.
    if (const QByteArray file = qgetenv("PCSMS_SCREENSHOT"); !file.isEmpty())
        shot.save(QString::fromLocal8Bit(file));
}

}  // namespace
