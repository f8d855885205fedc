// The log: plain text that only grows by appending, or is replaced as a whole.
//
// Every character of the log is below 256 (one received byte is one character), so it
// is kept as one byte a character, once, in chunks of a fixed size that are filled in
// place and never moved or copied as the log grows. Beside the bytes, an index holds
// where each line starts: just after each LF. A CR before the LF stays in the bytes, so
// the whole text comes back exactly as it was given, CR LF included. Nothing trims it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

// What the drawing side hears of a change; it reads the log itself when it draws.
enum class LogChange { Grew, Replaced };

class LogModel {
public:
    LogModel() = default;
    LogModel(const LogModel&) = delete;
    LogModel& operator=(const LogModel&) = delete;

    // The whole text, one character per byte, built on demand (copying, tests). The
    // receive path never reads it.
    Text text() const;

    // Adds the piece at the end; what the log holds already is neither copied nor
    // moved. A character of 256 or above cannot come from the serial line; should one
    // be given, it is kept as the byte '?' (replacementByte).
    void append(const Text& piece);
    // Replaces the whole text (clearing is replacing with the empty text); the memory
    // of the old text is given back, all but its first chunk.
    void setText(const Text& text);

    static constexpr char replacementByte = '?';
    // The bytes of one chunk, 2 MiB (a test aims at its edges).
    static constexpr int chunkBits = 21;
    static constexpr std::uint64_t chunkBytes = std::uint64_t{1} << chunkBits;

    // The bytes, for whoever draws or saves the log.
    std::uint64_t size() const { return size_; }
    unsigned char at(std::uint64_t pos) const {
        return static_cast<unsigned char>(chunks_[pos >> chunkBits][pos & chunkMask]);
    }
    // Calls take(piece) for the bytes [from, to) in order, one piece per chunk touched.
    void forEachPiece(std::uint64_t from, std::uint64_t to,
                      const std::function<void(std::string_view)>& take) const;
    // The bytes [from, to) appended to out.
    void copyBytes(std::uint64_t from, std::uint64_t to, std::string& out) const;

    // Lines: one more than the number of LFs (after a final LF comes an empty line).
    std::uint64_t lineCount() const { return lines_; }
    // Where the line starts; lineStart(lineCount()) is size().
    std::uint64_t lineStart(std::uint64_t line) const {
        if (line == 0) return 0;
        if (line >= lines_) return size_;
        const std::uint64_t slot = line - 1;  // line 0 needs none
        return index_[slot >> indexBits][slot & indexMask];
    }
    // Where its text ends: before its LF, and before a CR just before that LF.
    std::uint64_t lineTextEnd(std::uint64_t line) const;
    // The line that holds the byte at pos (the last line for pos == size()).
    std::uint64_t lineOf(std::uint64_t pos) const;

    // Told after every change that adds or replaces something.
    std::function<void(LogChange)> onChange;

private:
    static constexpr std::uint64_t chunkMask = chunkBytes - 1;
    static constexpr int indexBits = 13;  // 8,192 line starts (64 KiB) a block
    static constexpr std::uint64_t indexMask = (std::uint64_t{1} << indexBits) - 1;

    // Room for at least one more byte at size_; returns where it goes and how many fit.
    char* room(std::uint64_t& fits);
    void addLineStart(std::uint64_t start);
    void store(const Text& piece);
    void clear();

    // A block of memory whose pages are all in place from the start (see block()).
    struct Free {
        void operator()(void* p) const;
    };
    template <typename T>
    using Block = std::unique_ptr<T[], Free>;
    template <typename T>
    static Block<T> block(std::size_t count);

    std::vector<Block<char>> chunks_;
    std::vector<Block<std::uint64_t>> index_;  // where lines 1, 2, ... start
    std::uint64_t size_ = 0;
    std::uint64_t lines_ = 1;
};
