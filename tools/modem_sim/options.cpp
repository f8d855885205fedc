#include "options.h"

#include <charconv>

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
    "  --charset NAME character set at start and after ATZ: IRA (the default), GSM,\n"
    "                 UCS2 or 8859-1\n"
    "  --answer-delay MS\n"
    "                 send every answer MS milliseconds late, as on a slow network\n"
    "  --echo-ctrl-z  echo the Ctrl-Z that ends a message body\n"
    "  --ok-without-reference\n"
    "                 answer a sent message with OK alone, no +CMGS: <mr> line\n"
    "  --keep-sent    keep a copy of every message sent in the SIM memory, \"STO SENT\"\n"
    "  --keep-body    keep waiting for an unfinished message body when the client closes,\n"
    "                 as a modem behind a serial line does\n"
    "  --help         print this help\n"
    "\n"
    "  --control PATH make a FIFO at PATH and read event commands from it, one a line:\n"
    "                 restart [quectel|quiet], unplug MS, not-ready MS, say TEXT\n"
    "  --not-ready MS the SIM is not ready for SMS for MS milliseconds at start and\n"
    "                 after each restart\n"
    "  --sim-pin      the SIM asks for its PIN (any 4 to 8 digits) at start and after\n"
    "                 each restart\n";

namespace {

constexpr int kMaxAnswerDelayMs = 60'000;
constexpr int kMaxNotReadyMs = 600'000;

}  // namespace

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
        std::string charset;
        std::string delay;
        std::string not_ready;
        if (name == "--link") target = &opts.link;
        if (name == "--ident") target = &opts.ident;
        if (name == "--inbox") target = &opts.inbox;
        if (name == "--charset") target = &charset;
        if (name == "--answer-delay") target = &delay;
        if (name == "--control") target = &opts.control;
        if (name == "--not-ready") target = &not_ready;
        if (target) {
            if (!value) {
                if (i + 1 == args.size()) return {std::nullopt, name + " needs a value"};
                value = args[++i];
            }
            *target = *value;
            if (target == &charset) {
                const auto chosen = charset_from_name(charset);
                if (!chosen) return {std::nullopt, "unknown character set " + charset};
                opts.charset = *chosen;
            }
            if (target == &delay) {
                int ms = -1;
                const auto [end, err] =
                    std::from_chars(delay.data(), delay.data() + delay.size(), ms);
                if (err != std::errc() || end != delay.data() + delay.size() || ms < 0 ||
                    ms > kMaxAnswerDelayMs) {
                    return {std::nullopt, "--answer-delay takes milliseconds from 0 to " +
                                              std::to_string(kMaxAnswerDelayMs)};
                }
                opts.answer_delay_ms = ms;
            }
            if (target == &not_ready) {
                int ms = -1;
                const auto [end, err] =
                    std::from_chars(not_ready.data(), not_ready.data() + not_ready.size(), ms);
                if (err != std::errc() || end != not_ready.data() + not_ready.size() || ms < 0 ||
                    ms > kMaxNotReadyMs) {
                    return {std::nullopt, "--not-ready takes milliseconds from 0 to " +
                                              std::to_string(kMaxNotReadyMs)};
                }
                opts.not_ready_ms = ms;
            }
            continue;
        }
        bool* flag = nullptr;
        if (name == "--no-echo") flag = &opts.no_echo;
        if (name == "--fail-send") flag = &opts.fail_send;
        if (name == "--silent") flag = &opts.silent;
        if (name == "--trace") flag = &opts.trace;
        if (name == "--echo-ctrl-z") flag = &opts.echo_ctrl_z;
        if (name == "--ok-without-reference") flag = &opts.ok_without_reference;
        if (name == "--keep-sent") flag = &opts.keep_sent;
        if (name == "--keep-body") flag = &opts.keep_body;
        if (name == "--sim-pin") flag = &opts.sim_pin;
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
