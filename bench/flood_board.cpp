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
//   pacing RATE                  the lines have begun to come at RATE a second
//   paced LINES SECONDS          they stopped: LINES lines were written in SECONDS
// stdin, one command a line:
//   flood PID                    pour the stream; PID is the reader, watched for CPU
//   flood-short PID              pour the short lines instead: N lines of two characters
//   pace RATE                    send the stream's lines at RATE lines a second, each
//                                line written by itself as a board sends it, from the
//                                stream's start and round again, until told otherwise
//   stop                         stop sending them
//   quit (or end of input)       remove the link and end
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

    // Answers commands until stdin says quit or ends; sends the paced lines when due.
    void run() {
        std::string command;
        for (;;) {
            // While pacing, the wait ends when the next line is due.
            timespec wait{};
            timespec* timeout = nullptr;
            if (rate_ > 0) {
                sendDueLines();
                const auto left = std::max(Clock::duration::zero(), nextLine_ - Clock::now());
                wait.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(left).count();
                wait.tv_nsec = (left - std::chrono::seconds(wait.tv_sec)).count();
                timeout = &wait;
            }
            pollfd fds[2] = {{master_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            if (::ppoll(fds, 2, timeout, nullptr) < 0) {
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
                if (command.rfind("pace ", 0) == 0) pace(std::stoi(command.substr(5)));
                if (command == "stop") pace(0);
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

    // Starts (RATE > 0) or stops sending the stream's lines at RATE lines a second.
    void pace(int rate) {
        if (rate_ > 0) {
            const double seconds = std::chrono::duration<double>(Clock::now() - paceStart_).count();
            say("paced " + std::to_string(paced_) + ' ' + std::to_string(seconds));
        }
        rate_ = std::max(0, rate);
        if (rate_ == 0) return;
        paced_ = 0;
        paceStart_ = nextLine_ = Clock::now();
        say("pacing " + std::to_string(rate_));
    }

    // Writes each line that is due, one write a line. A reader that falls behind holds
    // the board back, as the kernel's buffer fills; the lines then come as fast as it
    // takes them until the board is on time again.
    void sendDueLines() {
        const auto every = std::chrono::nanoseconds(1'000'000'000 / rate_);
        while (Clock::now() >= nextLine_) {
            std::size_t end = stream_.find('\n', streamAt_);
            end = end == std::string::npos ? stream_.size() : end + 1;
            writeAll(std::string_view(stream_).substr(streamAt_, end - streamAt_));
            streamAt_ = end < stream_.size() ? end : 0;
            ++paced_;
            nextLine_ += every;
        }
    }

    fs::path link_;
    std::string stream_;
    std::string short_;
    std::string slaveName_;
    int master_ = -1;
    int slave_ = -1;
    std::string heard_;
    int rate_ = 0;  // paced lines a second; 0: not pacing
    long paced_ = 0;
    std::size_t streamAt_ = 0;
    Clock::time_point paceStart_, nextLine_;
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
