#pragma once

#include <string>

namespace modem_sim {

// A symlink at a path the user chose, pointing to the pseudo-terminal. An older symlink there
// is replaced; anything else there is left alone and refused (std::runtime_error). The link is
// removed on destruction, unless something else has replaced it meanwhile.
class DeviceLink {
  public:
    DeviceLink(std::string path, std::string target);
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

  private:
    std::string path_;
    std::string target_;
};

}  // namespace modem_sim
