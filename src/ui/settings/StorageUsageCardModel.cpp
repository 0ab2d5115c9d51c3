#include "ui/settings/StorageUsageCardModel.h"

#include "common/CountText.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/StatisticsStore.h"
#include "ui/home/ErrorDetailModel.h"
#include "ui/settings/ReportLoad.h"
#include "ui/settings/SettingsText.h"

#include <QPointer>

namespace tavrik {

StorageUsageCardModel::StorageUsageCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

QVariantList StorageUsageCardModel::rows() const
{
    QVariantList rows;
    if (!m_usage)
        return rows;
    const QLocale here = locale();
    const auto row = [&rows](const QString& label, const QString& value) {
        rows.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}});
    };
    row(QStringLiteral("Text database"), fileSizeText(m_usage->databaseBytes, here));
    row(QStringLiteral("Pictures (%1)").arg(countText(m_usage->segmentCount, QStringLiteral("segment"), QStringLiteral("segments"))), fileSizeText(m_usage->segmentBytes, here));
    if (m_usage->meetingAudioBytes >= 1)
        row(QStringLiteral("Meeting audio"), fileSizeText(m_usage->meetingAudioBytes, here));
    row(QStringLiteral("Memories"), QString::number(m_usage->rowCount));
    row(QStringLiteral("Oldest memory"),
        m_usage->oldest ? abbreviatedDateTimeText(*m_usage->oldest, here, m_services.currentCalendar().timeZone)
                        : QStringLiteral("\u2013"));
    return rows;
}

QString StorageUsageCardModel::totalText() const
{
    if (!m_usage)
        return {};
    return fileSizeText(m_usage->databaseBytes + m_usage->segmentBytes + m_usage->meetingAudioBytes, locale());
}

void StorageUsageCardModel::refresh()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    // Overlapping measurements each land; the last to finish is shown.
    QPointer<StorageUsageCardModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, database] {
            std::optional<StorageUsage> usage;
            try {
                usage = database->statistics().storageUsage();
            } catch (const std::exception&) {
                usage.reset();
            }
            runOnMain(self, [this, usage] {
                m_usage = usage;
                emit usageChanged();
            });
        },
        kUserInitiatedPriority);
}

QString StorageUsageCardModel::resultSentence(const RetentionStore::DeletionResult& result)
{
    const QString removed = countText(result.rows, QStringLiteral("memory"), QStringLiteral("memories")) + QStringLiteral(", ")
        + countText(result.segments, QStringLiteral("picture file"), QStringLiteral("picture files"));
    const RetentionStore::Derived& derived = result.derived;
    if (!derived.any())
        return QStringLiteral("Removed ") + removed + QLatin1Char('.');
    // Named so that a person sees the day's report and the rest are gone too.
    QStringList written;
    const auto add = [&written](std::int64_t count, const char* singular, const char* plural) {
        if (count > 0)
            written.append(countText(count, QString::fromLatin1(singular), QString::fromLatin1(plural)));
    };
    add(derived.digests, "digest", "digests");
    add(derived.blocks, "Library block", "Library blocks");
    add(derived.skills, "skill", "skills");
    add(derived.facts, "learned fact", "learned facts");
    return QStringLiteral("Removed ") + removed + QStringLiteral(", and what was written from them: ") + written.join(QStringLiteral(", "))
        + QLatin1Char('.');
}

void StorageUsageCardModel::deleteLastHour()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<Deletions> deletions = m_services.retention ? m_services.retention() : std::nullopt;
    if (!deletions)
        return;
    Clock* clock = m_services.clock;
    runDeletion([last = deletions->last, clock] { return last(1.0, clock->now()); });
}

void StorageUsageCardModel::deleteEverything()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<Deletions> deletions = m_services.retention ? m_services.retention() : std::nullopt;
    if (!deletions)
        return;
    runDeletion(deletions->everything);
}

void StorageUsageCardModel::runDeletion(std::function<RetentionStore::DeletionResult()> deletion)
{
    QPointer<StorageUsageCardModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, deletion = std::move(deletion)] {
            std::optional<RetentionStore::DeletionResult> result;
            std::exception_ptr failure;
            try {
                result = deletion();
            } catch (...) {
                failure = std::current_exception();
            }
            runOnMain(self, [this, result, failure] {
                // A failure replaces the earlier "Removed …": that sentence
                // no longer describes what is stored.
                m_failed = !result;
                m_result = result ? resultSentence(*result) : failureSentence(failure, QStringLiteral("Nothing was deleted:"));
                emit resultChanged();
                refresh();
            });
        },
        kUserInitiatedPriority);
}

} // namespace tavrik
