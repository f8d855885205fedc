#include "units/settings_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "units/settings_file_error.h"
#include "units/write_all.h"

namespace {

// No valid file comes near this: thirteen fields of at most 32767 characters each.
constexpr std::size_t maxFileBytes = 1 << 20;

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::string readSettingsFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw SettingsFileError(errnoText("cannot open the settings file"));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw SettingsFileError("the settings file is not a regular file");
    }
    std::string bytes;
    char block[4096];
    while (bytes.size() < maxFileBytes) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string why = errnoText("cannot read the settings file");
            ::close(fd);
            throw SettingsFileError(why);
        }
        if (n == 0) break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (bytes.size() > maxFileBytes) bytes.resize(maxFileBytes);
    return bytes;
}

std::filesystem::path settingsFileTarget(const std::filesystem::path& path) {
    std::filesystem::path at = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        if (hops == 40) {
            errno = ELOOP;
            throw SettingsFileError(errnoText("cannot follow the settings file's link"));
        }
        std::error_code ec;
        const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
        if (ec) {
            errno = ec.value();
            throw SettingsFileError(errnoText("cannot follow the settings file's link"));
        }
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
}

namespace {

// Keeps the file at target as "<target>.bak": a second name for the same file where
// the file system allows it, so the file stays in place until the new one replaces it.
// Elsewhere the file is moved to the .bak: then the result is true, and the caller moves
// it back should the new file fail to take its place.
bool keepAsBackup(const std::filesystem::path& target) {
    const std::string bak = target.string() + ".bak";
    if (::unlink(bak.c_str()) != 0 && errno != ENOENT)
        throw SettingsFileError(errnoText(("cannot keep the old file as " + bak).c_str()));
    if (::link(target.c_str(), bak.c_str()) == 0) return false;
    if (::rename(target.c_str(), bak.c_str()) != 0)
        throw SettingsFileError(errnoText(("cannot keep the old file as " + bak).c_str()));
    return true;
}

// Overwrites a regular file that exists; its mode, owner and links stay as they are.
// Room for the whole content is claimed first, so a full disk fails before a byte
// is changed.
void writeInPlace(const std::filesystem::path& target, const std::string& bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw SettingsFileError(errnoText("cannot write the settings file"));
    auto fail = [&](const char* what) {
        const std::string why = errnoText(what);
        ::close(fd);
        throw SettingsFileError(why);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail("cannot write the settings file");
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        fail("the settings file is not a regular file");
    }
    const off_t size = static_cast<off_t>(bytes.size());
    if (size > st.st_size) {
        const int err = ::posix_fallocate(fd, 0, size);
        if (err != 0 && err != EOPNOTSUPP && err != EINVAL) {
            errno = err;
            fail("cannot write the settings file");
        }
    }
    if (!writeAll(fd, bytes.data(), bytes.size()) || ::ftruncate(fd, size) != 0 || ::fsync(fd) != 0)
        fail("cannot write the settings file");
    if (::close(fd) != 0) throw SettingsFileError(errnoText("cannot write the settings file"));
}

// What lies at the settings file's target before it is written.
struct OldFile {
    bool exists = false;
    bool regular = false;
    struct stat st {};
};

// The target's old file, if any; a folder there, or a target that cannot be reached,
// is an error.
OldFile lookAtOldFile(const std::filesystem::path& target) {
    OldFile old;
    old.exists = ::stat(target.c_str(), &old.st) == 0;
    if (!old.exists && errno != ENOENT)
        throw SettingsFileError(errnoText("cannot reach the settings file"));
    if (old.exists && S_ISDIR(old.st.st_mode)) {
        errno = EISDIR;
        throw SettingsFileError(errnoText("cannot replace the settings file"));
    }
    old.regular = old.exists && S_ISREG(old.st.st_mode);
    return old;
}

// The new file, written beside the old one: its name; or, where it could not be made
// or could not take the old file's owner, no name and why (no file is left behind).
struct TemporaryFile {
    std::string name;
    std::string whyNot;
};

// Writes bytes to a new file in target's folder, to the disk, with the old file's mode
// and owner; any other failure is an error, and the file is removed.
TemporaryFile writeTemporaryFile(const std::filesystem::path& target, const OldFile& old,
                                 const std::string& bytes) {
    std::string tmp = target.string() + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());  // created readable and writable by the owner only
    if (fd < 0) return {"", errnoText("cannot create a file in the folder")};
    auto drop = [&] {
        ::close(fd);
        ::unlink(name.data());
    };
    auto fail = [&](const char* what) {
        const std::string why = errnoText(what);
        drop();
        throw SettingsFileError(why);
    };
    if (old.exists) {
        if (::fchmod(fd, (old.st.st_mode & 0777) | S_IRUSR | S_IWUSR) != 0)
            fail("cannot write the settings file");
        struct stat made {};
        if (::fstat(fd, &made) != 0) fail("cannot write the settings file");
        if ((made.st_uid != old.st.st_uid || made.st_gid != old.st.st_gid) &&
            ::fchown(fd, old.st.st_uid, old.st.st_gid) != 0) {
            const std::string why = errnoText("cannot give the new file the old one's owner");
            drop();
            return {"", why};
        }
    }
    if (!writeAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0)
        fail("cannot write the settings file");
    if (::close(fd) != 0) {
        const std::string why = errnoText("cannot write the settings file");
        ::unlink(name.data());
        throw SettingsFileError(why);
    }
    return {name.data(), ""};
}

// Renames the written file tmp to target, the old file first kept as the .bak when
// keepOld; where that fails, tmp is removed and the old file left as it was.
void moveIntoPlace(const std::filesystem::path& target, const std::string& tmp, bool keepOld) {
    bool movedToBackup = false;
    try {
        if (keepOld) movedToBackup = keepAsBackup(target);
    } catch (const SettingsFileError&) {
        ::unlink(tmp.c_str());
        throw;
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const std::string why = errnoText("cannot replace the settings file");
        ::unlink(tmp.c_str());
        // The old file goes back where it was: the user is told it was left as it was.
        if (movedToBackup) ::rename((target.string() + ".bak").c_str(), target.c_str());
        throw SettingsFileError(why);
    }
}

}  // namespace

void writeSettingsFile(const std::filesystem::path& path, const std::string& bytes, bool keepOld) {
    const std::filesystem::path target = settingsFileTarget(path);
    const OldFile old = lookAtOldFile(target);
    keepOld = keepOld && old.exists;

    // Where the temporary file cannot be made or cannot take the old file's owner, a
    // regular file that may be written is written in place (unless the old content
    // must be kept, which needs the folder).
    const TemporaryFile tmp = writeTemporaryFile(target, old, bytes);
    if (tmp.name.empty()) {
        if (!old.regular || keepOld || ::access(target.c_str(), W_OK) != 0)
            throw SettingsFileError(tmp.whyNot);
        return writeInPlace(target, bytes);
    }
    moveIntoPlace(target, tmp.name, keepOld);
}
