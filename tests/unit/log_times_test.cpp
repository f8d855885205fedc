// The log's times: each line's, when its first byte arrived (the board's lines) or was
// written (the program's own), kept beside its bytes and dropped with it; the stamps as
// people read them; and the Times check box, remembered across runs in the preferences
// file beside the program.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "session/modem_session.h"
#include "support/fake_port.h"
#include "support/rig.h"
#include "support/time_zone.h"
#include "support/virtual_loop.h"
#include "units/line_framing.h"
#include "units/local_time.h"
#include "window/log_model.h"

namespace {

// 2026-12-13 09:04:59.990 UTC: ten milliseconds before a second's edge.
constexpr WallMillis beforeTheEdge = 1797152699990;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each line of the log with its time, from `first` on.
std::vector<std::pair<std::string, WallMillis>> timedLines(const LogModel& log,
                                                          std::uint64_t first = 0) {
    std::vector<std::pair<std::string, WallMillis>> lines;
    for (std::uint64_t line = first; line + 1 < log.lineCount(); ++line) {
        std::string bytes;
        log.copyBytes(log.lineStart(line), log.lineTextEnd(line), bytes);
        lines.emplace_back(bytes, log.lineTime(line));
    }
    return lines;
}

TEST(LocalTimestamps, ReadAsLocalTimeToTheMillisecond) {
    const TimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        WallMillis time;
        const char* stamp;
    };
    const Case cases[] = {
        {beforeTheEdge, "2026-12-13 10:04:59.990"},
        {beforeTheEdge + 10, "2026-12-13 10:05:00.000"},
        {beforeTheEdge + 133, "2026-12-13 10:05:00.123"},
        {beforeTheEdge + 9, "2026-12-13 10:04:59.999"},  // the same second again, after another
        {1782891296007, "2026-07-01 09:34:56.007"},        // summer time: UTC + 2
        {0, "1970-01-01 01:00:00.000"},
        {-1, "1970-01-01 00:59:59.999"},  // before 1970, rounded down
    };
    LocalTimestamps stamps;
    for (const Case& c : cases) {
        EXPECT_EQ(stamps(c.time), c.stamp) << c.time;
        EXPECT_EQ(localTimestamp(c.time), c.stamp) << c.time;
    }
}

// ---- A line's time is its first byte's ----

// The board's bytes arriving in pieces, at milliseconds from beforeTheEdge: the session
// times each line it frames.
TEST(LineTimes, EachLineTakesTheTimeItsFirstByteArrived) {
    struct Piece {
        int at;
        std::string bytes;
    };
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        std::vector<std::pair<std::string, int>> lines;  // text, when its first byte came
    };
    const std::string longLine(maxLineLength - 1, 'x');
    const Case cases[] = {
        {"the lines of one read share its time; a line begun earlier keeps its own",
         {{0, "A\r\nB"}, {20, "B\r\nC\r\n"}},
         {{"A", 0}, {"BB", 0}, {"C", 20}}},
        {"a line over three reads, across the second's edge",
         {{5, "D"}, {12, "D"}, {30, "D\r\nE"}, {41, "\r\n"}},
         {{"DDD", 5}, {"E", 30}}},
        {"line ends start no line: the next byte does",
         {{0, "F\r"}, {20, "\nG\r\n"}, {25, "\r\n\r\n"}, {30, "\r\nH\r\n"}},
         {{"F", 0}, {"G", 20}, {"H", 30}}},
        {"a line cut at its limit: the rest is a line of its own, begun in its read",
         {{0, longLine}, {20, "yy\r\n"}},
         {{longLine + "y", 0}, {"y", 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualLoop loop;
        FakePort port{loop};
        ModemSession session{port, loop};
        std::vector<std::pair<std::string, int>> heard;
        ModemSession::Events events;
        events.received = [&](const ModemLine& line, ModemSession::Finding) {
            heard.emplace_back(utf8(line.text), static_cast<int>(line.time - beforeTheEdge));
        };
        session.setEvents(std::move(events));
        session.configure(1, u"9600,N,8,1");
        session.open(u"9600,N,8,1");
        loop.setWallClock(beforeTheEdge);
        const Nanos start = loop.now();
        for (const Piece& piece : c.pieces)
            loop.at(start + Millis(piece.at), [&port, &piece] { port.receive(piece.bytes); });
        loop.runFor(100ms);
        EXPECT_EQ(heard, c.lines);
    }
}

// ---- The log keeps them ----

TEST(LogTimes, TheBoardsLinesKeepTheirArrivalAndTheProgramsTheirWriting) {
    LogModel log;
    WallMillis now = 0;
    log.clock = [&] { return now; };
    const auto at = [&](WallMillis time, const std::function<void()>& write) {
        now = time;
        write();
    };
    at(1, [&] { log.append(u"A\r\nB"); });
    at(2, [&] { log.append(u"B\r\n"); });      // B began at 1
    at(3, [&] { log.appendLine(u"C", 30); });  // the board's line: when it arrived
    at(4, [&] { log.appendDecoded(u"Здраво\r\nдругар"); });
    at(5, [&] { log.append(u"D"); });
    at(6, [&] { log.appendDecoded(u"E"); });  // D is ended first; it keeps its time
    at(7, [&] { log.appendLine(u"F"); });     // no time given: the clock's
    using Lines = std::vector<std::pair<std::string, WallMillis>>;
    EXPECT_EQ(timedLines(log), (Lines{{"A", 1},
                                      {"BB", 1},
                                      {"C", 30},
                                      {"Здраво", 4},
                                      {"другар", 4},
                                      {"D", 5},
                                      {"E", 6},
                                      {"F", 7}}));
    at(8, [&] { log.setText(u"X\r\nY\r\n"); });
    EXPECT_EQ(timedLines(log), (Lines{{"X", 8}, {"Y", 8}}));
    log.setText(u"found\r\n", 42);
    EXPECT_EQ(timedLines(log), (Lines{{"found", 42}}));
    log.setText(u"");
    EXPECT_EQ(log.lineTime(0), 8) << "an empty log's one line: its clearing";
}

TEST(LogTimes, TheOldestLinesGoWithTheirTimes) {
    // Each line's time is its number: what is kept must still agree line by line.
    struct Case {
        const char* what;
        std::size_t lines, length;
    };
    const Case cases[] = {
        {"long lines: a chunk goes at a time", 20000, 700},
        {"short lines: an index and a time block go before a chunk", 600000, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogModel log(LogModel::smallestBound);
        for (std::size_t i = 0; i < c.lines; ++i) {
            std::string number = std::to_string(i);
            number.resize(c.length - 2, '.');
            log.appendLine(latin1(number), static_cast<WallMillis>(i));
        }
        ASSERT_EQ(log.noteLines(), 1u) << "lines were dropped";
        EXPECT_LE(log.weight(), log.bound());
        const auto kept = timedLines(log, 1);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.back().second, static_cast<WallMillis>(c.lines - 1));
        for (const auto& [text, time] : kept)
            ASSERT_EQ(std::to_string(time), text.substr(0, text.find('.'))) << text;
        EXPECT_EQ(log.lineTime(0), kept.front().second) << "the note gives the oldest line's";
        EXPECT_LE(log.timeBlocksHeld(), log.bound() / LogModel::lineBytes / 8192 + 2);
    }
}

// ---- The window: the lines' times, and the Times check box remembered ----

TEST(LogTimes, TheWindowsLogTimesTheBoardsLinesAndItsOwnNotes) {
    Rig rig;
    rig.loop.setWallClock(beforeTheEdge - 10000);
    rig.startAndFind();
    // The log starts afresh with the line that found the board, which keeps its arrival
    // (the first knock at 2 s, the answer 10 ms later), not the time it was written again.
    ASSERT_EQ(show(rig.log().substr(0, 4)), "OK\r\n");
    EXPECT_EQ(rig.window.log.lineTime(0), beforeTheEdge - 10000 + 2010);
    rig.loop.runFor(5s);  // quiet now

    rig.loop.setWallClock(beforeTheEdge);
    rig.port.receive("RI");
    rig.loop.runFor(20ms);
    rig.port.receive("NG\r\n");
    rig.loop.runFor(20ms);
    rig.port.unplug();
    rig.loop.runFor(20ms);
    const auto lines = timedLines(rig.window.log);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], (std::pair<std::string, WallMillis>{"RING", beforeTheEdge}));
    EXPECT_EQ(lines.back().first.substr(0, 20), "COM Port comm-error!");
    EXPECT_EQ(lines.back().second, beforeTheEdge + 40) << "a note: when it was written";
}

TEST(LogTimes, TheTimesCheckBoxIsRememberedBesideTheSettingsFile) {
    const auto folder = std::make_shared<TempFolder>();
    const std::filesystem::path prefs = folder->path() / "pcsms.prefs";
    {
        Rig first("pcsms", folder);
        first.start();
        EXPECT_FALSE(first["chkTimes"].checked()) << "off until asked for";
        EXPECT_FALSE(first.window.log.timesShown());
        EXPECT_FALSE(std::filesystem::exists(prefs)) << "nothing written until it changes";
        first["chkTimes"].press();
        EXPECT_TRUE(first.window.log.timesShown());
        EXPECT_EQ(readFile(prefs), "times=1\n");
    }
    EXPECT_FALSE(std::filesystem::exists(folder->path() / "pcsms.ini"));
    {
        Rig second("pcsms", folder);
        second.start();
        EXPECT_TRUE(second["chkTimes"].checked());
        EXPECT_TRUE(second.window.log.timesShown());
        second["chkTimes"].press();
        EXPECT_FALSE(second.window.log.timesShown());
    }
    EXPECT_EQ(readFile(prefs), "times=0\n");
    // A copy under another name keeps preferences of its own.
    std::ofstream(prefs) << "times=1\n";
    Rig other("pcsms-pump", folder);
    EXPECT_FALSE(other["chkTimes"].checked());
}

TEST(LogTimes, APreferenceThatCannotBeSavedHoldsForTheRunAndIsSaidOnce) {
    Rig rig;
    std::filesystem::create_directory(rig.folder / "pcsms.prefs");  // no file can go there
    rig.start();
    rig["chkTimes"].press();
    EXPECT_TRUE(rig.window.log.timesShown());
    rig["chkTimes"].press();
    rig["chkTimes"].press();
    EXPECT_TRUE(rig.window.log.timesShown());
    const Text log = rig.log();
    const Text said = u"The preferences were not saved to pcsms.prefs";
    ASSERT_NE(log.find(said), Text::npos) << show(log);
    EXPECT_EQ(log.find(said, log.find(said) + 1), Text::npos) << "said once: " << show(log);
}

}  // namespace
