#pragma once

#include "capture/RecordingState.h"
#include "platform/desktop/GlobalHotkeys.h"
#include "ui/settings/DesktopSessionModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrik {

// What the General page shows and changes: the recording switches, starting
// at login, the three global shortcuts, what Tavrik may use on this desktop
// (the four the welcome checks, in this desktop's words), the version and
// updates, and the way back into the welcome window. Every value is read
// from the application when asked, so `refresh` (called when a setting or a
// permission changes) is all it takes to follow them; only the login item's
// state is kept, read when the page is made and again after each change.
// Main thread.
class GeneralSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(bool recordingEnabled READ recordingEnabled NOTIFY changed)
    Q_PROPERTY(QString recordingDetail READ recordingDetail NOTIFY changed)
    Q_PROPERTY(bool canResume READ canResume NOTIFY changed)
    Q_PROPERTY(bool captureAllDisplays READ captureAllDisplays NOTIFY changed)
    Q_PROPERTY(bool notifications READ notifications NOTIFY changed)
    Q_PROPERTY(bool screenRecordingGranted READ screenRecordingGranted NOTIFY changed)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY changed)
    // Whether a notification service answers; the switch is off and greyed
    // while none does.
    Q_PROPERTY(bool notificationsAvailable READ notificationsAvailable NOTIFY changed)
    Q_PROPERTY(QString notificationsDetail READ notificationsDetail NOTIFY changed)
    Q_PROPERTY(QString loginItemDetail READ loginItemDetail NOTIFY changed)
    // The Permissions card: {name, title, detail, ok, badge, action} per row,
    // screen, on-screen text, microphone and notifications; `action` is the
    // button's word, empty for none.
    Q_PROPERTY(QVariantList permissionRows READ permissionRows NOTIFY changed)
    Q_PROPERTY(bool loginItemEnabled READ loginItemEnabled NOTIFY changed)
    Q_PROPERTY(QString loginItemMessage READ loginItemMessage NOTIFY changed)
    Q_PROPERTY(QVariantMap shortcutKeys READ shortcutKeys NOTIFY changed)
    Q_PROPERTY(QVariantMap shortcutProblems READ shortcutProblems NOTIFY changed)
    Q_PROPERTY(QString recordingShortcut READ recordingShortcut NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString updateMessage READ updateMessage NOTIFY changed)
    Q_PROPERTY(bool canCheckAutomatically READ canCheckAutomatically CONSTANT)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates CONSTANT)
    Q_PROPERTY(bool checksAutomatically READ checksAutomatically NOTIFY changed)
    Q_PROPERTY(bool canOpenLicenses READ canOpenLicenses CONSTANT)
    Q_PROPERTY(bool canShowWelcome READ canShowWelcome CONSTANT)
    Q_PROPERTY(DesktopSessionModel* desktop READ desktop CONSTANT)
public:
    static constexpr const char* kAlreadyInUse = "Already in use";
    static constexpr const char* kNeedsModifier = "Hold Ctrl, Alt or Super with the key.";
    static constexpr const char* kNoNotificationService =
        "No notification service answers on this desktop, so Tavrik cannot show notifications.";

    struct Services {
        std::function<bool()> isRecordingEnabled;
        std::function<void(bool)> setRecordingEnabled;
        // What the tray and the home window show too; unset: the switch alone.
        std::function<RecordingState()> recordingState;
        std::function<void()> resume; // ends the user's pause
        std::function<bool()> captureAllDisplays;
        std::function<void(bool)> setCaptureAllDisplays;
        std::function<bool()> notifications;
        std::function<void(bool)> setNotifications;
        std::function<bool()> screenRecordingGranted;
        std::function<bool()> accessibilityGranted;
        // Turns the desktop's accessibility switch on; unset: no button.
        std::function<void()> requestAccessibility;
        // Whether there is a microphone; unset: the row is left out.
        std::function<bool()> microphoneAvailable;
        // What is missing while there is none, and whether that is the
        // sound server itself.
        std::function<QString()> microphoneProblem;
        std::function<bool()> soundServerMissing;
        // Asks the sound server again; the answer comes back through refresh().
        std::function<void()> checkMicrophone;
        // Asynchronous: whether a notification service answers. Unset: one does.
        std::function<void(std::function<void(bool)>)> notificationsAvailable;
        // Unset: there is a tray.
        std::function<bool()> trayAvailable;
        std::function<bool()> loginItemEnabled;
        // Nothing on success, else the sentence to show.
        std::function<std::optional<QString>(bool)> setLoginItemEnabled;
        // A shortcut's stored form ("Alt+Shift+R"), empty when it has none.
        std::function<QString(const QString& name)> shortcut;
        // Stores a recorded combination (nothing clears the name); the reason
        // when it was not stored.
        std::function<std::optional<QString>(const QString& name, const std::optional<KeyCombination>&)> setShortcut;
        std::function<void(const QString& name)> resetShortcut;
        // Why the name's combination does not work now; empty when it does.
        std::function<QString(const QString& name)> shortcutProblem;
        QString version;
        QString build;
        // Checks now and says what came of it; empty when this build has no
        // update source (updates come through the package manager).
        std::function<QString()> checkForUpdates;
        // Empty when this build has no automatic check.
        std::function<bool()> checksAutomatically;
        std::function<void(bool)> setChecksAutomatically;
        // Empty when the window is not in this build.
        std::function<void()> openLicenses;
        std::function<void()> showWelcome;
        // How shortcuts and screen access work in this session.
        DesktopSessionModel::Hooks desktop;
    };

    // The names the page has rows for, in order.
    static const QStringList& shortcutNames();

    explicit GeneralSettingsModel(Services services, QObject* parent = nullptr);

    bool recordingEnabled() const;
    // Under the switch: why it cannot be on, or until when the user paused.
    QString recordingDetail() const;
    bool canResume() const;
    bool captureAllDisplays() const;
    bool notifications() const;
    bool screenRecordingGranted() const;
    bool accessibilityGranted() const;
    bool notificationsAvailable() const { return m_notificationsAvailable; }
    QString notificationsDetail() const;
    QString loginItemDetail() const;
    QVariantList permissionRows() const;
    bool loginItemEnabled() const { return m_loginItemEnabled; }
    QString loginItemMessage() const { return m_loginItemMessage; }
    // Name -> the key caps of its combination (empty list: none).
    QVariantMap shortcutKeys() const;
    // Name -> what the last recording met, else why its combination does
    // not work now; names without a problem are absent.
    QVariantMap shortcutProblems() const;
    QString recordingShortcut() const { return m_recordingShortcut; }
    QString versionText() const;
    QString updateMessage() const { return m_updateMessage; }
    bool canCheckAutomatically() const { return bool(m_services.checksAutomatically); }
    bool canCheckForUpdates() const { return bool(m_services.checkForUpdates); }
    bool checksAutomatically() const;
    bool canOpenLicenses() const { return bool(m_services.openLicenses); }
    bool canShowWelcome() const { return bool(m_services.showWelcome); }
    DesktopSessionModel* desktop() const { return m_desktop; }

    Q_INVOKABLE void setRecordingEnabled(bool enabled);
    Q_INVOKABLE void resume();
    Q_INVOKABLE void setCaptureAllDisplays(bool on);
    Q_INVOKABLE void setNotifications(bool on);
    // Asks for the change, then shows what the desktop reports afterwards.
    Q_INVOKABLE void setLoginItemEnabled(bool enabled);
    // A Permissions row's button.
    Q_INVOKABLE void permissionAction(const QString& name);

    // The recorder: the next key pressed with Ctrl, Alt or Super becomes the
    // name's combination; Escape stops, Backspace removes the combination.
    // Each attempt starts without the last one's problem.
    Q_INVOKABLE void startRecording(const QString& name);
    Q_INVOKABLE void stopRecording();
    // True when the press was taken by the recorder.
    Q_INVOKABLE bool keyPressed(int key, int modifiers);
    Q_INVOKABLE void resetShortcut(const QString& name);

    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void setChecksAutomatically(bool on);
    Q_INVOKABLE void openLicenses();
    Q_INVOKABLE void showWelcome();

public slots:
    // A setting or a permission changed.
    void refresh()
    {
        m_desktop->refresh();
        emit changed();
    }
    // Asks again whether a notification service answers.
    void checkNotifications();

signals:
    void changed();

private:
    void store(const QString& name, const std::optional<KeyCombination>& combination);

    Services m_services;
    DesktopSessionModel* m_desktop; // a child
    bool m_loginItemEnabled = false;
    bool m_notificationsAvailable = true; // until the service answers
    QString m_loginItemMessage;
    QVariantMap m_shortcutProblems;
    QString m_recordingShortcut;
    QString m_updateMessage;
};

} // namespace tavrik
