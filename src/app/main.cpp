// pcsms: works a microcontroller board with a GSM modem over a serial port.
// The program takes no arguments of its own; Qt's own (-platform, -style) work.
#include <QApplication>

#include "app/executable_info.h"
#include "device_link/qt_serial_port.h"
#include "main_window/form.h"
#include "main_window/qt_event_loop.h"
#include "main_window/qt_window.h"
#include "main_window/window_model.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    useLayoutFontSize();

    const ExecutableInfo exe = currentExecutable();
    WindowModel model;
    QtEventLoop loop;
    QtSerialPort port(exe.folder);
    QtWindow window(model);
    FormPcSms1 form(model, window, port, loop, exe);

    form.Load();
    // The logic may have ended the program while loading, before the main loop ran.
    if (loop.quitRequested()) return 0;
    window.onCloseRequest = [&form] { return form.Unload(); };
    window.show();
    return app.exec();
}
