// modem-sim: the board's GSM modem on a pseudo-terminal, for testing clients without hardware.
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "client_watch.h"
#include "device_link.h"
#include "escape.h"
#include "inbox_file.h"
#include "modem.h"
#include "options.h"
#include "pseudo_terminal.h"

namespace {

using namespace modem_sim;

// Output waiting for a client that does not read is kept up to this size, then dropped, as a
// serial line would lose it.
constexpr std::size_t kMaxPending = 64 * 1024;

constexpr int kExitUsage = 2;

void print_lines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    if (!lines.empty()) std::fflush(stdout);
}

// Blocks the stop signals and returns a descriptor that reports them.
int stop_signal_fd() {
    sigset_t set;
    sigemptyset(&set);
    // Blocked signals are queued even where they are ignored, as SIGINT is for a background
    // job of a script, so the signalfd sees them all the same.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "sigprocmask");
    }
    const int fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "signalfd");
    return fd;
}

class Server {
  public:
    using Clock = std::chrono::steady_clock;

    Server(Modem& modem, PseudoTerminal& pty, bool trace, std::chrono::milliseconds answer_delay,
           bool keep_body)
        : modem_(modem),
          pty_(pty),
          trace_(trace),
          answer_delay_(answer_delay),
          keep_body_(keep_body) {}

    // Serves until a stop signal arrives.
    void run(int signal_fd, ClientWatch& watch) {
        while (true) {
            pollfd fds[3] = {
                {signal_fd, POLLIN, 0},
                {watch.fd(), POLLIN, 0},
                {pty_.master(), static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT)), 0},
            };
            if (poll(fds, 3, poll_timeout()) < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), "poll");
            }
            if (fds[0].revents) return;
            if (fds[2].revents & (POLLERR | POLLNVAL | POLLHUP) && !(fds[2].revents & POLLIN)) {
                // Cannot happen while the slave is held open; never spin on it.
                throw std::runtime_error("the pseudo-terminal failed");
            }
            // Open and close events are read before the bytes that may follow them, whether
            // or not poll saw them in the same round: a client opens before it writes.
            client_events(watch);
            if (fds[2].revents & POLLIN) receive(watch.connected());
            release_due();
            if (!pending_.empty()) flush();
        }
    }

  private:
    // Bytes on their way to the client; an answer goes out at its time, and nothing
    // overtakes an answer still waiting.
    struct Delayed {
        Clock::time_point due;
        bool answer = false;
        std::string bytes;
    };

    void client_events(ClientWatch& watch) {
        for (auto event : watch.read_events()) {
            if (event == ClientWatch::Event::kFirstOpen) {
                trace({"client connected"});
            } else {
                // What nobody read is dropped, as a serial port drops it on close, so that the
                // next client does not read answers meant for this one. A command line or
                // message body the client left unfinished goes with it.
                pty_.discard_unread();
                pending_.clear();
                delayed_.clear();
                trace(modem_.reset_command_state(keep_body_));
                pty_.restore_raw();
                trace({"client disconnected"});
            }
        }
    }

    // Answers what arrived; the answer is dropped when the client has gone already.
    void receive(bool connected) {
        char buf[4096];
        const ssize_t n = read(pty_.master(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR || errno == EIO) return;
            throw std::system_error(errno, std::generic_category(), "read");
        }
        const auto events = modem_.feed_events(std::string_view(buf, static_cast<std::size_t>(n)));
        for (const auto& event : events) {
            switch (event.kind) {
                case Modem::Event::Kind::kNote:
                    trace({event.text});
                    break;
                case Modem::Event::Kind::kEcho:
                    if (connected) delayed_.push_back({Clock::now(), false, event.text});
                    break;
                case Modem::Event::Kind::kAnswer:
                    if (connected) {
                        delayed_.push_back({Clock::now() + answer_delay_, true, event.text});
                    } else {
                        trace({">> " + escape_bytes(event.text)});
                    }
                    break;
            }
            release_due();
        }
        // Bytes that came after the last client closed (sent just before it did) are carried
        // out, but nobody is left to finish a line or body they started.
        if (!connected) trace(modem_.reset_command_state(keep_body_));
    }

    void release_due() {
        const auto now = Clock::now();
        while (!delayed_.empty() && delayed_.front().due <= now) {
            Delayed& out = delayed_.front();
            if (out.answer) trace({">> " + escape_bytes(out.bytes)});
            pending_ += std::string_view(out.bytes).substr(
                0,
                std::min(out.bytes.size(), kMaxPending - std::min(kMaxPending, pending_.size())));
            delayed_.pop_front();
        }
    }

    // Until the next delayed answer is due, or for ever.
    int poll_timeout() const {
        if (delayed_.empty()) return -1;
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(delayed_.front().due - Clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
    }

    void flush() {
        const ssize_t n = write(pty_.master(), pending_.data(), pending_.size());
        if (n > 0) pending_.erase(0, static_cast<std::size_t>(n));
        if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
            throw std::system_error(errno, std::generic_category(), "write");
        }
    }

    void trace(const std::vector<std::string>& lines) {
        if (trace_) print_lines(lines);
    }

    Modem& modem_;
    PseudoTerminal& pty_;
    bool trace_;
    std::chrono::milliseconds answer_delay_;
    bool keep_body_;
    std::deque<Delayed> delayed_;
    std::string pending_;
};

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "modem-sim: %s\n%s", parsed.error.c_str(), kUsage);
        return kExitUsage;
    }
    const Options& opts = *parsed.options;
    if (opts.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    MessageStore store;
    if (!opts.inbox.empty()) {
        std::ifstream in(opts.inbox);
        if (!in) {
            std::fprintf(stderr, "modem-sim: cannot read %s\n", opts.inbox.c_str());
            return kExitUsage;
        }
        try {
            for (auto& message : read_inbox(in)) store.add(std::move(message));
        } catch (const InboxError& e) {
            std::fprintf(stderr, "modem-sim: %s: %s\n", opts.inbox.c_str(), e.what());
            return kExitUsage;
        }
    }

    ModemConfig config;
    config.ident = opts.ident;
    config.echo = !opts.no_echo;
    config.fail_send = opts.fail_send;
    config.silent = opts.silent;
    config.charset = opts.charset;
    config.charsets = opts.charsets;
    config.echo_ctrl_z = opts.echo_ctrl_z;
    config.ok_without_reference = opts.ok_without_reference;
    config.keep_sent = opts.keep_sent;
    Modem modem(config, std::move(store));

    std::signal(SIGPIPE, SIG_IGN);  // a closed stdout must not end the simulator
    try {
        const int signal_fd = stop_signal_fd();
        PseudoTerminal pty;
        DeviceLink link(opts.link, pty.slave_path());
        ClientWatch watch(pty.slave_path());
        std::printf("modem-sim ready: %s -> %s\n", opts.link.c_str(), pty.slave_path().c_str());
        std::fflush(stdout);
        Server(modem, pty, opts.trace, std::chrono::milliseconds(opts.answer_delay_ms),
               opts.keep_body)
            .run(signal_fd, watch);
        close(signal_fd);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "modem-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
