#include "app/InsightsServices.h"

#include "app/Notifier.h"
#include "capture/FileIndexer.h"
#include "models/ResourceGovernor.h"
#include "common/MainThread.h"

#include <QPointer>

namespace tavrik {

InsightsServices::InsightsServices(Parts parts, QObject* parent)
    : QObject(parent)
    , m_settings(parts.settings)
    , m_model(parts.model)
    , m_clock(parts.clock)
    , m_governor(parts.governor)
    , m_fileIndexer(std::move(parts.fileIndexer))
    , m_syncNotesFolder(std::move(parts.syncNotesFolder))
    , m_scheduleTrigger(std::move(parts.scheduleTrigger))
    , m_texts(PromptTexts::system())
{
    m_reminderDay->day = m_settings.overduePromisesRemindedOn();
}

InsightsServices::~InsightsServices()
{
    stop();
}

bool InsightsServices::observes(AppSettings::Key key) const
{
    return key == AppSettings::Key::dailyDigest || key == AppSettings::Key::learnsAboutUser;
}

void InsightsServices::applySettings(const AppSettings& settings)
{
    if (m_scheduler)
        m_scheduler->setFlags({settings.dailyDigest(), settings.learnsAboutUser()});
}

void InsightsServices::start(const std::shared_ptr<Database>& database)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!database || database == m_database)
        return;
    stop();
    m_database = database;

    DigestScheduler::Services services(m_model, m_clock);
    services.calendar = &Calendar::current;
    services.texts = m_texts;
    services.allowsHeavyWork = [&governor = m_governor] { return governor.allowsHeavyWork(); };
    // The indexer may be replaced on the main thread, so it is looked up there.
    services.startFilePass = [this, self = QPointer<InsightsServices>(this)] {
        runOnMain(self, [this] {
            if (m_fileIndexer)
                if (FileIndexer* files = m_fileIndexer())
                    files->startPass();
        });
    };
    services.syncNotesFolder = m_syncNotesFolder;
    services.scheduleTrigger = m_scheduleTrigger;
    services.post = [](const DigestScheduler::Notification& notification) {
        Notifier::postShared(notification.title, notification.body, notification.identifier, notification.category);
    };
    services.remindedOn = [day = m_reminderDay] {
        std::lock_guard lock(day->mutex);
        return day->day;
    };
    services.setRemindedOn = [this, day = m_reminderDay, self = QPointer<InsightsServices>(this)](const QDateTime& today) {
        {
            std::lock_guard lock(day->mutex);
            day->day = today;
        }
        runOnMain(self, [this, today] { m_settings.setOverduePromisesRemindedOn(today); });
    };
    auto scheduler = std::make_shared<DigestScheduler>(database, std::move(services));
    {
        std::lock_guard lock(m_schedulerMutex);
        m_scheduler = std::move(scheduler);
    }
    applySettings(m_settings);
    m_scheduler->start();
}

void InsightsServices::stop()
{
    std::shared_ptr<DigestScheduler> stopped;
    {
        std::lock_guard lock(m_schedulerMutex);
        stopped.swap(m_scheduler);
    }
    stopped.reset();
    m_database.reset();
}

} // namespace tavrik
