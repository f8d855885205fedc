#pragma once

#include <string>

namespace modem_sim {

// A pseudo-terminal pair in raw mode, so that bytes pass unchanged both ways. The slave stays
// open here too: clients may then close and reopen it without the master seeing a hangup.
// Throws std::system_error when the system refuses.
class PseudoTerminal {
  public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master() const { return master_; }
    const std::string& slave_path() const { return slave_path_; }

    // Undoes the terminal settings a client left behind, exclusive use included.
    void restore_raw();
    // Drops what the modem sent that no client has read.
    void discard_unread();

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
};

}  // namespace modem_sim
