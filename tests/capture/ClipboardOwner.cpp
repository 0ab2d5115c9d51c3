// Puts text on the X11 clipboard together with extra formats, which xclip
// cannot do (it offers one format at a time):
//   clipboard_owner --text <text> | --text-file <path> [--data <mime type>=<value>]...
// Prints "ok" once it owns the clipboard and serves it until "quit" or the end
// of its standard input.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    auto* data = new QMimeData;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--text") {
            data->setText(args[i + 1]);
        } else if (args[i] == u"--text-file") {
            QFile file(args[i + 1]);
            if (file.open(QIODevice::ReadOnly))
                data->setText(QString::fromUtf8(file.readAll()));
        } else if (args[i] == u"--data") {
            const QString entry = args[i + 1];
            data->setData(entry.section(u'=', 0, 0), entry.section(u'=', 1).toUtf8());
        }
    }
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    QTimer::singleShot(0, [] {
        std::puts("ok");
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0 || QByteArray(buffer, int(n)).contains("quit"))
            app.quit();
    });
    return app.exec();
}
