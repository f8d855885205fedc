/*
 * Builds one CSV line per arrived message and appends it to the received file. Each field goes
 * through csvField. append opens the file without blocking and refuses anything but a regular
 * file. It writes the header first when the file is empty, then the line, then syncs the data to
 * disk. The reason for the last failure stays in error_, and it is cleared on success.
 */
#include "units/received_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "units/write_all.h"

namespace {

const char header[] = "arrived,sender,sent,stored,text\r\n";

}  // namespace

std::string csvField(const Text& field) {
    const std::string bytes = utf8(field);
    // A field is quoted for a comma, quote or line break, or for a leading or trailing space: " x"
    // is written as "\" x\"".
    const bool quote = bytes.find_first_of(",\"\r\n") != std::string::npos ||
                       (!bytes.empty() && (bytes.front() == ' ' || bytes.back() == ' '));
    if (!quote) return bytes;
    std::string out = "\"";
    for (char c : bytes) {
        // Each quote is doubled, so a"b becomes "a""b" inside the quotes.
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

bool ReceivedFile::append(const Row& row) {
    std::string line = csvField(row.arrived) + "," + csvField(row.sender) + "," +
                       csvField(row.sent) + "," + csvField(row.stored) + "," +
                       csvField(row.text) + "\r\n";
    // Not a FIFO left there by somebody: that would hold the window up.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = "not a plain file";
        ::close(fd);
        return false;
    }
    // The size is read from the opened descriptor, so a file created by this very open gets the
    // header.
    if (st.st_size == 0) line = header + line;
    const bool ok = writeAll(fd, line.data(), line.size()) && ::fdatasync(fd) == 0;
    // errno is kept before close, which may change it.
    const int saved = errno;
    ::close(fd);
    if (!ok) {
        error_ = std::strerror(saved);
        return false;
    }
    error_.clear();
    return true;
}
