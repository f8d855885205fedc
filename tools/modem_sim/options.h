#pragma once

#include <optional>
#include <string>
#include <vector>

#include "charset.h"
#include "network.h"

namespace modem_sim {

struct Options {
    std::string link;   // where the symlink to the pseudo-terminal goes
    std::string ident;  // answer to a bare AT
    std::string inbox;  // file of messages stored at start
    bool no_echo = false;
    bool fail_send = false;
    bool silent = false;
    bool trace = false;
    bool help = false;
    Charset charset = Charset::kIra;  // AT+CSCS at start and after ATZ
    int answer_delay_ms = 0;          // how long each answer waits before it goes out
    bool echo_ctrl_z = false;
    bool ok_without_reference = false;
    bool keep_sent = false;  // a copy of every message sent goes into the SIM memory
    // An unfinished message body outlasts the client's close and an unplug, as behind a
    // serial line (off with --drop-body).
    bool keep_body = true;
    // The character sets AT+CSCS takes (--charsets), in their usual order; charset is one.
    std::vector<Charset> charsets{kAllCharsets.begin(), kAllCharsets.end()};

    // Events while running.
    std::string control;   // FIFO to read event commands from, if not empty
    int not_ready_ms = 0;  // SIM not ready for this long at start and after each restart
    bool sim_pin = false;  // the SIM asks for its PIN at start and after each restart

    // Message memory and messages arriving.
    int capacity = 30;                     // slots in each memory
    int first_index = 1;                   // the first slot's index: 0 or 1
    std::vector<int> cnmi_modes{0, 1, 2};  // the AT+CNMI <mode> values taken
    bool no_cnmi = false;                  // every AT+CNMI is refused
    bool store_me = false;                 // arriving messages go to the phone memory "ME"

    // The network at start, and status reports.
    int signal = 20;  // AT+CSQ's <rssi>
    Registration registration = Registration::kHome;
    std::string operator_name = "Telenor SRB";
    bool lte = false;            // AT+CEREG works
    int report_delay_ms = 2000;  // from a message sent to its status report
};

struct ParsedOptions {
    std::optional<Options> options;
    std::string error;  // set when options is empty
};

// Reads the command line (without the program name). Accepts "--opt value" and "--opt=value".
ParsedOptions parse_options(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace modem_sim
