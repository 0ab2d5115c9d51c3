#include "insights/DigestScheduler.h"

#include "common/Log.h"
#include "database/Database.h"
#include "database/HistoryStore.h"
#include "database/TimelineStore.h"
#include "insights/Commitments.h"
#include "insights/InsightsGenerator.h"

#include <algorithm>

namespace tavrik {

namespace {

constexpr int kPromiseLimit = 999;
// Digests written again per run after a deletion took their moments: one
// model call each, so a large deletion is caught up over a few hours.
constexpr int kRewritesPerRun = 2;

} // namespace

DigestScheduler::DigestScheduler(std::shared_ptr<Database> database, Services services)
    : m_database(std::move(database))
    , m_services(std::move(services))
    , m_library(m_database, m_services.model, m_services.clock, m_services.texts)
    , m_queue(QStringLiteral(TAVRIK_BUNDLE_ID ".digest"))
{
}

DigestScheduler::~DigestScheduler()
{
    m_timer.cancel();
    m_queue.stop(SerialQueue::StopMode::Discard);
}

void DigestScheduler::start()
{
    if (m_timer.isActive())
        return;
    m_timer = m_services.clock.scheduleRepeating(
        kInterval, [this] { activate(); }, kTolerance);
}

bool DigestScheduler::activate()
{
    if (m_services.allowsHeavyWork && !m_services.allowsHeavyWork()) {
        qCInfo(lcApp) << "Insights run deferred";
        return false;
    }
    // A run still waiting covers this hour too.
    if (m_runQueued.exchange(true))
        return true;
    m_queue.async([this] {
        m_runQueued = false;
        run();
    });
    return true;
}

void DigestScheduler::waitUntilIdle()
{
    m_queue.sync([] {});
}

void DigestScheduler::run()
{
    digestYesterdayIfDue(m_services.clock.now());
    rewriteForgottenDigests();
    if (m_services.scheduleTrigger)
        m_services.scheduleTrigger(m_services.clock.now());
    m_library.writeRecent(kBlocksPerRun);
    if (m_services.startFilePass)
        m_services.startFilePass();
    remindOverduePromises(m_services.clock.now());
}

void DigestScheduler::digestYesterdayIfDue(const QDateTime& now)
{
    if (!flags().digest)
        return;
    const Calendar userCalendar = calendar();
    const QDateTime local = now.toTimeZone(userCalendar.timeZone);
    if (local.time().hour() < kDigestHour)
        return;
    if (m_retryAfter && now < *m_retryAfter)
        return;
    const QDateTime yesterday = userCalendar.startOfDay(local.date().addDays(-1));

    try {
        if (m_database->history().digest(yesterday, userCalendar.timeZone))
            return;
    } catch (const std::exception&) {
        // A failed read counts as no digest.
    }
    try {
        if (!m_database->timeline().hasCaptures(yesterday, userCalendar.timeZone))
            return;
    } catch (const std::exception&) {
        return;
    }

    bool saveFailed = false;
    const std::optional<DigestRecord> record = writeDigest(yesterday, saveFailed);
    if (saveFailed) {
        m_retryAfter = now.addSecs(m_backOff.count());
        m_backOff = std::min(m_backOff * 2, kLongestBackOff);
        return;
    }
    m_retryAfter.reset();
    m_backOff = kFirstBackOff;
    if (!record || !m_services.post)
        return;
    m_services.post({QStringLiteral("Yesterday's digest is ready"), record->headline,
                     QStringLiteral("digest-") + QString::number(record->day.toSecsSinceEpoch()), std::nullopt});
}

void DigestScheduler::rewriteForgottenDigests()
{
    if (!flags().digest)
        return;
    QList<QDateTime> days;
    try {
        days = m_database->history().digestsToRewrite(kRewritesPerRun);
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "Digests to write again not read:" << error.what();
        return;
    }
    const Calendar userCalendar = calendar();
    for (const QDateTime& day : days) {
        try {
            // A day left without moments has nothing to tell any more.
            if (!m_database->timeline().hasCaptures(day, userCalendar.timeZone)) {
                m_database->history().clearDigestRewrite(day);
                continue;
            }
        } catch (const std::exception& error) {
            qCWarning(lcApp) << "A digest to write again was skipped:" << error.what();
            return;
        }
        {
            // A digest asked for on demand is being written: the next run tries.
            std::lock_guard lock(m_runningMutex);
            if (m_running)
                return;
        }
        bool saveFailed = false;
        // Saving clears the mark; a day whose log came out empty has nothing
        // to write, so its mark goes too.
        if (writeDigest(day, saveFailed))
            continue;
        if (saveFailed)
            return;
        try {
            m_database->history().clearDigestRewrite(day);
        } catch (const std::exception& error) {
            qCWarning(lcApp) << "A digest's mark to write again stayed:" << error.what();
        }
    }
}

std::optional<DigestRecord> DigestScheduler::generateDigest(const QDateTime& date)
{
    bool saveFailed = false;
    return writeDigest(date, saveFailed);
}

std::optional<DigestRecord> DigestScheduler::writeDigest(const QDateTime& date, bool& saveFailed)
{
    {
        std::lock_guard lock(m_runningMutex);
        if (m_running)
            return std::nullopt;
        m_running = true;
    }
    struct Release {
        DigestScheduler& self;
        ~Release()
        {
            std::lock_guard lock(self.m_runningMutex);
            self.m_running = false;
        }
    } release{*this};

    const Calendar userCalendar = calendar();
    const QDateTime day = userCalendar.startOfDay(date.toTimeZone(userCalendar.timeZone).date());
    QString log;
    try {
        log = m_database->timeline().periodSample(day, kLogCharacters, userCalendar.timeZone, m_services.locale);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (log.isEmpty())
        return std::nullopt;

    QStringList facts;
    try {
        facts = m_database->history().profileNoteTexts();
    } catch (const std::exception&) {
    }

    const QDate localDay = day.toTimeZone(userCalendar.timeZone).date();
    const InsightsGenerator::DigestJSON digest = InsightsGenerator::generate(m_services.model, localDay, log, facts, m_services.texts);
    DigestRecord record;
    record.day = day;
    record.headline = digest.headline;
    record.summary = digest.summary;
    record.highlights = digest.highlights.join(QLatin1Char('\n'));
    record.generatedAt = m_services.clock.now();
    try {
        m_database->history().saveDigest(record);
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "Digest not saved:" << error.what();
        saveFailed = true;
        return std::nullopt;
    }

    if (m_services.syncNotesFolder)
        m_services.syncNotesFolder();

    if (!digest.newFacts.isEmpty() && flags().learnt) {
        int stored = 0;
        try {
            const QString source = HistoryStore::digestFactSource(localDay, m_services.locale);
            stored = m_database->history().addProfileNote(digest.newFacts, source, m_services.clock);
        } catch (const std::exception&) {
        }
        qCInfo(lcApp, "Digest learned %ld new facts", long(stored));
    }
    qCInfo(lcApp, "Digest generated");
    return record;
}

void DigestScheduler::remindOverduePromises(const QDateTime& now)
{
    const Calendar userCalendar = calendar();
    const QDateTime local = now.toTimeZone(userCalendar.timeZone);
    if (local.time().hour() < kReminderHour)
        return;
    const QDateTime today = userCalendar.startOfDay(local.date());
    if (m_services.remindedOn) {
        if (const std::optional<QDateTime> reminded = m_services.remindedOn(); reminded && *reminded >= today)
            return;
    }

    std::vector<CommitmentRecord> promises;
    try {
        promises = m_database->read([](Connection& reader) {
            return CommitmentRecord::query(reader, CommitmentRecord::Kind::promise, true, QString(), kPromiseLimit);
        });
    } catch (const std::exception&) {
    }
    const auto overdue = std::count_if(promises.begin(), promises.end(),
                                       [&now](const CommitmentRecord& promise) { return promise.dueAt && *promise.dueAt < now; });
    if (overdue == 0)
        return;

    if (m_services.setRemindedOn)
        m_services.setRemindedOn(today);
    if (!m_services.post)
        return;
    const QString title =
        overdue == 1 ? QStringLiteral("A promise is past due") : QString::number(overdue) + QStringLiteral(" promises are past due");
    m_services.post({title, QStringLiteral("From your meetings. Open Tavrik → Life → Open loops to see them."),
                     QStringLiteral("overdue-") + QString::number(today.toSecsSinceEpoch()), QStringLiteral("tavrik.loops")});
}

DigestScheduler::Flags DigestScheduler::flags() const
{
    std::lock_guard lock(m_flagsMutex);
    return m_flags;
}

void DigestScheduler::setFlags(Flags flags)
{
    std::lock_guard lock(m_flagsMutex);
    m_flags = flags;
}

Calendar DigestScheduler::calendar() const
{
    return m_services.calendar ? m_services.calendar() : Calendar::current();
}

} // namespace tavrik
