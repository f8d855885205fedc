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
    // 1008-byte lines weigh 1 KiB each with their index entry and time: 4096 fill 4 MiB
    // exactly.
    static_assert(LogModel::lineBytes == 16);
    const std::uint64_t bound = 2 * chunk;
    const Text full = lines(4096, 1008);
    const Case cases[] = {
        {"one byte under the bound", bound, {lines(4095, 1008), Text(1023, u'x')}, false},
        {"exactly at the bound", bound, {full}, false},
        {"one byte over", bound, {full, u"x"}, true},
        {"one line over", bound, {full, lines(1, 1008, 4096)}, true},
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

// ---- Decoded lines: the program's own, in UTF-8, marked beside the bytes ----

namespace decoded {

constexpr std::uint64_t chunk = LogModel::chunkBytes;

// The lines of a text (split at LF, a CR before it dropped): what a test expects line
// by line.
std::vector<Text> linesOf(const Text& text) {
    std::vector<Text> out{Text()};
    for (char16_t c : text) {
        if (c == u'\n') {
            if (!out.back().empty() && out.back().back() == u'\r') out.back().pop_back();
            out.emplace_back();
        } else {
            out.back().push_back(c);
        }
    }
    return out;
}

// One step: an ordinary append, or a decoded line.
struct Step {
    bool decoded;
    Text text;
};

// The log holds `expected` (its characters), the lines listed decoded and no other, and
// bytes as the store keeps them: the decoded lines' UTF-8, every other line a byte a
// character.
void expectDecoded(const LogModel& log, const Text& expected,
                   const std::vector<std::uint64_t>& decodedLines, const std::string& label) {
    SCOPED_TRACE(label);
    EXPECT_TRUE(log.text() == expected) << utf8(log.text());
    const std::vector<Text> lines = linesOf(expected);
    ASSERT_EQ(log.lineCount(), lines.size());
    EXPECT_EQ(log.decodedLines(), decodedLines.size());
    std::string bytes;
    for (std::uint64_t line = 0; line < lines.size(); ++line) {
        const bool isDecoded =
            std::find(decodedLines.begin(), decodedLines.end(), line) != decodedLines.end();
        EXPECT_EQ(log.lineIsDecoded(line), isDecoded) << "line " << line;
        const auto next = std::lower_bound(decodedLines.begin(), decodedLines.end(), line);
        EXPECT_EQ(log.nextDecodedLine(line), next == decodedLines.end() ? log.lineCount() : *next)
            << "line " << line;
        ASSERT_EQ(log.lineStart(line), bytes.size()) << "line " << line;
        const std::string own = isDecoded ? utf8(lines[line]) : [&] {
            std::string b;
            for (char16_t c : lines[line]) b.push_back(static_cast<char>(c));
            return b;
        }();
        EXPECT_EQ(log.lineTextEnd(line), bytes.size() + own.size()) << "line " << line;
        bytes += own;
        if (line + 1 < lines.size()) bytes += "\r\n";
    }
    ASSERT_EQ(log.size(), bytes.size());
    std::string kept;
    log.copyBytes(0, log.size(), kept);
    EXPECT_TRUE(kept == bytes) << "the bytes kept";
}

TEST(LogDecoded, LinesOfTheProgramsOwnReadBackAsGiven) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Text expected;
        std::vector<std::uint64_t> decoded;
    };
    const Case cases[] = {
        {"after the board's line",
         {{false, u"OK\r\n"}, {true, u"SMS text: Здраво"}},
         u"OK\r\nSMS text: Здраво\r\n",
         {1}},
        {"in an empty log", {{true, u"€"}}, u"€\r\n", {0}},
        {"the board's line still coming is ended first",
         {{false, u"+CMT: 1"}, {true, u"Ж"}},
         u"+CMT: 1\r\nЖ\r\n",
         {1}},
        {"a final CR gets its LF", {{false, u"x\r"}, {true, u"y"}}, u"x\r\ny\r\n", {1}},
        {"lines split at LF, CR LF and CR; a final line end adds no line",
         {{true, u"a\nб\r\nc\rd\n"}},
         u"a\r\nб\r\nc\r\nd\r\n",
         {0, 1, 2, 3}},
        {"the empty text: an empty line", {{true, u""}, {true, u"\n"}}, u"\r\n\r\n", {0, 1}},
        {"a pair kept, a lone surrogate becomes U+FFFD",
         {{true, u"😀\xD800x\xDC00"}},
         u"😀\uFFFDx\uFFFD\r\n",
         {0}},
        {"the board goes on on a line of its own",
         {{true, u"ш"}, {false, u"OK\r\n+CMTI: \"SM\",1"}, {true, u"ч"}},
         u"ш\r\nOK\r\n+CMTI: \"SM\",1\r\nч\r\n",
         {0, 3}},
        {"control characters and Latin-1 letters",
         {{true, u"\x01\té\u00ff"}},
         u"\x01\té\u00ff\r\n",
         {0}},
        {"across a chunk's edge",
         {{false, Text(chunk - 7, u'x') + u"\r\n"}, {true, u"Здраво"}, {false, u"end"}},
         Text(chunk - 7, u'x') + u"\r\nЗдраво\r\nend",
         {1}},
    };
    for (const Case& c : cases) {
        LogModel log;
        std::vector<LogChange> heard;
        log.onChange = [&](LogChange change) { heard.push_back(change); };
        for (const Step& step : c.steps) {
            if (step.decoded)
                log.appendDecoded(step.text);
            else
                log.append(step.text);
        }
        expectDecoded(log, c.expected, c.decoded, c.what);
        EXPECT_EQ(heard, std::vector<LogChange>(c.steps.size(), LogChange::Grew)) << c.what;
    }
}

TEST(LogDecoded, TheBoardsVeryBytesAreNeverADecodedLine) {
    // The board sends the UTF-8 of "Здраво" (0xD0 0x97 ...): its own line, a byte a
    // character, beside the program's decoded line of the very same bytes.
    const std::string bytes = utf8(u"Здраво");
    LogModel log;
    log.append(latin1(bytes) + u"\r\n");
    log.appendDecoded(u"Здраво");
    log.append(latin1(bytes) + u"\r\n");
    expectDecoded(log, latin1(bytes) + u"\r\nЗдраво\r\n" + latin1(bytes) + u"\r\n", {1},
                  "same bytes");
    std::string first, second;
    log.copyBytes(log.lineStart(0), log.lineStart(1), first);
    log.copyBytes(log.lineStart(1), log.lineStart(2), second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(log.text().substr(0, 2), u"\u00D0\u0097");
    // Replacing the text takes the marks with it, whatever bytes it has.
    log.setText(latin1(bytes) + u"\r\n" + latin1(bytes));
    expectDecoded(log, latin1(bytes) + u"\r\n" + latin1(bytes), {}, "replaced");
    log.appendDecoded(u"б");
    expectDecoded(log, latin1(bytes) + u"\r\n" + latin1(bytes) + u"\r\nб\r\n", {2},
                  "marked afresh");
}

TEST(LogDecoded, ALineLongerThanTheBoundKeepsItsEndDecoded) {
    // 7.5 MiB of UTF-8 from 1 MiB into a chunk, against a bound of 5 MiB: the line's
    // oldest chunks go as it comes, and what is kept starts in the middle of a ж.
    LogModel log(5 * chunk / 2);
    log.append(Text(chunk / 2 - 2, u'.') + u"\r\n");
    log.appendDecoded(u"x" + Text(15 * chunk / 8 - 1, u'ж'));
    ASSERT_EQ(log.note(), "[1 earlier line dropped (4.0 MiB)]\r\n");
    ASSERT_EQ(log.lineCount(), 3u);
    EXPECT_TRUE(log.lineIsDecoded(1));
    EXPECT_EQ(log.decodedLines(), 1u);
    const Text kept = linesOf(log.text())[1];
    EXPECT_TRUE(kept == u"\uFFFD" + Text((log.lineTextEnd(1) - log.lineStart(1) - 1) / 2, u'ж'));
}

TEST(LogDecoded, MarksStayWithTheirLinesAsTheOldestGoAndGoWithThem) {
    // Every 97th line the program's own, each 512 bytes (the decoded ones in UTF-8, two
    // bytes a Cyrillic letter); enough to drop several times.
    LogModel log(2 * chunk);
    std::vector<Text> lines;  // every line given, by its number
    std::vector<bool> decoded;
    std::vector<LogChange> heard;
    log.onChange = [&](LogChange change) { heard.push_back(change); };
    const auto check = [&](const std::string& label) {
        SCOPED_TRACE(label);
        EXPECT_LE(log.weight(), log.bound());
        const std::uint64_t dropped = log.front().lines, kept = log.noteLines();
        ASSERT_EQ(log.lineCount(), kept + lines.size() + 1 - dropped);
        EXPECT_FALSE(log.lineIsDecoded(0)) << "the note is the log's, not decoded";
        const std::vector<Text> shown = linesOf(log.text());
        std::size_t marks = 0;
        for (std::uint64_t line = kept; line + 1 < log.lineCount(); ++line) {
            const std::uint64_t number = line - kept + dropped;
            ASSERT_EQ(log.lineIsDecoded(line), decoded[number]) << "line " << number;
            ASSERT_TRUE(shown[line] == lines[number]) << "line " << number;
            marks += decoded[number] ? 1 : 0;
        }
        EXPECT_EQ(log.decodedLines(), marks) << "the marks of the lines dropped went";
    };
    const auto one = [&](bool own) {
        const std::string number = std::to_string(lines.size()) + ' ';
        Text line = own ? u"SMS text: " + latin1(number) : latin1("line " + number);
        while (line.size() < (own ? 256u : 510u)) line.push_back(own ? u'ж' : u'.');
        if (own)
            log.appendDecoded(line);
        else
            log.append(line + u"\r\n");
        lines.push_back(line);
        decoded.push_back(own);
    };
    const auto add = [&](int count) {
        for (int i = 0; i < count; ++i) one(lines.size() % 97 == 5);
    };
    add(7900);  // under the bound: 7943 lines of 512 bytes and 16 for the index and time
    ASSERT_EQ(log.note(), "");
    check("before any drop");
    add(8000);
    ASSERT_NE(log.note(), "");
    check("after drops");
    EXPECT_NE(std::find(heard.begin(), heard.end(), LogChange::Dropped), heard.end());
    // A decoded line that drops the oldest ones itself: Dropped, then Grew.
    while (log.weight() + 400 <= log.bound()) one(false);
    heard.clear();
    one(true);
    EXPECT_EQ(heard, (std::vector<LogChange>{LogChange::Dropped, LogChange::Grew}));
    check("dropped by a decoded line");
    log.setBound(LogModel::smallestBound);
    check("a lower bound");
    log.setText(u"fresh\r\n");
    expectDecoded(log, u"fresh\r\n", {}, "replaced");
}

}  // namespace decoded
