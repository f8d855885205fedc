/*
 * Creates a FIFO at the chosen path and reads newline-terminated lines from one writer after
 * another without blocking. The constructor replaces only an earlier FIFO, opens a non-blocking
 * reader and records the new FIFO's device and inode, which the destructor checks before
 * unlinking. read_lines gathers bytes into partial_ across calls, and at end of file it reopens
 * the reader so the next writer finds one.
 */
#include "control_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace modem_sim {

// lstat does not follow a symlink, so a link at the path is refused rather than followed. The
// order is: remove the old FIFO, create a new one with mode 0600, then open it.
ControlChannel::ControlChannel(std::string path) : path_(std::move(path)) {
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0) {
        if (!S_ISFIFO(st.st_mode)) {
            throw std::runtime_error(path_ + " exists and is not a FIFO; not replacing it");
        }
        if (unlink(path_.c_str()) != 0) {
            throw std::system_error(errno, std::generic_category(), "unlink " + path_);
        }
    } else if (errno != ENOENT) {
        throw std::system_error(errno, std::generic_category(), path_);
    }
    if (mkfifo(path_.c_str(), 0600) != 0) {
        throw std::system_error(errno, std::generic_category(), "mkfifo " + path_);
    }
    // If opening or fstat fails, the new FIFO is closed and unlinked before the exception goes on,
    // so nothing is left at the path.
    try {
        open_reader();
        if (fstat(fd_, &st) != 0) throw std::system_error(errno, std::generic_category(), path_);
    } catch (...) {
        if (fd_ >= 0) close(fd_);
        unlink(path_.c_str());
        throw;
    }
    // The identity of the FIFO this object made, compared in the destructor.
    dev_ = st.st_dev;
    ino_ = st.st_ino;
}

ControlChannel::~ControlChannel() {
    close(fd_);
    struct stat st {};
    // Only a FIFO with the recorded device and inode is unlinked, so a file or FIFO that another
    // process put at the path is left.
    if (lstat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode) && st.st_dev == dev_ &&
        st.st_ino == ino_) {
        unlink(path_.c_str());
    }
}

// A reader that does not block, and never a moment without one, so a writer opening just now
// is not left alone. A fresh reader reports no hangup until a writer has come and gone.
void ControlChannel::open_reader() {
    // O_NONBLOCK lets the open succeed with no writer present, and makes read return EAGAIN when
    // there is nothing to read.
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path_);
    // If the open throws, fd_ still holds the old descriptor.
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

std::vector<std::string> ControlChannel::read_lines() {
    std::vector<std::string> lines;
    char buf[4096];
    while (true) {
        // Reads until EAGAIN; a line may span reads and calls, because partial_ persists between
        // them.
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) break;
            throw std::system_error(errno, std::generic_category(), "read " + path_);
        }
        if (n == 0) {  // every writer has gone: the hangup would wake poll for ever
            if (!partial_.empty() && !overlong_) lines.push_back(partial_);
            partial_.clear();
            overlong_ = false;
            // The reopened reader may get another descriptor number, so a caller polling fd() must
            // fetch it again after this call.
            open_reader();
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            if (c == '\n') {
                // Only a CR right before the LF is removed; any other CR stays in the line.
                if (partial_.ends_with('\r')) partial_.pop_back();  // a writer's CR LF
                if (!overlong_) lines.push_back(partial_);
                partial_.clear();
                overlong_ = false;
            } else if (overlong_) {
                continue;
            } else if (partial_.size() < kMaxLine) {
                partial_ += c;
            } else {
                std::fprintf(stderr, "modem-sim: control: a line over %zu bytes dropped\n",
                             kMaxLine);
                partial_.clear();
                overlong_ = true;
            }
        }
    }
    return lines;
}

}  // namespace modem_sim
