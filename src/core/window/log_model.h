// The log: plain text that grows by appending, or is replaced as a whole, and keeps only
// its newest lines within a bound.
//
// Every character the board sends is below 256 (one received byte is one character), so
// it is kept as one byte a character, once, in chunks of a fixed size that are filled in
// place and never moved or copied as the log grows. Beside the bytes, an index holds
// where each line starts: just after each LF. A CR before the LF stays in the bytes, so
// the text comes back exactly as it was given, CR LF included.
//
// The program's own lines may hold any character (a message text the modem gave as UCS2
// hex, decoded: "SMS text: Здраво"). Such a decoded line is kept in the same chunks as
// UTF-8, ended by CR LF like any, and the log notes its number beside the bytes, in a
// sorted list of the few decoded lines. No byte says which lines are decoded, so nothing
// the board sends can pass for one: its bytes stay one byte a character, whatever they
// are. An ordinary append never touches the list.
//
// Each line keeps its time beside its bytes, eight bytes in blocks like the index's: the
// wall time its first byte was stored, to the millisecond. A line of the board's takes
// the time its first byte arrived (appendLine is given it); a line the program writes
// itself takes the time it was written (the log's clock). A line continued by a later
// append keeps the time it began with. The times go with their lines when the oldest are
// dropped, and count against the bound. Whether they are shown is the log's to say too
// (showTimes), so that Copy and Save Log As give what the window shows.
//
// The program runs for weeks beside boards that talk all day, so the log keeps at most
// its bound: when an append would pass it, the oldest whole lines go, a chunk's worth or
// an index block's worth at a time, and their memory with them. A note line then stands
// at the top of what is kept, before the oldest line kept, saying how much went:
//
//     [183402 earlier lines dropped (12 MiB)]
//
// It is no part of the bytes the board sent; it is replaced, not repeated, as more goes.
//
// Positions and line numbers count from the top of what is kept: position 0 is the
// note's first character (or the oldest line's, with no note). Dropping moves them;
// movedPosition and movedLine say where a position or line known before now stands.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "base/wall_time.h"

// What the drawing side hears of a change; it reads the log itself when it draws.
// Dropped: the oldest lines went (told before the Grew of the append that dropped them).
// Times: the lines' times were turned on or off.
enum class LogChange { Grew, Replaced, Dropped, Times };

class LogModel {
public:
    // The bytes of one chunk, 2 MiB (a test aims at its edges).
    static constexpr int chunkBits = 21;
    static constexpr std::uint64_t chunkBytes = std::uint64_t{1} << chunkBits;
    // What a log keeps at most: its characters and 16 bytes a line (its place in the
    // index and its time). 64 MiB hold about a month of a board's ordinary reports (a
    // 60-character line every three seconds weighs 2 MiB a day), an hour and a half of a
    // 115200-baud line that never pauses (11 KiB of characters a second), and the last
    // minutes of a flood at full speed, while the program stays small beside the
    // desktop's other programs.
    static constexpr std::uint64_t defaultBound = std::uint64_t{64} << 20;
    // Two chunks: dropping the oldest chunk always leaves room.
    static constexpr std::uint64_t smallestBound = 2 * chunkBytes;
    // What each line start costs in the index, what its time costs, and both.
    static constexpr std::uint64_t indexEntryBytes = sizeof(std::uint64_t);
    static constexpr std::uint64_t timeBytes = sizeof(WallMillis);
    static constexpr std::uint64_t lineBytes = indexEntryBytes + timeBytes;

    explicit LogModel(std::uint64_t bound = defaultBound);
    ~LogModel();
    LogModel(const LogModel&) = delete;
    LogModel& operator=(const LogModel&) = delete;

    // The bound, at least smallestBound; a lower one applies from the next append.
    std::uint64_t bound() const { return bound_; }
    void setBound(std::uint64_t bound);

    // The whole text kept, the note included, built on demand (copying, tests): one
    // character per byte, but for the decoded lines, which come back as the text given.
    // The receive path never reads it.
    Text text() const;

    // Adds the piece at the end; what the log holds already is neither copied nor
    // moved. A character of 256 or above cannot come from the serial line; should one
    // be given, it is kept as the byte '?' (replacementByte).
    void append(const Text& piece);
    // Adds a received line and CR LF after it, as append(line + CR LF) does, without
    // making that text first: the receive path's way in. `time`: when its first byte
    // arrived (the clock's time when not given).
    void appendLine(const Text& line, WallMillis time);
    void appendLine(const Text& line) { appendLine(line, now()); }
    // Replaces the whole text (clearing is replacing with the empty text), the note
    // gone; the memory of the old text is given back. Its lines take `time` (the
    // clock's when not given).
    void setText(const Text& text, WallMillis time);
    void setText(const Text& text) { setText(text, now()); }

    // The wall clock that times what the program writes itself (append, appendDecoded,
    // setText and appendLine without a time); the epoch while none is set.
    std::function<WallMillis()> clock;
    // The time of the line (numbered as lineStart numbers them): when its first byte was
    // stored. The note's line has none of its own: it gives the oldest line's.
    WallMillis lineTime(std::uint64_t line) const;
    // Whether the lines' times are shown (and so copied and saved): off at start.
    bool timesShown() const { return timesShown_; }
    void showTimes(bool on);

    static constexpr char replacementByte = '?';

    // Adds a line of the program's own, which may hold any character, as a decoded line
    // (its bytes UTF-8) followed by CR LF. It starts a line of its own: when the log does
    // not end with an LF, the line ends first (CR LF, or the LF a final CR waits for), as
    // an ordinary append. Each line of a text of several (split at CR LF, LF or CR) is a
    // decoded line; a final line end adds no empty line, and the empty text is one empty
    // line. A lone surrogate is kept as U+FFFD.
    void appendDecoded(const Text& text);
    // Whether the line (numbered as lineStart numbers them) is a decoded line.
    bool lineIsDecoded(std::uint64_t line) const;
    // The first decoded line at or after `line`; lineCount() when there is none.
    std::uint64_t nextDecodedLine(std::uint64_t line) const;
    // How many decoded lines are kept (tests: their marks go with them).
    std::size_t decodedLines() const { return decoded_.size(); }

    // The bytes, for whoever draws or saves the log: the note's, then the lines'.
    std::uint64_t size() const { return note_.size() + end_ - start_; }
    unsigned char at(std::uint64_t pos) const {
        if (pos < note_.size()) return static_cast<unsigned char>(note_[pos]);
        const std::uint64_t p = pos - note_.size() + start_;
        return static_cast<unsigned char>(chunks_[(p >> chunkBits) - firstChunk_][p & chunkMask]);
    }
    // Calls take(piece) for the bytes [from, to) in order, one piece per chunk touched.
    void forEachPiece(std::uint64_t from, std::uint64_t to,
                      const std::function<void(std::string_view)>& take) const;
    // The bytes [from, to) appended to out.
    void copyBytes(std::uint64_t from, std::uint64_t to, std::string& out) const;
    // As forEachPiece, with the kind of bytes: the board's (and the note's) come as
    // forEachPiece gives them, one piece per chunk touched, with decoded false; the part
    // of a decoded line in [from, to), its CR LF included, comes as one piece of UTF-8
    // (a copy, whole even where the line lies across a chunk's edge) with decoded true.
    void forEachRun(std::uint64_t from, std::uint64_t to,
                    const std::function<void(std::string_view, bool decoded)>& take) const;

    // Lines: one more than the number of LFs kept (after a final LF comes an empty
    // line), and the note's line when there is one.
    std::uint64_t lineCount() const { return noteLines() + lines_ - firstLine_; }
    // Where the line starts; lineStart(lineCount()) is size().
    std::uint64_t lineStart(std::uint64_t line) const {
        if (line < noteLines()) return 0;
        const std::uint64_t kept = line - noteLines();
        if (kept >= lines_ - firstLine_) return size();
        if (kept == 0) return note_.size();
        const std::uint64_t slot = firstLine_ + kept - 1;  // line L starts at slot L - 1
        return index_[(slot >> indexBits) - firstBlock_][slot & indexMask] - start_ + note_.size();
    }
    // Where its text ends: before its LF, and before a CR just before that LF.
    std::uint64_t lineTextEnd(std::uint64_t line) const;
    // The line that holds the byte at pos (the last line for pos == size()).
    std::uint64_t lineOf(std::uint64_t pos) const;

    // The note line at the top: its bytes ("[...]\r\n", empty while nothing was
    // dropped) and the lines it takes (0 or 1).
    const std::string& note() const { return note_; }
    std::uint64_t noteLines() const { return note_.empty() ? 0 : 1; }

    // How far the front has moved since the text was last replaced: a view keeps the
    // front it last knew, to move its positions along when lines are dropped.
    struct Front {
        std::uint64_t bytes = 0, lines = 0;  // dropped since
        std::uint64_t noteSize = 0;
        bool operator==(const Front&) const = default;
    };
    Front front() const { return {start_, firstLine_, note_.size()}; }
    // Where a position or a line known at `before` stands now. One that was dropped
    // since becomes the first byte of the oldest line kept, or the note's line.
    std::uint64_t movedPosition(const Front& before, std::uint64_t pos) const;
    std::uint64_t movedLine(const Front& before, std::uint64_t line) const;

    // What counts against the bound: the characters kept, and the index entry and the
    // time of each line ended (the newest line counts once it ends). (The list of
    // decoded lines, 8 bytes for each, is not counted: it is short.)
    std::uint64_t weight() const { return end_ - start_ + lineBytes * (lines_ - 1 - firstLine_); }
    // Memory held (a spare chunk and block included), for tests and benchmarks.
    std::size_t chunksHeld() const { return chunks_.size() + (spareChunk_ ? 1 : 0); }
    std::size_t indexBlocksHeld() const { return index_.size() + (spareBlock_ ? 1 : 0); }
    std::size_t timeBlocksHeld() const { return times_.size() + (spareTimes_ ? 1 : 0); }

    // Told after every change that adds, replaces or drops something, and when the times
    // are turned on or off.
    std::function<void(LogChange)> onChange;

private:
    static constexpr std::uint64_t chunkMask = chunkBytes - 1;
    static constexpr int indexBits = 13;  // 8,192 line starts (64 KiB) a block
    static constexpr std::uint64_t indexMask = (std::uint64_t{1} << indexBits) - 1;

    // A block of memory whose pages are all in place from the start (see block()).
    struct Free {
        void operator()(void* p) const;
    };
    template <typename T>
    using Block = std::unique_ptr<T[], Free>;
    template <typename T>
    static Block<T> block(std::size_t count);

    WallMillis now() const { return clock ? clock() : 0; }
    // Room for at least one more byte at the end; returns where it goes and how many fit.
    char* room(std::uint64_t& fits);
    // A line starts at `start`: its first byte, if it comes in the same piece, comes at
    // `time`.
    void addLineStart(std::uint64_t start, WallMillis time);
    void setTime(std::uint64_t line, WallMillis time);
    // Stores the piece; the lines whose first byte it holds take `time`.
    template <typename Piece>
    void store(const Piece& piece, WallMillis time);
    void clear();
    // Where the line numbered from the start of the text (dropped ones included) starts.
    std::uint64_t absoluteLineStart(std::uint64_t line) const;
    void keepWithinBound();
    void releaseFront();
    void writeNote();

    std::uint64_t bound_;
    // Chunk number n holds the bytes from n * chunkBytes; chunks_[0] is chunk firstChunk_.
    std::vector<Block<char>> chunks_;
    std::uint64_t firstChunk_ = 0;
    // Index block b holds where lines b * 8192 + 1 ... start; index_[0] is firstBlock_.
    std::vector<Block<std::uint64_t>> index_;
    std::uint64_t firstBlock_ = 0;
    // Time block b holds the times of lines b * 8192 ...; times_[0] is firstBlock_ too,
    // so that a block of each goes as the oldest lines go.
    std::vector<Block<WallMillis>> times_;
    // The oldest chunk and blocks dropped, filled again next instead of new memory.
    Block<char> spareChunk_;
    Block<std::uint64_t> spareBlock_;
    Block<WallMillis> spareTimes_;
    // Positions and line numbers from the start of the text: what is kept is the bytes
    // [start_, end_) and the lines [firstLine_, lines_).
    std::uint64_t start_ = 0, end_ = 0;
    std::uint64_t firstLine_ = 0, lines_ = 1;
    std::uint64_t newestStart_ = 0;  // where the newest line starts: empty while end_ is there
    bool timesShown_ = false;
    std::string note_;
    // The decoded lines kept, by their numbers from the start of the text, oldest first.
    std::deque<std::uint64_t> decoded_;
};
