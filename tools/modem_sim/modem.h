#pragma once

#include <array>
#include <bitset>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "command_line.h"
#include "concatenation.h"
#include "delivery.h"
#include "message_store.h"
#include "network.h"

namespace modem_sim {

struct SubmitPdu;

// `report for 7 to "+381641234567"`: a status report in the trace.
std::string report_name(int reference, std::string_view recipient);

struct ModemConfig {
    std::string ident;                  // answer to a bare "AT" in place of OK, when not empty
    bool echo = true;                   // echo at start and after ATZ / AT&F
    bool fail_send = false;             // refuse every completed AT+CMGS with +CMS ERROR: 500
    bool silent = false;                // answer nothing, echo nothing
    Charset charset = Charset::kIra;    // AT+CSCS at start and after ATZ / AT&F
    bool echo_ctrl_z = false;           // echo the Ctrl-Z that ends a message body
    bool ok_without_reference = false;  // answer a sent message with OK alone, no +CMGS line
    bool keep_sent = false;             // store a copy of every message sent as "STO SENT"
    // The character sets AT+CSCS takes and lists, charset among them.
    std::vector<Charset> charsets{kAllCharsets.begin(), kAllCharsets.end()};

    // Power and SIM.
    int not_ready_ms = 0;  // after each restart the SIM is not ready for this long
    bool sim_pin = false;  // the SIM asks for its PIN at start and after each restart

    // Messages arriving.
    bool cnmi = true;                      // false: every AT+CNMI is refused with ERROR
    std::vector<int> cnmi_modes{0, 1, 2};  // the AT+CNMI <mode> values taken, in order
    bool store_me = false;                 // arriving messages go to the phone memory "ME"
    // How long an answer takes to go out (--answer-delay): a command is in progress until
    // then, for the announcements of arriving messages.
    int answer_delay_ms = 0;

    // The network at start.
    int signal = 20;  // AT+CSQ's <rssi>: 0 to 31, 99 unknown
    Registration registration = Registration::kHome;
    std::string operator_name = "Telenor SRB";
    bool lte = false;  // an LTE module: AT+CEREG works, AT+COPS? names the access technology
    // A message sent with a status report requested gets its report this long after.
    int report_delay_ms = 2000;
};

// The board's GSM modem as its client sees it: bytes from the serial line go in, the bytes the
// modem answers come out. It keeps no clock and does no I/O.
class Modem {
  public:
    static constexpr std::size_t kMaxLine = 4096;       // longer command lines get ERROR
    static constexpr std::size_t kMaxBody = 64 * 1024;  // longer message bodies are refused
    static constexpr std::size_t kOutputs = 8;
    static constexpr std::array<int, 4> kDefaultTextParameters = {17, 167, 0, 0};

    explicit Modem(ModemConfig config, MessageStore store = MessageStore());

    // What the modem does for some bytes, in order: it echoes, answers, or has something to
    // note in the trace ("<< " received line, "SMS to ...", "outputs: ...").
    struct Event {
        enum class Kind { kEcho, kAnswer, kNote, kUnsolicited };
        Kind kind = Kind::kEcho;
        std::string text;  // the bytes of an echo or answer, or the trace line
    };
    std::vector<Event> feed_events(std::string_view bytes);

    // Returns what the modem sends back for these bytes, echo included; the trace lines,
    // ">> " answers among them, wait for take_trace().
    std::string feed(std::string_view bytes);
    std::vector<std::string> take_trace();

    // Forgets the command line or message body being received, as when the client that was
    // typing it has gone. Settings and messages stay. With keep_body, a message body being
    // received stays awaited, as a modem behind a serial line cannot know that its client
    // has gone. Returns the trace line of what was dropped ("<< " and the bytes, without an
    // end), if anything was.
    std::vector<std::string> reset_command_state(bool keep_body = false);

    // "10000001": output 1 first, 1 for on.
    std::string outputs_text() const;
    const MessageStore& store() const { return store_; }
    const MessageStore& phone_store() const { return phone_store_; }
    const MessageStore& report_store() const { return report_store_; }

    // Power and SIM events. The caller keeps the clock: `now` is its time from any start,
    // never going back. Unsolicited lines come out as kUnsolicited events, at their time,
    // from advance().
    using Millis = std::chrono::milliseconds;
    enum class RestartForm { kSim800, kQuectel, kQuiet };
    static constexpr Millis kBootTime{500};  // deaf after a restart, until "RDY"
    static constexpr Millis kLineGap{200};   // between the lines a starting module says
    // The modem restarts now: the unfinished line or body is dropped, the settings go back
    // to their power-on values (echo on, PDU mode), messages and outputs stay. Nothing is
    // heard until it has booted; then it says what a module of that form says, not ready
    // for SMS until its last line.
    std::vector<Event> restart(RestartForm form, Millis now);
    // The SIM is not ready for SMS for this long from now: the SMS commands are refused,
    // then "+CPIN: READY" and "SMS Ready" come.
    std::vector<Event> begin_not_ready(Millis length, Millis now);
    // What is due by now: unsolicited lines and the changes they announce.
    std::vector<Event> advance(Millis now);
    // When advance() next has something to do, if ever.
    std::optional<Millis> next_due() const;

    // Messages from the network. A delivery's parts arrive kNetworkDelay from now, in its
    // order, but for those it holds back, which wait for release(). An arriving message is
    // stored in the lowest free slot and announced as AT+CNMI says, or routed to the client
    // directly; one that finds the memory full, or the modem not ready for SMS, waits in the
    // network, and those after it wait behind it.
    static constexpr Millis kNetworkDelay{100};
    std::vector<Event> receive(const Delivery& delivery, Millis now);
    std::vector<Event> release(Millis now);

    // The network changes (modem_network.cpp): registration, signal, operator. A change of
    // registration is announced with +CREG (and +CEREG) as AT+CREG=<n> asks.
    std::vector<Event> change_network(const NetworkChange& change, Millis now);
    // The SIM asks for its PUK, from now and after each restart, until one is given.
    std::vector<Event> ask_puk(Millis now);
    // The statuses the network reports, in order, for each message sent from now on with a
    // status report requested: {0} delivered, {0x20, 0} trying then delivered, {} none.
    void choose_reports(std::vector<int> statuses) { report_statuses_ = std::move(statuses); }

  private:
    enum class FinalKind { kOk, kError, kCmsError, kPrompt, kCmeError };
    struct Final {
        FinalKind kind = FinalKind::kOk;
        int code = 0;
    };
    using Handler = Final (Modem::*)(const Command&, std::string& info);
    struct HandlerEntry {
        std::string_view name;
        Handler handler;
    };
    static const HandlerEntry kHandlers[];

    void feed_command_byte(char c);
    void feed_body_byte(char c);
    void execute_line();
    std::string run_commands(std::string_view after_at);
    Final run(const Command& cmd, std::string& info);
    void finish_body();
    void echo(char c);
    void respond(std::string text);
    void trace(std::string line);
    void trace_received(std::string_view raw);
    void reset_profile();

    // Strings in the character set AT+CSCS chose.
    std::string to_charset(std::string_view utf8) const;
    std::optional<std::string> from_charset(std::string_view text) const;
    std::string message_header(const StoredMessage& m, bool listing) const;
    std::string message_text(const StoredMessage& m) const;
    // A text mode read or listing's entry: header and text, or a status report's fields.
    std::string text_entry(const StoredMessage& m, bool listing) const;
    // The text of a text mode body, UTF-8; empty when it is not what its coding needs.
    std::optional<std::string> body_text() const;
    // A message that went out (or failed, under fail_send): traced, a part of a long message
    // joined with the others, kept as "STO SENT" under keep_sent.
    void note_sent(const SubmitPdu& message);
    // Under keep_sent, true when the message would be kept but the memory is full: a phone
    // then refuses to send it.
    bool keep_full(const SubmitPdu& message);

    Final basic_echo(const Command& cmd, std::string& info);
    Final basic_ok(const Command& cmd, std::string& info);
    Final basic_verbose(const Command& cmd, std::string& info);
    Final basic_quiet(const Command& cmd, std::string& info);
    Final basic_reset(const Command& cmd, std::string& info);
    Final basic_info(const Command& cmd, std::string& info);
    Final s_register(const Command& cmd, std::string& info);
    Final manufacturer(const Command& cmd, std::string& info);
    Final model(const Command& cmd, std::string& info);
    Final revision(const Command& cmd, std::string& info);
    Final serial(const Command& cmd, std::string& info);
    Final imsi(const Command& cmd, std::string& info);
    Final pin(const Command& cmd, std::string& info);
    Final functionality(const Command& cmd, std::string& info);
    Final signal(const Command& cmd, std::string& info);
    Final battery(const Command& cmd, std::string& info);
    Final registration(const Command& cmd, std::string& info);
    Final eps_registration(const Command& cmd, std::string& info);
    Final operator_info(const Command& cmd, std::string& info);
    Final error_mode(const Command& cmd, std::string& info);
    Final charset(const Command& cmd, std::string& info);
    Final service_centre(const Command& cmd, std::string& info);
    Final message_service(const Command& cmd, std::string& info);
    Final storage(const Command& cmd, std::string& info);
    Final indications(const Command& cmd, std::string& info);
    Final message_format(const Command& cmd, std::string& info);
    Final text_parameters(const Command& cmd, std::string& info);
    Final show_header(const Command& cmd, std::string& info);
    Final hang_up(const Command& cmd, std::string& info);
    Final send_message(const Command& cmd, std::string& info);
    Final read_message(const Command& cmd, std::string& info);
    Final list_messages(const Command& cmd, std::string& info);
    Final delete_message(const Command& cmd, std::string& info);
    Final all_outputs_on(const Command& cmd, std::string& info);
    Final all_outputs_off(const Command& cmd, std::string& info);
    Final report_outputs(const Command& cmd, std::string& info);
    Final switch_output(const Command& cmd, std::string& info);

    ModemConfig config_;
    MessageStore store_;         // "SM", the SIM's
    MessageStore phone_store_;   // "ME", the phone's, with store_me
    MessageStore report_store_;  // "SR", status reports
    std::vector<Event> events_;
    std::vector<std::string> trace_;

    // Command line being received.
    std::string line_;
    bool line_overflow_ = false;

    // Message body being received after the "> " prompt.
    bool in_body_ = false;
    bool body_is_pdu_ = false;
    std::string body_;
    std::size_t body_line_start_ = 0;  // where the body line the trace has not shown begins
    bool body_overflow_ = false;
    std::string send_number_;  // text mode destination
    int send_length_ = 0;      // PDU mode <length>

    // Settings.
    bool echo_ = true;
    bool text_mode_ = false;
    Charset charset_ = Charset::kIra;
    // AT+CSMP: first octet, validity period, protocol identifier, data coding scheme.
    std::array<int, 4> text_parameters_ = kDefaultTextParameters;
    std::string service_centre_ = "+381640000000";
    int error_mode_ = 0;
    int registration_mode_ = 0;
    int message_service_ = 0;
    bool show_header_ = false;
    // AT+CNMI: <mode>, <mt>, <bm>, <ds>, <bfr>.
    std::array<int, 5> indications_{};
    // AT+CPMS: the memories read and deleted from, written to, received into; status reports
    // can only be read and deleted.
    enum class Memory { kSim, kPhone, kReports };
    std::array<Memory, 3> memories_{Memory::kSim, Memory::kSim, Memory::kSim};
    MessageStore& memory(Memory m) {
        return m == Memory::kSim ? store_ : m == Memory::kPhone ? phone_store_ : report_store_;
    }
    int next_reference_ = 1;
    PartJoiner joiner_;  // parts of long messages sent, until their message is whole
    std::bitset<kOutputs> outputs_;

    // Power and SIM.
    enum class Sim { kReady, kNotReady, kPinRequired, kPukRequired };
    enum class StepKind {
        kWake,      // booted: hears commands again
        kSay,       // an unsolicited line and nothing else
        kSimReady,  // the SIM is ready, or asks for its PIN
        kSmsReady,  // SMS commands work
    };
    struct Step {
        Millis due{0};
        StepKind kind = StepKind::kSay;
        std::string line;      // said as an unsolicited line, if not empty
        std::string note;      // for the trace, if not empty
        std::string pin_line;  // kSimReady: said instead when the SIM asks for its PIN (or
                               // its PUK, whatever this says)
    };
    void schedule(Step step);
    void run_step(const Step& step);
    void say(const std::string& line);
    void unheard(std::string_view bytes);
    std::optional<Final> refusal(const Command& cmd) const;
    Final cme_error(int code) const;
    std::vector<Event> take_events();

    // Messages arriving: see modem_receive.cpp.
    struct Arrival {
        Millis due{0};
        StoredMessage part;   // a message or a part of one, or a status report
        std::string waiting;  // why it waits, as the trace last said
    };
    void receive_due();
    bool route(Arrival& arrival);
    bool wait(Arrival& arrival, const std::string& why);
    // Into the network's queue, in order of time: a status report may be due after a
    // message delivered later.
    void enter_network(Arrival arrival);
    void retry_network();
    void announce(std::string line);
    // A command's final result has been given: what waited for it goes out after it.
    void answered();
    bool receiving_command() const { return !line_.empty() || in_body_; }
    bool command_in_progress() const { return receiving_command() || now_ < answering_until_; }
    std::string direct_delivery(const StoredMessage& part) const;

    // Status reports: see modem_report.cpp.
    void request_reports(const SubmitPdu& message, int reference);
    bool route_report(Arrival& arrival);
    std::string report_fields(const StatusReport& report) const;
    std::vector<int> report_statuses_{kStatusDelivered};

    // The network: see modem_network.cpp.
    void announce_registration();
    std::string cell(bool eps) const;
    int signal_ = 20;
    int signal_before_loss_ = 20;
    Registration registration_ = Registration::kHome;
    std::string operator_name_;
    int eps_registration_mode_ = 0;  // AT+CEREG=<n>
    bool puk_required_ = false;
    std::deque<Arrival> network_;           // in order of arrival
    std::vector<StoredMessage> held_back_;  // parts a delivery keeps back until release()
    std::vector<std::string> buffered_;     // announcements waiting for a final result
    int next_incoming_reference_ = 1;
    Millis answering_until_{0};  // the last answer is out by then (--answer-delay)

    bool deaf_ = false;
    Sim sim_ = Sim::kReady;
    bool sms_ready_ = true;
    bool pin_given_ = false;
    Millis now_{0};  // the latest time the caller gave
    std::deque<Step> steps_;
};

}  // namespace modem_sim
