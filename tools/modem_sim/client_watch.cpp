/*
 * Counts the openers of a device node from inotify open and close events and reports only the
 * changes from none to one and from one to none. The constructor sets up a non-blocking watch,
 * read_events drains everything pending into clients_, and connected() reads that count. If setup
 * fails, fd_ stays -1.
 */
#include "client_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace modem_sim {

ClientWatch::ClientWatch(const std::string& device) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, device.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        close(fd_);
        fd_ = -1;
    }
}

ClientWatch::~ClientWatch() {
    if (fd_ >= 0) close(fd_);
}

// Loops until read returns nothing, which a non-blocking descriptor does when no events are
// pending.
std::vector<ClientWatch::Event> ClientWatch::read_events() {
    std::vector<Event> events;
    alignas(inotify_event) char buf[4096];
    while (fd_ >= 0) {
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t pos = 0; pos < n;) {
            inotify_event ev;
            std::memcpy(&ev, buf + pos, sizeof ev);
            // Each record is a header followed by ev.len bytes of name, so the next record starts
            // after both.
            pos += static_cast<ssize_t>(sizeof ev + ev.len);
            if (ev.mask & IN_Q_OVERFLOW) {
                clients_ = 1;  // lost count: assume someone is there until the next close
            } else if (ev.mask & IN_OPEN) {
                if (clients_++ == 0) events.push_back(Event::kFirstOpen);
            } else if (ev.mask & IN_CLOSE) {
                if (clients_ > 0 && --clients_ == 0) events.push_back(Event::kLastClose);
            }
        }
    }
    return events;
}

}  // namespace modem_sim
