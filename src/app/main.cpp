// pcsms: works a microcontroller board with a GSM modem over a serial port.
// The program takes no arguments of its own; Qt's own (-platform, -style) work.
#include <QApplication>

#include "end_on_signals.h"
#include "executable_info.h"
#include "program.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    useLayoutFontSize();

    Program program(currentExecutable());
    // A signal ends the program as a close answered Yes does, without asking.
    const EndOnSignals endOnSignals([&program] { program.form.closeWithoutAsking(); });
    if (!program.start()) return 0;
    return app.exec();
}
