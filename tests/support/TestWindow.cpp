// A window for the X11 tests: one top-level filled with a colour, driven by
// lines on standard input, reporting its client area after each change:
//   fill #rrggbb | rect #rrggbb x y w h | strokes #rrggbb x y w h | text <words>
//   | move x y | raise | quit
//   -> "ready|ok <window id> <x> <y> <width> <height>"
//   keys -> "keys <each key combination typed so far, e.g. Ctrl+V>"
// Every change is painted and synced with the X server before the report, so
// a grab taken after the report sees it. `strokes` paints every other column
// of the area (a line of text as the frame intake sees it). --fullscreen
// fills the screen, the one placement a Wayland client can ask for.
#include "WindowOnScreen.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFont>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

class Canvas : public QWidget {
public:
    QColor color;
    std::vector<std::pair<QRect, QColor>> rects;
    QString text; // drawn large in black, for text recognition
    QStringList typed; // key combinations, modifiers alone left out

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
            return;
        default:
            typed << QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText);
        }
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), color);
        for (const auto& [r, c] : rects)
            painter.fillRect(r, c);
        if (!text.isEmpty()) {
            QFont font = painter.font();
            font.setPixelSize(28);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
};

void report(Canvas& canvas, const char* word, QRect changed = {})
{
    // Only the changed part is drawn, so the server sees a change of that size.
    if (changed.isNull())
        canvas.repaint();
    else
        canvas.repaint(changed);
    for (int i = 0; i < 3; ++i) {
        QGuiApplication::sync();
        QCoreApplication::processEvents();
    }
    const QPoint origin = canvas.mapToGlobal(QPoint(0, 0));
    std::printf("%s %llu %d %d %d %d\n", word, static_cast<unsigned long long>(canvas.winId()), origin.x(), origin.y(), canvas.width(),
                canvas.height());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QString wmClass = QStringLiteral("tavrik-test-window");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--wm-class")
            wmClass = QString::fromLocal8Bit(argv[i + 1]);
    }
    // WM_CLASS is (RESOURCE_NAME, application name).
    qputenv("RESOURCE_NAME", wmClass.toLocal8Bit());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(wmClass);

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("wm-class"), {}, QStringLiteral("name")});
    parser.addOption({QStringLiteral("caption"), {}, QStringLiteral("text")});
    parser.addOption({QStringLiteral("fill"), {}, QStringLiteral("colour")});
    parser.addOption({QStringLiteral("rect"), {}, QStringLiteral("x,y,w,h")});
    parser.addOption(QCommandLineOption(QStringLiteral("fullscreen")));
    parser.process(app);

    Canvas canvas;
    canvas.setFocusPolicy(Qt::StrongFocus);
    canvas.setWindowTitle(parser.value(QStringLiteral("caption")));
    canvas.color = QColor(parser.value(QStringLiteral("fill")));
    const QStringList g = parser.value(QStringLiteral("rect")).split(u',');
    std::optional<QPoint> position;
    if (g.size() == 4) {
        canvas.setGeometry(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt());
        position = QPoint(g[0].toInt(), g[1].toInt());
    }
    if (parser.isSet(QStringLiteral("fullscreen"))) {
        canvas.showFullScreen();
        position.reset();
    } else {
        canvas.show();
    }

    QTimer ready;
    QElapsedTimer waiting;
    waiting.start();
    QObject::connect(&ready, &QTimer::timeout, &canvas, [&] {
        if (!tavrik::test::onScreenOrAskAgain(canvas, waiting))
            return;
        ready.stop();
        // Window managers place new windows where they like; a move asked
        // for afterwards is honoured.
        if (position)
            canvas.move(*position);
        report(canvas, "ready");
    });
    ready.start(10);

    std::thread reader([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QStringList words = QString::fromStdString(line).split(u' ', Qt::SkipEmptyParts);
            QMetaObject::invokeMethod(&canvas, [&canvas, words] {
                if (words.isEmpty())
                    return;
                const QString& verb = words.first();
                QRect changed;
                if (verb == u"fill" && words.size() == 2) {
                    canvas.color = QColor(words[1]);
                    canvas.rects.clear();
                } else if (verb == u"rect" && words.size() == 6) {
                    changed = QRect(words[2].toInt(), words[3].toInt(), words[4].toInt(), words[5].toInt());
                    canvas.rects.emplace_back(changed, QColor(words[1]));
                } else if (verb == u"strokes" && words.size() == 6) {
                    changed = QRect(words[2].toInt(), words[3].toInt(), words[4].toInt(), words[5].toInt());
                    for (int x = changed.left(); x <= changed.right(); x += 2)
                        canvas.rects.emplace_back(QRect(x, changed.top(), 1, changed.height()), QColor(words[1]));
                } else if (verb == u"text") {
                    canvas.text = words.mid(1).join(u' ');
                } else if (verb == u"move" && words.size() == 3) {
                    canvas.move(words[1].toInt(), words[2].toInt());
                } else if (verb == u"raise") {
                    canvas.raise();
                    canvas.activateWindow();
                } else if (verb == u"keys") {
                    QGuiApplication::sync();
                    QCoreApplication::processEvents();
                    std::printf("keys %s\n", qPrintable(canvas.typed.join(u' ')));
                    std::fflush(stdout);
                    return;
                } else if (verb == u"quit") {
                    QCoreApplication::quit();
                    return;
                }
                report(canvas, "ok", changed);
            });
        }
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); });
    });
    reader.detach();
    return app.exec();
}
