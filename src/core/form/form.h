// FormPcSms1, the program's one window. It adapts: each handler is a few lines that hand
// a click to the part that owns the work (the modem session and its conversations, the
// settings), and it shows what they report (each line the modem sends, status changes,
// notes) on the window's controls. Every conversation with the modem is a state with
// timers, so every handler returns at once. It runs against three seams (the window
// model, the serial port and the event loop's clock and timers), so the same logic runs
// under Qt and under a virtual clock in tests.
// Its handlers live in this folder, one file per area: form.cpp (life of the window and
// closing), form_settings.cpp, form_search.cpp, form_receive.cpp, form_sms.cpp,
// form_outputs.cpp, form_preferences.cpp, form_scripts.cpp (messages and questions from
// scripts).
//
// Names kept from the board's first program, which was written in Serbian:
//   cmdInicijalizacija  "initialisation": the hidden INIT button the search presses
//   cmdStartno          "starting": the hidden button that puts the modem in text mode
//   cmdIspis            "print-out": the hidden "?" button, the outputs query
//   frmNevidi           "unseen": the frame that holds the hidden buttons
//   txtTelBroj          "telephone number": the number box
//   Kestrova            the board maker's name, in the caption and device-code line
//   frmSet, txtSet1     the settings panel and its five boxes
//   DevPass, STime      the board's password and sample time: stored and shown only
//   ucAppName           "microcontroller application name": the board's answer line
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/event_loop.h"
#include "base/serial_port.h"
#include "health/modem_health.h"
#include "session/modem_session.h"
#include "sms/delivery_reports.h"
#include "sms/message_arrivals.h"
#include "sms/message_read.h"
#include "sms/message_send.h"
#include "sms/text_mode.h"
#include "units/app_settings.h"
#include "units/executable_info.h"
#include "units/preferences.h"
#include "units/received_file.h"
#include "units/settings_store.h"
#include "window/window_model.h"

class FormPcSms1 {
public:
    FormPcSms1(WindowModel& window, Dialogs& dialogs, SerialPort& port, EventLoop& loop,
               ExecutableInfo exe);
    FormPcSms1(const FormPcSms1&) = delete;
    FormPcSms1& operator=(const FormPcSms1&) = delete;

    // Raised once when the window is created, before it is first shown.
    void Load();
    // Raised when the user closes the window; false refuses the closing (for now: a
    // close that must first put the modem's settings back ends the program when done).
    bool Unload();
    // Ends the program as a close answered Yes does, without asking: for a request to
    // end that comes from the system (a signal), not from the user.
    void closeWithoutAsking();

    // The session with the board: its state, for whoever runs the window.
    const ModemSession& session() const { return session_; }

    // Scripts (pcsms --send, --status, --on-receive), through whoever runs the window.
    enum class ScriptVerdict { Sent, Failed, NoBoard };
    // A script's message ended: Sent with the references the modem gave its parts
    // ("7 8"; "?" for one it gave none), Failed or NoBoard with the note that says why.
    using ScriptReply = std::function<void(ScriptVerdict verdict, const Text& words)>;
    // At most this many scripts' messages wait behind the one on its way.
    static constexpr std::size_t scriptQueueBound = 100;
    // A message from a script takes a click's road (its checks, its log, its note) in
    // its turn: after the message on its way and those that came before it. The panel
    // stays disabled while any waits, so a click comes after them. `reply` is called
    // once, perhaps at once (a refusal, no board).
    void sendFromScript(const Text& number, const Text& body, ScriptReply reply);
    // What --status says: the board, the modem, the network, one line each.
    Text scriptStatus() const;
    // A message that arrived, as a script is told it: the sender, the network's time in
    // ISO 8601 (empty when unknown), the text (a part whose others never came marked as
    // in the received file).
    struct ScriptArrival {
        Text from, sent, text;
    };
    // Called with each message that arrived, once it is kept and shown.
    void onArrival(std::function<void(const ScriptArrival&)> hook) {
        arrivalHook_ = std::move(hook);
    }
    // A line of the program's own in the log, for what the scripts' side has to say.
    void noteFromScripts(const Text& note);

    // The search knocks this often; a knock unanswered this long is reported.
    static constexpr Millis searchPeriod{2000};
    static constexpr Millis watchdogPeriod{3000};

private:
    // Main window
    void RestartSearch();
    void endProgram();
    // Runs an event's handler; a program that is ending, or closing its port, takes no
    // more of the user's events or the search's ticks.
    void handleEvent(const std::function<void()>& handler);
    void wire(Control& control, std::function<void()> handler);
    void setStatus(const Text& caption);
    void setStatus(const Text& caption, Colour background);
    // The session's and its conversations' reports, shown; the controls' clicks, wired.
    void sessionEvents();
    MessageSend::Events sendEvents();
    MessageRead::Events readEvents();
    TextMode::Events textModeEvents();
    MessageArrivals::Events arrivalEvents();
    ModemHealth::Events healthEvents();
    void showHealth(const HealthState& state);
    void wireControls();

    // Settings
    void LoadSettings();
    void applySettings();
    bool SaveSettings();  // false: a value refused, the panel stays
    void cmdSet_Click();
    void cmdExit_Click();

    // Device link
    // Asks the channel for a command; a failed write is shown on the status line.
    void SendCommand(AtCommand command);
    void cmdInicijalizacija_Click();
    void TimerCom_Timer();
    void HandleRxLine(const ModemLine& line, ModemSession::Finding finding);
    void cmdStartno_Click();
    void showCommError(int number);
    void deviceLost(bool first);
    void simAsks(const ModemLine& line);
    // A line of the program's own in the log, on a line of its own.
    void logNote(const Text& note);

    // SMS
    void cmdSendMsg_Click();
    void messageEnded(const Text& note);
    void cmdReadMsg_Click(int n);
    void cmdReadAll_Click();
    // A message that arrived: kept in the received file, then shown.
    void messageArrived(const Arrival& arrival);
    void cmdDelMsg_Click(int n);
    void cmdClearTB_Click();

    // Scripts
    struct ScriptMessage {
        Text number, body;
        SmsParts parts;
        ScriptReply reply;
    };
    void startScriptMessages();
    void scriptSendEnded(const Text& note);
    void arrivedForScripts(const Arrival& arrival);

    // Outputs
    void outputCommand(const Text& command);
    void cmdOut_Click(int n);
    void cmdAll1_Click();
    void cmdAll0_Click();
    void cmdIspis_Click();
    void StopOnCommError(int number);

    // Preferences
    void wirePreferences();
    void chkTimes_Click();
    void chkReport_Click();

    WindowModel& window_;
    Dialogs& dialogs_;
    EventLoop& loop_;
    const ExecutableInfo exe_;
    std::unique_ptr<Timer> Timer1;
    std::unique_ptr<Timer> TimerCom;

    AppSettings settings_;
    SettingsStore store_;
    Preferences prefs_;
    // "COM:<n> Baud:<baud> COM data: ", which each received line follows on the status line.
    Text comData_;

    ModemSession session_;
    MessageSend send_;
    MessageRead read_;
    TextMode textMode_;
    MessageArrivals arrivals_;
    DeliveryReports reports_;
    ModemHealth health_;
    ReceivedFile received_;
    bool receivedFileFailed_ = false;  // said once in the log
    bool reportDelivery_ = false;      // each message asks for a delivery report
    // Each change of the status line counts: a send that ends while the line still
    // shows its own "sending..." puts its note there too.
    unsigned long statusChanges_ = 0;
    unsigned long sendingShown_ = 0;
    Text foundLine_;  // the line that found the board: the log starts afresh with it
    WallMillis foundTime_ = 0;

    // The "?" query goes out a moment after its press; a failed write on the outputs
    // panel ends the program a while after saying so.
    std::unique_ptr<Timer> queryTimer_;
    std::unique_ptr<Timer> stopTimer_;

    // Scripts' messages waiting their turn; the reply of the one on its way, if a
    // script's; what is told of each message that arrived.
    std::deque<ScriptMessage> scriptQueue_;
    ScriptReply scriptSending_;
    std::function<void(const ScriptArrival&)> arrivalHook_;

    // Controls the handlers use often.
    Control& lblStatus;
    Control& lblDevCode;
    Control& Frame1;
    LogModel& RichTextBox1;
};
