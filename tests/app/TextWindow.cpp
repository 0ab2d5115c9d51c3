// A window that shows one line of large black text on white, for the
// end-to-end test: tavrik_text_window --title <title> <text>. Prints "ready"
// once the window is on screen and quits when its standard input closes.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString title = QStringLiteral("Text window");
    if (arguments.size() >= 2 && arguments.first() == u"--title") {
        title = arguments.at(1);
        arguments = arguments.mid(2);
    }
    QLabel label(arguments.join(u' '));
    label.setWindowTitle(title);
    QFont font = label.font();
    font.setPointSize(36);
    label.setFont(font);
    label.setMargin(40);
    label.setStyleSheet(QStringLiteral("QLabel { background: white; color: black; }"));
    label.setGeometry(100, 100, 1400, 400);
    label.show();

    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, &label, [&] {
        if (!label.windowHandle() || !label.windowHandle()->isExposed())
            return;
        ready.stop();
        label.activateWindow();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    ready.start(10);

    // Standard input: "text <words>" lines replace the label's text; the end
    // of input quits.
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
        }
    });
    return app.exec();
}
