#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace modem_sim {

// A FIFO at a path the user chose, read a line at a time by whoever writes to it (echo, a
// script), one writer after another. An older FIFO at the path is replaced; anything else
// there is left alone and refused (std::runtime_error). The FIFO is removed on destruction,
// unless something else has taken its place meanwhile.
class ControlChannel {
  public:
    static constexpr std::size_t kMaxLine = 4096;  // longer lines are dropped

    explicit ControlChannel(std::string path);
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    int fd() const { return fd_; }
    // The lines that are complete, without their line feeds; reads without blocking. When the
    // last writer has gone, an unfinished last line counts as complete.
    std::vector<std::string> read_lines();

  private:
    void open_reader();

    std::string path_;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::string partial_;
    bool overlong_ = false;
};

}  // namespace modem_sim
