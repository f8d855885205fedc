#include "units/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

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
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SettingsFileError(errnoText("cannot open the settings file"));
    std::string bytes;
    char block[4096];
    while (bytes.size() < maxFileBytes && in.read(block, sizeof block).gcount() > 0)
        bytes.append(block, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) throw SettingsFileError("cannot read the settings file");
    if (bytes.size() > maxFileBytes) bytes.resize(maxFileBytes);
    return bytes;
}

void writeSettingsFile(const std::filesystem::path& path, const std::string& bytes) {
    std::string tmp = path.string() + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());  // created readable and writable by the owner only
    if (fd < 0) throw SettingsFileError(errnoText("cannot create a file in the folder"));
    auto fail = [&](const char* what) {
        const std::string why = errnoText(what);
        ::close(fd);
        ::unlink(name.data());
        throw SettingsFileError(why);
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("cannot write the settings file");
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail("cannot write the settings file");
    if (::close(fd) != 0) {
        const std::string why = errnoText("cannot write the settings file");
        ::unlink(name.data());
        throw SettingsFileError(why);
    }
    if (::rename(name.data(), path.c_str()) != 0) {
        const std::string why = errnoText("cannot replace the settings file");
        ::unlink(name.data());
        throw SettingsFileError(why);
    }
}
