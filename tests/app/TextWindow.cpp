// A window that shows one line of large black text on white, for the
// end-to-end test: tavrik_text_window --title <title> <text>. Prints "ready"
// once the window is on screen and active, and quits when its standard input
// closes.
#include "support/WindowOnScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Read before QApplication, which takes "-title" (and "--title") for
    // itself and sets only the X11 title with it.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QApplication app(argc, argv);
    QString title = QStringLiteral("Text window");
    if (arguments.size() >= 2 && arguments.first() == u"--title") {
        title = arguments.at(1);
        arguments = arguments.mid(2);
    }
    // The label sits inside a plain window, as in real applications: a label
    // as the window itself would give the window its text as accessible name.
    QWidget window;
    window.setWindowTitle(title);
    window.setStyleSheet(QStringLiteral("background: white; color: black;"));
    QLabel label(arguments.join(u' '), &window);
    QFont font = label.font();
    font.setPointSize(36);
    label.setFont(font);
    label.setMargin(40);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&label);
    window.setGeometry(100, 100, 1400, 400);
    window.show();

    QTimer ready;
    QElapsedTimer waiting;
    waiting.start();
    QElapsedTimer shown; // since the window was first on screen
    QObject::connect(&ready, &QTimer::timeout, &window, [&] {
        if (!tavrik::test::onScreenOrAskAgain(window, waiting))
            return;
        if (!shown.isValid()) {
            shown.start();
            window.activateWindow();
        }
        // Ready once it is the active window, which the accessibility bus
        // reports as the front one; a desktop that never activates it gets
        // three seconds.
        if (!window.isActiveWindow() && shown.elapsed() < 3000)
            return;
        ready.stop();
        // Whether the desktop activated it, for a test that fails to tell why.
        std::printf("ready %s\n", window.isActiveWindow() ? "active" : "inactive");
        std::fflush(stdout);
    });
    ready.start(10);

    // Standard input: "text <words>" lines replace the label's text, "repaint"
    // draws it again unchanged (damage without a change of pixels); the end of
    // input quits.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QByteArray line = pending.left(end);
            if (line.startsWith("text "))
                label.setText(QString::fromUtf8(line.mid(5)));
            else if (line == "repaint")
                label.update();
        }
    });
    return app.exec();
}
