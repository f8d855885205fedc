/*
 * Writes each traced item as one timestamped line appended to a file, escaping port bytes through
 * a 256-entry table filled before main runs. The constructor opens the file through open(), which
 * also reads the file's current size into size_. add builds the line in the reused line_ buffer,
 * rolls the file over first when the line would carry size_ past limit_, then writes it and adds
 * its length to size_. A failed roll-over or write goes to stop, which leaves fd_ at -1, and every
 * later add then returns at once.
 */
#include "units/wire_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <system_error>

#include "units/write_all.h"

namespace {

// How each byte is shown: itself, a two-character escape, or \xHH.
struct EscapeTable {
    char kind[256];  // 0: as is, 'x': \xHH, else the letter after the backslash
    EscapeTable() {
        // Printable ASCII, 0x20 to 0x7e, shows as is and every other byte as \xHH. The four lines
        // after the loop then overwrite the entries for CR, LF, tab and backslash, so they must
        // stay after it.
        for (int b = 0; b < 256; ++b) kind[b] = (b >= 0x20 && b < 0x7f) ? 0 : 'x';
        kind[static_cast<unsigned char>('\r')] = 'r';
        kind[static_cast<unsigned char>('\n')] = 'n';
        kind[static_cast<unsigned char>('\t')] = 't';
        kind[static_cast<unsigned char>('\\')] = '\\';
    }
};
const EscapeTable escapes;

void appendEscaped(std::string& out, std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const char kind = escapes.kind[b];
        if (kind == 0) {
            out.push_back(c);
        } else if (kind == 'x') {
            // The high nibble comes first, then the low one: 0x1a gives hex[1] and hex[10], so
            // \x1a.
            const char seq[4] = {'\\', 'x', hex[b >> 4], hex[b & 15]};
            out.append(seq, 4);
        } else {
            const char seq[2] = {'\\', kind};
            out.append(seq, 2);
        }
    }
}

}  // namespace

std::string escapedBytes(std::string_view bytes) {
    std::string out;
    appendEscaped(out, bytes);
    return out;
}

WireTrace::WireTrace(std::filesystem::path file, std::uint64_t limit)
    : file_(std::move(file)), limit_(limit), start_(std::chrono::steady_clock::now()) {
    open();
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), file_.string());
}

WireTrace::~WireTrace() {
    if (fd_ >= 0) ::close(fd_);
}

void WireTrace::open() {
    // A pipe with no program reading it fails at once (ENXIO) instead of holding the
    // program up; once open, writes wait as they would on any file.
    fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd_ < 0) return;
    if (const int flags = ::fcntl(fd_, F_GETFL); flags >= 0)
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    struct stat st {};
    // An existing file is appended to, so its size counts toward the limit from the start. If
    // fstat fails, the count starts at 0.
    size_ = ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void WireTrace::add(std::string_view marker, std::string_view bytes, bool escape) {
    if (fd_ < 0) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char time[32];
    const int timeLength = std::snprintf(time, sizeof time, "%8.3f ", seconds);
    line_.clear();
    line_.reserve(static_cast<std::size_t>(timeLength) + marker.size() + bytes.size() * 2 + 1);
    line_.append(time, static_cast<std::size_t>(timeLength));
    line_.append(marker);
    if (escape)
        appendEscaped(line_, bytes);
    else
        line_.append(bytes);
    line_.push_back('\n');

    // The size_ > 0 test keeps a line longer than the limit from rolling over an empty file; such
    // a line is written whole instead. With a 100-byte limit, size_ at 90 and a 20-byte line, 110
    // > 100, so the file rolls over first.
    if (size_ > 0 && size_ + line_.size() > limit_) rollOver();
    if (fd_ < 0) return;
    if (!writeAll(fd_, line_.data(), line_.size())) return stop(errno);
    size_ += line_.size();
}

void WireTrace::rollOver() {
    ::close(fd_);
    // Set before the rename, so that stop, if it runs, does not close the descriptor a second
    // time.
    fd_ = -1;
    std::filesystem::path older = file_;
    older += ".1";
    if (::rename(file_.c_str(), older.c_str()) != 0) return stop(errno);
    open();
    if (fd_ < 0) stop(errno);
}

void WireTrace::stop(int error) {
    // The program goes on without its trace; the reason is said once.
    std::cerr << "pcsms: the trace " << file_.string() << " stopped: " << std::strerror(error)
              << '\n';
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
