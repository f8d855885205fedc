// The program put together: the window model, the event loop, the serial port, the
// window that draws the model and the form that carries the logic. main.cpp runs one;
// the end-to-end and fault tests run the very same assembly in-process.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "form/form.h"
#include "qt_event_loop.h"
#include "qt_serial_port.h"
#include "qt_window.h"
#include "receive_runner.h"
#include "script_server.h"
#include "window/window_model.h"

class Program {
public:
    // Needs a QApplication. Ports are looked up beside the executable. The modal boxes
    // are the window's own (the desktop's) unless `dialogs` answers them. With a trace,
    // everything on the wire goes to it; it must outlive the program.
    explicit Program(ExecutableInfo exe, Dialogs* dialogs = nullptr, WireTrace* trace = nullptr);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Loads the form and shows the window. False when the logic already ended the
    // program while loading: then nothing is shown and the event loop must not run.
    bool start();
    // Answers pcsms --send and --status of this program's scripts; false when it cannot
    // (said in the log).
    bool answerScripts();
    // Runs `program` for each message that arrived (--on-receive).
    void runOnReceive(const std::string& program,
                      std::chrono::milliseconds limit = ReceiveRunner::defaultLimit);

    WindowModel model;
    QtEventLoop loop;
    QtSerialPort port;
    QtWindow window;
    FormPcSms1 form;
    std::unique_ptr<ScriptServer> scripts;
    std::unique_ptr<ReceiveRunner> onReceive;

private:
    ExecutableInfo exe_;
};
