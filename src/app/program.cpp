#include "program.h"

#include <utility>

Program::Program(ExecutableInfo exe, Dialogs* dialogs)
    : port(exe.folder),
      window(model),
      form(model, dialogs ? *dialogs : window, port, loop, std::move(exe)) {
}

bool Program::start() {
    form.Load();
    if (loop.quitRequested()) return false;
    window.onCloseRequest = [this] { return form.Unload(); };
    window.show();
    return true;
}
