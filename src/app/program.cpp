/*
 * Assembles the program and starts it in order: the form loads before the window appears, and the
 * script server and the receive runner exist only once main asks for them.
 */
#include "program.h"

#include <utility>

Program::Program(ExecutableInfo exe, Dialogs* dialogs, WireTrace* trace)
    : port(exe.folder),
      window(model),
      form(model, dialogs ? *dialogs : window, port, loop, exe),
      exe_(std::move(exe)) {
    port.setTrace(trace);
}

bool Program::start() {
    form.Load();
    if (loop.quitRequested()) return false;
    // Set only once loading went on, so a close of the window is answered by the form's Unload.
    window.onCloseRequest = [this] { return form.Unload(); };
    window.show();
    return true;
}

bool Program::answerScripts() {
    scripts = std::make_unique<ScriptServer>(form, exe_);
    return scripts->listen();
}

void Program::runOnReceive(const std::string& program, std::chrono::milliseconds limit) {
    onReceive = std::make_unique<ReceiveRunner>(form, program, limit);
}
