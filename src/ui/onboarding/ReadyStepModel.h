#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrik {

// The last step of the first run: the three global shortcuts with their
// keys, the recording switch over the setting, and Open at login over the
// desktop's autostart entry. The login switch shows what the desktop has
// after each change, not what was asked for, so a refused change moves it
// back and shows the refusal. Made afresh each time the step is shown.
// Main thread only; signals only on a real change.
class ReadyStepModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the onboarding")
    // name ("search", "rewind", "remember") -> its key caps; none: "Not set"
    Q_PROPERTY(QVariantMap shortcutKeys READ shortcutKeys NOTIFY changed)
    Q_PROPERTY(bool recordingEnabled READ recordingEnabled NOTIFY changed)
    Q_PROPERTY(QString recordingDetail READ recordingDetail NOTIFY changed)
    Q_PROPERTY(bool openAtLogin READ openAtLogin NOTIFY changed)
    Q_PROPERTY(QString loginDetail READ loginDetail NOTIFY changed)
    // The header's line: where Tavrik is opened from, tray or not.
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
public:
    struct Services {
        // A shortcut's stored form ("Alt+Shift+R"), empty when it has none.
        std::function<QString(const QString& name)> shortcut;
        std::function<bool()> screenRecordingGranted;
        std::function<bool()> isRecordingEnabled;
        std::function<void(bool)> setRecordingEnabled;
        std::function<bool()> loginItemEnabled;
        // Nothing on success; the sentence to show when the desktop refused.
        std::function<std::optional<QString>(bool)> setLoginItemEnabled;
        // Whether the desktop shows a tray; read once (a tray when empty).
        std::function<bool()> trayAvailable;
    };

    static inline const QString kRecordingGranted = QStringLiteral("You can pause from the tray at any time.");
    static inline const QString kRecordingNeedsScreen = QStringLiteral("Needs screen access first (step 1).");
    static inline const QString kLoginDetail = QStringLiteral("Tavrik starts quietly in the tray when you sign in.");
    static inline const QString kSubtitle = QStringLiteral("Open it from the tray. These three shortcuts are all you need.");
    // A desktop without a tray: the home window, brought back by starting
    // Tavrik again, holds the recording switch and Quit.
    static inline const QString kRecordingGrantedNoTray =
        QStringLiteral("You can stop it at any time from the recording status at the top of the home window.");
    static inline const QString kLoginDetailNoTray =
        QStringLiteral("Tavrik starts quietly when you sign in; start it again from your applications to open its window.");
    static inline const QString kSubtitleNoTray = QStringLiteral(
        "This desktop has no tray: start Tavrik again from your applications to open its home window, where Quit is too. These three "
        "shortcuts are all you need.");

    explicit ReadyStepModel(Services services, QObject* parent = nullptr);

    static const QStringList& shortcutNames();
    QVariantMap shortcutKeys() const;
    bool recordingEnabled() const;
    QString recordingDetail() const;
    bool openAtLogin() const { return m_openAtLogin; }
    QString loginDetail() const { return m_loginMessage.value_or(m_tray ? kLoginDetail : kLoginDetailNoTray); }
    QString subtitle() const { return m_tray ? kSubtitle : kSubtitleNoTray; }

    Q_INVOKABLE void setRecordingEnabled(bool on);
    Q_INVOKABLE void setOpenAtLogin(bool on);

public slots:
    // A setting, a shortcut or the screen permission may have changed.
    void refresh();

signals:
    void changed();

private:
    struct Shown {
        QVariantMap shortcutKeys;
        bool recordingEnabled = false;
        QString recordingDetail;
        bool operator==(const Shown&) const = default;
    };

    Shown shown() const;
    bool loginItemEnabled() const;

    Services m_services;
    Shown m_shown;
    bool m_openAtLogin = false;
    bool m_tray = true;
    std::optional<QString> m_loginMessage;
};

} // namespace tavrik
