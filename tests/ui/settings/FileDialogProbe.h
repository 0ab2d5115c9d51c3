#pragma once

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <optional>

namespace tavrik::test {

// Runs `ask` (which opens a file dialog and waits for it) from a folder that
// is not the home folder, and answers the folder the dialog first showed;
// the dialog is cancelled. None without a widget application or a dialog.
// HOME is pointed at a fresh folder for the call, so the user's is never shown.
inline std::optional<QString> folderFileDialogOpensIn(const std::function<void()>& ask, QString* home = nullptr)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    QTemporaryDir fakeHome;
    QTemporaryDir elsewhere;
    const QByteArray savedHome = qgetenv("HOME");
    const QString savedDirectory = QDir::currentPath();
    qputenv("HOME", QFile::encodeName(fakeHome.path()));
    QDir::setCurrent(elsewhere.path());
    if (home)
        *home = QDir(fakeHome.path()).canonicalPath();

    std::optional<QString> shown;
    QTimer probe;
    probe.setInterval(20);
    int tries = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shown = QDir(dialog->directory().absolutePath()).canonicalPath();
            probe.stop();
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        } else if (++tries > 250) {
            probe.stop();
        }
    });
    probe.start();
    ask();
    probe.stop();

    QDir::setCurrent(savedDirectory);
    qputenv("HOME", savedHome);
    return shown;
}

} // namespace tavrik::test
