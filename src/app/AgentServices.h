#pragma once

#include "agents/AgentEvent.h"
#include "agents/AgentSummaries.h"
#include "agents/Plugins.h"
#include "app/AppPart.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {

class AppEnvironment;
class ConnectorClient;
class DesktopEntryIndex;
class Database;
class WorkflowRunner;

// Agents as the application runs them: the one workflow runner while storage
// is open, the plugin approvals, and the events of the shell (the day
// started, a watched word seen, an app opened, a meeting ended) handed to the
// runner on the pool at the clock's now. It also keeps the enabled agents'
// watched words and app ids, read again after settings changes and after the
// agents card saves or deletes.
//
// Main thread, except runner(), scheduleTrigger() and the notes-folder copy,
// which any thread may use. A run in progress holds its own reference to the
// runner, so closing storage never pulls it away mid-run.
class AgentServices final : public QObject, public AppPart {
    Q_OBJECT
public:
    struct Parts {
        AppEnvironment& environment;
        AppSettings& settings;
        std::shared_ptr<ConnectorClient> connectors;
    };
    explicit AgentServices(Parts parts, QObject* parent = nullptr);
    ~AgentServices() override;

    // With the open store: a runner over it, the plugins folder beside it.
    void start(const std::shared_ptr<Database>& database, const QString& dataFolder);
    void stop();
    // Quit: running plugin programs get the ladder, at most three seconds.
    void quit();

    bool observes(AppSettings::Key key) const override;
    void applySettings(const AppSettings& settings) override;

    std::shared_ptr<WorkflowRunner> runner() const;
    // The data folder of the open store (its api.json goes to plugins).
    std::optional<QString> dataFolder() const { return m_dataFolder; }
    // The same for other threads and longer-lived holders (the API's routes):
    // nothing once storage closed or the part went.
    std::function<std::shared_ptr<WorkflowRunner>()> runnerSource() const;
    PluginApprovals& approvals() { return m_shared->approvals; }
    const PluginApprovals& approvals() const { return m_shared->approvals; }

    // For the digest scheduler: runs the due schedule agents on the calling
    // thread (the scheduler's queue) and returns when they are done.
    std::function<void(const QDateTime& now)> scheduleTrigger() const;

    // Runs the agents `event` fires on the pool at the clock's now.
    void raise(const AgentEvent& event);
    // The front app changed: an enabled app agent's id raises appOpened while
    // recording is active and capture is not snoozed.
    void frontAppChanged(const QString& appID, bool recordingActive, const std::optional<QDateTime>& snoozedUntil);
    // A watch-list hit on one of the agents' words raises watched.
    void watchHit(const QString& term);

    // Apps by their desktop-file id, from the application folders as first
    // read (the editor's picker reads them again); any thread.
    const std::shared_ptr<DesktopEntryIndex>& desktopEntries() const { return m_desktopEntries; }
    agentsummary::AppNames appNames() const;

    QStringList watchedWords() const { return m_watchedWords; }
    QSet<QString> appIDs() const { return m_appIDs; }
    // Reads the enabled agents' words and app ids off the main thread; emits
    // triggersChanged when they differ.
    void refreshTriggers();

signals:
    void triggersChanged();
    // An agent was stored by another card than the agents card (a plugin's
    // agent): the agents cards on screen read the list again.
    void agentsStored();
    // A background event ended (tests).
    void eventHandled();

private:
    AppEnvironment& m_environment;
    std::shared_ptr<Database> m_database;
    std::optional<QString> m_dataFolder;
    std::shared_ptr<DesktopEntryIndex> m_desktopEntries;
    // What other threads read: shared with the runner's hooks and the routes,
    // which may outlive this part while a run finishes.
    // The runner's hooks hold it, so the approvals and the connector client
    // a run points at stay while it runs.
    struct Shared {
        Shared(std::shared_ptr<ConnectorClient> connectors, const QString& iniPath)
            : connectors(std::move(connectors))
            , approvals(iniPath)
        {
        }
        std::shared_ptr<ConnectorClient> connectors;
        PluginApprovals approvals;
        std::mutex mutex;
        std::shared_ptr<WorkflowRunner> runner;
        std::optional<QString> notesFolder;
    };
    std::shared_ptr<Shared> m_shared;
    QStringList m_watchedWords;
    QSet<QString> m_appIDs;
};

} // namespace tavrik
