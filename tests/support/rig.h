// The whole window on a virtual clock: the real logic and window model, a scripted
// port, scripted answers to message boxes, and a folder of its own for the settings file.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "form/form.h"
#include "support/fake_port.h"
#include "support/temp_folder.h"
#include "support/virtual_loop.h"
#include "window/window_model.h"

class ScriptedDialogs : public Dialogs {
public:
    Answer askYesNoCancel(const Text& prompt, const Text& title) override;
    void warn(const Text& title, const Text& text) override;

    std::deque<Answer> answers;  // the user's answers, in turn; Cancel when none is left
    struct Shown {
        Text title, text;
    };
    std::vector<Shown> shown;  // every box shown, questions and warnings
    // Runs while a box is open, as the desktop runs events under a modal box.
    std::function<void()> whileOpen;
};

// A board that echoes commands and answers AT with OK and everything else with OK too,
// after a few milliseconds.
std::function<void(const std::string&)> echoingModem(FakePort& port, std::string ident = "OK");

class Rig {
public:
    // A program named exeName in a folder of its own, or in the folder of another rig.
    explicit Rig(std::string exeName = "pcsms", std::shared_ptr<TempFolder> shared = nullptr);
    ~Rig();

    // Starts the program as the desktop does: Load.
    void start() { form->Load(); }

    Control& operator[](const std::string& name) const { return window[name]; }
    const Text& status() const { return window["lblStatus"].text(); }
    Colour statusColour() const { return *window["lblStatus"].background(); }
    Text log() const { return window.log.text(); }
    std::filesystem::path ini() const { return folder / (exeName + ".ini"); }
    bool frmSetShown() const { return window["frmSet"].visible(); }
    void writeIni(const std::string& bytes) const;
    std::string readIni() const;

    // Starts and runs until the board is found and the text-mode start has ended.
    void startAndFind();
    // The settings as the panel shows them (every box the program fills from them).
    AppSettings settingsShown() const;
    // The search still knocks: a knock goes out within its period (the clock moves on).
    bool knocks();
    // The watchdog still runs: "No response!" comes within its period (the clock moves on).
    bool watchdogRuns();

    std::shared_ptr<TempFolder> folderOwner;
    std::filesystem::path folder;
    std::string exeName;
    VirtualLoop loop;
    WindowModel window;
    ScriptedDialogs dialogs;
    FakePort port{loop};
    std::unique_ptr<FormPcSms1> form;
};

// What a modem that says nothing of itself (it answers every command with a bare OK) is
// asked once text mode is set: whether it announces new messages, which settings it
// lists, the announcements set, its storage counted, the unread messages listed in PDU
// mode. All of them quiet.
inline const std::string arrivalsSetUp =
    "AT+CNMI?\rAT+CNMI=?\rAT+CNMI=2,1,0,0,0\rAT+CPMS?\rAT+CMGF=0\rAT+CMGL=0\rAT+CMGF=1\r";
// Then its signal, quiet too, as the board is found: such a modem cannot tell it either,
// so its health is asked no more.
inline const std::string healthAsked = "AT+CSQ\r";

// Text for readable test failures.
std::string show(const Text& text);
