#pragma once

#include <QAbstractListModel>
#include "platform/desktop/ScreenChoice.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>

namespace tavrik {

// The permissions step: four rows (screen, accessibility, microphone,
// notifications), which of them is granted, which one carries the focus and
// what its trailing control is. The states belong to the permission manager,
// the meeting recorder and the notification service; the model reads them
// through Services and holds only what the step itself keeps while it is on
// screen: the row the user picked and the notification answer.
//
// The focus is the picked row when there is one, else the first missing
// permission; whenever that first missing one changes, the pick is dropped so
// the focus goes back to it.
//
// No desktop here needs a restart for screen access, so the row never offers
// one. Made afresh whenever the step comes on screen. Main thread.
class PermissionsStepModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the onboarding view model")
    Q_PROPERTY(int chosen READ chosen NOTIFY focusChanged)
    Q_PROPERTY(int suggested READ suggested NOTIFY focusChanged)
    Q_PROPERTY(int focusedRow READ focusedRow NOTIFY focusChanged)
    Q_PROPERTY(bool notificationsAllowed READ notificationsAllowed NOTIFY rowsChanged)
    Q_PROPERTY(QString screenNote READ screenNote NOTIFY rowsChanged)
    Q_PROPERTY(bool canChooseScreensAgain READ canChooseScreensAgain NOTIFY rowsChanged)
public:
    enum class Row { screen = 0, accessibility, microphone, notifications };
    static constexpr int kRowCount = 4;
    static constexpr int kNone = -1;

    // What a row shows at its trailing edge. The microphone is the sound
    // server's, not a permission: its row only looks again (Check).
    enum class Control { Grant, Allow, Granted, Check };
    Q_ENUM(Control)

    // NoteRole: why a Grant or Allow that was pressed changed nothing; empty
    // otherwise.
    enum Role { SymbolRole = Qt::UserRole + 1, TitleRole, DetailRole, FocusedRole, DoneRole, ControlRole, NoteRole };

    struct Services {
        std::function<bool()> screenGranted;
        std::function<bool()> accessibilityGranted;
        std::function<bool()> microphoneGranted;
        // Each makes the permission's owner look again; a change comes back
        // through permissionsChanged().
        std::function<void()> requestScreenRecording;
        std::function<void()> requestAccessibility;
        std::function<void()> refreshMicrophone;
        std::function<void()> requestMicrophone;
        // What is missing while there is no microphone (no sound server, or
        // no input); unset: not known.
        std::function<QString()> microphoneProblem;
        // Asynchronous; the answer comes later on the main thread.
        std::function<void(std::function<void(bool)>)> notificationsAuthorized;
        std::function<void(std::function<void(bool)>)> requestNotifications;
        // A Wayland session (set only there): how the desktop's
        // screen-sharing dialog was answered, and forgetting that choice so it
        // asks again.
        std::function<ScreenChoice()> screenChoice;
        std::function<void()> chooseScreensAgain;
    };

    static inline const QString kScreenNote = QStringLiteral("Only the screen is needed to start.");
    // Only a Wayland desktop's portal asks again.
    static inline const QString kWaylandGrantedNote =
        QStringLiteral("Only the screen is needed to start. Your desktop may ask again now and then to keep screen access on.");
    static inline const QString kNoScreenNote =
        QStringLiteral("Tavrik records the screen of an X11 session. Sign in to one, then start Tavrik again.");
    // Wayland before its dialog was answered: Grant opens it.
    static inline const QString kWaylandScreenNote =
        QStringLiteral("Grant opens your desktop's screen-sharing dialog. Choose the screens Tavrik may see in it.");

    static inline const QString kNoNotifications = QStringLiteral(
        "No notification service answers on this desktop, so Tavrik cannot show notifications. Start one, then press Allow again.");

    explicit PermissionsStepModel(Services services, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int chosen() const { return m_chosen; }
    int suggested() const;
    int focusedRow() const { return m_chosen != kNone ? m_chosen : suggested(); }
    bool notificationsAllowed() const { return m_granted[int(Row::notifications)]; }
    bool granted(Row row) const { return m_granted[int(row)]; }
    Control control(Row row) const;
    QString note(Row row) const;
    QString screenNote() const;
    // While the desktop's dialog was refused or closed, and it can be asked again.
    bool canChooseScreensAgain() const;

    // The step came on screen: the microphone and notification answers are
    // read again (the permission poll covers the other two).
    Q_INVOKABLE void appeared();
    // A tap on a row: picks it unless its permission is already granted.
    Q_INVOKABLE void focusRow(int row);
    // The row's Grant or Allow button.
    Q_INVOKABLE void request(int row);
    Q_INVOKABLE void chooseScreensAgain();

public slots:
    // One of the owners' states may have changed.
    void permissionsChanged();

signals:
    void focusChanged();
    void rowsChanged();

private:
    void setGranted(Row row, bool granted);
    void askNotifications(const std::function<void(std::function<void(bool)>)>& ask);
    void setChosen(int row);

    Services m_services;
    std::array<bool, kRowCount> m_granted{};
    std::array<bool, kRowCount> m_asked{}; // Grant or Allow pressed
    int m_chosen = kNone;
    int m_suggested = kNone;
};

} // namespace tavrik
