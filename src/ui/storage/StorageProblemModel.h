#pragma once

#include "storage/StorageRecovery.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrik {

// What the storage-problem window shows and does, without any view, so it is
// testable without a display; StorageProblemView.qml binds to it. The
// application state owns the diagnosis and the two actions: it pushes
// `storageProblem` and `storageError` in with setState whenever they change,
// and hands in the functions behind the buttons ("quit" and
// AppState.startFresh). Main thread only.
class StorageProblemModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application state")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString noticeMessage READ noticeMessage NOTIFY changed)
    Q_PROPERTY(bool hasErrorNotice READ hasErrorNotice NOTIFY changed)
    Q_PROPERTY(QString errorNoticeText READ errorNoticeText NOTIFY changed)
    Q_PROPERTY(bool confirm READ confirm NOTIFY confirmChanged)
    // The fixed sentences, for the view.
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    struct Actions {
        std::function<void()> quit;
        std::function<void()> startFresh;
    };

    static constexpr const char* kTitleKeyMissing = "Tavrik can't find the key to your memories";
    static constexpr const char* kTitleOther = "Tavrik can't open your memories";
    static constexpr const char* kNoticeTitle = "Your memories are locked.";
    static constexpr const char* kMessageKeyMissing =
        "Your memories are encrypted, but the key that unlocks them is not in your keyring anymore. This happens "
        "after a keyring reset, on another user account, or when access to the key was denied.";
    static constexpr const char* kMessageKeyMismatch =
        "The key in your keyring does not open the stored memories, or the file is damaged. Nothing was changed.";
    static constexpr const char* kGroupLabel = "What you can do";
    static constexpr const char* kQuitRowTitle = "Quit and open Tavrik again";
    static constexpr const char* kQuitRowDetail = "If you restored the key or switched user accounts.";
    static constexpr const char* kFreshRowTitle = "Start fresh";
    static constexpr const char* kFreshRowDetail =
        "The old files are moved to an \u201Cunreadable\u201D folder next to the data, so you can still recover them "
        "later with the right key. Nothing is deleted.";
    static constexpr const char* kBackupHint = "Have a backup? Start fresh, then \"Restore\u2026\" in Settings \u2192 Storage \u2192 Backup.";
    static constexpr const char* kQuitButton = "Quit Tavrik";
    static constexpr const char* kStartFreshButton = "Start fresh\u2026";
    static constexpr const char* kConfirmTitle = "Start fresh?";
    static constexpr const char* kConfirmMessage =
        "The unreadable memories are moved to a folder named \"unreadable-<date>\" inside Tavrik's data folder. "
        "Tavrik starts a new, empty memory.";
    static constexpr const char* kConfirmAction = "Move old data aside and start fresh";

    explicit StorageProblemModel(Actions actions, QObject* parent = nullptr);

    void setState(std::optional<StorageRecovery::Problem> problem, std::optional<QString> error);
    std::optional<StorageRecovery::Problem> problem() const { return m_problem; }
    std::optional<QString> error() const { return m_error; }

    QString title() const;
    QString noticeMessage() const; // empty without a problem
    // The error notice is shown only for an error without a diagnosed problem.
    std::optional<QString> errorNotice() const;
    bool hasErrorNotice() const { return errorNotice().has_value(); }
    QString errorNoticeText() const { return errorNotice().value_or(QString()); }
    static QVariantMap texts();

    // The confirmation dialog's state: set by "Start fresh…", cleared by either
    // answer.
    bool confirm() const { return m_confirm; }
    Q_INVOKABLE void requestStartFresh();
    Q_INVOKABLE void confirmStartFresh();
    Q_INVOKABLE void cancelStartFresh();
    Q_INVOKABLE void quit();

signals:
    void changed();
    void confirmChanged(bool confirm);

private:
    void setConfirm(bool confirm);

    Actions m_actions;
    std::optional<StorageRecovery::Problem> m_problem;
    std::optional<QString> m_error;
    bool m_confirm = false;
};

} // namespace tavrik
