// The log's layout without a widget: segments, rows, scrolling and positions, worked out
// for an area of a given size in the application's font, and nothing drawn.
#include "qt_log_layout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTextLayout>

#include <string>
#include <vector>

#include "qt_text.h"

namespace {

using Segment = LogLayout::Segment;
using Row = LogLayout::Row;

// Words of a few letters, enough of them to wrap many times.
Text words(std::size_t characters) {
    Text out;
    for (int i = 0; out.size() < characters; ++i) out += latin1("w" + std::to_string(i) + " ");
    out.resize(characters);
    return out;
}

class LogLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        layout.setFont(QApplication::font());
        layout.setArea(300, 200);
        layout.reset();
    }

    // The log replaced and taken in whole, as the view does.
    void fill(const Text& text) {
        log.setText(text);
        layout.reset();
        layout.settle();
    }

    // Every segment of the lines taken in, in order.
    std::vector<Segment> allSegments() const {
        std::vector<Segment> out;
        for (Segment s; s.line < layout.knownLines(); s = layout.next(s)) out.push_back(s);
        return out;
    }

    LogModel log;
    LogLayout layout{log};
};

TEST_F(LogLayoutTest, SegmentsCutEachLineInOrderAndDrawNoLineEnd) {
    constexpr std::uint64_t n = LogLayout::segmentBytes;
    struct Line {
        Text text;
        const char* end;  // what follows it in the log
        std::uint64_t segments;
    };
    const std::vector<Line> lines = {
        {u"", "\r\n", 1},
        {u"a", "\n", 1},
        {Text(n - 1, u'b'), "\r\n", 1},
        {Text(n, u'c'), "\r\n", 1},
        {Text(n + 1, u'd'), "\r\n", 2},
        {words(2 * n + 5) + u"\r" + u"lone CR", "\r\n", 3},  // a lone CR is drawn, as a symbol
        {u"last", "", 1},
    };
    Text all;
    for (const Line& line : lines) all += line.text + latin1(line.end);
    fill(all);
    ASSERT_EQ(layout.knownLines(), lines.size());

    const std::vector<Segment> segments = allSegments();
    std::size_t i = 0;
    for (std::uint64_t line = 0; line < lines.size(); ++line) {
        EXPECT_EQ(layout.segmentCount(line), lines[line].segments) << "line " << line;
        std::uint64_t at = log.lineStart(line);
        QString drawn;
        for (std::uint64_t index = 0; index < layout.segmentCount(line); ++index, ++i) {
            ASSERT_LT(i, segments.size());
            EXPECT_EQ(segments[i], (Segment{line, index}));
            if (i > 0) {
                EXPECT_EQ(layout.previous(segments[i]), segments[i - 1]);
            }
            const LogLayout::Layout& segment = layout.layoutOf(segments[i]);
            EXPECT_EQ(segment.start, at) << "line " << line << " segment " << index;
            EXPECT_LE(segment.end - segment.start, n);
            EXPECT_GE(segment.rows, 1);
            drawn += segment.text->text();
            at = segment.end;
        }
        EXPECT_EQ(at, log.lineStart(line) + lines[line].text.size()) << "line " << line;
        EXPECT_EQ(drawn, layout.shownLine(line)) << "line " << line;
        EXPECT_EQ(drawn.size(), static_cast<qsizetype>(lines[line].text.size()));
    }
    EXPECT_EQ(i, segments.size());
    EXPECT_EQ(layout.previous({0, 0}), (Segment{0, 0}));
}

TEST_F(LogLayoutTest, TheLastLineIsDrawnAsFarAsItWasTakenIn) {
    const bool pictures = drawsControlPictures(QApplication::font());
    struct Case {
        Text before, appended;
        QStringList shownBefore, shownAfter;
    };
    const Case cases[] = {
        {u"OK\r\nab", u"cd", {"OK", "ab"}, {"OK", "abcd"}},
        {u"ab\r", u"\nx", {"ab"}, {"ab", "x"}},  // a CR at the end waits for its LF
        {u"ab", u"\r", {"ab"}, {"ab"}},
        {u"ab\r", u"y", {"ab"}, {pictures ? "ab␍y" : "ab·y"}},  // not a line end after all
        {u"", Text(LogLayout::segmentBytes + 3, u'z'), {""}, {}},
    };
    for (const Case& c : cases) {
        fill(c.before);
        const auto lines = [&] {
            QStringList out;
            for (std::uint64_t i = 0; i < layout.knownLines(); ++i) out << layout.shownLine(i);
            return out;
        };
        EXPECT_FALSE(layout.takeIn()) << utf8(c.before) << ": nothing appended";
        for (const Segment& s : allSegments()) layout.layoutOf(s);  // laid out before it grew
        log.append(c.appended);
        EXPECT_EQ(lines(), c.shownBefore) << utf8(c.before) << ": appended, not taken in";
        EXPECT_EQ(layout.knownSize(), c.before.size());
        EXPECT_TRUE(layout.takeIn());
        EXPECT_EQ(layout.knownSize(), log.size());
        const QStringList expected =
            c.shownAfter.isEmpty() ? QStringList{toQString(c.appended)} : c.shownAfter;
        EXPECT_EQ(lines(), expected) << utf8(c.before);
        // The grown line's segments are laid out again, not taken from before.
        QString drawn;
        for (const Segment& s : allSegments())
            if (s.line + 1 == layout.knownLines()) drawn += layout.layoutOf(s).text->text();
        EXPECT_EQ(drawn, expected.back()) << utf8(c.before);
    }
}

TEST_F(LogLayoutTest, ScrollingWalksEveryRowOfWrappedLinesAndSegments) {
    layout.setArea(200, 100);
    fill(u"first\r\n" + words(3 * LogLayout::segmentBytes) + u"\r\nshort\r\n" + words(300) +
         u"\r\nlast");
    int rows = 0;
    for (const Segment& s : allSegments()) rows += layout.layoutOf(s).rows;
    const int screen = layout.visibleRows();
    ASSERT_GT(rows, 3 * screen) << "the log must wrap into several screenfuls";
    EXPECT_TRUE(layout.follows());
    EXPECT_EQ(layout.top(), layout.bottom());

    // Down from the first row, one at a time: every row once, until a screenful is left.
    layout.scrollToTop();
    EXPECT_FALSE(layout.follows());
    std::vector<Row> down{layout.top()};
    while (!layout.follows()) {
        layout.scrollRows(1);
        ASSERT_GT(layout.top(), down.back());
        down.push_back(layout.top());
    }
    EXPECT_EQ(static_cast<int>(down.size()), rows - screen + 1);
    EXPECT_EQ(down.back(), layout.bottom());
    layout.scrollRows(5);
    EXPECT_EQ(layout.top(), layout.bottom()) << "not past the bottom";

    // And up again through the very same rows.
    for (auto it = down.rbegin() + 1; it != down.rend(); ++it) {
        layout.scrollRows(-1);
        ASSERT_EQ(layout.top(), *it);
    }
    layout.scrollRows(-5);
    EXPECT_EQ(layout.top(), Row{}) << "not before the first row";

    // A page at a time, as the keys move.
    layout.scrollRows(screen);
    EXPECT_EQ(layout.top(), down[static_cast<std::size_t>(screen)]);

    // Lines coming in: the top stays where the user scrolled; once at the bottom it follows.
    const Row kept = layout.top();
    log.append(u"\r\nmore\r\nand more");
    layout.takeIn();
    EXPECT_EQ(layout.settle(), layout.bottom());
    EXPECT_EQ(layout.top(), kept);
    layout.scrollToBottom();
    EXPECT_TRUE(layout.follows());
    log.append(u"\r\nnewest");
    layout.takeIn();
    layout.settle();
    EXPECT_EQ(layout.top(), layout.bottom());
    EXPECT_EQ(layout.shown().back().segment.line, layout.knownLines() - 1);
    EXPECT_FALSE(layout.characterRect(log.size()).isEmpty()) << "the newest line in sight";
}

TEST_F(LogLayoutTest, PointsAndCharacterRectanglesAgree) {
    layout.setArea(200, 150);
    fill(u"AT+CMGR=1\r\n" + words(LogLayout::segmentBytes + 600) + u"\r\nx\x01y\rz\n\r\nend");
    // At the first row; where the long line's first segment ends on screen; in the middle
    // of its second segment.
    const Row tops[] = {{}, {{1, 0}, layout.layoutOf({1, 0}).rows - 2}, {{1, 1}, 2}};
    for (const Row& top : tops) {
        layout.setTop(top);
        ASSERT_EQ(layout.top(), top);
        const std::vector<LogLayout::Shown> shown = layout.shown();
        QRect previous;
        int seen = 0;
        for (std::uint64_t line = shown.front().segment.line; line < layout.knownLines(); ++line) {
            for (std::uint64_t pos = log.lineStart(line); pos <= layout.textEnd(line); ++pos) {
                const QRect r = layout.characterRect(pos);
                // Scrolled off, or below the area; a row scrolled above the top may still
                // reach into the margin, where it is not drawn.
                if (r.isEmpty() || r.top() < 0) continue;
                ++seen;
                EXPECT_GE(r.left(), LogLayout::margin) << pos;
                EXPECT_EQ(r.height(), layout.rowHeight()) << pos;
                if (!previous.isNull()) {
                    EXPECT_TRUE(r.top() > previous.top() ||
                                (r.top() == previous.top() && r.left() >= previous.left()))
                        << "position " << pos << " is drawn before the one before it";
                }
                previous = r;
                EXPECT_EQ(layout.positionAt(QPoint(r.left(), r.center().y())), pos);
            }
        }
        EXPECT_GT(seen, 100) << "top line " << top.segment.line;
        // Above the area: the top row's start; below what is drawn: the end of it.
        const LogLayout::Layout& top = *shown.front().layout;
        EXPECT_EQ(
            layout.positionAt({10, -5}),
            top.start + static_cast<std::uint64_t>(top.text->lineAt(layout.top().row).textStart()));
        if (shown.back().segment.line + 1 == layout.knownLines()) {
            EXPECT_EQ(layout.positionAt({10, 10000}), log.size());
        }
    }
}

TEST_F(LogLayoutTest, TheLinesOnScreenAsOneTextMapBothWays) {
    layout.setArea(250, 200);
    fill(u"first\r\n" + words(LogLayout::segmentBytes + 100) + u"\r\n\r\nOK\nlast");
    for (const Row top : {Row{}, Row{{1, 0}, 1}, Row{{1, 1}, 0}}) {
        layout.setTop(top);
        const QString text = layout.visibleText();
        const int length = layout.visibleLength();
        ASSERT_EQ(length, text.size());
        // One LF between lines, none between the segments of a line.
        const std::vector<LogLayout::Shown> shown = layout.shown();
        EXPECT_EQ(static_cast<std::uint64_t>(text.count(u'\n')),
                  shown.back().segment.line - shown.front().segment.line);
        for (int offset = 0; offset <= length; ++offset) {
            const std::uint64_t pos = layout.positionOfVisibleOffset(offset);
            ASSERT_EQ(layout.visibleOffsetOf(pos), offset) << "position " << pos;
            if (offset == length) continue;
            if (text[offset] == u'\n')
                EXPECT_EQ(pos, layout.textEnd(log.lineOf(pos))) << "offset " << offset;
            else
                EXPECT_EQ(text[offset], QChar(log.at(pos))) << "offset " << offset;
        }
        // The CR LF after a line lies on its one LF; what is above the top is not on screen.
        EXPECT_EQ(layout.visibleOffsetOf(log.lineTextEnd(shown.front().segment.line) + 1),
                  layout.visibleOffsetOf(log.lineTextEnd(shown.front().segment.line)));
        if (top != Row{}) {
            EXPECT_EQ(layout.visibleOffsetOf(0), -1);
        }
    }
}

TEST_F(LogLayoutTest, DecodedLinesAreLaidOutFromTheirUtf8) {
    // Characters of one to four bytes, so that segments would cut some of them: 2048 falls
    // on the second byte of a Ж, 4096 on the second of a €, 6144 on the first of a 😀.
    Text own;
    for (int i = 0; i < 600; ++i) own += u"aЖ€😀 ";
    const std::string utf8Bytes = utf8(u"Здраво");
    log.append(latin1(utf8Bytes) + u"\r\n");  // the board's bytes: a byte a character
    log.appendDecoded(u"SMS text: Здраво");
    log.appendDecoded(own);
    log.append(u"OK");
    layout.reset();
    layout.settle();
    ASSERT_EQ(layout.knownLines(), 4u);
    EXPECT_EQ(layout.shownLine(0), QString::fromLatin1(utf8Bytes.data(), 12));
    EXPECT_EQ(layout.shownLine(0).left(2), QStringLiteral(u"\u00D0\u0097"));
    EXPECT_EQ(layout.shownLine(1), "SMS text: Здраво");
    EXPECT_EQ(layout.shownLine(2), toQString(own));
    EXPECT_EQ(layout.shownLine(3), "OK");

    // The long line's segments follow each other, each starting a character, and lay out
    // together the line's text.
    EXPECT_EQ(layout.segmentCount(2), 4u);
    std::uint64_t at = log.lineStart(2);
    QString drawn;
    for (std::uint64_t index = 0; index < layout.segmentCount(2); ++index) {
        const LogLayout::Layout& segment = layout.layoutOf({2, index});
        EXPECT_EQ(segment.start, at) << "segment " << index;
        EXPECT_NE(log.at(segment.start) & 0xC0, 0x80) << "segment " << index;
        EXPECT_LE(segment.length(), static_cast<int>(LogLayout::segmentBytes));
        EXPECT_EQ(segment.length(), segment.text->text().size());
        drawn += segment.text->text();
        at = segment.end;
    }
    EXPECT_EQ(at, log.lineTextEnd(2));
    EXPECT_EQ(drawn, toQString(own));
    EXPECT_EQ(log.lineStart(2) + 2048 - layout.layoutOf({2, 1}).start, 1u) << "back to Ж";

    // Every byte of the decoded lines is drawn where its character is, and a point there
    // is the character's start; the lines on screen map to their characters both ways.
    layout.setArea(300, 2000);
    for (const Row top : {Row{}, Row{{2, 1}, 0}, Row{{2, 2}, 3}}) {
        layout.setTop(top);
        int seen = 0;
        for (std::uint64_t line = 1; line <= 2; ++line) {
            std::uint64_t start = log.lineStart(line);
            for (std::uint64_t pos = start; pos < layout.textEnd(line); ++pos) {
                if ((log.at(pos) & 0xC0) != 0x80) start = pos;
                const QRect r = layout.characterRect(pos);
                if (r.isEmpty() || r.top() < 0) continue;
                ++seen;
                ASSERT_EQ(r, layout.characterRect(start)) << "byte " << pos;
                ASSERT_EQ(layout.positionAt(QPoint(r.left(), r.center().y())), start)
                    << "byte " << pos;
            }
        }
        EXPECT_GT(seen, 200);
        const QString text = layout.visibleText();
        ASSERT_EQ(layout.visibleLength(), text.size());
        for (int offset = 0; offset <= text.size(); ++offset) {
            if (offset < text.size() && text[offset].isLowSurrogate()) continue;
            ASSERT_EQ(layout.visibleOffsetOf(layout.positionOfVisibleOffset(offset)), offset);
        }
    }
    layout.setTop({});
    EXPECT_TRUE(layout.visibleText().startsWith(QString::fromLatin1(utf8Bytes.data(), 12) +
                                                "\nSMS text: Здраво\naЖ€😀 aЖ€😀 "));

    // A double click takes a word of the decoded line whole, as the board's words.
    const std::uint64_t word = log.lineStart(1) + 10;  // "Здраво"
    for (std::uint64_t pos : {word, word + 3, word + 11}) {
        EXPECT_EQ(layout.wordAt(pos), std::make_pair(word, log.lineTextEnd(1))) << pos;
    }
    EXPECT_EQ(layout.wordAt(log.lineStart(0) + 1),
              std::make_pair(log.lineStart(0) + 1, log.lineStart(0) + 2))
        << "the board's 0x97 is no letter";
}

}  // namespace
