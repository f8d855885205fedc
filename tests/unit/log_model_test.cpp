// The log's store: bytes in chunks, an index of line starts, the whole text on demand,
// and its bound: the oldest lines dropped, a note in their place.
#include "window/log_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Where each line starts, found the slow way: 0 and just after each LF.
std::vector<std::uint64_t> lineStarts(const Text& text) {
    std::vector<std::uint64_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\n') starts.push_back(i + 1);
    return starts;
}

// The log holds exactly `expected`, and its index agrees with it everywhere.
void expectHolds(const LogModel& log, const Text& expected, const std::string& label) {
    SCOPED_TRACE(label);
    ASSERT_EQ(log.size(), expected.size());
    EXPECT_TRUE(log.text() == expected);
    const std::vector<std::uint64_t> starts = lineStarts(expected);
    ASSERT_EQ(log.lineCount(), starts.size());
    for (std::size_t line = 0; line < starts.size(); ++line) {
        ASSERT_EQ(log.lineStart(line), starts[line]) << "line " << line;
        const std::uint64_t next = line + 1 < starts.size() ? starts[line + 1] : expected.size();
        std::uint64_t end = line + 1 < starts.size() ? next - 1 : next;
        if (end > starts[line] && expected[end - 1] == u'\r') --end;
        ASSERT_EQ(log.lineTextEnd(line), end) << "line " << line;
        for (std::uint64_t pos = starts[line]; pos < next; ++pos)
            ASSERT_EQ(log.lineOf(pos), line) << "byte " << pos;
    }
    EXPECT_EQ(log.lineOf(expected.size()), starts.size() - 1);
}

TEST(LogStore, KeepsEveryPieceExactlyWithItsLines) {
    const std::size_t edge = static_cast<std::size_t>(LogModel::chunkBytes);
    struct Case {
        const char* what;
        std::vector<Text> pieces;
        Text expected;  // empty: the pieces put together
    };
    const Case cases[] = {
        {"CR LF split across appends", {u"A\r", u"\n", u"B", u"\r\nC"}, {}},
        {"empty pieces and empty lines", {u"", u"\r\n\r\n", u"", u"\n"}, {}},
        {"a piece across a chunk edge", {Text(edge - 2, u'x'), u"ab\r\ncd\r\n"}, {}},
        {"CR LF split by a chunk edge", {Text(edge - 1, u'y') + u"\r", u"\nz"}, {}},
        {"a line over two chunks", {u"q\r\n", Text(edge + 5, u'w'), u"\r\nend"}, {}},
        {"more lines than an index block", std::vector<Text>(70000, u"a\r\n"), {}},
        {"every byte value",
         {[] {
             Text all;
             for (char16_t c = 0; c < 256; ++c) all.push_back(c);
             return all;
         }()},
         {}},
        {"characters of 256 and above become '?'",
         {u"\u00e9\u20ac\r\n", Text(1, u'\xffff')},
         u"\u00e9?\r\n?"},
    };
    for (const Case& c : cases) {
        LogModel log;
        Text whole;
        for (const Text& piece : c.pieces) {
            log.append(piece);
            whole += piece;
        }
        expectHolds(log, c.expected.empty() ? whole : c.expected, c.what);
    }
}

TEST(LogStore, ReadsAnyRangeAcrossChunks) {
    LogModel log;
    Text whole;
    for (int i = 0; whole.size() < 2 * LogModel::chunkBytes + 10; ++i) {
        const Text line = latin1("line " + std::to_string(i) + "\r\n");
        log.append(line);
        whole += line;
    }
    const std::uint64_t edge = LogModel::chunkBytes;
    for (auto [from, to] : {std::pair<std::uint64_t, std::uint64_t>{0, 0},
                            {0, 7},
                            {edge - 3, edge + 3},
                            {edge - 1, 2 * edge + 1},
                            {whole.size() - 4, whole.size() + 100}}) {
        std::string got = "<";
        log.copyBytes(from, to, got);
        const std::size_t end = std::min<std::size_t>(to, whole.size());
        std::string expected = "<";
        for (std::size_t i = from; i < end; ++i) expected.push_back(static_cast<char>(whole[i]));
        EXPECT_EQ(got, expected) << from << ".." << to;
    }
}

TEST(LogStore, ReplacingStartsAfreshAndTellsTheView) {
    LogModel log;
    std::vector<LogChange> heard;
    log.onChange = [&](LogChange change) { heard.push_back(change); };
    log.append(Text(LogModel::chunkBytes + 3, u'x') + u"\r\nold");
    log.append(u"");  // nothing added: nothing to tell
    log.setText(u"new\r\nlog");
    expectHolds(log, u"new\r\nlog", "replaced");
    log.append(u"\r\n");
    expectHolds(log, u"new\r\nlog\r\n", "grown again");
    log.setText(u"");
    expectHolds(log, u"", "cleared");
    EXPECT_EQ(heard, (std::vector<LogChange>{LogChange::Grew, LogChange::Replaced, LogChange::Grew,
                                             LogChange::Replaced}));
}

}  // namespace

// ---- The bound: the oldest whole lines go, with a note at the top ----

namespace bound {

constexpr std::uint64_t chunk = LogModel::chunkBytes;
constexpr std::uint64_t entry = LogModel::indexEntryBytes;

// Lines of `length` bytes (CR LF included), their characters counting up, so that no
// two neighbours are alike.
Text lines(std::size_t count, std::size_t length, std::size_t first = 0) {
    Text out;
    out.reserve(count * length);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(first + i) + ' ';
        for (std::size_t k = 0; k + 2 < length; ++k)
            out.push_back(static_cast<unsigned char>(k < number.size() ? number[k] : 'a' + k % 26));
        out += u"\r\n";
    }
    return out;
}

std::size_t lineEnds(const Text& text, std::size_t from, std::size_t to) {
    return static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(from),
                                               text.begin() + static_cast<std::ptrdiff_t>(to),
                                               u'\n'));
}

// What the log keeps of everything given to it (`whole`): a note while something was
// dropped, then the newest part of `whole`, starting at a line start unless `midLine`;
// within the bound, with every line start where the text puts it. Returns the bytes
// dropped.
std::size_t expectKeepsTheNewest(const LogModel& log, const Text& whole, bool midLine = false) {
    const std::string& note = log.note();
    const std::size_t kept = static_cast<std::size_t>(log.size()) - note.size();
    EXPECT_LE(kept, whole.size());
    const std::size_t cut = whole.size() - kept;
    EXPECT_LE(log.weight(), log.bound());
    if (cut == 0) {
        EXPECT_EQ(note, "") << "nothing dropped, nothing said";
    } else {
        if (!midLine) {
            EXPECT_EQ(whole[cut - 1], u'\n') << "a line cut at " << cut;
        }
        const std::size_t dropped = lineEnds(whole, 0, cut);
        const std::string said = "[" + std::to_string(dropped) + " earlier line";
        EXPECT_EQ(note.substr(0, said.size()), said) << note;
        EXPECT_EQ(note.substr(note.size() - 4), ")]\r\n");
    }
    // Line by line, the note's line first.
    const Text expected = latin1(note) + whole.substr(cut);
    EXPECT_TRUE(log.text() == expected) << "the kept text differs";
    const std::vector<std::uint64_t> starts = lineStarts(expected);
    EXPECT_EQ(log.lineCount(), starts.size());
    for (std::size_t line = 0; line < starts.size() && line < log.lineCount(); ++line) {
        EXPECT_EQ(log.lineStart(line), starts[line]) << "line " << line;
        EXPECT_EQ(log.lineOf(starts[line]), line) << "line " << line;
    }
    if (!note.empty()) {
        EXPECT_EQ(log.lineTextEnd(0), note.size() - 2) << "the note's line";
    }
    // The memory held: the chunks the kept bytes touch and a spare, and as for the index.
    EXPECT_LE(log.chunksHeld(), log.bound() / chunk + 2);
    EXPECT_LE(log.indexBlocksHeld(), log.bound() / entry / 8192 + 2);
    return cut;
}

TEST(LogBound, KeepsTheNewestWholeLinesWithinItsBound) {
    struct Case {
        const char* what;
        std::uint64_t bound;
        std::vector<Text> pieces;
        bool drops;
        bool midLine = false;
    };
    // 1016-byte lines weigh 1 KiB each with their index entry: 4096 fill 4 MiB exactly.
    const std::uint64_t bound = 2 * chunk;
    const Text full = lines(4096, 1016);
    const Case cases[] = {
        {"one byte under the bound", bound, {lines(4095, 1016), Text(1023, u'x')}, false},
        {"exactly at the bound", bound, {full}, false},
        {"one byte over", bound, {full, u"x"}, true},
        {"one line over", bound, {full, lines(1, 1016, 4096)}, true},
        {"short lines: a block of the index goes before a chunk", bound, {lines(400000, 4)}, true},
        {"a line longer than a chunk, dropped whole",
         bound,
         {lines(100, 64), Text(chunk + 100, u'w') + u"\r\n", lines(40000, 64, 100)},
         true},
        {"a line longer than a chunk, kept whole",
         3 * chunk,
         {lines(60000, 64), Text(chunk + 100, u'w') + u"\r\n", u"tail"},
         true},
        {"a line longer than the bound, still coming: its start goes",
         bound,
         {lines(3, 64), Text(3 * chunk, u'z')},
         true,
         true},
        {"many drops", bound, {lines(150000, 100)}, true},
        {"a bound too small becomes the smallest", 1000, {lines(100, 64)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogModel log(c.bound);
        EXPECT_EQ(log.bound(), std::max(c.bound, LogModel::smallestBound));
        Text whole;
        std::size_t mostChunks = 0;
        for (const Text& piece : c.pieces) {
            // The pieces go in line by line, as the receive path gives them.
            std::size_t from = 0;
            while (from < piece.size()) {
                std::size_t to = piece.find(u'\n', from);
                to = to == Text::npos ? piece.size() : to + 1;
                log.append(piece.substr(from, to - from));
                mostChunks = std::max(mostChunks, log.chunksHeld());
                from = to;
            }
            whole += piece;
        }
        const std::size_t cut = expectKeepsTheNewest(log, whole, c.midLine);
        EXPECT_EQ(cut > 0, c.drops) << "dropped " << cut << " bytes";
        EXPECT_LE(mostChunks, log.bound() / chunk + 2) << "chunks held on the way";
    }
}

TEST(LogBound, TheNoteSaysHowMuchWentAndIsReplacedNotRepeated) {
    // 512-byte lines: the first drop goes up to the line that starts the second chunk.
    LogModel log(2 * chunk);
    Text whole;
    const auto add = [&](const Text& piece) {
        for (std::size_t i = 0; i < piece.size(); i += 512) log.append(piece.substr(i, 512));
        whole += piece;
    };
    add(lines(7800, 512));
    EXPECT_EQ(log.note(), "");
    add(lines(300, 512, 7800));
    EXPECT_EQ(log.note(), "[4096 earlier lines dropped (2.0 MiB)]\r\n");
    expectKeepsTheNewest(log, whole);
    add(lines(40000, 512, 8100));
    EXPECT_EQ(log.note(), "[40960 earlier lines dropped (20 MiB)]\r\n");
    EXPECT_EQ(log.lineOf(0), 0u);
    const Text kept = log.text();
    EXPECT_EQ(std::count(kept.begin(), kept.end(), u'['), 1) << "one note";
    expectKeepsTheNewest(log, whole);

    // Replacing the text starts afresh, the note gone; a text over the bound is cut too.
    log.setText(u"fresh\r\n");
    EXPECT_EQ(log.note(), "");
    expectHolds(log, u"fresh\r\n", "replaced");
    const Text big = lines(5000, 1016);
    log.setText(big);
    expectKeepsTheNewest(log, big);
    EXPECT_NE(log.note(), "");
}

TEST(LogBound, ViewsHearOfDropsAndMoveTheirPositionsAlong) {
    LogModel log(2 * chunk);
    std::vector<LogChange> heard;
    log.onChange = [&](LogChange change) { heard.push_back(change); };
    log.append(lines(4000, 512));
    const LogModel::Front before = log.front();
    // Past the bound: the lines before the one that starts the second chunk (4096) go.
    log.append(lines(4200, 512, 4000));
    EXPECT_EQ(heard,
              (std::vector<LogChange>{LogChange::Grew, LogChange::Dropped, LogChange::Grew}));
    ASSERT_EQ(log.noteLines(), 1u);
    const std::uint64_t note = log.note().size();
    struct Case {
        const char* what;
        std::uint64_t line, position, movedLine, movedPosition;
    };
    const Case cases[] = {
        {"dropped: the note's line, the oldest byte kept", 3000, 3000u * 512 + 9, 0, note},
        {"the end known before, dropped since", 3999, 4000u * 512, 0, note},
        {"the oldest line kept follows the note", 4096, 4096u * 512, 1, note},
        {"kept: up by what went", 4100, 4100u * 512 + 7, 5, note + 4 * 512 + 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(log.movedLine(before, c.line), c.movedLine) << c.what;
        EXPECT_EQ(log.movedPosition(before, c.position), c.movedPosition) << c.what;
    }
    // Known with a note: the note's line stays the note's, its bytes go.
    const LogModel::Front withNote = log.front();
    log.append(lines(9000, 512, 8200));
    EXPECT_EQ(log.movedLine(withNote, 0), 0u);
    EXPECT_EQ(log.movedPosition(withNote, 3), log.note().size());
    EXPECT_EQ(log.movedLine(log.front(), 5), 5u) << "nothing moved since";
    EXPECT_EQ(log.movedPosition(log.front(), log.note().size() + 5), log.note().size() + 5);
    // A lower bound drops at once, and says so.
    LogModel wide(4 * chunk);
    wide.append(lines(10000, 512));
    wide.onChange = [&](LogChange change) { heard.push_back(change); };
    heard.clear();
    wide.setBound(2 * chunk);
    EXPECT_EQ(heard, (std::vector<LogChange>{LogChange::Dropped}));
    expectKeepsTheNewest(wide, lines(10000, 512));
}

}  // namespace bound
