// The log view drawn offscreen: what a user selects, copies, scrolls, saves and hears.
#include "qt_log_view.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include "qt_text.h"
#include "qt_window.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace {

// Each test gets a fresh 320 by 200 view over its own empty log; the helpers below add text, find
// on-screen points for log positions and read back what Ctrl+C puts on the clipboard.
class LogViewTest : public ::testing::Test {
protected:
    // Shown, and events run, before any test asks for character rectangles: until then the
    // viewport has no real size to lay rows out in.
    void SetUp() override {
        view.resize(320, 200);
        view.show();
        QApplication::processEvents();
    }

    // Appends and draws at once, as the batch timer would a moment later.
    void add(const Text& text) {
        log.append(text);
        view.flush();
    }

    // A point of the viewport at the character boundary before pos.
    QPoint pointAt(std::uint64_t pos) const {
        const QRect r = view.characterRect(pos);
        // An off-screen position fails the test here but still yields a point, taken from the
        // empty rectangle.
        EXPECT_FALSE(r.isEmpty()) << "position " << pos << " is not on screen";
        return QPoint(r.left(), r.center().y());
    }

    QString copied() {
        // Cleared first, so text left on the clipboard by an earlier copy cannot pass for this
        // one.
        QApplication::clipboard()->clear();
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        return QApplication::clipboard()->text();
    }

    LogModel log;
    // Declared after the log it is built on, so the log is constructed before the view and
    // destroyed after it.
    QtLogView view{log};
};

// Log positions: "first line" is 0 to 9, its CR LF 10 and 11, "second " 12 to 18, the \x01 19,
// "word_2" 20 to 25, "here" 27 to 30, CR LF 31 and 32, "third" from 33.
TEST_F(LogViewTest, MouseSelectionTakesExactlyThoseCharacters) {
    add(u"first line\r\nsecond \x01word_2 here\r\nthird");
    QWidget* port = view.viewport();
    struct Case {
        const char* what;
        std::function<void()> act;
        QString selected;  // the log's characters
        QString copied;    // on the clipboard, each line end one LF
    };
    // The cases run in order on one view; each new press, click or double-click replaces the
    // selection the case before it left.
    const Case cases[] = {
        {"drag within a line",
         [&] {
             QTest::mousePress(port, Qt::LeftButton, {}, pointAt(0));
             QTest::mouseMove(port, pointAt(5));
             QTest::mouseRelease(port, Qt::LeftButton, {}, pointAt(5));
         },
         "first", "first"},
        {"drag across a line break",
         [&] {
             // From 6 up to 18: "line", the CR LF at 10 and 11, then "second", which ends at 17.
             QTest::mousePress(port, Qt::LeftButton, {}, pointAt(6));
             QTest::mouseMove(port, pointAt(18));
             QTest::mouseRelease(port, Qt::LeftButton, {}, pointAt(18));
         },
         "line\r\nsecond", "line\nsecond"},
        {"drag backwards over two line breaks",
         [&] {
             // Pressed at 35, between "th" and "ird", and dragged back to 3: the selection is the
             // same as a forward drag over that range.
             QTest::mousePress(port, Qt::LeftButton, {}, pointAt(35));
             QTest::mouseMove(port, pointAt(3));
             QTest::mouseRelease(port, Qt::LeftButton, {}, pointAt(3));
         },
         "st line\r\nsecond \x01word_2 here\r\nth", "st line\nsecond \x01word_2 here\nth"},
        {"shift-click extends",
         [&] {
             // The plain click at 12 sets the anchor; the shift-click at 31 extends the selection
             // up to the CR, so the line end is left out.
             QTest::mouseClick(port, Qt::LeftButton, {}, pointAt(12));
             QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier, pointAt(31));
         },
         "second \x01word_2 here", "second \x01word_2 here"},
        {"double-click a word", [&] { QTest::mouseDClick(port, Qt::LeftButton, {}, pointAt(22)); },
         "word_2", "word_2"},
        {"double-click a control character",
         [&] { QTest::mouseDClick(port, Qt::LeftButton, {}, pointAt(19)); }, "\x01", "\x01"},
    };
    // Both checks per case: selectedText keeps the log's own CR LF, while the clipboard holds one
    // LF in its place.
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(view.selectedText(), c.selected) << c.what;
        EXPECT_EQ(copied(), c.copied) << c.what;
    }
}

TEST_F(LogViewTest, SelectAllCopiesTheWholeLog) {
    Text all;
    // All 256 Latin-1 characters, among them LF (10) and CR (13); the CR is followed by 14, so it
    // is not a CR LF line end.
    for (char16_t c = 0; c < 256; ++c) all.push_back(c);
    add(all + u"\r\nCR alone\r, LF alone\n, CR LF\r\n");
    // Appended but not flushed: Select All and Copy must still take it, as the expected text
    // shows.
    log.append(u"appended since the last drawing");
    // Byte 13 of the first line is a CR of the line, not a line end.
    const QString whole =
        toQString(all + u"\nCR alone\r, LF alone\n, CR LF\n" + u"appended since the last drawing");

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), toQString(log.text()));
    EXPECT_EQ(copied(), whole);

    // The same from the context menu.
    view.select(0, 0);
    // The caller owns the returned menu; unique_ptr deletes it, and reset below deletes the old
    // one before storing the new one.
    std::unique_ptr<QMenu> menu(view.createContextMenu());
    QStringList names;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) names << action->text();
    EXPECT_EQ(names, QStringList({"&Copy", "Select &All", "Save Log &As\u2026"}));
    EXPECT_FALSE(menu->actions()[0]->isEnabled()) << "nothing selected to copy";
    menu->actions()[1]->trigger();
    // Built again after Select All, so that Copy's enabled state reflects the new selection.
    menu.reset(view.createContextMenu());
    QApplication::clipboard()->clear();
    menu->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), whole);
}

TEST_F(LogViewTest, CopyGivesEachLineEndAsOneLf) {
    constexpr std::uint64_t chunk = LogModel::chunkBytes;
    // A selection end far past the log: the cases expect it to reach the last character.
    constexpr std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        Text log;
        std::uint64_t from, to;
        QString copied;
    };
    const Case cases[] = {
        {u"OK\r\n+CMGS: 12\r\n", 0, end, "OK\n+CMGS: 12\n"},
        {u"a\nb", 0, end, "a\nb"},
        {u"a\rb\r\n", 0, end, "a\rb\n"},  // a CR within a line is a character of it
        {u"a\r\r\nb", 0, end, "a\r\nb"},
        {u"a\r\nb\r", 0, end, "a\nb"},  // a CR at the end waits for its LF
        {u"a\r\nb", 0, 2, "a"},         // up to the CR of a line end
        {u"a\r\nb", 2, end, "\nb"},     // from the LF of a line end
        // The CR the last byte of one chunk of the log, what follows it the first of the next.
        {Text(chunk - 1, u'x') + u"\r\ny", chunk - 2, end, "x\ny"},
        {Text(chunk - 1, u'x') + u"\rz", chunk - 2, end, "x\rz"},
    };
    // setText replaces the whole log; the selection is then set directly, with no drawing in
    // between.
    for (const Case& c : cases) {
        log.setText(c.log);
        view.select(c.from, c.to);
        EXPECT_EQ(copied(), c.copied) << utf8(c.log.substr(0, 20)) << " from " << c.from;
    }
}

TEST_F(LogViewTest, FollowsTheNewestLineUntilTheUserScrollsUp) {
    // 300 lines are more than 200 pixels can show, so the bar gets a range to scroll.
    for (int i = 0; i < 300; ++i) log.append(latin1("line " + std::to_string(i) + "\r\n"));
    view.flush();
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    struct Case {
        const char* user;
        std::function<void()> act;
        bool follows;
    };
    // Cases run in sequence, each starting where the one before it left the view; the follows flag
    // states the result after one more line comes in.
    const Case cases[] = {
        {"does nothing", [] {}, true},
        {"presses Page Up", [&] { QTest::keyClick(&view, Qt::Key_PageUp); }, false},
        {"presses Ctrl+End", [&] { QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier); },
         true},
        {"turns the wheel up",
         [&] {
             // A positive vertical angle delta of 120 is one wheel notch up, away from the newest
             // line.
             QWheelEvent turn(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), {}, {0, 120},
                              Qt::NoButton, {}, Qt::NoScrollPhase, false);
             QApplication::sendEvent(view.viewport(), &turn);
         },
         false},
        {"presses Page Down until the end",
         [&] {
             // Five pages are enough to go from where the wheel left the view to the end, which is
             // what makes it follow again.
             for (int i = 0; i < 5; ++i) QTest::keyClick(&view, Qt::Key_PageDown);
         },
         true},
        {"presses Ctrl+Home", [&] { QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier); },
         false},
        {"drags the bar up", [&] { bar->setValue(3); }, false},
        {"drags the bar to its end", [&] { bar->setValue(bar->maximum()); }, true},
    };
    for (const Case& c : cases) {
        c.act();
        // Taken before the append, so that a view which does not follow can be shown to keep its
        // top line.
        const std::uint64_t top = view.firstVisibleLine();
        add(u"more\r\n");
        EXPECT_EQ(view.followsNewest(), c.follows) << c.user;
        if (c.follows) {
            EXPECT_EQ(bar->value(), bar->maximum()) << c.user;
            EXPECT_FALSE(view.characterRect(log.size()).isEmpty()) << c.user << ": newest in sight";
        } else {
            EXPECT_EQ(view.firstVisibleLine(), top) << c.user << ": the view stays where it was";
        }
    }
}

TEST_F(LogViewTest, LinesAreDrawnAsTheLogHoldsThemAndLongOnesWrap) {
    const bool pictures = drawsControlPictures(view.font());
    struct Case {
        Text log;
        QStringList lines;
    };
    const Case cases[] = {
        {u"a\r\nb", {"a", "b"}},
        {u"x\r\n", {"x", ""}},
        {u"\x07x\r", {pictures ? "␇x" : "·x"}},  // a CR at the end waits for its LF
        {u"a\rb\n", {pictures ? "a␍b" : "a·b", ""}},
    };
    for (const Case& c : cases) {
        log.setText(c.log);
        QStringList lines;
        // The lines as the view shows them, one string per log line, with control characters drawn
        // as symbols.
        for (std::uint64_t i = 0; i < view.shownLines(); ++i) lines << view.shownLine(i);
        EXPECT_EQ(lines, c.lines) << utf8(c.log);
    }

    Text longLine;
    // At least 1500 characters of "wordN " words, too wide for the 320-pixel view and so wrapped.
    for (int i = 0; longLine.size() < 1500; ++i)
        longLine += latin1("word" + std::to_string(i) + " ");
    log.setText(u"before\r\n" + longLine + u"\r\nafter");
    const std::uint64_t start = log.lineStart(1), end = log.lineTextEnd(1);
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    const QRect first = view.characterRect(start);
    QRect last = first;
    // Walks the long line until its first character below the view; no character may reach past
    // the viewport's right edge, so the line wraps rather than being clipped.
    for (std::uint64_t pos = start; pos < end; ++pos) {
        const QRect r = view.characterRect(pos);
        if (r.isEmpty()) break;  // below the view
        ASSERT_LE(r.right(), view.viewport()->width()) << "character " << pos - start;
        last = r;
    }
    EXPECT_GT(last.top(), first.top() + 3 * first.height()) << "wrapped into rows";
    // Three log lines, "before", the long one and "after", whatever number of rows they wrap into.
    EXPECT_EQ(view.verticalScrollBar()->maximum() + view.verticalScrollBar()->pageStep(), 3)
        << "the bar counts the log's lines, not the rows they wrap into";
    view.select(start, end);
    EXPECT_EQ(copied(), toQString(longLine)) << "no line break of the wrapping in a copy";
}

TEST_F(LogViewTest, AMillionLinesScrollToTheFirstAndBack) {
    // A million lines appended, then drawn in one flush.
    for (int i = 0; i < 1000000; ++i) log.append(latin1("line " + std::to_string(i) + "\r\n"));
    view.flush();
    // The view follows the newest line, so its top lies near the end.
    EXPECT_GT(view.firstVisibleLine(), 999900u);

    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view.firstVisibleLine(), 0u);
    // Drawn as a view that holds the first line alone draws it.
    LogModel alone;
    alone.append(u"line 0\r\n");
    QtLogView single(alone);
    single.resize(view.size());
    single.show();
    QApplication::processEvents();
    // The left half of the viewport, down to the bottom of the first line's row: both views must
    // draw it pixel for pixel alike.
    const QRect top(0, 0, view.viewport()->width() / 2, view.characterRect(0).bottom() + 1);
    EXPECT_EQ(view.viewport()->grab(top).toImage(), single.viewport()->grab(top).toImage());

    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(view.followsNewest());
    EXPECT_EQ(view.shownLine(999999), "line 999999");
    EXPECT_FALSE(view.characterRect(log.lineStart(999999)).isEmpty());
}

TEST_F(LogViewTest, SaveLogAsWritesTheBytesExactly) {
    Text all;
    for (char16_t c = 0; c < 256; ++c) all.push_back(c);
    // The line of chunkBytes x's makes the log span more than one chunk, so the save must join
    // chunks without losing or repeating bytes.
    add(all + u"\r\nOK\r\n" + Text(LogModel::chunkBytes, u'x') + u"\r\nend");
    std::string expected;
    // Each character narrowed to one byte; every character here is below 256, so none loses bits.
    for (char16_t c : log.text()) expected.push_back(static_cast<char>(c));

    const TempFolder folder;
    const std::filesystem::path file = folder.path() / "log.txt";
    // An existing file of other content: the saved bytes must replace it entirely, as the
    // comparison below checks.
    std::ofstream(file) << "an older file, replaced whole";
    QString error;
    ASSERT_TRUE(view.saveTo(QString::fromStdString(file.string()), &error)) << error.toStdString();
    std::ifstream in(file, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), {}};
    // Compared as a bool so that a failure prints the two sizes, not the bytes themselves.
    EXPECT_TRUE(saved == expected) << saved.size() << " bytes saved of " << expected.size();

    // Its parent folder does not exist: the save fails, sets the error text and leaves no file.
    const std::filesystem::path nowhere = folder.path() / "missing" / "log.txt";
    EXPECT_FALSE(view.saveTo(QString::fromStdString(nowhere.string()), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(nowhere));

    // A pipe (or a device) named as the file stays what it is.
    const std::filesystem::path pipe = folder.path() / "pipe";
    // A named pipe in place of a file: saveTo must fail and leave it a FIFO, not a regular file.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    error.clear();
    EXPECT_FALSE(view.saveTo(QString::fromStdString(pipe.string()), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

TEST_F(LogViewTest, ScreenReadersHearTheLinesOnScreen) {
    add(u"first\r\nsecond\r\n");
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::EditableText);
    EXPECT_TRUE(reader->state().readOnly);
    EXPECT_FALSE(reader->text(QAccessible::Name).isEmpty());
    QAccessibleTextInterface* text = reader->textInterface();
    ASSERT_NE(text, nullptr);
    // Each line end is one LF on screen; the log's final CR LF gives the empty last line its LF.
    EXPECT_EQ(text->text(0, text->characterCount()), "first\nsecond\n");
    // Offsets 6 to 12 on screen are "second": "first" and one LF come before it.
    text->setSelection(0, 6, 12);
    EXPECT_EQ(view.selectedText(), "second");
    int start = 0, end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(6, 12));
    // Byte 9 of the log is offset 8 on screen: a line break is one LF there.
    EXPECT_EQ(text->offsetAtPoint(view.viewport()->mapToGlobal(pointAt(9))), 8);
}

TEST_F(LogViewTest, DecodedLinesAreDrawnCopiedSavedAndHeardAsTheirText) {
    // The board sends the UTF-8 of "З": its line stays two Latin-1 characters.
    log.append(u"\u00D0\u0097\r\n");
    log.appendDecoded(u"SMS text: Здраво");
    add(u"OK\r\n");
    EXPECT_EQ(view.shownLine(0), QStringLiteral(u"\u00D0\u0097"));
    EXPECT_EQ(view.shownLine(1), "SMS text: Здраво");
    // The word starts after the ten characters of "SMS text: "; each of its letters takes two
    // UTF-8 bytes, so word + 2 is the start of the second letter.
    const std::uint64_t word = log.lineStart(1) + 10, end = log.lineTextEnd(1);

    // Selected by the mouse, copied, selected all: the characters, not their bytes.
    QWidget* port = view.viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, pointAt(word + 2));
    QTest::mouseMove(port, pointAt(end));
    QTest::mouseRelease(port, Qt::LeftButton, {}, pointAt(end));
    EXPECT_EQ(view.selectedText(), "драво");
    EXPECT_EQ(copied(), "драво");
    // Double-clicked at word + 4, the third letter's first byte: the whole word is taken, not just
    // the letter.
    QTest::mouseDClick(port, Qt::LeftButton, {}, pointAt(word + 4));
    EXPECT_EQ(view.selectedText(), "Здраво");
    view.selectAll();
    // selectedText gives the log's characters with CR LF line ends; the copy below has one LF for
    // each.
    EXPECT_EQ(view.selectedText(), QStringLiteral(u"\u00D0\u0097\r\nSMS text: Здраво\r\nOK\r\n"));
    EXPECT_EQ(view.selectedText(), toQString(log.text()));
    EXPECT_EQ(copied(), QStringLiteral(u"\u00D0\u0097\nSMS text: Здраво\nOK\n"));

    // Drawn in a colour of their own: bluer than the board's lines, in the same font.
    view.select(0, 0);
    const QImage image = port->grab().toImage();
    // For the row of a line, the largest blue-minus-red among its dark pixels (value under 200),
    // so that only ink, not background, is measured.
    const auto bluest = [&](std::uint64_t line) {
        const QRect row = view.characterRect(log.lineStart(line))
                              .united(view.characterRect(log.lineTextEnd(line)));
        int most = -255;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.value() < 200) most = std::max(most, c.blue() - c.red());
            }
        return most;
    };
    EXPECT_GT(bluest(1), bluest(2) + 40) << "the decoded line against OK";

    // Screen readers hear the characters, and select them by their offsets.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(reader, nullptr);
    QAccessibleTextInterface* text = reader->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()),
              QStringLiteral(u"\u00D0\u0097\nSMS text: Здраво\nOK\n"));
    text->setSelection(0, 13, 19);
    EXPECT_EQ(view.selectedText(), "Здраво");
    // On screen each letter is one character, so the point of byte word + 2 is offset 13 + 1 = 14.
    EXPECT_EQ(text->offsetAtPoint(view.viewport()->mapToGlobal(pointAt(word + 2))), 14);

    // Saved as kept: the board's bytes as they came, the decoded line in UTF-8.
    const TempFolder folder;
    const std::filesystem::path file = folder.path() / "log.txt";
    ASSERT_TRUE(view.saveTo(QString::fromStdString(file.string())));
    std::ifstream in(file, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(saved, "\xD0\x97\r\nSMS text: " + utf8(u"Здраво") + "\r\nOK\r\n");
}

TEST_F(LogViewTest, TimesAreShownCopiedAndSavedOnlyWhenAsked) {
    // Times shown in UTC, so the expected strings hold in any local zone.
    const TimeZone utc("UTC0");
    // Ends in .990, so adding 1005 ms crosses into the next second and minute: 09:04:59.990
    // becomes 09:05:00.995.
    const WallMillis edge = 1797152699990;  // 2026-12-13 09:04:59.990 UTC
    WallMillis now = edge;
    // Appends that take no time of their own read this clock; each appended line is stamped with
    // the current value of now.
    log.clock = [&] { return now; };
    // appendLine stamps the line with the time it is given, not the clock's.
    log.appendLine(u"first", edge);
    log.appendLine(u"second line", edge + 1005);
    now = edge + 2000;
    log.appendDecoded(u"SMS text: Здраво");
    now = edge + 3000;
    add(u"tail");
    const int width = view.viewport()->width();
    const QString plain = QStringLiteral(u"first\nsecond line\nSMS text: Здраво\ntail");
    view.selectAll();
    // Times not shown: Select All and Copy give the plain lines only.
    ASSERT_EQ(copied(), plain);
    EXPECT_EQ(view.timesColumn(), nullptr) << "no column until asked for";

    log.showTimes(true);
    QWidget* column = view.timesColumn();
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(column->isVisible());
    // The column sits to the left of the text, and the viewport gives up exactly the column's
    // width.
    EXPECT_EQ(view.viewport()->x(), column->geometry().right() + 1) << "the text moves right";
    EXPECT_EQ(view.viewport()->width(), width - column->width());
    EXPECT_LT(column->width(), width / 3) << "a narrow column";
    EXPECT_EQ(view.shownTime(0), "09:04:59.990");
    EXPECT_EQ(view.shownTime(1), "09:05:00.995");
    EXPECT_EQ(view.shownTime(3), "09:05:02.990");
    // Drawn beside the first line's row, and nothing beside no line.
    const QImage drawn = column->grab().toImage();
    const QRect row = view.characterRect(0);
    // True if any dark pixel lies in rows top to bottom, clamped to the image; the two rightmost
    // columns of pixels are not examined.
    const auto inked = [&](int top, int bottom) {
        for (int y = std::max(0, top); y <= std::min(bottom, drawn.height() - 1); ++y)
            for (int x = 0; x + 2 < drawn.width(); ++x)
                if (drawn.pixelColor(x, y).value() < 200) return true;
        return false;
    };
    EXPECT_TRUE(inked(row.top(), row.bottom()));
    // From two pixels below the last line's row to the bottom nothing is drawn, so no time appears
    // beside an empty row.
    EXPECT_FALSE(inked(view.characterRect(log.size()).bottom() + 2, drawn.height()));

    struct Case {
        const char* what;
        std::uint64_t from, to;
        QString copied;
    };
    const Case cases[] = {
        {"all: each line after its time", 0, log.size(),
         QStringLiteral(u"2026-12-13 09:04:59.990 first\n2026-12-13 09:05:00.995 second line\n"
                        u"2026-12-13 09:05:01.990 SMS text: Здраво\n2026-12-13 09:05:02.990 tail")},
        {"from within a line: its time too", 2, log.lineStart(1) + 6,
         "2026-12-13 09:04:59.990 rst\n2026-12-13 09:05:00.995 second"},
        {"a line's end alone: no time", log.lineTextEnd(0), log.lineStart(1), "\n"},
    };
    for (const Case& c : cases) {
        view.select(c.from, c.to);
        EXPECT_EQ(copied(), c.copied) << c.what;
    }
    const TempFolder folder;
    const std::filesystem::path file = folder.path() / "log.txt";
    ASSERT_TRUE(view.saveTo(QString::fromStdString(file.string())));
    std::ifstream in(file, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), {}};
    // The save writes the times too, with the log's own CR LF line ends.
    EXPECT_EQ(saved, "2026-12-13 09:04:59.990 first\r\n2026-12-13 09:05:00.995 second line\r\n"
                     "2026-12-13 09:05:01.990 SMS text: " + utf8(u"Здраво") +
                         "\r\n2026-12-13 09:05:02.990 tail");

    // Off again: as before.
    log.showTimes(false);
    // Turning the times off removes the column, and the viewport gets its width back.
    EXPECT_EQ(view.timesColumn(), nullptr);
    EXPECT_EQ(view.viewport()->width(), width);
    view.selectAll();
    EXPECT_EQ(copied(), plain);
}

// A log at its bound: the oldest lines go while the user reads, selects and saves.
class BoundedLogViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(320, 200);
        view.show();
        QApplication::processEvents();
    }

    // Lines of 512 bytes, "line N" and filler, appended and drawn.
    void add(int count) {
        // next keeps counting across calls, so every line has its own number; 510 characters plus
        // CR LF make 512 bytes.
        for (int i = 0; i < count; ++i, ++next) {
            std::string line = "line " + std::to_string(next) + ' ';
            line.resize(510, '.');
            log.append(latin1(line + "\r\n"));
        }
        view.flush();
    }

    // The bound: 7943 of these lines (16 bytes each for the index and the time); past it,
    // the first drop takes 4096 of them.
    LogModel log{LogModel::smallestBound};
    QtLogView view{log};
    // The number of the next line add() writes.
    int next = 0;
};

TEST_F(BoundedLogViewTest, TheViewStaysOnItsTextAsTheOldestLinesGo) {
    QScrollBar* bar = view.verticalScrollBar();
    // 7900 lines stay under the bound of 7943, so nothing is dropped and there is no note.
    add(7900);
    ASSERT_EQ(log.note(), "");
    // The user reads line 6000 and selects part of the line below it.
    bar->setValue(6000);
    const QString top = view.shownLine(6000);
    view.select(log.lineStart(6001) + 5, log.lineStart(6002) + 4);
    const QString selected = view.selectedText();

    // 8100 lines pass the bound; 4096 lines of 512 bytes go, 2 MiB in all.
    add(200);  // 4096 lines go; the note takes a line
    ASSERT_EQ(log.note(), "[4096 earlier lines dropped (2.0 MiB)]\r\n");
    EXPECT_EQ(view.firstVisibleLine(), 6000u - 4096 + 1);
    EXPECT_EQ(view.shownLine(view.firstVisibleLine()), top);
    EXPECT_EQ(bar->value(), static_cast<int>(view.firstVisibleLine()));
    EXPECT_FALSE(view.followsNewest());
    EXPECT_EQ(view.selectedText(), selected);
    EXPECT_EQ(view.shownLine(0), "[4096 earlier lines dropped (2.0 MiB)]");
    EXPECT_EQ(view.shownLines(), log.lineCount());

    // Reading the note at the top, with a line below it selected: those lines go next.
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    view.select(log.lineStart(1), log.lineStart(3));
    // 4004 kept lines plus 4000 new ones pass the bound again, so 4096 more go: 8192 in all.
    add(4000);
    EXPECT_EQ(view.firstVisibleLine(), 0u);
    EXPECT_EQ(view.shownLine(0), "[8192 earlier lines dropped (4.0 MiB)]");
    EXPECT_FALSE(view.hasSelection()) << "what was selected went";
    // The cursor lands after the note, where the dropped selection's text began.
    EXPECT_EQ(view.cursorPosition(), log.note().size());
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(reader, nullptr);
    QAccessibleTextInterface* text = reader->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text(0, text->characterCount())
                    .startsWith("[8192 earlier lines dropped (4.0 MiB)]\nline 8192 "));

    // Following the newest line, the view keeps following it.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    add(4100);
    EXPECT_TRUE(view.followsNewest());
    EXPECT_EQ(bar->value(), bar->maximum());
    // The log ends with CR LF, so the last line is empty; lineCount() − 2 is the newest full line.
    EXPECT_FALSE(view.characterRect(log.lineStart(log.lineCount() - 2)).isEmpty());
    // The last numbered line written: 8100 + 4000 + 4100 − 1 = 16199.
    EXPECT_TRUE(view.shownLine(log.lineCount() - 2).startsWith("line 16199 "));

    // Select All and Save Log As take what is kept, the note first.
    view.selectAll();
    EXPECT_EQ(view.selectedText(), toQString(log.text()));
    const TempFolder folder;
    const std::filesystem::path file = folder.path() / "log.txt";
    ASSERT_TRUE(view.saveTo(QString::fromStdString(file.string())));
    std::ifstream in(file, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(saved.substr(0, log.note().size()), log.note());
    // The save holds exactly the kept bytes, note included, no more and no fewer.
    EXPECT_EQ(saved.size(), log.size());
}

TEST_F(BoundedLogViewTest, AppendedLinesAreDrawnInTheNextFrameWithoutAsking) {
    // Appended with no flush: the view draws it only once events run.
    log.append(u"first\r\n");
    EXPECT_EQ(view.shownSize(), 0u) << "not while the log is being appended to";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Events run for up to two seconds, until the view has taken in the whole log.
    while (view.shownSize() != log.size() && std::chrono::steady_clock::now() < giveUp)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(view.shownLine(0), "first");
}

}  // namespace
