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
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "client_watch.h"
#include "control_channel.h"
#include "control_command.h"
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

// The pseudo-terminal, its link and the watch on its clients: what goes when the USB adapter
// is pulled out, and comes back, maybe under another name, when it is plugged in again.
struct Device {
    explicit Device(const std::string& link_path)
        : link(link_path, pty.slave_path()), watch(pty.slave_path()) {}

    PseudoTerminal pty;
    DeviceLink link;
    ClientWatch watch;
};

class Server {
  public:
    using Clock = std::chrono::steady_clock;

    Server(Modem& modem, std::unique_ptr<Device> device, ControlChannel* control,
           const Options& opts)
        : modem_(modem),
          device_(std::move(device)),
          control_(control),
          link_path_(opts.link),
          trace_(opts.trace),
          answer_delay_(opts.answer_delay_ms),
          keep_body_(opts.keep_body),
          not_ready_(opts.not_ready_ms) {}

    // Serves until a stop signal arrives.
    void run(int signal_fd) {
        if (not_ready_.count() > 0) deliver(modem_.begin_not_ready(not_ready_, elapsed()));
        while (true) {
            const int master = device_ ? device_->pty.master() : -1;
            pollfd fds[4] = {
                {signal_fd, POLLIN, 0},
                {control_ ? control_->fd() : -1, POLLIN, 0},
                {device_ ? device_->watch.fd() : -1, POLLIN, 0},
                {master, static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT)), 0},
            };
            if (poll(fds, 4, poll_timeout()) < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), "poll");
            }
            if (fds[0].revents) return;
            // The modem's own doings first: a restart's boot ends before the bytes after it
            // are read.
            deliver(modem_.advance(elapsed()));
            if (back_at_ && *back_at_ <= Clock::now()) plug_in();
            if (device_ && device_->pty.master() == master) {
                if (fds[3].revents & (POLLERR | POLLNVAL | POLLHUP) && !(fds[3].revents & POLLIN)) {
                    // Cannot happen while the slave is held open; never spin on it.
                    throw std::runtime_error("the pseudo-terminal failed");
                }
                // Open and close events are read before the bytes that may follow them,
                // whether or not poll saw them in the same round: a client opens before it
                // writes.
                client_events();
                if (fds[3].revents & POLLIN) receive();
            }
            if (fds[1].revents) control();
            release_due();
            if (!pending_.empty() && device_) flush();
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

    bool connected() const { return device_ && device_->watch.connected(); }

    // The modem's time: milliseconds since the server started.
    Modem::Millis elapsed() const {
        return std::chrono::duration_cast<Modem::Millis>(Clock::now() - started_);
    }

    void client_events() {
        for (auto event : device_->watch.read_events()) {
            if (event == ClientWatch::Event::kFirstOpen) {
                trace({"client connected"});
            } else {
                // What nobody read is dropped, as a serial port drops it on close, so that the
                // next client does not read answers meant for this one. A command line the
                // client left unfinished goes with it; a message body only with --drop-body.
                device_->pty.discard_unread();
                pending_.clear();
                delayed_.clear();
                trace(modem_.reset_command_state(keep_body_));
                device_->pty.restore_raw();
                trace({"client disconnected"});
            }
        }
    }

    // Answers what arrived; the answer is dropped when the client has gone already.
    void receive() {
        char buf[4096];
        const ssize_t n = read(device_->pty.master(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR || errno == EIO) return;
            throw std::system_error(errno, std::generic_category(), "read");
        }
        deliver(modem_.feed_events(std::string_view(buf, static_cast<std::size_t>(n))));
        // Bytes that came after the last client closed (sent just before it did) are carried
        // out, but nobody is left to finish a line or body they started.
        if (!connected()) trace(modem_.reset_command_state(keep_body_));
    }

    // Echo goes out at once, answers after the answer delay, unsolicited lines at once but
    // behind whatever waits; without a client they are traced and dropped.
    void deliver(const std::vector<Modem::Event>& events) {
        const bool to_client = connected();
        for (const auto& event : events) {
            switch (event.kind) {
                case Modem::Event::Kind::kNote:
                    trace({event.text});
                    break;
                case Modem::Event::Kind::kEcho:
                    if (to_client) delayed_.push_back({Clock::now(), false, event.text});
                    break;
                case Modem::Event::Kind::kAnswer:
                case Modem::Event::Kind::kUnsolicited:
                    if (to_client) {
                        const bool late = event.kind == Modem::Event::Kind::kAnswer;
                        delayed_.push_back(
                            {Clock::now() + (late ? answer_delay_ : Modem::Millis(0)), true,
                             event.text});
                    } else {
                        trace({">> " + escape_bytes(event.text)});
                    }
                    break;
            }
            release_due();
        }
    }

    void control() {
        for (const auto& line : control_->read_lines()) {
            const auto parsed = parse_control(line);
            if (!parsed.command && parsed.error.empty()) continue;  // an empty line
            trace({"control: " + escape_bytes(line)});
            if (!parsed.command) {
                std::fprintf(stderr, "modem-sim: control: %s\n", parsed.error.c_str());
                continue;
            }
            const ControlCommand& cmd = *parsed.command;
            switch (cmd.kind) {
                case ControlCommand::Kind::kRestart:
                    delayed_.clear();  // answers not out yet are lost with the modem's memory
                    deliver(modem_.restart(cmd.form, elapsed()));
                    break;
                case ControlCommand::Kind::kUnplug:
                    unplug(cmd.length);
                    break;
                case ControlCommand::Kind::kNotReady:
                    deliver(modem_.begin_not_ready(cmd.length, elapsed()));
                    break;
                case ControlCommand::Kind::kSay:
                    deliver({{Modem::Event::Kind::kUnsolicited, "\r\n" + cmd.text + "\r\n"}});
                    break;
                case ControlCommand::Kind::kDeliver:
                    deliver(modem_.receive(cmd.delivery, elapsed()));
                    break;
                case ControlCommand::Kind::kRelease:
                    deliver(modem_.release(elapsed()));
                    break;
                case ControlCommand::Kind::kNetwork:
                    deliver(modem_.change_network(cmd.network, elapsed()));
                    break;
                case ControlCommand::Kind::kSimPuk:
                    deliver(modem_.ask_puk(elapsed()));
                    break;
                case ControlCommand::Kind::kReport:
                    modem_.choose_reports(cmd.reports);
                    break;
            }
        }
    }

    // The adapter is pulled out: the master side closes, so a client still holding the device
    // reads its end (and writes fail) as on a removed ttyUSB; the device node and the link
    // go. The modem behind it keeps its state; it never saw its client go, but a line it was
    // given goes as with any client that closes (a body stays, unless --drop-body).
    void unplug(Modem::Millis length) {
        if (device_) {
            pending_.clear();
            delayed_.clear();
            trace(modem_.reset_command_state(keep_body_));
            device_.reset();
            trace({"device gone"});
        }
        back_at_ = Clock::now() + length;
    }

    void plug_in() {
        back_at_.reset();
        device_ = std::make_unique<Device>(link_path_);
        trace({"device back: " + device_->pty.slave_path()});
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

    // Until the next delayed answer, step of the modem or return of the device is due, or
    // for ever.
    int poll_timeout() const {
        std::optional<Clock::time_point> next;
        const auto sooner = [&next](Clock::time_point at) {
            if (!next || at < *next) next = at;
        };
        if (!delayed_.empty()) sooner(delayed_.front().due);
        if (const auto due = modem_.next_due()) sooner(started_ + *due);
        if (back_at_) sooner(*back_at_);
        if (!next) return -1;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
    }

    void flush() {
        const ssize_t n = write(device_->pty.master(), pending_.data(), pending_.size());
        if (n > 0) pending_.erase(0, static_cast<std::size_t>(n));
        if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
            throw std::system_error(errno, std::generic_category(), "write");
        }
    }

    void trace(const std::vector<std::string>& lines) {
        if (trace_) print_lines(lines);
    }

    Modem& modem_;
    std::unique_ptr<Device> device_;  // empty while unplugged
    ControlChannel* control_;         // null without --control
    std::string link_path_;
    bool trace_;
    std::chrono::milliseconds answer_delay_;
    bool keep_body_;
    Modem::Millis not_ready_;
    Clock::time_point started_ = Clock::now();
    std::optional<Clock::time_point> back_at_;  // when an unplugged device comes back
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

    MessageStore store(opts.capacity, opts.first_index);
    if (!opts.inbox.empty()) {
        std::ifstream in(opts.inbox);
        if (!in) {
            std::fprintf(stderr, "modem-sim: cannot read %s\n", opts.inbox.c_str());
            return kExitUsage;
        }
        try {
            for (auto& message : read_inbox(in, opts.capacity)) store.add(std::move(message));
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
    config.not_ready_ms = opts.not_ready_ms;
    config.sim_pin = opts.sim_pin;
    config.cnmi = !opts.no_cnmi;
    config.cnmi_modes = opts.cnmi_modes;
    config.store_me = opts.store_me;
    config.answer_delay_ms = opts.answer_delay_ms;
    config.signal = opts.signal;
    config.registration = opts.registration;
    config.operator_name = opts.operator_name;
    config.lte = opts.lte;
    config.report_delay_ms = opts.report_delay_ms;
    Modem modem(config, std::move(store));

    std::signal(SIGPIPE, SIG_IGN);  // a closed stdout must not end the simulator
    try {
        const int signal_fd = stop_signal_fd();
        auto device = std::make_unique<Device>(opts.link);
        std::optional<ControlChannel> control;
        if (!opts.control.empty()) control.emplace(opts.control);
        std::printf("modem-sim ready: %s -> %s\n", opts.link.c_str(),
                    device->pty.slave_path().c_str());
        std::fflush(stdout);
        Server(modem, std::move(device), control ? &*control : nullptr, opts).run(signal_fd);
        close(signal_fd);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "modem-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
