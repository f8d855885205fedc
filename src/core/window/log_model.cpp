#include "window/log_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

Text LogModel::text() const {
    Text out;
    out.reserve(static_cast<std::size_t>(size_));
    forEachPiece(0, size_, [&](std::string_view piece) {
        for (unsigned char c : piece) out.push_back(c);
    });
    return out;
}

void LogModel::append(const Text& piece) {
    if (piece.empty()) return;
    store(piece);
    if (onChange) onChange(LogChange::Grew);
}

void LogModel::setText(const Text& text) {
    clear();
    store(text);
    if (onChange) onChange(LogChange::Replaced);
}

void LogModel::store(const Text& piece) {
    std::size_t i = 0;
    while (i < piece.size()) {
        std::uint64_t fits = 0;
        char* to = room(fits);
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(fits, piece.size() - i));
        for (std::size_t k = 0; k < n; ++k) {
            const char16_t c = piece[i + k];
            to[k] = c < 256 ? static_cast<char>(c) : replacementByte;
            if (c == u'\n') addLineStart(size_ + k + 1);
        }
        size_ += n;
        i += n;
    }
}

void LogModel::clear() {
    // The memory is given back, but for the first chunk and index block: a cleared log
    // (the text-mode start, the Clear button) fills them again at once.
    if (chunks_.size() > 1) chunks_.erase(chunks_.begin() + 1, chunks_.end());
    if (index_.size() > 1) index_.erase(index_.begin() + 1, index_.end());
    size_ = 0;
    lines_ = 1;
}

char* LogModel::room(std::uint64_t& fits) {
    const std::uint64_t chunk = size_ >> chunkBits;
    if (chunk == chunks_.size()) chunks_.push_back(block<char>(chunkBytes));
    const std::uint64_t offset = size_ & chunkMask;
    fits = chunkBytes - offset;
    return chunks_[chunk].get() + offset;
}

void LogModel::addLineStart(std::uint64_t start) {
    const std::uint64_t slot = lines_ - 1;
    if ((slot >> indexBits) == index_.size()) index_.push_back(block<std::uint64_t>(indexMask + 1));
    index_[slot >> indexBits][slot & indexMask] = start;
    ++lines_;
}

void LogModel::forEachPiece(std::uint64_t from, std::uint64_t to,
                            const std::function<void(std::string_view)>& take) const {
    to = std::min(to, size_);
    while (from < to) {
        const std::uint64_t offset = from & chunkMask;
        const std::uint64_t n = std::min(chunkBytes - offset, to - from);
        take(std::string_view(chunks_[from >> chunkBits].get() + offset,
                              static_cast<std::size_t>(n)));
        from += n;
    }
}

void LogModel::copyBytes(std::uint64_t from, std::uint64_t to, std::string& out) const {
    if (to > from) out.reserve(out.size() + static_cast<std::size_t>(to - from));
    forEachPiece(from, to, [&](std::string_view piece) { out.append(piece); });
}

std::uint64_t LogModel::lineTextEnd(std::uint64_t line) const {
    const std::uint64_t start = lineStart(line);
    std::uint64_t end = lineStart(line + 1);
    if (line + 1 < lines_) --end;  // its LF
    // The CR of a CR LF; a CR that ends the log is taken as the first half of one.
    if (end > start && at(end - 1) == '\r') --end;
    return end;
}

std::uint64_t LogModel::lineOf(std::uint64_t pos) const {
    // The last line whose start is at or before pos.
    std::uint64_t low = 0, high = lines_ - 1;
    while (low < high) {
        const std::uint64_t mid = low + (high - low + 1) / 2;
        if (lineStart(mid) <= pos)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}
