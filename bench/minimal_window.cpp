// minimal-window: the least a Qt Widgets program does to show a window, as a yardstick
// for pcsms. It shows an empty window titled "minimal-window" and ends once the window
// has been painted; with --stay it stays until it is closed or killed. With --text the
// window holds one line of text (a QLabel), so that fonts are looked up and drawn too.
#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace {

class Window : public QWidget {
public:
    explicit Window(bool stay) : stay_(stay) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!stay_) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    bool stay_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    bool stay = false, text = false;
    for (int i = 1; i < argc; ++i) {
        stay = stay || std::strcmp(argv[i], "--stay") == 0;
        text = text || std::strcmp(argv[i], "--text") == 0;
    }
    Window window(stay);
    window.setWindowTitle(QStringLiteral("minimal-window"));
    window.resize(521, 414);  // the size of pcsms's window
    if (text) (new QLabel(QStringLiteral("COM:1 Baud:9600 COM data: OK"), &window))->move(8, 8);
    window.show();
    return app.exec();
}
