#include "end_on_signals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include <QSocketNotifier>

namespace {

// SIGQUIT (Ctrl-\\ in a terminal) ends the program as SIGTERM does: ESC to a modem
// waiting for a body, the port closed and its lock file gone.
constexpr int endingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};
// [0] is written by the handler, [1] read on the main thread.
int signalPair[2] = {-1, -1};

void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPair[0], &byte, 1);
    errno = saved;
}

}  // namespace

EndOnSignals::EndOnSignals(std::function<void()> end) : end_(std::move(end)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalPair) != 0)
        throw std::runtime_error("no socket pair for signals");
    notifier_ = std::make_unique<QSocketNotifier>(signalPair[1], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        while (::read(signalPair[1], bytes, sizeof bytes) > 0) {
        }
        end_();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : endingSignals) ::sigaction(signal, &action, nullptr);
    // A reader of the trace that goes away must not end the program: the failed write
    // is reported as the trace's other failures are, and the program goes on.
    ::signal(SIGPIPE, SIG_IGN);
}

EndOnSignals::~EndOnSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : endingSignals) ::sigaction(signal, &action, nullptr);
    notifier_.reset();
    for (int& fd : signalPair) {
        ::close(fd);
        fd = -1;
    }
}
