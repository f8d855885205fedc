/*
 * Turns the command-line arguments into Options, or into a message for the first error met, and
 * holds the usage text. Each argument is either a value option or a flag. A value option's text
 * comes after = or from the next argument. It is parsed and range-checked as it is read, so a
 * later repeat overrides an earlier one. Only after all arguments are read are --link and the
 * --charset/--charsets pair checked, and --help skips those checks. Small helpers split comma
 * lists and read whole numbers within bounds.
 */
#include "options.h"

#include <algorithm>
#include <charconv>

namespace modem_sim {

// The ranges this text gives for --capacity, --first-index, --signal and --report-delay are the
// bounds parse_options checks.
const char* const kUsage =
    "usage: modem-sim --link PATH [options]\n"
    "Simulates the board's GSM modem on a pseudo-terminal that PATH links to.\n"
    "\n"
    "  --link PATH    symlink to create to the pseudo-terminal (required)\n"
    "  --ident TEXT   answer a bare AT with the line TEXT in place of OK\n"
    "  --no-echo      start with command echo off (as after ATE0)\n"
    "  --inbox FILE   messages stored at start, one a line: \"number\",\"text\"\n"
    "                 or \"number\",\"yy/MM/dd,hh:mm:ss+zz\",\"text\"[,\"gsm|ucs2|8bit\"]\n"
    "  --fail-send    answer every message sent with +CMS ERROR: 500\n"
    "  --silent       answer nothing and echo nothing\n"
    "  --trace        print every line received and sent, and every message sent\n"
    "  --charset NAME character set at start and after ATZ: IRA (the default), GSM,\n"
    "                 UCS2 or 8859-1\n"
    "  --charsets LIST\n"
    "                 the character sets AT+CSCS takes, e.g. IRA,GSM,UCS2 (all four by\n"
    "                 default); --charset must be one of them\n"
    "  --answer-delay MS\n"
    "                 send every answer MS milliseconds late, as on a slow network\n"
    "  --echo-ctrl-z  echo the Ctrl-Z that ends a message body\n"
    "  --ok-without-reference\n"
    "                 answer a sent message with OK alone, no +CMGS: <mr> line\n"
    "  --keep-sent    keep a copy of every message sent in the SIM memory, \"STO SENT\"\n"
    "  --drop-body    drop an unfinished message body when the client closes or the\n"
    "                 device is unplugged, as a modem that sees its client go does\n"
    "                 (by default the body stays awaited, as behind a serial line)\n"
    "  --keep-body    the default: keep waiting for an unfinished message body\n"
    "  --help         print this help\n"
    "\n"
    "  --control PATH make a FIFO at PATH and read event commands from it, one a line:\n"
    "                 restart [quectel|quiet], unplug MS, not-ready MS, say TEXT,\n"
    "                 deliver \"number\",[\"timestamp\",]\"text\"[,\"coding\"] [order=2,1]\n"
    "                 [hold=N[,N]] [ref=N] [ref16], release, signal N,\n"
    "                 network home|roaming|searching|denied|unknown|none|lost|back,\n"
    "                 operator NAME, sim puk,\n"
    "                 report [trying] delivered|failed|expired|none|STATUS\n"
    "  --not-ready MS the SIM is not ready for SMS for MS milliseconds at start and\n"
    "                 after each restart\n"
    "  --sim-pin      the SIM asks for its PIN (any 4 to 8 digits) at start and after\n"
    "                 each restart\n"
    "\n"
    "  --capacity N   slots in the message memory, 1 to 255 (30 by default)\n"
    "  --first-index 0|1\n"
    "                 the index of the first slot (1 by default)\n"
    "  --cnmi-modes LIST\n"
    "                 the AT+CNMI <mode> values the module takes, e.g. 1 or 1,2 (0,1,2\n"
    "                 by default)\n"
    "  --no-cnmi      refuse every AT+CNMI with ERROR\n"
    "  --store-me     store arriving messages in the phone memory \"ME\" and announce\n"
    "                 them there, whatever AT+CPMS chose\n"
    "\n"
    "  --signal N     AT+CSQ's signal level at start: 0 to 31, or 99 for none (20 by default)\n"
    "  --network STATE\n"
    "                 the registration at start: home (the default), roaming, searching,\n"
    "                 denied, unknown or none\n"
    "  --operator NAME\n"
    "                 the operator AT+COPS? names (\"Telenor SRB\" by default)\n"
    "  --lte          an LTE module: AT+CEREG works, AT+COPS? names the access technology\n"
    "  --report-delay MS\n"
    "                 a status report comes MS milliseconds after its message (2000 by\n"
    "                 default, 0 to 600000)\n";

namespace {

// Upper bounds in milliseconds; a value above one is refused, not clamped.
constexpr int kMaxAnswerDelayMs = 60'000;
constexpr int kMaxNotReadyMs = 600'000;
constexpr int kMaxReportDelayMs = 600'000;

// "IRA,GSM,UCS2" as the sets it names, in their usual order; empty for an unknown or no name.
std::optional<std::vector<Charset>> charsets_from_list(std::string_view list) {
    // Each set is marked by its position in kAllCharsets, so the result follows that order
    // whatever order the list gives, and a set named twice appears once.
    std::vector<bool> named(kAllCharsets.size());
    while (true) {
        const auto comma = list.find(',');
        const auto chosen = charset_from_name(list.substr(0, comma));
        // One bad name rejects the whole list; a list that is returned holds at least the first
        // name, so it is never empty.
        if (!chosen) return std::nullopt;
        named[std::ranges::find(kAllCharsets, *chosen) - kAllCharsets.begin()] = true;
        if (comma == std::string_view::npos) break;
        // Drops the piece just read and its comma; a list ending in a comma leaves an empty last
        // piece for charset_from_name to judge.
        list.remove_prefix(comma + 1);
    }
    std::vector<Charset> out;
    for (std::size_t i = 0; i < kAllCharsets.size(); ++i) {
        if (named[i]) out.push_back(kAllCharsets[i]);
    }
    return out;
}

// A whole number from low to high, the whole text.
std::optional<int> whole_number(std::string_view text, int low, int high) {
    int n = 0;
    // from_chars takes no leading space or plus sign and reports a number too big for int as an
    // error, so "+5", " 5" and "99999999999" all fail. The end check refuses trailing text such as
    // "5ms", and an empty text fails for lack of digits.
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (err != std::errc() || end != text.data() + text.size() || n < low || n > high) {
        return std::nullopt;
    }
    return n;
}

// "1,2" as the modes it names, in order, each once; empty for anything else.
std::optional<std::vector<int>> cnmi_modes_from_list(std::string_view list) {
    std::vector<int> modes;
    while (true) {
        const auto comma = list.find(',');
        const auto mode = whole_number(list.substr(0, comma), 0, 2);
        if (!mode) return std::nullopt;
        // "2,1,2" becomes 1,2: repeats are dropped here, and the sort puts the rest in rising
        // order.
        if (std::ranges::find(modes, *mode) == modes.end()) modes.push_back(*mode);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    std::ranges::sort(modes);
    return modes;
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& args) {
    Options opts;
    bool charset_given = false;
    // Arguments are read left to right, and the first error returns at once with no Options.
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Copied so that "--name=value" can be cut down to its name; a text without the leading
        // dashes keeps any = and is then refused as unknown.
        std::string name = args[i];
        std::optional<std::string> value;
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // A value option fills one of the strings below, which are declared anew for each
        // argument; the string target points at tells the checks further down which option was
        // read.
        std::string* target = nullptr;
        std::string charset;
        std::string charsets;
        std::string delay;
        std::string not_ready;
        std::string capacity;
        std::string first_index;
        std::string cnmi_modes;
        std::string signal;
        std::string network;
        std::string report_delay;
        if (name == "--link") target = &opts.link;
        if (name == "--ident") target = &opts.ident;
        if (name == "--inbox") target = &opts.inbox;
        if (name == "--charset") target = &charset;
        if (name == "--charsets") target = &charsets;
        if (name == "--answer-delay") target = &delay;
        if (name == "--control") target = &opts.control;
        if (name == "--not-ready") target = &not_ready;
        if (name == "--capacity") target = &capacity;
        if (name == "--first-index") target = &first_index;
        if (name == "--cnmi-modes") target = &cnmi_modes;
        if (name == "--signal") target = &signal;
        if (name == "--network") target = &network;
        if (name == "--operator") target = &opts.operator_name;
        if (name == "--report-delay") target = &report_delay;
        if (target) {
            if (!value) {
                // A value option with no = takes the next argument whatever it is, so "--link
                // --trace" links to a path named --trace.
                if (i + 1 == args.size()) return {std::nullopt, name + " needs a value"};
                value = args[++i];
            }
            *target = *value;
            if (target == &charset) {
                const auto chosen = charset_from_name(charset);
                if (!chosen) return {std::nullopt, "unknown character set " + charset};
                opts.charset = *chosen;
                charset_given = true;
            }
            if (target == &charsets) {
                // --charsets may come before or after --charset, because their agreement is
                // checked only after all arguments are read.
                auto listed = charsets_from_list(charsets);
                if (!listed) {
                    return {std::nullopt, "--charsets: \"" + charsets +
                                              "\" is not a list of IRA, GSM, UCS2 or 8859-1 "
                                              "separated by commas"};
                }
                opts.charsets = std::move(*listed);
            }
            if (target == &delay) {
                int ms = -1;
                const auto [end, err] =
                    std::from_chars(delay.data(), delay.data() + delay.size(), ms);
                // The whole text must be digits giving 0 to kMaxAnswerDelayMs; "1500ms" fails the
                // end check, and "-5" parses but fails ms < 0.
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
                // The same test as for --answer-delay, with the larger bound kMaxNotReadyMs.
                if (err != std::errc() || end != not_ready.data() + not_ready.size() || ms < 0 ||
                    ms > kMaxNotReadyMs) {
                    return {std::nullopt, "--not-ready takes milliseconds from 0 to " +
                                              std::to_string(kMaxNotReadyMs)};
                }
                opts.not_ready_ms = ms;
            }
            if (target == &capacity) {
                const auto n = whole_number(capacity, 1, 255);
                if (!n) return {std::nullopt, "--capacity takes slots from 1 to 255"};
                opts.capacity = *n;
            }
            if (target == &first_index) {
                // Only 0 or 1 passes; "01" also passes, since from_chars reads leading zeros.
                const auto n = whole_number(first_index, 0, 1);
                if (!n) return {std::nullopt, "--first-index takes 0 or 1"};
                opts.first_index = *n;
            }
            if (target == &cnmi_modes) {
                auto modes = cnmi_modes_from_list(cnmi_modes);
                if (!modes) {
                    return {std::nullopt, "--cnmi-modes: \"" + cnmi_modes +
                                              "\" is not a list of 0, 1 or 2 separated by commas"};
                }
                opts.cnmi_modes = std::move(*modes);
            }
            if (target == &signal) {
                // The value is bounded by 99 first, then valid_signal refuses 32 to 98, so 50
                // passes the range but still fails.
                const auto rssi = whole_number(signal, 0, kUnknownSignal);
                if (!rssi || !valid_signal(*rssi)) {
                    return {std::nullopt, "--signal takes 0 to 31, or 99 for none"};
                }
                opts.signal = *rssi;
            }
            if (target == &network) {
                // This takes only the six words registration_name gives, so the control channel's
                // "lost" and "back" are refused here.
                const auto registration = registration_from_name(network);
                if (!registration) {
                    return {std::nullopt,
                            "--network takes home, roaming, searching, denied, unknown or none"};
                }
                opts.registration = *registration;
            }
            // The name is stored first, then checked: an empty name or one holding a double quote
            // fails the whole parse.
            if (target == &opts.operator_name &&
                (opts.operator_name.empty() || opts.operator_name.find('"') != std::string::npos)) {
                return {std::nullopt, "--operator needs a name, without quotes in it"};
            }
            if (target == &report_delay) {
                // whole_number does the same whole-text and range check that the two delay options
                // spell out inline.
                const auto ms = whole_number(report_delay, 0, kMaxReportDelayMs);
                if (!ms) {
                    return {std::nullopt, "--report-delay takes milliseconds from 0 to " +
                                              std::to_string(kMaxReportDelayMs)};
                }
                opts.report_delay_ms = *ms;
            }
            // Value options end here; anything else must be a flag.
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
        // A body outlasts its client unless --drop-body says otherwise; the last one given wins.
        bool keep = false, drop = false;
        if (name == "--keep-body") flag = &keep;
        if (name == "--drop-body") flag = &drop;
        if (name == "--sim-pin") flag = &opts.sim_pin;
        if (name == "--no-cnmi") flag = &opts.no_cnmi;
        if (name == "--store-me") flag = &opts.store_me;
        if (name == "--lte") flag = &opts.lte;
        if (name == "--help" || name == "-h") flag = &opts.help;
        // The error quotes the argument as typed, including any =value.
        if (!flag) return {std::nullopt, "unknown option " + args[i]};
        // A flag written as "--trace=1" reaches here with a value and is refused.
        if (value) return {std::nullopt, name + " takes no value"};
        *flag = true;
        // Only --keep-body or --drop-body sets keep or drop, and keep is true only for
        // --keep-body, so --drop-body clears keep_body and every other flag leaves it as it was.
        if (keep || drop) opts.keep_body = keep;
    }
    // --help returns what was parsed, skipping the --link and character set checks; arguments
    // after it are still parsed, and an error among them still wins.
    if (opts.help) return {opts, {}};
    if (opts.link.empty()) return {std::nullopt, "--link PATH is required"};
    // The starting set must be one the module accepts: with --charsets UCS2 and no --charset, the
    // module starts in UCS2, while an explicit --charset outside the list is an error.
    if (std::ranges::find(opts.charsets, opts.charset) == opts.charsets.end()) {
        // Without --charset the module starts in the first set it has.
        if (charset_given) {
            return {std::nullopt, "--charset " + std::string(charset_name(opts.charset)) +
                                      " is not among --charsets"};
        }
        opts.charset = opts.charsets.front();
    }
    return {opts, {}};
}

}  // namespace modem_sim
