#pragma once

#include "connectors/MarkdownVault.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;

// The "Notes folder" card: the user chooses the folder the Markdown notes go
// to, writes every note into it on demand and stops the copying. The folder
// itself lives in the application's settings (read through `folder` each
// time, so the app calls folderDidChange when it changes elsewhere); the
// card keeps only its last message and whether its own syncs run.
//
// A sync runs off the main thread and only its outcome comes back; the card
// does not guard against the app's own sync running meanwhile (notes are
// replaced whole, so overlapping syncs are harmless). Stopping during a sync
// lets it finish, and its message replaces the stop message. Main thread.
class NotesFolderCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings and home windows")
    Q_PROPERTY(bool hasFolder READ hasFolder NOTIFY changed)
    Q_PROPERTY(QString folderText READ folderText NOTIFY changed)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    Q_PROPERTY(QString writeButtonText READ writeButtonText NOTIFY changed)
    Q_PROPERTY(QString chooseButtonText READ chooseButtonText NOTIFY changed)
    Q_PROPERTY(bool canWrite READ canWrite CONSTANT)
    Q_PROPERTY(bool canStop READ canStop CONSTANT)
    Q_PROPERTY(bool canChoose READ canChoose CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool messageIsFailure READ messageIsFailure NOTIFY changed)
public:
    static inline const QString kPanelMessage = QStringLiteral("Choose the folder for Tavrik's notes (for example your Obsidian vault).");
    static inline const QString kStopped = QStringLiteral("Stopped. The files already written stay where they are.");

    struct Services {
        // The stored absolute folder path; nothing when none is set.
        std::function<std::optional<QString>()> folder;
        // Stores the path, or removes the setting for nothing. Hides "Stop" when unset.
        std::function<void(const std::optional<QString>&)> setFolder;
        // The folder panel: the chosen folder, nothing when cancelled (askFolder
        // shows the system's). Hides the choose button when unset.
        std::function<std::optional<QString>()> chooseFolder;
        // One whole sync of the store into the folder; runs off the main
        // thread. Hides "Write now" when unset.
        std::function<markdownvault::Outcome(Database& database, const QString& folder)> sync;
        // The store open now, asked at each write (storage may open or close
        // while the card is on screen); nothing while it is closed, and a
        // write then does nothing.
        std::function<std::shared_ptr<Database>()> database;
        // Tests run the work inline or hold it; the shared pool when empty.
        std::function<void(std::function<void()>)> background;
    };

    explicit NotesFolderCardModel(Services services, QObject* parent = nullptr);

    bool hasFolder() const { return folder().has_value(); }
    // The path with the home folder as "~", or "No folder chosen".
    QString folderText() const;
    bool syncing() const { return m_running > 0; }
    QString writeButtonText() const;
    QString chooseButtonText() const;
    bool canWrite() const { return bool(m_services.sync); }
    bool canStop() const { return bool(m_services.setFolder); }
    bool canChoose() const { return bool(m_services.chooseFolder) && bool(m_services.setFolder); }
    QString message() const { return m_message.value_or(QString()); }
    // Shown as the "Some notes were not written." notice rather than a note.
    bool messageIsFailure() const;

    // Panel, store the choice (even the folder already set), then writeNow.
    Q_INVOKABLE void chooseFolder();
    Q_INVOKABLE void writeNow();
    Q_INVOKABLE void stop();
    // The folder setting changed outside the card.
    void folderDidChange() { emit changed(); }

    static QString outcomeMessage(const markdownvault::Outcome& outcome);
    static std::optional<QString> askFolder();

signals:
    void changed();

private:
    std::optional<QString> folder() const;

    Services m_services;
    int m_running = 0; // syncs this card started that have not landed
    std::optional<QString> m_message;
};

} // namespace tavrik
