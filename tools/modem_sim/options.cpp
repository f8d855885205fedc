#include "options.h"

namespace modem_sim {

const char* const kUsage =
    "usage: modem-sim --link PATH [options]\n"
    "Simulates the board's GSM modem on a pseudo-terminal that PATH links to.\n"
    "\n"
    "  --link PATH    symlink to create to the pseudo-terminal (required)\n"
    "  --ident TEXT   answer a bare AT with the line TEXT in place of OK\n"
    "  --no-echo      start with command echo off (as after ATE0)\n"
    "  --inbox FILE   messages stored at start, one a line: \"number\",\"text\"\n"
    "                 or \"number\",\"yy/MM/dd,hh:mm:ss+zz\",\"text\"\n"
    "  --fail-send    answer every message sent with +CMS ERROR: 500\n"
    "  --silent       answer nothing and echo nothing\n"
    "  --trace        print every line received and sent, and every message sent\n"
    "  --help         print this help\n";

ParsedOptions parse_options(const std::vector<std::string>& args) {
    Options opts;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        std::string* target = nullptr;
        if (name == "--link") target = &opts.link;
        if (name == "--ident") target = &opts.ident;
        if (name == "--inbox") target = &opts.inbox;
        if (target) {
            if (!value) {
                if (i + 1 == args.size()) return {std::nullopt, name + " needs a value"};
                value = args[++i];
            }
            *target = *value;
            continue;
        }
        bool* flag = nullptr;
        if (name == "--no-echo") flag = &opts.no_echo;
        if (name == "--fail-send") flag = &opts.fail_send;
        if (name == "--silent") flag = &opts.silent;
        if (name == "--trace") flag = &opts.trace;
        if (name == "--help" || name == "-h") flag = &opts.help;
        if (!flag) return {std::nullopt, "unknown option " + args[i]};
        if (value) return {std::nullopt, name + " takes no value"};
        *flag = true;
    }
    if (opts.help) return {opts, {}};
    if (opts.link.empty()) return {std::nullopt, "--link PATH is required"};
    return {opts, {}};
}

}  // namespace modem_sim
