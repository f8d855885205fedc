/*
 * Builds a FormPcSms1 on a FakePort, VirtualLoop, window and scripted dialogs, and offers steps
 * that run the virtual clock through start-up, the search and the watchdog. Tests script the
 * answers and the board, then read results from the port's writes and the window's fields.
 */
#include "support/rig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

Answer ScriptedDialogs::askYesNoCancel(const Text& prompt, const Text& title) {
    shown.push_back({title, prompt});
    // Runs after the dialog is recorded, so it can look at what was shown while the dialog is
    // still open.
    if (whileOpen) whileOpen();
    // Once the scripted answers run out, every further question gets Cancel.
    if (answers.empty()) return Answer::Cancel;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

void ScriptedDialogs::warn(const Text& title, const Text& text) {
    shown.push_back({title, text});
    if (whileOpen) whileOpen();
}

std::function<void(const std::string&)> echoingModem(FakePort& port, std::string ident) {
    return [&port, ident](const std::string& bytes) {
        // Every write is echoed after 5 ms; "AT\r" then gets the ident at 10 ms, any other write
        // ending in CR gets OK, and a write without CR gets only the echo.
        port.receiveAfter(5ms, bytes);  // echo
        if (bytes == "AT\r")
            port.receiveAfter(10ms, "\r\n" + ident + "\r\n");
        else if (!bytes.empty() && bytes.back() == '\r')
            port.receiveAfter(10ms, "\r\nOK\r\n");
    };
}

// Passing a folder lets two rigs share one; otherwise each rig owns a fresh one.
Rig::Rig(std::string name, std::shared_ptr<TempFolder> shared)
    : folderOwner(shared ? std::move(shared) : std::make_shared<TempFolder>()),
      folder(folderOwner->path()),
      exeName(std::move(name)) {
    form = std::make_unique<FormPcSms1>(window, dialogs, port, loop,
                                        ExecutableInfo{folder, exeName});
}

// The form goes first, before any other member it was given is destroyed.
Rig::~Rig() { form.reset(); }

void Rig::writeIni(const std::string& bytes) const {
    std::ofstream(ini(), std::ios::binary) << bytes;
}

std::string Rig::readIni() const {
    std::ifstream in(ini(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Rig::startAndFind() {
    // A board the test set beforehand is kept.
    if (!port.board) port.board = echoingModem(port);
    start();
    loop.runFor(2000ms + 20ms);
    ASSERT_TRUE(form->session().found()) << show(status());
    loop.runFor(2s);
}

AppSettings Rig::settingsShown() const {
    AppSettings s;
    // std::stoi throws when the field holds no number.
    s.ComPort = static_cast<std::int16_t>(std::stoi(utf8(window["txtSet1(1)"].text())));
    s.Baud = window["txtSet1(2)"].text();
    s.DevPass = window["txtSet1(3)"].text();
    s.STime = static_cast<std::int16_t>(std::stoi(utf8(window["txtSet1(4)"].text())));
    s.ucAppName = window["txtSet1(5)"].text();
    for (int n = 1; n <= 8; ++n) s.OutName[n] = window("txtOutName", n).text();
    return s;
}

bool Rig::knocks() {
    const std::size_t before = port.writes.size();
    // Only writes made during this call count; ends_with allows AT to follow other bytes in the
    // same write.
    loop.runFor(FormPcSms1::searchPeriod + 20ms);
    for (std::size_t i = before; i < port.writes.size(); ++i)
        if (port.writes[i].bytes.ends_with("AT\r")) return true;
    return false;
}

bool Rig::watchdogRuns() {
    loop.runFor(FormPcSms1::watchdogPeriod + 10ms);
    return status() == u"No response!";
}

std::string show(const Text& text) { return utf8(text); }

