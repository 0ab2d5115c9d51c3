#pragma once

#include "common/Clock.h"
#include "storage/Backup.h"

#include <QLocale>
#include <QObject>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <optional>

namespace tavrik {

// The "Backup" card: a passphrase-protected backup file written or restored
// through the application state, and the sentence about the last run. The
// passphrase sheet is open while `mode` is Backup or Restore. Main thread;
// the application state does the work off it.
class BackupCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(QString passphrase READ passphrase WRITE setPassphrase NOTIFY passphraseChanged)
    Q_PROPERTY(QString confirmPassphrase READ confirmPassphrase WRITE setConfirmPassphrase NOTIFY passphraseChanged)
    Q_PROPERTY(bool showsLengthHint READ showsLengthHint NOTIFY passphraseChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY passphraseChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY messageChanged)
public:
    static constexpr int kMinimumLength = 8;

    enum class Mode { None, Backup, Restore };
    Q_ENUM(Mode)

    using WriteDone = std::function<void(std::optional<Backup::Summary>, std::exception_ptr)>;
    using RestoreDone = std::function<void(std::optional<Backup::Manifest>, std::exception_ptr)>;

    struct Services {
        // The panels: the chosen path, nothing when cancelled. The system's
        // file dialogs when empty.
        std::function<std::optional<QString>(const QString& proposedName)> chooseSaveFile;
        std::function<std::optional<QString>()> chooseOpenFile;
        // The application state's runs; `done` comes on the main thread
        // (at once when a run is refused).
        std::function<void(const QString& destination, const QString& passphrase, WriteDone done)> writeBackup;
        std::function<void(const QString& archive, const QString& passphrase, RestoreDone done)> restoreBackup;
        std::function<void()> relaunch;
        Clock* clock = &Clock::system();
        std::function<QLocale()> locale; // QLocale() when empty
        std::function<QTimeZone()> timeZone; // the system's when empty
    };

    explicit BackupCardModel(Services services, QObject* parent = nullptr);

    Mode mode() const { return m_mode; }
    QString passphrase() const { return m_passphrase; }
    void setPassphrase(const QString& passphrase);
    QString confirmPassphrase() const { return m_confirmPassphrase; }
    void setConfirmPassphrase(const QString& passphrase);
    bool showsLengthHint() const;
    bool canConfirm() const;
    bool busy() const { return m_busy; }
    QString message() const { return m_message; }
    bool failed() const { return m_failed; }
    std::optional<QString> chosen() const { return m_chosen; }

    // "tavrik-<today in UTC>.tavrikbackup".
    QString proposedFileName() const;

    Q_INVOKABLE void chooseBackupFile();
    Q_INVOKABLE void chooseRestoreFile();
    Q_INVOKABLE void cancelSheet();
    Q_INVOKABLE void confirm();

    // Equal as text once both are composed the same way.
    static bool samePassphrase(const QString& a, const QString& b);

    static std::optional<QString> askSaveLocation(const QString& proposedName);
    static std::optional<QString> askBackupFile();

signals:
    void modeChanged();
    void passphraseChanged();
    void busyChanged();
    void messageChanged();

private:
    void setMode(Mode mode);
    void setBusy(bool busy);
    void setMessage(const QString& message, bool failed);
    void finishRestore(const Backup::Manifest& manifest);

    Services m_services;
    Mode m_mode = Mode::None;
    QString m_passphrase;
    QString m_confirmPassphrase;
    std::optional<QString> m_chosen;
    bool m_busy = false;
    QString m_message;
    bool m_failed = false;
};

} // namespace tavrik
