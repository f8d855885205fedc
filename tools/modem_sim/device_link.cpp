/*
 * Creates a symlink at a chosen path to the pseudo-terminal, replacing an older symlink in one
 * rename and refusing anything else there, and removes it on destruction only while it still
 * points to the same target.
 */
#include "device_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace modem_sim {

namespace {

// Compares the link's own text, not where it resolves; a path that is not a link, or cannot be
// read, gives false.
bool points_to(const std::string& path, const std::string& target) {
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target;
}

}  // namespace

DeviceLink::DeviceLink(std::string path, std::string target)
    : path_(std::move(path)), target_(std::move(target)) {
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            throw std::runtime_error(path_ + " exists and is not a symlink; not replacing it");
        }
        // Make the new link beside the old one and rename it over, so PATH never goes missing.
        const std::string temp = path_ + ".modem-sim-" + std::to_string(getpid());
        unlink(temp.c_str());
        if (symlink(target_.c_str(), temp.c_str()) != 0) {
            throw std::system_error(errno, std::generic_category(), "symlink " + temp);
        }
        // rename replaces the link in one step; on failure errno is saved before unlink can change
        // it, and the temporary link is removed.
        if (rename(temp.c_str(), path_.c_str()) != 0) {
            const int err = errno;
            unlink(temp.c_str());
            throw std::system_error(err, std::generic_category(), "rename to " + path_);
        }
        return;
    }
    if (errno != ENOENT) throw std::system_error(errno, std::generic_category(), path_);
    if (symlink(target_.c_str(), path_.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "symlink " + path_);
    }
}

DeviceLink::~DeviceLink() {
    // A link that now points elsewhere belongs to someone else and is left.
    if (points_to(path_, target_)) unlink(path_.c_str());
}

}  // namespace modem_sim
