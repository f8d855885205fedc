/*
 * Turns the bytes a client writes into Event lists. feed_events sends each byte either to
 * command-line handling or to message-body handling. Those queue echo, answers and trace notes in
 * events_, and the caller takes all of them at once. A CR ends a line: the line must start with
 * AT, is split into commands, and each command is dispatched through kHandlers or by the shape of
 * its name, until the first result that is not OK. A set +CMGS switches to body mode, where Ctrl-Z
 * sends the body through finish_body and Esc cancels it. line_, body_, in_body_ and the settings
 * reset_profile restores are shared by all of these paths.
 */
#include "modem.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "charset.h"
#include "escape.h"
#include "pdu.h"

namespace modem_sim {

namespace {

constexpr char kBackspace = 0x08;
constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;

const std::string kOk = "\r\nOK\r\n";
const std::string kError = "\r\nERROR\r\n";
const std::string kPrompt = "\r\n> ";

constexpr int kCmsNoNetwork = 331;

std::string cms_error(int code) {
    return "\r\n+CMS ERROR: " + std::to_string(code) + "\r\n";
}

// Where the command starts: leading spaces and control bytes a client may send to flush the
// line are skipped.
std::string_view skip_leading_noise(std::string_view line) {
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
    return line;
}

}  // namespace

// Names are matched exactly; the splitter has upper-cased them.
const Modem::HandlerEntry Modem::kHandlers[] = {
    {"E", &Modem::basic_echo},
    {"V", &Modem::basic_verbose},
    {"Q", &Modem::basic_quiet},
    {"Z", &Modem::basic_reset},
    {"&F", &Modem::basic_reset},
    {"I", &Modem::basic_info},
    {"&C", &Modem::basic_ok},
    {"&D", &Modem::basic_ok},
    {"&K", &Modem::basic_ok},
    {"&W", &Modem::basic_ok},
    {"X", &Modem::basic_ok},
    {"+CGMI", &Modem::manufacturer},
    {"+GMI", &Modem::manufacturer},
    {"+CGMM", &Modem::model},
    {"+GMM", &Modem::model},
    {"+CGMR", &Modem::revision},
    {"+GMR", &Modem::revision},
    {"+CGSN", &Modem::serial},
    {"+GSN", &Modem::serial},
    {"+CIMI", &Modem::imsi},
    {"+CPIN", &Modem::pin},
    {"+CFUN", &Modem::functionality},
    {"+CSQ", &Modem::signal},
    {"+CBC", &Modem::battery},
    {"+CREG", &Modem::registration},
    {"+CEREG", &Modem::eps_registration},
    {"+COPS", &Modem::operator_info},
    {"+CMEE", &Modem::error_mode},
    {"+CSCS", &Modem::charset},
    {"+CSCA", &Modem::service_centre},
    {"+CSMS", &Modem::message_service},
    {"+CPMS", &Modem::storage},
    {"+CNMI", &Modem::indications},
    {"+CMGF", &Modem::message_format},
    {"+CSMP", &Modem::text_parameters},
    {"+CSDH", &Modem::show_header},
    {"+CHUP", &Modem::hang_up},
    {"+CMGS", &Modem::send_message},
    {"+CMGR", &Modem::read_message},
    {"+CMGL", &Modem::list_messages},
    {"+CMGD", &Modem::delete_message},
    {"+AOH", &Modem::all_outputs_on},
    {"+AOL", &Modem::all_outputs_off},
    {"+AOR", &Modem::report_outputs},
};

// The phone and status-report memories copy the inbox's capacity and first index.
Modem::Modem(ModemConfig config, MessageStore store)
    : config_(std::move(config)),
      store_(std::move(store)),
      phone_store_(store_.capacity(), store_.first_index()),
      report_store_(store_.capacity(), store_.first_index()),
      signal_(config_.signal),
      // A network that comes back to a module that started without a signal brings one.
      signal_before_loss_(config_.signal == kUnknownSignal ? ModemConfig{}.signal : config_.signal),
      registration_(config_.registration),
      operator_name_(config_.operator_name) {
    // reset_profile reads config_, which the initializer list has already filled.
    reset_profile();
    // A long message delivered later takes a reference of its own, after those at start.
    for (int index : store_.used_indexes()) {
        if (const auto part = read_header(store_.at(index)->header).part) {
            // Starting parts with references 1 and 2 leave next_incoming_reference_ at 3 or more.
            next_incoming_reference_ = std::max(next_incoming_reference_, part->reference + 1);
        }
    }
    // A configured SIM PIN starts the modem with the SIM locked and SMS not ready.
    if (config_.sim_pin) {
        sim_ = Sim::kPinRequired;
        sms_ready_ = false;
    }
}

void Modem::reset_profile() {
    // Echo and character set come from the configuration; the other settings return to fixed
    // defaults.
    echo_ = config_.echo;
    text_mode_ = false;
    charset_ = config_.charset;
    text_parameters_ = kDefaultTextParameters;
    error_mode_ = 0;
    registration_mode_ = 0;
    eps_registration_mode_ = 0;
    show_header_ = false;
    indications_ = {};
}

std::vector<Modem::Event> Modem::feed_events(std::string_view bytes) {
    if (deaf_) {  // still booting: the bytes are lost
        unheard(bytes);
        return std::exchange(events_, {});
    }
    for (char c : bytes) {
        if (in_body_) {
            feed_body_byte(c);
        } else {
            feed_command_byte(c);
        }
    }
    // In silent mode the bytes are still processed, so a body is still collected, but everything
    // except notes is dropped.
    if (config_.silent)
        std::erase_if(events_, [](const Event& e) { return e.kind != Event::Kind::kNote; });
    // The exchange hands over the queued events and leaves events_ empty for the next call.
    return std::exchange(events_, {});
}

std::string Modem::feed(std::string_view bytes) {
    std::string out;
    // Joins the events into one string. Notes go only to trace_. Answers and unsolicited lines are
    // traced with ">>" and, like echo, added to the output.
    for (auto& event : feed_events(bytes)) {
        if (event.kind == Event::Kind::kNote) {
            trace_.push_back(std::move(event.text));
            continue;
        }
        if (event.kind == Event::Kind::kAnswer || event.kind == Event::Kind::kUnsolicited) {
            trace_.push_back(">> " + escape_bytes(event.text));
        }
        out += event.text;
    }
    return out;
}

std::vector<std::string> Modem::reset_command_state(bool keep_body) {
    // Keeping a body that is in progress changes nothing. Otherwise the unfinished text, which is
    // line_ or the body since its last prompt, is returned as one "<<" line. All line and body
    // state is then cleared, ending body mode without any answer.
    if (keep_body && in_body_) return {};
    std::vector<std::string> dropped;
    const std::string_view unfinished =
        in_body_ ? std::string_view(body_).substr(body_line_start_) : std::string_view(line_);
    if (!unfinished.empty()) dropped.push_back("<< " + escape_bytes(unfinished));
    line_.clear();
    line_overflow_ = false;
    in_body_ = false;
    body_.clear();
    body_line_start_ = 0;
    body_overflow_ = false;
    return dropped;
}

std::vector<std::string> Modem::take_trace() {
    return std::exchange(trace_, {});
}

std::string Modem::outputs_text() const {
    std::string text;
    // Output i that is on gives '1' at position i of the text.
    for (std::size_t i = 0; i < kOutputs; ++i) text += outputs_[i] ? '1' : '0';
    return text;
}

void Modem::feed_command_byte(char c) {
    // LF is neither echoed nor stored, so CRLF acts like a plain CR. Every other byte, backspace
    // and CR included, is echoed.
    if (c == '\n') return;
    echo(c);
    if (c == '\r') {
        execute_line();
        line_.clear();
        line_overflow_ = false;
        // A line that opened a body gets answered() only when that body ends with Ctrl-Z or Esc.
        if (!in_body_) answered();
    } else if (c == kBackspace) {
        // A backspace removes the last stored byte and does nothing on an empty line.
        if (!line_.empty()) line_.pop_back();
    } else if (line_.size() < kMaxLine) {
        line_ += c;
    } else {
        // Bytes beyond kMaxLine are dropped, and the flag makes the line answer ERROR.
        line_overflow_ = true;
    }
}

void Modem::feed_body_byte(char c) {
    if (c == kCtrlZ || c == kEsc) {
        // The trace shows the last body line together with its terminator.
        trace_received(body_.substr(body_line_start_) + c);
        // Ctrl-Z is echoed only with echo_ctrl_z; Esc is never echoed.
        if (c == kCtrlZ && config_.echo_ctrl_z) echo(c);
        in_body_ = false;
        if (c == kCtrlZ) {
            finish_body();
        } else {
            respond(kOk);  // cancelled: nothing is sent
        }
        body_.clear();
        answered();
        return;
    }
    echo(c);
    // In PDU mode line breaks are echoed but neither stored nor prompted.
    if (body_is_pdu_ && (c == '\r' || c == '\n')) return;
    if (body_.size() < kMaxBody) {
        body_ += c;
    } else {
        // Bytes beyond kMaxBody are dropped. The flag makes finish_body refuse the body and also
        // stops further prompts.
        body_overflow_ = true;
    }
    if (c == '\r' && !body_overflow_) {
        // Text mode takes a multi-line body: each line gets a fresh prompt.
        trace_received(std::string_view(body_).substr(body_line_start_));
        body_line_start_ = body_.size();
        respond(kPrompt);
    }
}

void Modem::execute_line() {
    trace_received(line_ + '\r');
    // Silent mode traces the received line but never answers it.
    if (config_.silent) return;
    if (line_overflow_) {
        respond(kError);
        return;
    }
    const std::string_view line = skip_leading_noise(line_);
    // A line made only of noise bytes gets no answer at all.
    if (line.empty()) return;
    // "at", "At" and "AT" are all accepted. Anything shorter, or with another start, answers
    // ERROR.
    if (line.size() < 2 || std::toupper(static_cast<unsigned char>(line[0])) != 'A' ||
        std::toupper(static_cast<unsigned char>(line[1])) != 'T') {
        respond(kError);
        return;
    }
    respond(run_commands(line.substr(2)));
}

std::string Modem::run_commands(std::string_view after_at) {
    const auto commands = split_commands(after_at);
    if (!commands) return kError;
    if (commands->empty()) {
        // A bare "AT" answers OK, or the configured ident text in place of OK.
        return config_.ident.empty() ? kOk : "\r\n" + config_.ident + "\r\n";
    }
    std::string reply;
    // Each command adds its information lines to reply. The first failure returns the information
    // gathered so far plus its error, and later commands do not run, although earlier ones have
    // already changed state.
    for (std::size_t i = 0; i < commands->size(); ++i) {
        const Final result = run((*commands)[i], reply);
        switch (result.kind) {
            case FinalKind::kOk:
                break;
            case FinalKind::kError:
                return reply + kError;
            case FinalKind::kCmsError:
                return reply + cms_error(result.code);
            case FinalKind::kCmeError:
                return reply + "\r\n+CME ERROR: " + std::to_string(result.code) + "\r\n";
            case FinalKind::kPrompt:
                // A prompt is valid only from the last command. In "AT+CMGS=...;+CMGF=1" body mode
                // is undone and ERROR is returned.
                if (i + 1 != commands->size()) {  // the body has to follow the prompt
                    in_body_ = false;
                    return reply + kError;
                }
                return reply + kPrompt;
        }
    }
    return reply + kOk;
}

Modem::Final Modem::run(const Command& cmd, std::string& info) {
    // The refusal check comes before any lookup.
    if (const auto refused = refusal(cmd)) return *refused;
    for (const auto& entry : kHandlers) {
        if (entry.name == cmd.name) return (this->*entry.handler)(cmd, info);
    }
    // "S" followed by at least one more character is an S register; a bare "S" is not.
    if (cmd.name.size() > 1 && cmd.name[0] == 'S' && cmd.name != "S") return s_register(cmd, info);
    // "+O", then at least one character, then H or L, as in "+O1H". Any other unknown name answers
    // ERROR.
    if (cmd.name.size() >= 4 && cmd.name.starts_with("+O") &&
        (cmd.name.back() == 'H' || cmd.name.back() == 'L')) {
        return switch_output(cmd, info);
    }
    return {FinalKind::kError};
}

void Modem::finish_body() {
    if (body_overflow_) {
        body_overflow_ = false;
        // An overflowing body answers 304 in PDU mode and 305 in text mode.
        respond(cms_error(body_is_pdu_ ? 304 : 305));
        return;
    }
    SubmitPdu message;
    if (body_is_pdu_) {
        std::string hex;
        for (char c : body_) {
            if (!std::isspace(static_cast<unsigned char>(c))) hex += c;
        }
        // send_length_ is the length given to AT+CMGS, which decode_submit receives with the hex.
        auto decoded = decode_submit(hex, send_length_);
        if (!decoded.pdu) {
            trace("SMS PDU refused: " + decoded.error);
            respond(cms_error(304));
            return;
        }
        message = std::move(*decoded.pdu);
    } else {
        auto decoded = body_text();
        if (!decoded) {
            respond(cms_error(304));
            return;
        }
        message.number = send_number_;
        message.text = std::move(*decoded);
        // The alphabet comes from text_parameters_[3] and the report request from a bit of
        // text_parameters_[0].
        message.alphabet = alphabet_of(static_cast<unsigned>(text_parameters_[3]));
        message.report_requested = (text_parameters_[0] & kStatusReportRequest) != 0;
    }
    // Without a network nothing can be sent.
    if (!is_registered(registration_)) {
        trace("SMS to \"" + escape_bytes(message.number) +
              "\" refused, no network: " + escape_bytes(message.text));
        respond(cms_error(kCmsNoNetwork));
        return;
    }
    if (keep_full(message)) {
        trace("SMS to \"" + escape_bytes(message.number) +
              "\" refused, memory full: " + escape_bytes(message.text));
        respond(cms_error(322));
        return;
    }
    // The checks run in order: no network (331), memory full (322), then recording. A message with
    // fail_send is therefore still recorded, but it answers 500 and uses no reference.
    note_sent(message);
    if (config_.fail_send) {
        respond(cms_error(500));
        return;
    }
    const int reference = next_reference_;
    // References go 0 to 255 and then wrap to 0.
    next_reference_ = (next_reference_ + 1) % 256;
    if (message.report_requested) request_reports(message, reference);
    // Answering a bare OK still uses up a reference.
    if (config_.ok_without_reference) {
        respond(kOk);
    } else {
        respond("\r\n+CMGS: " + std::to_string(reference) + "\r\n" + kOk);
    }
}

Modem::Final Modem::send_message(const Command& cmd, std::string& /*info*/) {
    // The test form answers OK with no information.
    if (cmd.form == CommandForm::kTest) return {};
    if (cmd.form != CommandForm::kSet) return {FinalKind::kError};
    const auto args = split_args(cmd.args);
    if (!args || args->empty() || args->size() > 2) return {FinalKind::kError};
    const Arg& first = args->front();
    if (text_mode_) {
        // The number is quoted as TS 27.005 writes it, but modems take it bare as well.
        const auto number = from_charset(first.text);
        if (!number || !is_phone_number(*number)) return {FinalKind::kCmsError, 305};
        send_number_ = *number;
    } else {
        // A PDU length must be 1 to 164 octets.
        const auto length = int_arg(first, 1, 164);
        if (!length) return {FinalKind::kCmsError, 304};
        send_length_ = *length;
    }
    // Body state is cleared so nothing from an earlier body mixes in. run_commands may still undo
    // body mode if more commands follow.
    in_body_ = true;
    body_is_pdu_ = !text_mode_;
    body_.clear();
    body_line_start_ = 0;
    body_overflow_ = false;
    return {FinalKind::kPrompt};
}

void Modem::echo(char c) {
    if (!echo_) return;
    // Echo bytes in a row share one event until another event comes in between, so "AT\r" echoes
    // as one event before its answer.
    if (events_.empty() || events_.back().kind != Event::Kind::kEcho) {
        events_.push_back({Event::Kind::kEcho, {}});
    }
    events_.back().text += c;
}

void Modem::respond(std::string text) {
    events_.push_back({Event::Kind::kAnswer, std::move(text)});
}

void Modem::trace(std::string line) {
    events_.push_back({Event::Kind::kNote, std::move(line)});
}

void Modem::trace_received(std::string_view raw) {
    trace("<< " + escape_bytes(raw));
}

std::string Modem::to_charset(std::string_view utf8) const {
    return encode_charset(utf8_decode(utf8), charset_);
}

std::optional<std::string> Modem::from_charset(std::string_view text) const {
    const auto decoded = decode_charset(text, charset_);
    if (!decoded) return std::nullopt;
    return utf8_encode(*decoded);
}

std::optional<std::string> Modem::body_text() const {
    const Alphabet alphabet = alphabet_of(static_cast<unsigned>(text_parameters_[3]));
    // In GSM 7-bit with a character set other than UCS2, the body is characters in that set.
    if (alphabet == Alphabet::kGsm7 && charset_ != Charset::kUcs2) return from_charset(body_);
    // Hex digits: the octets of a UCS2 or 8-bit message in any character set, or the
    // characters of a GSM one in UCS2. Line breaks and spaces between them do not count.
    std::string hex;
    for (char c : body_) {
        if (!std::isspace(static_cast<unsigned char>(c))) hex += c;
    }
    // In GSM 7-bit with the UCS2 set, the hex is read through from_charset.
    if (alphabet == Alphabet::kGsm7) return from_charset(hex);
    const auto octets = from_hex(hex);
    if (!octets) return std::nullopt;
    if (alphabet == Alphabet::kEightBit) return to_hex(*octets);  // data has no text to show
    // UCS2 needs an even number of octets, two for each character.
    if (octets->size() % 2 != 0) return std::nullopt;
    return utf8_encode(ucs2_decode(*octets));
}

}  // namespace modem_sim
