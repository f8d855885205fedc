// The main of every test program that runs Qt: a QApplication as the program makes it
// (offscreen unless a display is asked for, the layout's font size), then the tests.
#include <gtest/gtest.h>

#include <QApplication>

#include "qt_window.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);  // as the program does
    useLayoutFontSize();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
