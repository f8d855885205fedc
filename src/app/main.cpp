// pcsms: works a microcontroller board with a GSM modem over a serial port.
// The program takes no arguments of its own; Qt's own (-platform, -style) work.
#include <QApplication>

#include "executable_info.h"
#include "program.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    useLayoutFontSize();

    Program program(currentExecutable());
    if (!program.start()) return 0;
    return app.exec();
}
