// FormPcSms1, the program's one window: it owns every piece of state for the whole
// run and carries the handlers of its controls, its timers and its serial port.
// It runs against three seams (the window model, the serial port and the event
// loop), so the same logic runs under Qt and under a virtual clock in tests.
// Its handlers live in this folder, one file per area: form.cpp (life of the window),
// form_settings.cpp, form_search.cpp, form_receive.cpp, form_sms.cpp, form_outputs.cpp.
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

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/event_loop.h"
#include "base/serial_port.h"
#include "units/app_settings.h"
#include "units/pending_commands.h"
#include "units/send_outcome.h"
#include "window/window_model.h"

// Where the running program lies: its folder and its file name without extension.
struct ExecutableInfo {
    std::filesystem::path folder;
    std::string name;
};

// Thrown out of a pause once the program is ending, so that paused handlers unwind
// without writing to the port or touching the window again.
struct ProgramEnding {};

class FormPcSms1 {
public:
    FormPcSms1(WindowModel& window, Dialogs& dialogs, SerialPort& port, EventLoop& loop,
               ExecutableInfo exe);
    ~FormPcSms1();
    FormPcSms1(const FormPcSms1&) = delete;
    FormPcSms1& operator=(const FormPcSms1&) = delete;

    // Raised once when the window is created, before it is first shown.
    void Load();
    // Raised when the user closes the window; false refuses the closing.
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

private:
    // Main window
    void RestartSearch();
    // Lets other events run for the given time; ends sooner once `over` says so.
    void PumpWait(double seconds, const std::function<bool()>& over = nullptr);
    void endProgram();
    // A close the user asked for while the modem waited for a message body: asked now.
    void askCloseAfterBody();
    // Runs an event's handler; a program that is ending takes no more events.
    void handleEvent(const std::function<void()>& handler);
    // Runs body while it lets the event loop run (a pause, a modal box); throws
    // ProgramEnding afterwards when the program is ending.
    void runLoop(const std::function<void()>& body);
    // Every close of the port goes through here, after beforePortCloses.
    void closePort();
    // Last words to the board before the port closes: a modem that may be waiting for a
    // message body is told to drop it.
    void beforePortCloses();
    // Lets the modem finish the command it is working on before the port closes: waits
    // a little for a final result, with nothing else running.
    void awaitFinalResult();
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
    void SendCommand(const Text& command);
    void cmdInicijalizacija_Click();
    void TimerCom_Timer();
    void MSComm1_OnComm();
    // Takes what waits in the port a line at a time, each completed line handed to
    // `handle` before the next is taken; a partial line stays in RxLine.
    void takeLines(const std::function<void(const Text&)>& handle);
    void HandleRxLine(const Text& line);
    // Tells a send in progress of a line that answers no earlier command.
    void routeAnswer(const Text& line);
    // The modem's prompt for a message body, "> ", which comes without a line end.
    void noticePrompt(const Text& text);
    void cmdStartno_Click();
    void showCommError(int number);

    // SMS
    void cmdSendMsg_Click();
    // Sends one message and returns the note for the log; throws on a failed write.
    Text sendMessage(const Text& number, const Text& body);
    // The message from its command to the modem's verdict; returns the note.
    Text sendBody(const Text& command, const Text& body);
    // A command of a send that waits (bounded) for its final result: the result line, or
    // nothing when none came. `value` gets the first line that starts with `prefix`,
    // without it.
    std::optional<Text> askModem(const Text& command, const Text& prefix = {},
                                 std::optional<Text>* value = nullptr);
    void cmdReadMsg_Click(int n);
    void cmdDelMsg_Click(int n);
    void cmdClearTB_Click();

    // Outputs
    void cmdOut_Click(int n);
    void cmdAll1_Click();
    void cmdAll0_Click();
    void cmdIspis_Click();
    [[noreturn]] void StopOnCommError(int number);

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
    Text RxLine;
    bool ending_ = false;
    int handlerDepth_ = 0;  // handlers running on the stack since the loop last ran
    // A send owns the line from its command to its verdict: nothing else is written then.
    std::optional<SendOutcome> sendOutcome_;  // while a message is being sent
    bool awaitingBody_ = false;               // the modem may wait for a message body
    bool bodyCancelled_ = false;              // the body was dropped (ESC) as the port closed
    bool textModeAfterSend_ = false;          // the text-mode start waits for the send to end
    bool closingPort_ = false;                // the modem finishes a command as the port closes
    bool closeAfterBody_ = false;             // the close box was pressed while awaitingBody_
    // The answer to a command of a send, while it is awaited.
    struct ModemAnswer {
        Text prefix;
        std::optional<Text> value;
        Text final;
    };
    std::optional<ModemAnswer> modemAnswer_;
    // The commands that put back what a UCS2 message changed, in order.
    std::vector<Text> settingsToPutBack_;
    // Commands written that still wait for their final result: their answers are not
    // the send's.
    PendingCommands pending_{std::chrono::seconds(5)};

    // Controls the handlers use often.
    Control& lblStatus;
    Control& lblDevCode;
    Control& Frame1;
    LogModel& RichTextBox1;
};
