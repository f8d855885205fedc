#include "window/log_model.h"

#include <algorithm>
#include <cstring>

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

void LogModel::appendBytes(std::string_view bytes) {
    if (bytes.empty()) return;
    while (!bytes.empty()) {
        std::uint64_t fits = 0;
        char* to = room(fits);
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(fits, bytes.size()));
        std::memcpy(to, bytes.data(), n);
        for (const char* lf = static_cast<const char*>(std::memchr(to, '\n', n)); lf;
             lf = static_cast<const char*>(std::memchr(lf + 1, '\n', n - (lf + 1 - to))))
            addLineStart(size_ + static_cast<std::uint64_t>(lf - to) + 1);
        size_ += n;
        bytes.remove_prefix(n);
    }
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
    // Swapped out rather than cleared, so that the memory is given back.
    std::vector<std::unique_ptr<char[]>>().swap(chunks_);
    std::vector<std::unique_ptr<std::uint64_t[]>>().swap(index_);
    size_ = 0;
    lines_ = 1;
}

char* LogModel::room(std::uint64_t& fits) {
    const std::uint64_t chunk = size_ >> chunkBits;
    // Not zeroed: a page of a chunk costs memory only once something is written on it.
    if (chunk == chunks_.size())
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(chunkSize));
    const std::uint64_t offset = size_ & chunkMask;
    fits = chunkSize - offset;
    return chunks_[chunk].get() + offset;
}

void LogModel::addLineStart(std::uint64_t start) {
    const std::uint64_t slot = lines_ - 1;
    if ((slot >> indexBits) == index_.size())
        index_.push_back(std::make_unique_for_overwrite<std::uint64_t[]>(indexMask + 1));
    index_[slot >> indexBits][slot & indexMask] = start;
    ++lines_;
}

void LogModel::forEachPiece(std::uint64_t from, std::uint64_t to,
                            const std::function<void(std::string_view)>& take) const {
    to = std::min(to, size_);
    while (from < to) {
        const std::uint64_t offset = from & chunkMask;
        const std::uint64_t n = std::min(chunkSize - offset, to - from);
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
