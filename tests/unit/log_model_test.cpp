// The log's store: bytes in chunks, an index of line starts, the whole text on demand.
#include "window/log_model.h"

#include <gtest/gtest.h>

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
