/*
 * Encodes and decodes the script protocol and finds where its socket lives. A message is one line
 * of tab-separated fields; backslash escapes stand for backslash, tab, CR, LF and other control
 * bytes, and fields reads them back. readRequest checks a request on the window's side. The socket
 * name comes from a hash of the program's full path, so each installed copy gets its own. The
 * socket lies in the first folder, among XDG_RUNTIME_DIR, /run/user/UID and /tmp/pcsms-UID, that
 * only the user may enter.
 */
#include "script_protocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/text.h"

namespace script {

namespace {

// Each control byte becomes a two-character escape or \xHH: 0x01 becomes \x01 and 0x7F becomes
// \x7f. Bytes from 0x80 up pass unchanged, so UTF-8 text stays as it is.
std::string escaped(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (char c : field) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    // Four characters and the NUL fit in the five bytes.
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

bool wellFormedUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();)
        if (nextUtf8(s, i) == U'\uFFFD') return false;
    return true;
}

// FNV-1a: the same full path gives the same name in every build of the program.
std::string pathHash(const std::string& path) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : path) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    // Sixteen zero-padded hex digits, so every name has the same length.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// The folder is the user's own and nobody else may enter it.
std::string whyUnsafe(const std::string& folder) {
    struct stat st {};
    // lstat does not follow a symbolic link in the folder's place, so a link fails the directory
    // test.
    if (::lstat(folder.c_str(), &st) != 0) return folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (st.st_uid != ::getuid()) return folder + " belongs to another user";
    // Any permission bit for group or others makes the folder unusable: mode 0750 fails and 0700
    // passes.
    if (st.st_mode & 077) return folder + " may be entered by other users";
    return {};
}

}  // namespace

std::string line(const std::vector<std::string>& fields) {
    std::string out;
    // Fields are joined by tabs and end with one LF: the two fields a and b-TAB-c become a, a tab,
    // b, backslash, t, c and LF.
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "\t" : "") + escaped(fields[i]);
    return out + "\n";
}

std::optional<std::vector<std::string>> fields(const std::string& line) {
    if (!wellFormedUtf8(line)) return std::nullopt;
    // Starts with one empty field, so an empty line gives one empty field and each tab adds
    // another.
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            out.emplace_back();
        } else if (c == '\\') {
            // A backslash at the end of the line has nothing to escape and fails the line.
            if (++i == line.size()) return std::nullopt;
            switch (line[i]) {
                case '\\':
                    out.back() += '\\';
                    break;
                case 't':
                    out.back() += '\t';
                    break;
                case 'r':
                    out.back() += '\r';
                    break;
                case 'n':
                    out.back() += '\n';
                    break;
                case 'x': {
                    // i is at the x, so line.size() - i < 3 means fewer than two characters follow
                    // it.
                    if (line.size() - i < 3 ||
                        !std::isxdigit(static_cast<unsigned char>(line[i + 1])) ||
                        !std::isxdigit(static_cast<unsigned char>(line[i + 2])))
                        return std::nullopt;
                    // Decodes the pair back to its byte, so a field may hold any byte that line
                    // escaped.
                    out.back() += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                    break;
                }
                default:
                    return std::nullopt;
            }
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            // Raw control bytes, LF included, are refused; line never writes them unescaped.
            return std::nullopt;
        } else {
            out.back() += c;
        }
    }
    return out;
}

ReadRequest readRequest(const std::string& text) {
    // maxLine bounds the request before any decoding.
    if (text.size() >= maxLine) return {std::nullopt, "a line too long"};
    const auto parts = fields(text);
    if (!parts)
        return {std::nullopt,
                "not a line of text (a control character, a bad escape or not UTF-8)"};
    // The first field must be the greeting, which the client puts before every request.
    if ((*parts)[0] != greeting) return {std::nullopt, "not a request of pcsms --send or --status"};
    // A default Request stands for status here; a send is built with its kind, number and text.
    if (parts->size() == 2 && (*parts)[1] == "status") return {Request{}, {}};
    if (parts->size() == 4 && (*parts)[1] == "send")
        return {Request{Request::Kind::send, (*parts)[2], (*parts)[3]}, {}};
    return {std::nullopt, "an unknown request"};
}

namespace {

std::string socketName(const ExecutableInfo& exe) {
    std::error_code error;
    // weakly_canonical resolves links and dots where the path exists, so two ways of naming the
    // same executable give one socket; on error the plain path is hashed.
    std::filesystem::path full = std::filesystem::weakly_canonical(exe.folder / exe.name, error);
    if (error) full = exe.folder / exe.name;
    return "pcsms-" + pathHash(full.string()) + ".socket";
}

std::vector<std::string> folders() {
    std::vector<std::string> out;
    // An unset or empty XDG_RUNTIME_DIR is left out of the list.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        out.push_back(runtime);
    const std::string uid = std::to_string(::getuid());
    out.push_back("/run/user/" + uid);
    out.push_back("/tmp/pcsms-" + uid);
    return out;
}

}  // namespace

SocketPlace listenPlace(const ExecutableInfo& exe) {
    const std::vector<std::string> candidates = folders();
    std::string why;
    for (const std::string& folder : candidates) {
        // Only the last folder is created, with mode 0700; one that already exists is then checked
        // like the others.
        if (folder == candidates.back() && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return {{}, folder + ": " + std::strerror(errno)};
        // why keeps the last folder's reason, which is returned when no folder passes.
        why = whyUnsafe(folder);
        if (why.empty()) return {folder + "/" + socketName(exe), {}};
    }
    return {{}, why};
}

std::vector<std::string> socketPlaces(const ExecutableInfo& exe) {
    std::vector<std::string> out;
    // The client tries the same folders in the same order and skips those that fail the check, so
    // it reaches the place where a window of the same path listens.
    for (const std::string& folder : folders())
        if (whyUnsafe(folder).empty()) out.push_back(folder + "/" + socketName(exe));
    return out;
}

}  // namespace script
