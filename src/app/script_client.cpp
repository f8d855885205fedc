/*
 * The client side of the script protocol over a Unix stream socket. ask uses Connection to reach
 * the first socket place with a listener, writes one request line, reads one answer line and
 * splits it into fields. sendToWindow and askStatus build their request, call ask and turn the
 * answer's fields into output and an exit status. Connection owns its descriptor and closes it
 * when it goes out of scope.
 */
#include "script_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "script_protocol.h"

namespace script {

namespace {

// How long --status waits for its answer; a message waits for its verdict as long as
// the window takes (it waits its turn behind others).
constexpr int statusPatienceMs = 10000;

// Holds at most one socket descriptor; -1 means none.
class Connection {
public:
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Connects to the first place where a window listens.
    bool open(const std::vector<std::string>& places) {
        for (const std::string& place : places) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The path and its terminating NUL must fit in sun_path; a longer place is skipped
            // rather than shortened.
            if (place.size() >= sizeof address.sun_path) continue;
            std::memcpy(address.sun_path, place.c_str(), place.size() + 1);
            fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Failing to make a socket at all ends the search, while a failed connect only moves
            // on to the next place.
            if (fd_ < 0) return false;
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                return true;
            ::close(fd_);
            fd_ = -1;
        }
        return false;
    }
    bool write(const std::string& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            // MSG_NOSIGNAL turns a window that closed its end into an error here instead of
            // SIGPIPE.
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            // Zero bytes sent also counts as failure, so the loop cannot spin.
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // The answer line without its LF; nothing when the window went away first or (with
    // a patience) did not answer in time.
    std::optional<std::string> readLine(int patienceMs) {
        std::string line;
        char buffer[4096];
        // Reading stops with nothing once maxLine bytes have come without a newline.
        while (line.size() < maxLine) {
            pollfd p{fd_, POLLIN, 0};
            // A patience of -1 makes poll wait without end, as a send does for its verdict; 0 from
            // poll is the timeout.
            const int ready = ::poll(&p, 1, patienceMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return std::nullopt;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            line.append(buffer, static_cast<std::size_t>(n));
            // The whole line so far is searched, so a newline arriving in any chunk ends the read.
            if (const std::size_t end = line.find('\n'); end != std::string::npos)
                return line.substr(0, end);
        }
        return std::nullopt;
    }

private:
    int fd_ = -1;
};

// The program's full path, used only to name it in messages.
std::string programPath(const ExecutableInfo& exe) {
    return (exe.folder / exe.name).string();
}

// Asks and reads the answer's fields, or says why there is none: the exit status then.
std::optional<std::vector<std::string>> ask(const ExecutableInfo& exe, const std::string& request,
                                            int patienceMs, std::ostream& err, int& status) {
    Connection connection;
    if (!connection.open(socketPlaces(exe))) {
        err << exe.name << ": no copy of " << programPath(exe)
            << " is running (its window answers scripts while it runs)\n";
        status = statusNoWindow;
        return std::nullopt;
    }
    std::optional<std::string> answer;
    // A failed write leaves answer empty, which is reported as a window that went away.
    if (connection.write(request)) answer = connection.readLine(patienceMs);
    std::optional<std::vector<std::string>> parts;
    if (answer) parts = fields(*answer);
    // Every answer needs a kind and at least one more field; fewer counts as not understood.
    if (!parts || parts->size() < 2) {
        err << exe.name << ": the window of " << programPath(exe)
            << (answer ? " gave an answer this program does not understand\n"
                       : " went away or did not answer\n");
        status = statusFailed;
        return std::nullopt;
    }
    return parts;
}

}  // namespace

int sendToWindow(const ExecutableInfo& exe, const std::string& number, const std::string& text,
                 std::ostream& out, std::ostream& err) {
    int status = statusFailed;
    // -1: a send waits as long as the window takes to give its verdict.
    const auto answer = ask(exe, line({greeting, "send", number, text}), -1, err, status);
    if (!answer) return status;
    const std::string& kind = (*answer)[0];
    if (kind == "sent") {
        out << (*answer)[1] << '\n';
        return statusOk;
    }
    err << (*answer)[1] << '\n';
    // A refusal of kind noboard exits 3, as when no window runs; any other kind but sent exits 1.
    return kind == "noboard" ? statusNoWindow : statusFailed;
}

int askStatus(const ExecutableInfo& exe, std::ostream& out, std::ostream& err) {
    int status = statusFailed;
    const auto answer = ask(exe, line({greeting, "status"}), statusPatienceMs, err, status);
    if (!answer) return status;
    // A status answer has exactly three fields: status, the word found or another, and the text.
    // Anything else puts its last field on err.
    if ((*answer)[0] != "status" || answer->size() != 3) {
        err << (*answer).back() << '\n';
        return statusFailed;
    }
    // The text is printed as it came, with no newline added; found gives 0, anything else 3.
    out << (*answer)[2];
    return (*answer)[1] == "found" ? statusOk : statusNoWindow;
}

}  // namespace script
