// pcsms: works a microcontroller board with a GSM modem over a serial port.
// The program takes no arguments of its own; Qt's own (-platform, -style) work.
#include <QApplication>

#include "executable_info.h"
#include "program.h"
#include "standard_streams.h"

int main(int argc, char* argv[]) {
    openClosedStandardStreams();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    useLayoutFontSize();

    Program program(currentExecutable());
    if (!program.start()) return 0;
    return app.exec();
}
