// Writing a whole buffer to a file descriptor, the way the settings file and the wire
// trace both need it.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

// Writes all of the bytes from where the file stands, going on after an interruption.
// False with errno set when the file refuses them (EIO for a write that took nothing).
inline bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
