// FormPcSms1, the program's one window. It conducts: each handler is a few lines that
// hand the work to the part that owns it (the AT channel, the message send, the
// settings), and the conversations with the modem are states with timers, so every
// handler returns at once. It runs against three seams (the window model, the serial
// port and the event loop's clock and timers), so the same logic runs under Qt and
// under a virtual clock in tests.
// Its handlers live in this folder, one file per area: form.cpp (life of the window and
// closing), form_settings.cpp, form_search.cpp, form_receive.cpp, form_sms.cpp,
// form_outputs.cpp.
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

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/event_loop.h"
#include "base/serial_port.h"
#include "channel/at_channel.h"
#include "sms/message_read.h"
#include "sms/message_send.h"
#include "sms/text_mode.h"
#include "units/app_settings.h"
#include "window/window_model.h"

// Where the running program lies: its folder and its file name without extension.
struct ExecutableInfo {
    std::filesystem::path folder;
    std::string name;
};

class FormPcSms1 {
public:
    FormPcSms1(WindowModel& window, Dialogs& dialogs, SerialPort& port, EventLoop& loop,
               ExecutableInfo exe);
    ~FormPcSms1();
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

    bool ending() const { return ending_; }
    const AppSettings& settings() const { return settings_; }
    const std::filesystem::path& iniPath() const { return IniPath; }
    bool deviceFound() const { return DeviceFound; }
    const Text& rxLine() const { return RxLine; }
    const Timer& timer1() const { return *Timer1; }
    const Timer& timerCom() const { return *TimerCom; }
    // A line received now stays out of the log: the echo or answer of the program's own
    // quiet command (a message read once more).
    bool leavesOutOfLog(const Text& line) const { return channel_.quietLine(line); }

private:
    // Main window
    void RestartSearch();
    void endProgram();
    // Runs an event's handler; a program that is ending, or closing its port, takes no
    // more of the user's events or the search's ticks.
    void handleEvent(const std::function<void()>& handler);
    // Every close of the port goes through here: a modem that may be waiting for a
    // message body is told to drop it, a message's settings go back (each after the
    // modem's answer to the one before), then the port closes and `then` runs.
    void closePort(std::function<void()> then = nullptr);
    void wire(Control& control, std::function<void()> handler);
    void setStatus(const Text& caption);
    void setStatus(const Text& caption, Colour background);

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
    void MSComm1_OnComm();
    void HandleRxLine(const Text& line);
    void cmdStartno_Click();
    void textModeStep();
    void showCommError(int number);
    // The device went away (unplugged, an adapter reset): once the board had been found,
    // the port is opened again on the search's tick until it is back.
    void deviceLost();
    // A line of the program's own in the log, on a line of its own.
    void logNote(const Text& note);

    // SMS
    void cmdSendMsg_Click();
    void messageEnded(const Text& note);
    void cmdReadMsg_Click(int n);
    void cmdDelMsg_Click(int n);
    void cmdClearTB_Click();

    // Outputs
    void outputCommand(const Text& command);
    void cmdOut_Click(int n);
    void cmdAll1_Click();
    void cmdAll0_Click();
    void cmdIspis_Click();
    void StopOnCommError(int number);

    WindowModel& window_;
    Dialogs& dialogs_;
    SerialPort& MSComm1;
    EventLoop& loop_;
    const ExecutableInfo exe_;
    std::unique_ptr<Timer> Timer1;
    std::unique_ptr<Timer> TimerCom;

    AppSettings settings_;
    std::filesystem::path IniPath;
    bool iniUnusable_ = false;         // the last load found a file it could not use
    bool runUnsavedSettings_ = false;  // the next load applies settings_ without reading
    bool DeviceFound = false;
    bool resuming_ = false;  // the device went away after the board was found
    bool resumed_ = false;   // found again after that: the log is not started afresh
    Text RxLine;
    bool ending_ = false;
    bool closing_ = false;  // the port closes once the modem has answered

    AtChannel channel_;
    MessageSend send_;
    MessageRead read_;
    TextMode textMode_;
    // Each change of the status line counts: a send that ends while the line still
    // shows its own "sending..." puts its note there too.
    unsigned long statusChanges_ = 0;
    unsigned long sendingShown_ = 0;

    // The text-mode start: half a second after the board is found "AT+CMGF=1" goes out,
    // and a second later the log starts afresh with the line that found the board.
    enum class TextModeStep { Idle, Command, ClearLog };
    TextModeStep textModeStep_ = TextModeStep::Idle;
    bool textModeFailed_ = false;
    Text foundLine_;
    std::unique_ptr<Timer> textModeTimer_;

    // The outputs: on or off, as the board was last told (all off at start).
    std::array<bool, 9> outputOn_{};
    // The "?" query goes out a moment after its press; a failed write on the outputs
    // panel ends the program a while after saying so.
    std::unique_ptr<Timer> queryTimer_;
    std::unique_ptr<Timer> stopTimer_;

    // Controls the handlers use often.
    Control& lblStatus;
    Control& lblDevCode;
    Control& Frame1;
    LogModel& RichTextBox1;
};
