#pragma once

#include "app/AppPart.h"
#include "insights/DigestScheduler.h"
#include "insights/PromptTexts.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {

class Clock;
class Database;
class FileIndexer;
class LocalModel;
class ResourceGovernor;

// The written insights as the application runs them: the hourly digest
// scheduler over the open database (made again when the database changes),
// its switches following the `dailyDigest` and `learnsAboutUser` settings,
// its announcements going to the notifier, and the prompt texts (the
// desktop's language recognition and the user's rules) every written text
// uses. The block writer the Library shares is the scheduler's.
//
// Main thread. The scheduler runs on its own queue; what it asks of the
// application (a file-index pass, the reminder's day) is answered here
// without touching main-thread objects from its thread.
class InsightsServices final : public QObject, public AppPart {
    Q_OBJECT
public:
    struct Parts {
        AppSettings& settings;
        LocalModel& model;
        Clock& clock;
        ResourceGovernor& governor;
        // The file indexer of the moment (null without one).
        std::function<FileIndexer*()> fileIndexer;
        // Copies the digests to the notes folder after one is written; any thread.
        std::function<void()> syncNotesFolder;
        // Runs the agents due on their schedule, on the scheduler's queue.
        std::function<void(const QDateTime& now)> scheduleTrigger;
    };
    explicit InsightsServices(Parts parts, QObject* parent = nullptr);
    ~InsightsServices() override;

    bool observes(AppSettings::Key key) const override;
    void applySettings(const AppSettings& settings) override;

    // Builds and starts the scheduler for `database` unless it has it already.
    void start(const std::shared_ptr<Database>& database);
    // Stops the hourly runs and waits for one under way (quit).
    void stop();

    DigestScheduler* scheduler() const { return m_scheduler.get(); }
    // For a digest or a block written on demand off the main thread: the
    // hold keeps the scheduler until that write is done, even past a stop.
    // Any thread.
    std::shared_ptr<DigestScheduler> sharedScheduler() const
    {
        std::lock_guard lock(m_schedulerMutex);
        return m_scheduler;
    }
    const PromptTexts& texts() const { return m_texts; }

private:
    // The reminder's day, read from the settings once and written back on
    // the main thread; the scheduler's thread sees the copy.
    struct ReminderDay {
        std::mutex mutex;
        std::optional<QDateTime> day;
    };

    AppSettings& m_settings;
    LocalModel& m_model;
    Clock& m_clock;
    ResourceGovernor& m_governor;
    std::function<FileIndexer*()> m_fileIndexer;
    std::function<void()> m_syncNotesFolder;
    std::function<void(const QDateTime&)> m_scheduleTrigger;
    PromptTexts m_texts;
    mutable std::mutex m_schedulerMutex; // guards m_scheduler being replaced against sharedScheduler
    std::shared_ptr<ReminderDay> m_reminderDay = std::make_shared<ReminderDay>();
    std::shared_ptr<Database> m_database;
    // Shared only with digests written on demand (sharedScheduler()).
    std::shared_ptr<DigestScheduler> m_scheduler;
};

} // namespace tavrik
