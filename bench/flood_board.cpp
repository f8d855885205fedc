// flood-board: a board for the ingest benchmark. It opens a pseudo-terminal, links
// it where it is told, answers every AT command line with OK, and on command pours
// a stream of modem-like lines into it as fast as the reader takes them.
//
//   flood-board --link PATH [--mib N] [--short-lines N]
//
// stdout, one line each, flushed:
//   ready PATH -> /dev/pts/N     the device is there
//   heard AT+CMGF=1              a reader switched the modem to text mode
//   flooded BYTES SECONDS CPU    the stream is written and read to the end; CPU is
//                                the reader's utime+stime in clock ticks meanwhile
// stdin, one command a line:
//   flood PID                    pour the stream; PID is the reader, watched for CPU
//   flood-short PID              pour the short lines instead: N lines of two characters
//   quit (or end of input)       remove the link and end
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "modem_lines.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void die(const std::string& what) {
    std::cerr << "flood-board: " << what << ": " << std::strerror(errno) << '\n';
    std::exit(1);
}

// bytes of modem-like lines, each ending CR LF; the last line is whole, so the stream
// may end a little past bytes.
std::string makeStream(std::size_t bytes) {
    ModemLines lines;
    std::string out;
    out.reserve(bytes + 256);
    while (out.size() < bytes) {
        out += lines.next();
        out += "\r\n";
    }
    return out;
}

// count lines of two characters each, "00" to "99" in turn, each ending CR LF.
std::string shortStream(std::size_t count) {
    std::string out;
    out.reserve(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        out += static_cast<char>('0' + i / 10 % 10);
        out += static_cast<char>('0' + i % 10);
        out += "\r\n";
    }
    return out;
}

long readerTicks(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold spaces.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

class Board {
public:
    Board(fs::path link, std::size_t bytes, std::size_t shortLines)
        : link_(std::move(link)), stream_(makeStream(bytes)), short_(shortStream(shortLines)) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            die("pseudo-terminal");
        const char* name = ::ptsname(master_);
        if (!name) die("ptsname");
        slaveName_ = name;
        // Kept open here, so readers may come and go, and so that the bytes waiting
        // for the reader can be counted on this side.
        slave_ = ::open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) die("open " + slaveName_);
        termios raw{};
        if (::tcgetattr(slave_, &raw) != 0) die("tcgetattr");
        ::cfmakeraw(&raw);
        if (::tcsetattr(slave_, TCSANOW, &raw) != 0) die("tcsetattr");
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        std::error_code ec;
        if (fs::is_symlink(link_, ec)) fs::remove(link_, ec);
        fs::create_symlink(slaveName_, link_, ec);
        if (ec) {
            errno = ec.value();
            die("link " + link_.string());
        }
        say("ready " + link_.string() + " -> " + slaveName_);
    }

    ~Board() {
        std::error_code ec;
        if (fs::read_symlink(link_, ec) == slaveName_) fs::remove(link_, ec);
    }

    // Answers commands until stdin says quit or ends.
    void run() {
        std::string command;
        for (;;) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                die("poll");
            }
            if (fds[0].revents & POLLIN) answer();
            if (fds[1].revents & (POLLIN | POLLHUP)) {
                char c = 0;
                const ssize_t n = ::read(STDIN_FILENO, &c, 1);
                if (n <= 0) return;
                if (c != '\n') {
                    command += c;
                    continue;
                }
                if (command == "quit") return;
                if (command.rfind("flood ", 0) == 0) flood(std::stoi(command.substr(6)), stream_);
                if (command.rfind("flood-short ", 0) == 0)
                    flood(std::stoi(command.substr(12)), short_);
                command.clear();
            }
        }
    }

private:
    static void say(const std::string& line) { std::cout << line << std::endl; }

    // Reads what the reader wrote; every whole line starting with AT gets OK.
    void answer() {
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return;  // no reader on the other side just now
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\n') continue;
            if (c != '\r') {
                if (heard_.size() < 4096) heard_ += c;
                continue;
            }
            const std::size_t at = heard_.find("AT");
            if (at != std::string::npos) {
                const std::string line = heard_.substr(at);
                writeAll("\r\nOK\r\n");
                if (line == "AT+CMGF=1") say("heard AT+CMGF=1");
            }
            heard_.clear();
        }
    }

    void writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(master_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) die("write");
            pollfd out{master_, POLLOUT, 0};
            ::poll(&out, 1, 100);
            discardInput();
        }
    }

    // The reader does not speak during the flood; whatever it says is dropped.
    void discardInput() {
        char buffer[4096];
        while (::read(master_, buffer, sizeof buffer) > 0) {
        }
    }

    int waitingForReader() const {
        int n = 0;
        if (::ioctl(slave_, FIONREAD, &n) != 0) return -1;
        return n;
    }

    // Pours the stream, then waits until the reader has taken every byte and its CPU
    // time has stood still for a while: then it has handled all it read.
    void flood(int reader, std::string_view stream) {
        const long before = readerTicks(reader);
        const auto start = Clock::now();
        writeAll(stream);
        long last = readerTicks(reader);
        auto still = Clock::now();
        while (Clock::now() - still < std::chrono::milliseconds(500)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            discardInput();
            const long now = readerTicks(reader);
            if (now != last || waitingForReader() != 0) {
                last = now;
                still = Clock::now();
            }
        }
        const double seconds = std::chrono::duration<double>(still - start).count();
        say("flooded " + std::to_string(stream.size()) + ' ' + std::to_string(seconds) + ' ' +
            std::to_string(last - before));
    }

    fs::path link_;
    std::string stream_;
    std::string short_;
    std::string slaveName_;
    int master_ = -1;
    int slave_ = -1;
    std::string heard_;
};

}  // namespace

int main(int argc, char* argv[]) {
    fs::path link;
    std::size_t mib = 20, shortLines = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--link" && i + 1 < argc) {
            link = argv[++i];
        } else if (arg == "--mib" && i + 1 < argc) {
            mib = std::stoul(argv[++i]);
        } else if (arg == "--short-lines" && i + 1 < argc) {
            shortLines = std::stoul(argv[++i]);
        } else {
            std::cerr << "usage: flood-board --link PATH [--mib N] [--short-lines N]\n";
            return 2;
        }
    }
    if (link.empty()) {
        std::cerr << "usage: flood-board --link PATH [--mib N] [--short-lines N]\n";
        return 2;
    }
    Board board(link, mib * 1024 * 1024, shortLines);
    board.run();
    return 0;
}
