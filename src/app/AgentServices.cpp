#include "app/AgentServices.h"

#include "agents/WorkflowRunner.h"
#include "app/AppEnvironment.h"
#include "app/Notifier.h"
#include "app/WatchServices.h"
#include "common/Clock.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/WorkflowStore.h"
#include "platform/identity/AppIdentity.h"

#include <QDir>
#include <QPointer>

namespace tavrik {

namespace {

// Work of the background events: below what a person waits for.
constexpr int kEventPriority = -1;

} // namespace

AgentServices::AgentServices(Parts parts, QObject* parent)
    : QObject(parent)
    , m_environment(parts.environment)
    , m_desktopEntries(std::make_shared<DesktopEntryIndex>())
    , m_shared(std::make_shared<Shared>(std::move(parts.connectors), parts.settings.store().fileName()))
{
}

AgentServices::~AgentServices()
{
    stop();
}

void AgentServices::start(const std::shared_ptr<Database>& database, const QString& dataFolder)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!database || database == m_database)
        return;
    m_database = database;
    m_dataFolder = dataFolder;
    Plugins::setFolder(QDir(dataFolder).filePath(QStringLiteral("plugins")));

    WorkflowRunner::Services services;
    services.model = m_environment.localModel;
    services.clock = m_environment.clock;
    services.texts = PromptTexts::system();
    services.connectors = m_shared->connectors.get();
    services.approvals = &m_shared->approvals;
    services.notesFolder = [shared = m_shared] {
        std::lock_guard lock(shared->mutex);
        return shared->notesFolder;
    };
    services.notify = [](const QString& title, const QString& body, const QString& identifier) {
        Notifier::postShared(title, body, identifier);
    };
    auto runner = std::make_shared<WorkflowRunner>(database, std::move(services));
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->runner = std::move(runner);
    }
    refreshTriggers();
}

void AgentServices::stop()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->runner.reset();
    }
    m_database.reset();
    m_dataFolder.reset();
}

void AgentServices::quit()
{
    Plugins::stopAll(std::chrono::seconds(3));
}

bool AgentServices::observes(AppSettings::Key key) const
{
    return key == AppSettings::Key::notesFolderPath;
}

void AgentServices::applySettings(const AppSettings& settings)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->notesFolder = settings.notesFolderPath();
        if (m_shared->notesFolder && m_shared->notesFolder->isEmpty())
            m_shared->notesFolder.reset();
    }
    refreshTriggers();
}

std::shared_ptr<WorkflowRunner> AgentServices::runner() const
{
    return runnerSource()();
}

std::function<std::shared_ptr<WorkflowRunner>()> AgentServices::runnerSource() const
{
    return [shared = m_shared] {
        std::lock_guard lock(shared->mutex);
        return shared->runner;
    };
}

std::function<void(const QDateTime&)> AgentServices::scheduleTrigger() const
{
    // Called on the scheduler's queue, which waits for it.
    return [source = runnerSource()](const QDateTime& now) {
        if (const std::shared_ptr<WorkflowRunner> current = source())
            current->handle(AgentEvent::schedule(), now);
    };
}

void AgentServices::raise(const AgentEvent& event)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<WorkflowRunner> current = runner();
    if (!current)
        return;
    const QDateTime now = m_environment.clock ? m_environment.clock->now() : QDateTime::currentDateTimeUtc();
    runInBackground(
        {},
        [current, event, now, self = QPointer<AgentServices>(this)] {
            current->handle(event, now);
            runOnMain(self, [self] { emit self->eventHandled(); });
        },
        kEventPriority);
}

void AgentServices::frontAppChanged(const QString& appID, bool recordingActive, const std::optional<QDateTime>& snoozedUntil)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (appID.isEmpty() || !recordingActive || !m_appIDs.contains(appID))
        return;
    const QDateTime now = m_environment.clock ? m_environment.clock->now() : QDateTime::currentDateTimeUtc();
    if (snoozedUntil && *snoozedUntil > now)
        return;
    raise(AgentEvent::appOpened(appID, appNames()(appID).value_or(appID)));
}

void AgentServices::watchHit(const QString& term)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (WatchServices::holds(m_watchedWords, term))
        raise(AgentEvent::watched(term));
}

void AgentServices::refreshTriggers()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = m_database;
    if (!database)
        return;
    runInBackground({}, [database, self = QPointer<AgentServices>(this)] {
        QStringList words;
        QSet<QString> apps;
        try {
            for (const WorkflowRecord& agent : database->workflows().workflows()) {
                if (!agent.enabled || !agent.triggerValue)
                    continue;
                const QString value = agent.triggerValue->trimmed();
                if (value.isEmpty())
                    continue;
                const AgentTriggerKind kind = triggerKindOf(agent);
                if (kind == AgentTriggerKind::watched && !WatchServices::holds(words, value))
                    words.append(value);
                else if (kind == AgentTriggerKind::appOpened)
                    apps.insert(*agent.triggerValue);
            }
        } catch (const std::exception& error) {
            qCWarning(lcApp, "Could not read the agents' triggers: %s", error.what());
            return;
        }
        runOnMain(self, [self, words, apps] {
            if (words == self->m_watchedWords && apps == self->m_appIDs)
                return;
            self->m_watchedWords = words;
            self->m_appIDs = apps;
            emit self->triggersChanged();
        });
    });
}

agentsummary::AppNames AgentServices::appNames() const
{
    return [index = m_desktopEntries](const QString& appID) -> std::optional<QString> {
        const std::optional<DesktopEntry> entry = index->byID(appID);
        return entry && !entry->name.isEmpty() ? std::optional(entry->name) : std::nullopt;
    };
}

} // namespace tavrik
