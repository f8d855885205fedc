#pragma once

#include <string>
#include <vector>

namespace modem_sim {

// Tells when the first client opens the device and when the last one closes it, by watching
// open and close events on the device node. Every opener counts, not only serial clients.
class ClientWatch {
  public:
    enum class Event { kFirstOpen, kLastClose };

    // Without inotify (fd() < 0) no events come; the simulator works all the same.
    explicit ClientWatch(const std::string& device);
    ~ClientWatch();
    ClientWatch(const ClientWatch&) = delete;
    ClientWatch& operator=(const ClientWatch&) = delete;

    int fd() const { return fd_; }
    // Whether some client has the device open, as far as the events read so far tell; always
    // true without inotify.
    bool connected() const { return fd_ < 0 || clients_ > 0; }
    // Reads what is pending, without blocking.
    std::vector<Event> read_events();

  private:
    int fd_ = -1;
    int clients_ = 0;
};

}  // namespace modem_sim
