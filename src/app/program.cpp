#include "program.h"

#include <utility>

Program::Program(ExecutableInfo exe, Dialogs* dialogs, WireTrace* trace)
    : port(exe.folder),
      window(model),
      form(model, dialogs ? *dialogs : window, port, loop, std::move(exe)) {
    port.setTrace(trace);
}

bool Program::start() {
    form.Load();
    if (loop.quitRequested()) return false;
    window.onCloseRequest = [this] { return form.Unload(); };
    window.show();
    return true;
}
