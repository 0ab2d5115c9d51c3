#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class QImage;
class QQuickWindow;

namespace tavrik {

class AppState;

// The tour behind `make screens` (the hidden `--screens <folder>` option):
// once launched, the program opens each of its windows in turn (onboarding
// step by step, every home page and Life tab, a meeting, the search panel
// empty and answering, the note and licences windows, the recorder's bar
// and result window, the tray panel, every settings page and each of its
// cards, the backup's passphrase sheet), waits for each to paint, and saves
// its picture under `folder`/light and then, in a second pass, `folder`/dark.
// Then it quits.
//
// While it runs every message is also read here: a warning of the QML
// engine (a binding loop, an undefined property, a script error), or a view
// that did not open, is listed at the end and makes exitCode() 1.
//
// Waits are on the window's own events (exposed, frames swapped, then a
// short quiet spell), each bounded so a view that keeps animating is still
// taken. Main thread.
class ScreenTour : public QObject {
    Q_OBJECT
public:
    // `quit` ends the program once the tour is over.
    ScreenTour(AppState& state, QString folder, std::function<void()> quit, QObject* parent = nullptr);
    ~ScreenTour() override;

    void start();
    // 0 once every view opened without a QML warning, else 1.
    int exitCode() const;

    // Whether a logged message is one of the QML engine's warnings: its own
    // categories, or a warning that names a line of a .qml file, or a
    // binding loop wherever it is reported.
    static bool isQmlWarning(QtMsgType type, const char* category, const QString& message);

    // The pixels of `picture`, the same for two pictures exactly when they look alike.
    static QByteArray pictureDigest(const QImage& picture);

private:
    struct Shot {
        QString name; // the picture's file name, without ".png"
        // Shows the view; null when it cannot be shown.
        std::function<QQuickWindow*()> show;
        std::function<void()> done = {};
        // The part of the window the picture keeps (a settings card, with a
        // little of what surrounds it); the whole window when empty or null.
        std::function<QRectF()> area = {};
        // Pictures of cards are compared: two alike mean a card was not shown.
        bool card = false;
    };

    static void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
    void note(const QString& message);
    void planPass();
    void planHome();
    void planSettings();
    void planWindows();
    void planBackupSheet();
    void planCards(QQuickWindow* window, const QString& page, std::function<void()> afterLast);
    void next();
    void whenPainted(QQuickWindow* window, std::function<void(bool)> then);
    void save(QQuickWindow* window, const Shot& shot);
    void fail(const QString& what);
    void finish();

    AppState& m_state;
    const QString m_folder;
    const std::function<void()> m_quit;
    std::deque<Shot> m_shots;
    QString m_current = QStringLiteral("start-up");
    bool m_dark = false;
    int m_saved = 0;
    // Names of this pass's card pictures by their digest.
    QHash<QByteArray, QString> m_cardPictures;
    QStringList m_failures;
};

} // namespace tavrik
