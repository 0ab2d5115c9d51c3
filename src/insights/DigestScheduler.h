#pragma once

#include "common/Calendar.h"
#include "common/Clock.h"
#include "common/SerialQueue.h"
#include "database/Records.h"
#include "insights/LibraryWriter.h"
#include "insights/PromptTexts.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {

class Database;
class LocalModel;

// The hourly background worker of the insights: yesterday's digest from
// 07:00 (announced once it is stored), the agents due on their schedule, the
// missing half-hour blocks, a pass of the file index and, from 09:00, one
// reminder a day of promises past due. It also writes a day's digest on
// demand, and owns the block writer that the Library shares.
//
// Each activation runs only while the resource governor allows heavy work;
// the run itself happens on the scheduler's own queue, off the main thread.
// A digest whose save failed is neither announced nor returned, and the
// background attempts for it back off (kFirstBackOff, doubling up to
// kLongestBackOff) instead of asking the model again every hour.
class DigestScheduler {
public:
    static constexpr std::chrono::seconds kInterval{3600};
    static constexpr std::chrono::seconds kTolerance{900};
    static constexpr int kDigestHour = 7;
    static constexpr int kReminderHour = 9;
    static constexpr int kLogCharacters = 9000;
    static constexpr int kBlocksPerRun = 6;
    static constexpr std::chrono::seconds kFirstBackOff{2 * 3600};
    static constexpr std::chrono::seconds kLongestBackOff{24 * 3600};

    struct Flags {
        bool digest = true; // the dailyDigest setting
        bool learnt = true; // the learnsAboutUser setting
        bool operator==(const Flags&) const = default;
    };

    struct Notification {
        QString title;
        QString body;
        QString identifier;
        std::optional<QString> category;
    };

    // What the scheduler uses of the rest of the application; every piece
    // may be empty except the clock and the model.
    struct Services {
        Services(LocalModel& model, Clock& clock)
            : model(model)
            , clock(clock)
        {
        }
        LocalModel& model;
        Clock& clock;
        std::function<Calendar()> calendar; // the user's calendar; Calendar::current() when empty
        PromptTexts texts;
        std::function<bool()> allowsHeavyWork; // the resource governor's gate
        std::function<void(const QDateTime& now)> scheduleTrigger; // the agents that run on a schedule
        std::function<void()> startFilePass;
        std::function<void()> syncNotesFolder;
        std::function<void(const Notification&)> post; // any thread
        // The start of the last day the past-due reminder was posted on.
        std::function<std::optional<QDateTime>()> remindedOn;
        std::function<void(const QDateTime&)> setRemindedOn;
        QLocale locale;
    };

    DigestScheduler(std::shared_ptr<Database> database, Services services);
    ~DigestScheduler();
    DigestScheduler(const DigestScheduler&) = delete;
    DigestScheduler& operator=(const DigestScheduler&) = delete;

    // Repeats every kInterval (tolerance kTolerance); the first activation
    // comes one interval after the start, none at once.
    void start();
    // One activation: deferred (false) while heavy work is not allowed,
    // otherwise the run is queued (true).
    bool activate();
    // Waits until the queued runs are done (quit and tests).
    void waitUntilIdle();

    // The hourly run, in order; blocking.
    void run();
    void digestYesterdayIfDue(const QDateTime& now);
    // Writes again, from what is left, the digests that went with deleted
    // moments (a few per run, newest day first).
    void rewriteForgottenDigests();
    void remindOverduePromises(const QDateTime& now);
    // The digest of the day holding `date`, stored (replacing an earlier
    // one); nothing while another digest is being written, when the day has
    // no log, or when it could not be stored. Blocking.
    std::optional<DigestRecord> generateDigest(const QDateTime& date);

    Flags flags() const;
    void setFlags(Flags flags);
    LibraryWriter& library() { return m_library; }

private:
    Calendar calendar() const;
    std::optional<DigestRecord> writeDigest(const QDateTime& date, bool& saveFailed);

    std::shared_ptr<Database> m_database;
    Services m_services;
    LibraryWriter m_library;
    SerialQueue m_queue;
    TimerHandle m_timer;
    std::atomic<bool> m_runQueued{false};

    mutable std::mutex m_flagsMutex;
    Flags m_flags;

    std::mutex m_runningMutex;
    bool m_running = false;

    // Touched only by runs, which the queue keeps in order.
    std::optional<QDateTime> m_retryAfter;
    std::chrono::seconds m_backOff = kFirstBackOff;
};

} // namespace tavrik
