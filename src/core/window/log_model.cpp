#include "window/log_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void LogModel::Free::operator()(void* p) const {
    std::free(p);
}

// The log grows into fresh memory all its life. Where the system can, a new block's pages
// are put in place by one call rather than by a page fault every 4 KiB as they are first
// written (on some machines a fault costs as much as writing a whole line), and a chunk
// of bytes is asked for as one huge page.
template <typename T>
LogModel::Block<T> LogModel::block(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    const bool huge = bytes % hugePage == 0;
    void* p = huge ? std::aligned_alloc(hugePage, bytes) : std::malloc(bytes);
    if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // Only hints (older kernels refuse them). The pages at either end of a small block
    // may hold other blocks too, which is harmless: their contents are left as they are.
    if (huge) madvise(p, bytes, MADV_HUGEPAGE);
    constexpr std::uintptr_t page = 4096;
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
    const std::uintptr_t to =
        (reinterpret_cast<std::uintptr_t>(p) + bytes + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
    return Block<T>(static_cast<T*>(p));
}

LogModel::LogModel(std::uint64_t bound) : bound_(std::max(bound, smallestBound)) {
}

LogModel::~LogModel() = default;

void LogModel::setBound(std::uint64_t bound) {
    bound_ = std::max(bound, smallestBound);
    const Front before = front();
    keepWithinBound();
    if (front() != before && onChange) onChange(LogChange::Dropped);
}

Text LogModel::text() const {
    Text out;
    out.reserve(static_cast<std::size_t>(size()));
    forEachRun(0, size(), [&](std::string_view piece, bool decoded) {
        if (!decoded) {
            for (unsigned char c : piece) out.push_back(c);
            return;
        }
        for (std::size_t i = 0; i < piece.size();) appendCharacter(out, nextUtf8(piece, i));
    });
    return out;
}

void LogModel::append(const Text& piece) {
    if (piece.empty()) return;
    const Front before = front();
    store(piece, now());
    if (!onChange) return;
    if (front() != before) onChange(LogChange::Dropped);
    onChange(LogChange::Grew);
}

void LogModel::appendLine(const Text& line, WallMillis time) {
    const Front before = front();
    if (!line.empty()) store(line, time);
    store(std::string_view("\r\n"), time);
    if (!onChange) return;
    if (front() != before) onChange(LogChange::Dropped);
    onChange(LogChange::Grew);
}

void LogModel::setText(const Text& text, WallMillis time) {
    clear();
    store(text, time);
    if (onChange) onChange(LogChange::Replaced);
}

namespace {

// A line of the text [from, to) as a decoded line's bytes: UTF-8, a lone surrogate as
// U+FFFD, and CR LF.
std::string decodedLineBytes(const Text& text, std::size_t from, std::size_t to) {
    Text line = text.substr(from, to - from);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (c < 0xD800 || c >= 0xE000) continue;
        if (c < 0xDC00 && i + 1 < line.size() && line[i + 1] >= 0xDC00 && line[i + 1] < 0xE000)
            ++i;  // a pair
        else
            line[i] = 0xFFFD;
    }
    return utf8(line) + "\r\n";
}

}  // namespace

void LogModel::appendDecoded(const Text& text) {
    const Front before = front();
    const WallMillis time = now();
    if (end_ > start_) {
        const unsigned char last = at(size() - 1);
        if (last == '\r')
            store(std::string_view("\n"), time);
        else if (last != '\n')
            store(std::string_view("\r\n"), time);
    }
    // Each line is marked as it starts: the newest line, empty until now.
    for (std::size_t from = 0;;) {
        std::size_t to = from;
        while (to < text.size() && text[to] != u'\r' && text[to] != u'\n') ++to;
        decoded_.push_back(lines_ - 1);
        store(std::string_view(decodedLineBytes(text, from, to)), time);
        if (to == text.size()) break;
        from = to + (text[to] == u'\r' && to + 1 < text.size() && text[to + 1] == u'\n' ? 2 : 1);
        if (from == text.size()) break;  // a final line end
    }
    if (!onChange) return;
    if (front() != before) onChange(LogChange::Dropped);
    onChange(LogChange::Grew);
}

bool LogModel::lineIsDecoded(std::uint64_t line) const {
    if (decoded_.empty() || line < noteLines()) return false;
    return std::binary_search(decoded_.begin(), decoded_.end(), line - noteLines() + firstLine_);
}

std::uint64_t LogModel::nextDecodedLine(std::uint64_t line) const {
    const std::uint64_t from = std::max(line, noteLines()) - noteLines() + firstLine_;
    const auto found = std::lower_bound(decoded_.begin(), decoded_.end(), from);
    if (found == decoded_.end()) return lineCount();
    return *found - firstLine_ + noteLines();
}

WallMillis LogModel::lineTime(std::uint64_t line) const {
    const std::uint64_t kept = line < noteLines() ? 0 : line - noteLines();
    const std::uint64_t absolute = std::min(firstLine_ + kept, lines_ - 1);
    const std::uint64_t block = (absolute >> indexBits) - firstBlock_;
    if (block >= times_.size()) return 0;  // nothing stored since the log was made or emptied
    return times_[block][absolute & indexMask];
}

void LogModel::showTimes(bool on) {
    if (timesShown_ == on) return;
    timesShown_ = on;
    if (onChange) onChange(LogChange::Times);
}

void LogModel::setTime(std::uint64_t line, WallMillis time) {
    const std::uint64_t number = line >> indexBits;
    if (number - firstBlock_ == times_.size())
        times_.push_back(spareTimes_ ? std::move(spareTimes_) : block<WallMillis>(indexMask + 1));
    times_[number - firstBlock_][line & indexMask] = time;
}

// The board's text (its characters below 256, one byte each) or a decoded line's bytes.
template <typename Piece>
void LogModel::store(const Piece& piece, WallMillis time) {
    // The newest line has no byte yet: its first comes now.
    if (end_ == newestStart_) setTime(lines_ - 1, time);
    std::size_t i = 0;
    while (i < piece.size()) {
        std::uint64_t fits = 0;
        char* to = room(fits);
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(fits, piece.size() - i));
        for (std::size_t k = 0; k < n; ++k) {
            const auto c = piece[i + k];
            if constexpr (sizeof(c) == 1)
                to[k] = c;
            else
                to[k] = c < 256 ? static_cast<char>(c) : replacementByte;
            if (c == '\n') addLineStart(end_ + k + 1, time);
        }
        end_ += n;
        i += n;
        // A chunk at a time at most: even a huge piece never holds much more than the bound.
        keepWithinBound();
    }
}

void LogModel::clear() {
    // The memory is given back, but for a chunk and an index block kept as spares: a
    // cleared log (the text-mode start, the Clear button) fills them again at once.
    if (!spareChunk_ && !chunks_.empty()) spareChunk_ = std::move(chunks_.front());
    if (!spareBlock_ && !index_.empty()) spareBlock_ = std::move(index_.front());
    if (!spareTimes_ && !times_.empty()) spareTimes_ = std::move(times_.front());
    chunks_.clear();
    index_.clear();
    times_.clear();
    firstChunk_ = firstBlock_ = 0;
    start_ = end_ = newestStart_ = 0;
    firstLine_ = 0;
    lines_ = 1;
    note_.clear();
    decoded_.clear();
}

char* LogModel::room(std::uint64_t& fits) {
    const std::uint64_t chunk = end_ >> chunkBits;
    if (chunk - firstChunk_ == chunks_.size())
        chunks_.push_back(spareChunk_ ? std::move(spareChunk_) : block<char>(chunkBytes));
    const std::uint64_t offset = end_ & chunkMask;
    fits = chunkBytes - offset;
    return chunks_[chunk - firstChunk_].get() + offset;
}

void LogModel::addLineStart(std::uint64_t start, WallMillis time) {
    const std::uint64_t slot = lines_ - 1;
    const std::uint64_t number = slot >> indexBits;
    if (number - firstBlock_ == index_.size())
        index_.push_back(spareBlock_ ? std::move(spareBlock_)
                                     : block<std::uint64_t>(indexMask + 1));
    index_[number - firstBlock_][slot & indexMask] = start;
    newestStart_ = start;
    // Taken again by the next piece if this one ends here (the line's first byte is yet
    // to come).
    setTime(lines_++, time);
}

std::uint64_t LogModel::absoluteLineStart(std::uint64_t line) const {
    if (line == firstLine_) return start_;
    const std::uint64_t slot = line - 1;
    return index_[(slot >> indexBits) - firstBlock_][slot & indexMask];
}

// Drops the oldest lines while the log weighs more than its bound. Each step drops the
// lines up to the first that starts in a later chunk, or up to the first line of the
// next index block if that comes sooner, so that each step gives back a chunk or an index
// block and the next drop is a chunk's worth or a block's worth of lines away.
void LogModel::keepWithinBound() {
    if (weight() <= bound_) return;
    while (weight() > bound_) {
        const std::uint64_t nextChunk = ((start_ >> chunkBits) + 1) << chunkBits;
        const std::uint64_t newest = lines_ - 1;
        // The first line kept that starts at or past the next chunk; newest + 1 when none.
        std::uint64_t low = firstLine_ + 1, high = newest + 1;
        while (low < high) {
            const std::uint64_t mid = low + (high - low) / 2;
            if (absoluteLineStart(mid) >= nextChunk)
                high = mid;
            else
                low = mid + 1;
        }
        const std::uint64_t nextBlock = ((firstLine_ >> indexBits) + 1) << indexBits;
        std::uint64_t cut = std::min(low, nextBlock);
        // Every line but the newest starts in the oldest chunk: they all go.
        if (cut > newest && newest > firstLine_) cut = newest;
        if (cut <= newest) {
            start_ = absoluteLineStart(cut);
            firstLine_ = cut;
        } else {
            // The newest line alone weighs more than the bound (it is still coming, with
            // no line end yet): its oldest chunk goes.
            start_ = nextChunk;
        }
    }
    while (!decoded_.empty() && decoded_.front() < firstLine_) decoded_.pop_front();
    releaseFront();
    writeNote();
}

// Gives back the chunks and index and time blocks wholly before what is kept, but for a
// spare of each.
void LogModel::releaseFront() {
    const std::uint64_t keepChunk = start_ >> chunkBits;
    const auto chunks = static_cast<std::ptrdiff_t>(
        std::min<std::uint64_t>(keepChunk - firstChunk_, chunks_.size()));
    if (chunks > 0 && !spareChunk_) spareChunk_ = std::move(chunks_.front());
    chunks_.erase(chunks_.begin(), chunks_.begin() + chunks);
    firstChunk_ = keepChunk;

    const std::uint64_t keepBlock = firstLine_ >> indexBits;
    const auto blocks = static_cast<std::ptrdiff_t>(
        std::min<std::uint64_t>(keepBlock - firstBlock_, index_.size()));
    if (blocks > 0 && !spareBlock_) spareBlock_ = std::move(index_.front());
    index_.erase(index_.begin(), index_.begin() + blocks);
    const auto timeBlocks = static_cast<std::ptrdiff_t>(
        std::min<std::uint64_t>(keepBlock - firstBlock_, times_.size()));
    if (timeBlocks > 0 && !spareTimes_) spareTimes_ = std::move(times_.front());
    times_.erase(times_.begin(), times_.begin() + timeBlocks);
    firstBlock_ = keepBlock;
}

namespace {

// An amount of memory as people write it: "512 bytes", "640 KiB", "2.0 MiB", "12 MiB".
std::string amount(std::uint64_t bytes) {
    static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, value < 9.95 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

}  // namespace

void LogModel::writeNote() {
    const std::string what = firstLine_ == 1  ? "1 earlier line"
                             : firstLine_ > 0 ? std::to_string(firstLine_) + " earlier lines"
                                              : std::string("the start of this line");
    note_ = "[" + what + " dropped (" + amount(start_) + ")]\r\n";
}

std::uint64_t LogModel::movedPosition(const Front& before, std::uint64_t pos) const {
    if (pos < before.noteSize) return note_.size();
    const std::uint64_t absolute = pos - before.noteSize + before.bytes;
    if (absolute < start_) return note_.size();
    return absolute - start_ + note_.size();
}

std::uint64_t LogModel::movedLine(const Front& before, std::uint64_t line) const {
    const std::uint64_t noteBefore = before.noteSize > 0 ? 1 : 0;
    if (line < noteBefore) return 0;
    const std::uint64_t absolute = line - noteBefore + before.lines;
    if (absolute < firstLine_) return 0;
    return absolute - firstLine_ + noteLines();
}

void LogModel::forEachPiece(std::uint64_t from, std::uint64_t to,
                            const std::function<void(std::string_view)>& take) const {
    to = std::min(to, size());
    if (from < note_.size() && from < to) {
        const std::uint64_t n = std::min<std::uint64_t>(to, note_.size()) - from;
        take(std::string_view(note_).substr(static_cast<std::size_t>(from),
                                            static_cast<std::size_t>(n)));
        from += n;
    }
    if (from >= to) return;
    // From here on, positions from the start of the text.
    std::uint64_t p = from - note_.size() + start_;
    const std::uint64_t end = to - note_.size() + start_;
    while (p < end) {
        const std::uint64_t offset = p & chunkMask;
        const std::uint64_t n = std::min(chunkBytes - offset, end - p);
        take(std::string_view(chunks_[(p >> chunkBits) - firstChunk_].get() + offset,
                              static_cast<std::size_t>(n)));
        p += n;
    }
}

void LogModel::forEachRun(std::uint64_t from, std::uint64_t to,
                          const std::function<void(std::string_view, bool)>& take) const {
    to = std::min(to, size());
    const auto board = [&](std::string_view piece) { take(piece, false); };
    if (decoded_.empty()) {
        forEachPiece(from, to, board);
        return;
    }
    std::string bytes;
    std::uint64_t line = from < to ? nextDecodedLine(lineOf(from)) : lineCount();
    while (from < to) {
        const std::uint64_t start = line < lineCount() ? lineStart(line) : size();
        if (from < start) {
            const std::uint64_t end = std::min(start, to);
            forEachPiece(from, end, board);
            from = end;
            continue;
        }
        const std::uint64_t end = std::min(lineStart(line + 1), to);
        bytes.clear();
        copyBytes(from, end, bytes);
        take(bytes, true);
        from = end;
        line = nextDecodedLine(line + 1);
    }
}

void LogModel::copyBytes(std::uint64_t from, std::uint64_t to, std::string& out) const {
    if (to > from) out.reserve(out.size() + static_cast<std::size_t>(to - from));
    forEachPiece(from, to, [&](std::string_view piece) { out.append(piece); });
}

std::uint64_t LogModel::lineTextEnd(std::uint64_t line) const {
    const std::uint64_t start = lineStart(line);
    std::uint64_t end = lineStart(line + 1);
    if (line + 1 < lineCount()) --end;  // its LF
    // The CR of a CR LF; a CR that ends the log is taken as the first half of one.
    if (end > start && at(end - 1) == '\r') --end;
    return end;
}

std::uint64_t LogModel::lineOf(std::uint64_t pos) const {
    // The last line whose start is at or before pos.
    std::uint64_t low = 0, high = lineCount() - 1;
    while (low < high) {
        const std::uint64_t mid = low + (high - low + 1) / 2;
        if (lineStart(mid) <= pos)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}
