#include "units/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "units/write_all.h"

namespace {

// No valid file comes near this: thirteen fields of at most 32767 characters each.
constexpr std::size_t maxFileBytes = 1 << 20;

std::string quoted(const Text& text) {
    std::string out = "\"";
    for (char16_t c : text) out.push_back(static_cast<char>(c));
    return out + "\"";
}

std::string number(std::int16_t n) {
    return std::to_string(n);
}

// Reads the fields one at a time: a comma or a line end closes a field, a field that
// opens with a double quote runs to the next double quote, spaces around are skipped.
class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : s_(bytes) {}

    Text text() {
        skipBlanks();
        if (pos_ >= s_.size()) fail("the file ends before all its fields");
        std::string_view field;
        if (s_[pos_] == '"') {
            const std::size_t close = s_.find('"', pos_ + 1);
            if (close == std::string_view::npos) fail("a quoted text is not closed");
            field = s_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            skipBlanks();
        } else {
            const std::size_t start = pos_;
            while (pos_ < s_.size() && s_[pos_] != ',' && s_[pos_] != '\r' && s_[pos_] != '\n')
                ++pos_;
            field = s_.substr(start, pos_ - start);
            while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
                field.remove_suffix(1);
        }
        endField();
        return latin1(field);
    }

    std::int16_t integer() {
        const std::optional<std::int16_t> n = parseInt16(text());
        if (!n) fail("a number is not a whole number from -32768 to 32767");
        return *n;
    }

private:
    [[noreturn]] static void fail(const char* why) { throw SettingsFileError(why); }

    void skipBlanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }

    // After a field: a comma, or a line end (CR LF, CR or LF), or the end of the file.
    void endField() {
        if (pos_ >= s_.size()) return;
        if (s_[pos_] == ',') {
            ++pos_;
        } else if (s_[pos_] == '\r' || s_[pos_] == '\n') {
            if (s_[pos_] == '\r') ++pos_;
            if (pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
        } else {
            fail("a field goes on after its closing quote");
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::string formatSettings(const AppSettings& s) {
    std::string out = number(s.ComPort) + "," + quoted(s.Baud) + "," + quoted(s.DevPass) + "," +
                      number(s.STime) + "," + quoted(s.ucAppName) + "\r\n";
    for (int n = 1; n <= 8; ++n) out += quoted(s.OutName[n]) + (n % 4 == 0 ? "\r\n" : ",");
    return out;
}

AppSettings parseSettings(std::string_view bytes) {
    FieldReader in(bytes);
    AppSettings s;
    s.ComPort = in.integer();
    s.Baud = in.text();
    s.DevPass = in.text();
    s.STime = in.integer();
    s.ucAppName = in.text();
    for (int n = 1; n <= 8; ++n) s.OutName[n] = in.text();
    return s;
}

std::optional<Text> textRefusal(const Text& text) {
    for (char16_t c : text) {
        if (c == u'"') return u"it holds a double quote, which the settings file cannot store";
        if (c == u'\r' || c == u'\n')
            return u"it holds a line break, which the settings file cannot store";
        if (c > 0xFF) return u"it holds a character that the settings file cannot store";
    }
    return std::nullopt;
}

namespace {

// The plain letters of U+0100 to U+017F (Latin Extended-A), sixteen to a row; the
// ligatures Ĳ ĳ Œ œ are written as two letters below.
constexpr std::u16string_view plainLatinA =
    u"AaAaAaCcCcCcCcDd"
    u"DdEeEeEeEeEeGgGg"
    u"GgGgHhHhIiIiIiIi"
    u"IiIiJjKkkLlLlLlL"
    u"lLlNnNnNnnNnOoOo"
    u"OoOoRrRrRrSsSsSs"
    u"SsTtTtTtUuUuUuUu"
    u"UuUuWwYyYZzZzZzs";

// The closest storable text for one character that the file cannot store.
std::u16string_view closeSubstitute(char16_t c) {
    switch (c) {
        case u'"':
        case u'\x2018':  // ‘ ’ ‚ ‛ “ ” „ ‟ ′ ″
        case u'\x2019':
        case u'\x201A':
        case u'\x201B':
        case u'\x201C':
        case u'\x201D':
        case u'\x201E':
        case u'\x201F':
        case u'\x2032':
        case u'\x2033':
            return u"'";
        case u'\x2010':  // hyphens, dashes and the minus sign
        case u'\x2011':
        case u'\x2012':
        case u'\x2013':
        case u'\x2014':
        case u'\x2015':
        case u'\x2212':
            return u"-";
        case u'\x2026':
            return u"...";
        case u'\x0132':
            return u"IJ";
        case u'\x0133':
            return u"ij";
        case u'\x0152':
            return u"OE";
        case u'\x0153':
            return u"oe";
        default:
            break;
    }
    if (c >= 0x100 && c < 0x180) return plainLatinA.substr(c - 0x100, 1);
    return u"?";
}

}  // namespace

Text storableText(const Text& text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out.push_back(u' ');
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] < 0xE000) {
            ++i;  // one character beyond 16 bits, written as a pair
            out.push_back(u'?');
        } else if (c == u'"' || c > 0xFF) {
            out += closeSubstitute(c);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::int16_t> parseInt16(const Text& text) {
    std::size_t i = 0, end = text.size();
    while (i < end && text[i] == u' ') ++i;
    while (end > i && text[end - 1] == u' ') --end;
    bool negative = false;
    if (i < end && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    if (i == end) return std::nullopt;
    long value = 0;
    for (; i < end; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
        value = value * 10 + (text[i] - u'0');
        if (value > 32768) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < -32768 || value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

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

}  // namespace

void writeSettingsFile(const std::filesystem::path& path, const std::string& bytes, bool keepOld) {
    const std::filesystem::path target = settingsFileTarget(path);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        throw SettingsFileError(errnoText("cannot reach the settings file"));
    if (exists && S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        throw SettingsFileError(errnoText("cannot replace the settings file"));
    }
    const bool regular = exists && S_ISREG(old.st_mode);
    keepOld = keepOld && exists;

    // Where the temporary file cannot be made or cannot take the old file's owner, a
    // regular file that may be written is written in place (unless the old content
    // must be kept, which needs the folder).
    auto inPlaceOr = [&](const std::string& why) {
        if (!regular || keepOld || ::access(target.c_str(), W_OK) != 0)
            throw SettingsFileError(why);
        writeInPlace(target, bytes);
    };

    std::string tmp = target.string() + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());  // created readable and writable by the owner only
    if (fd < 0) return inPlaceOr(errnoText("cannot create a file in the folder"));
    auto drop = [&] {
        ::close(fd);
        ::unlink(name.data());
    };
    auto fail = [&](const char* what) {
        const std::string why = errnoText(what);
        drop();
        throw SettingsFileError(why);
    };
    if (exists) {
        if (::fchmod(fd, (old.st_mode & 0777) | S_IRUSR | S_IWUSR) != 0)
            fail("cannot write the settings file");
        struct stat made {};
        if (::fstat(fd, &made) != 0) fail("cannot write the settings file");
        if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            const std::string why = errnoText("cannot give the new file the old one's owner");
            drop();
            return inPlaceOr(why);
        }
    }
    if (!writeAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0)
        fail("cannot write the settings file");
    if (::close(fd) != 0) {
        const std::string why = errnoText("cannot write the settings file");
        ::unlink(name.data());
        throw SettingsFileError(why);
    }
    bool movedToBackup = false;
    try {
        if (keepOld) movedToBackup = keepAsBackup(target);
    } catch (const SettingsFileError&) {
        ::unlink(name.data());
        throw;
    }
    if (::rename(name.data(), target.c_str()) != 0) {
        const std::string why = errnoText("cannot replace the settings file");
        ::unlink(name.data());
        // The old file goes back where it was: the user is told it was left as it was.
        if (movedToBackup) ::rename((target.string() + ".bak").c_str(), target.c_str());
        throw SettingsFileError(why);
    }
}
