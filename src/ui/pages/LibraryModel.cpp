#include "ui/pages/LibraryModel.h"

#include "common/CountText.h"
#include "common/DateText.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/TimelineStore.h"
#include "ui/search/FrameImageProvider.h"

#include <QPointer>

#include <algorithm>
#include <numeric>

namespace tavrik {

namespace {

// The page waits on these reads; they go before background work.
constexpr int kUserInitiated = 1;

std::int64_t momentsOf(const CaptureDay& day)
{
    return std::accumulate(day.hours.begin(), day.hours.end(), std::int64_t(0));
}

} // namespace

QList<LibraryRow> libraryRows(const QList<LibraryStore::BlockWindow>& windows, const QList<ActivityBlockRecord>& blocks)
{
    QHash<QDateTime, const ActivityBlockRecord*> byStart;
    for (const ActivityBlockRecord& block : blocks) {
        if (!byStart.contains(block.start))
            byStart.insert(block.start, &block);
    }

    QList<LibraryRow> rows;
    QSet<QDateTime> starts;
    for (const LibraryStore::BlockWindow& window : windows) {
        LibraryRow row{window.start, window.moments, std::nullopt};
        if (const ActivityBlockRecord* block = byStart.value(window.start))
            row.block = *block;
        rows.append(std::move(row));
        starts.insert(window.start);
    }
    for (const ActivityBlockRecord& block : blocks) {
        if (starts.contains(block.start))
            continue;
        rows.append({block.start, block.moments, block});
        starts.insert(block.start);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const LibraryRow& a, const LibraryRow& b) { return a.start > b.start; });
    return rows;
}

QString libraryDayLabel(const QDateTime& day, const QDateTime& now, const Calendar& calendar, const QLocale& locale)
{
    const QDate date = calendar.dateOf(day);
    const QDate today = calendar.dateOf(now);
    if (date == today)
        return QStringLiteral("Today");
    if (date == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return locale.toString(date, QStringLiteral("ddd, MMM d"));
}

QString unwrittenText(qsizetype count)
{
    return countText(count, QStringLiteral("block"), QStringLiteral("blocks")) + QStringLiteral(" not written up yet");
}

QString libraryEmptyText(const QList<LibraryStore::BlockWindow>& halfHours, const QString& underWayEnd)
{
    constexpr int minimum = LibraryStore::kMinimumMoments;
    std::int64_t over = 0;
    std::optional<int> underWay;
    for (const LibraryStore::BlockWindow& halfHour : halfHours) {
        if (halfHour.underWay)
            underWay = underWay.value_or(0) + halfHour.moments;
        else
            over += halfHour.moments;
    }
    const QString later = underWay && *underWay >= minimum
        ? QStringLiteral("can be written up once it is over, at %1.").arg(underWayEnd)
        : QString();
    if (over == 0 && !underWay)
        return QStringLiteral("No moments were kept on this day.");
    if (over == 0) {
        const QString count = *underWay == 1 ? QStringLiteral("The 1 moment so far is")
                                             : QStringLiteral("The %1 moments so far are").arg(*underWay);
        return count + QStringLiteral(" in the half hour under way, ")
            + (later.isEmpty() ? QStringLiteral("and a block needs %1 in one half hour.").arg(minimum) : QStringLiteral("which ") + later);
    }
    const QString none = QStringLiteral("No half hour of this day that is over has the %1 moments a block needs.").arg(minimum);
    return later.isEmpty() ? none : none + QStringLiteral(" The half hour under way ") + later;
}

LibraryRowsModel::LibraryRowsModel(LibraryModel& library)
    : m_library(library)
{
}

int LibraryRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_library.m_rows.size());
}

QVariant LibraryRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_library.m_rows.size())
        return {};
    const LibraryRow& row = m_library.m_rows[index.row()];
    const std::optional<ActivityBlockRecord>& block = row.block;
    switch (role) {
    case StartRole:
        return row.start;
    case KeyRole:
        return LibraryModel::keyOf(row.start);
    case StartTextRole:
        return m_library.timeText(row.start);
    case EndTextRole:
        return m_library.timeText(row.start.addSecs(LibraryModel::kHalfHour));
    case MomentsRole:
        return QVariant::fromValue<qlonglong>(row.moments);
    case MomentsTextRole:
        return countText(row.moments, QStringLiteral("moment"), QStringLiteral("moments"));
    case AllTextRole:
        return QStringLiteral("All ") + QString::number(row.moments);
    case WrittenRole:
        return block.has_value();
    case TitleRole:
        return block ? block->title : QStringLiteral("Not written up yet");
    case SummaryRole:
        return block ? block->summary : QString();
    case ProjectRole:
        return block ? block->project : QString();
    case OrganizationsRole:
        return block ? block->organizationList().mid(0, 2) : QStringList();
    case AppsRole:
        return block ? block->appList().mid(0, 3) : QStringList();
    case WritingRole:
        return m_library.m_writing.contains(row.start);
    default:
        return {};
    }
}

QHash<int, QByteArray> LibraryRowsModel::roleNames() const
{
    return {
        {StartRole, "start"},     {KeyRole, "startKey"},    {StartTextRole, "startText"},
        {EndTextRole, "endText"}, {MomentsRole, "moments"}, {MomentsTextRole, "momentsText"},
        {AllTextRole, "allText"}, {WrittenRole, "written"}, {TitleRole, "title"},
        {SummaryRole, "summary"}, {ProjectRole, "project"}, {OrganizationsRole, "organizations"},
        {AppsRole, "apps"},       {WritingRole, "writing"},
    };
}

void LibraryRowsModel::reset()
{
    beginResetModel();
    endResetModel();
}

void LibraryRowsModel::rowChanged(int row, const QList<int>& roles)
{
    emit dataChanged(index(row), index(row), roles);
}

LibraryModel::LibraryModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_rowsModel(*this)
{
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    m_day = m_services.calendar.startOfDay(m_services.clock->now());
    // A key saved or a model downloaded while the page is shown turns the
    // write buttons on at once, and a model removed turns them off.
    m_answerModel = m_services.answerModel;
    if (m_answerModel)
        connect(m_answerModel, &AnswerModelStatus::changed, this, &LibraryModel::refreshModel);
    refreshModel();
}

LibraryModel::~LibraryModel() = default;

std::shared_ptr<Database> LibraryModel::database() const
{
    return m_services.database ? m_services.database() : nullptr;
}

QVariantList LibraryModel::dayList() const
{
    const QDateTime now = m_services.clock->now();
    QVariantList list;
    for (const CaptureDay& day : m_days) {
        const std::int64_t moments = momentsOf(day);
        list.append(QVariantMap{
            {QStringLiteral("day"), day.day},
            {QStringLiteral("text"),
             libraryDayLabel(day.day, now, m_services.calendar, m_services.locale) + QStringLiteral(" · ")
                 + m_services.locale.toString(qlonglong(moments))},
            {QStringLiteral("moments"), QVariant::fromValue<qlonglong>(moments)},
        });
    }
    return list;
}

void LibraryModel::setDay(const QDateTime& day)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (day == m_day)
        return;
    const int before = dayIndex();
    m_day = day;
    emit dayChanged();
    if (dayIndex() != before)
        emit dayIndexChanged();
}

int LibraryModel::dayIndex() const
{
    for (qsizetype i = 0; i < m_days.size(); ++i) {
        if (m_days[i].day == m_day)
            return int(i);
    }
    return -1;
}

QVariantList LibraryModel::writingList() const
{
    QList<QDateTime> starts(m_writing.begin(), m_writing.end());
    std::sort(starts.begin(), starts.end(), std::greater<>());
    QVariantList list;
    for (const QDateTime& start : starts)
        list.append(start);
    return list;
}

QList<LibraryRow> LibraryModel::unwritten() const
{
    QList<Row> rows;
    std::copy_if(m_rows.begin(), m_rows.end(), std::back_inserter(rows), [](const Row& row) { return !row.block; });
    return rows;
}

QVariantList LibraryModel::unwrittenList() const
{
    QVariantList list;
    for (const Row& row : unwritten())
        list.append(row.start);
    return list;
}

int LibraryModel::unwrittenCount() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& row) { return !row.block; }));
}

QString LibraryModel::modelChipText() const
{
    if (m_modelAvailable)
        return m_modelName;
    return m_modelNotReady.isEmpty() ? QStringLiteral("No model yet") : m_modelNotReady;
}

QString LibraryModel::timeText(const QDateTime& moment) const
{
    return shortTimeText(moment, m_services.calendar, m_services.locale);
}

void LibraryModel::refreshModel()
{
    const AnswerModelStatus* status = m_answerModel;
    const bool available = status ? status->canAnswer() : m_services.modelAvailable && m_services.modelAvailable();
    const QString name = m_services.modelDisplayName ? m_services.modelDisplayName() : status ? status->summary() : QString();
    QString notReady;
    if (!available)
        notReady = status ? status->summary() : m_services.modelNotReady ? m_services.modelNotReady() : QString();
    if (available == m_modelAvailable && name == m_modelName && notReady == m_modelNotReady)
        return;
    m_modelAvailable = available;
    m_modelName = name;
    m_modelNotReady = notReady;
    emit modelChanged();
}

void LibraryModel::load()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    refreshModel();
    const std::shared_ptr<Database> database = this->database();
    if (!database)
        return;
    const std::uint64_t number = ++m_dayLoads;
    const QDateTime now = m_services.clock->now();
    QPointer<LibraryModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, database, number, now, timeZone = m_services.calendar.timeZone] {
            QList<CaptureDay> days;
            try {
                days = database->timeline().captureDays(kDays, now, timeZone);
            } catch (const std::exception&) {
                // No days: the page shows what it can.
            }
            runOnMain(self, [this, number, days = std::move(days)]() mutable {
                if (number != m_dayLoads)
                    return;
                applyDays(std::move(days));
                loadRows();
            });
        },
        kUserInitiated);
}

void LibraryModel::applyDays(QList<CaptureDay> days)
{
    QList<CaptureDay> kept;
    for (auto it = days.crbegin(); it != days.crend(); ++it) {
        if (momentsOf(*it) > 0)
            kept.append(*it);
    }
    const int before = dayIndex();
    if (kept != m_days) {
        m_days = std::move(kept);
        emit daysChanged();
    }
    if (!m_days.isEmpty() && dayIndex() < 0)
        setDay(m_days.front().day);
    if (dayIndex() != before)
        emit dayIndexChanged();
}

void LibraryModel::loadRows()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = this->database();
    if (!database)
        return;
    const std::uint64_t number = ++m_rowLoads;
    const QDateTime day = m_day;
    const QDateTime end = m_services.calendar.startOfDay(m_services.calendar.dateOf(day).addDays(1));
    const QDateTime now = m_services.clock->now();
    QPointer<LibraryModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, database, number, day, end, now, timeZone = m_services.calendar.timeZone] {
            QList<LibraryStore::BlockWindow> halfHours;
            QList<ActivityBlockRecord> blocks;
            try {
                halfHours = database->library().halfHours(day, end, now, timeZone);
            } catch (const std::exception&) {
                // As a day without windows.
            }
            QList<LibraryStore::BlockWindow> windows = halfHours;
            windows.removeIf([](const LibraryStore::BlockWindow& window) { return !LibraryStore::qualifies(window); });
            try {
                blocks = database->library().activityBlocks(day, end);
            } catch (const std::exception&) {
                // As a day without blocks.
            }
            QList<Row> rows = libraryRows(windows, blocks);
            const auto underWay = std::find_if(halfHours.cbegin(), halfHours.cend(),
                                               [](const LibraryStore::BlockWindow& halfHour) { return halfHour.underWay; });
            const QString empty = libraryEmptyText(
                halfHours, underWay == halfHours.cend() ? QString() : timeText(underWay->start.addSecs(kHalfHour)));
            runOnMain(self, [this, number, day, rows = std::move(rows), empty]() mutable {
                // A newer load, or rows of a day no longer shown.
                if (number != m_rowLoads || day != m_day)
                    return;
                applyRows(std::move(rows), empty);
            });
        },
        kUserInitiated);
}

void LibraryModel::applyRows(QList<Row> rows, const QString& emptyText)
{
    if (rows != m_rows || emptyText != m_emptyText) {
        const bool rowsDiffer = rows != m_rows;
        m_rows = std::move(rows);
        m_emptyText = emptyText;
        if (rowsDiffer)
            m_rowsModel.reset();
        emit rowsChanged();
    }
    if (!m_loaded) {
        m_loaded = true;
        emit loadedChanged();
    }
}

void LibraryModel::pickDay(int index)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (index < 0 || index >= m_days.size())
        return;
    setDay(m_days[index].day);
    loadRows();
}

void LibraryModel::setWriting(const QDateTime& start, bool on)
{
    if (on == m_writing.contains(start))
        return;
    if (on)
        m_writing.insert(start);
    else
        m_writing.remove(start);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].start == start)
            m_rowsModel.rowChanged(int(i), {LibraryRowsModel::WritingRole});
    }
}

void LibraryModel::write(const QDateTime& start)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_writing.contains(start) || !m_services.writeBlock)
        return;
    m_unwrittenByWriter.clear();
    setWriteNotice({});
    setWriting(start, true);
    emit writingChanged();
    runWrite(start, {});
}

void LibraryModel::writeDay()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_services.writeBlock)
        return;
    bool added = false;
    for (const Row& row : unwritten()) {
        // One asked for by its card runs already.
        if (m_writing.contains(row.start))
            continue;
        setWriting(row.start, true);
        m_dayQueue.push_back(row.start);
        added = true;
    }
    if (!added)
        return;
    m_unwrittenByWriter.clear();
    setWriteNotice({});
    emit writingChanged();
    if (!m_dayWriting)
        writeNextOfDay();
}

void LibraryModel::writeNextOfDay()
{
    if (m_dayQueue.empty()) {
        m_dayWriting = false;
        return;
    }
    m_dayWriting = true;
    const QDateTime start = m_dayQueue.front();
    m_dayQueue.pop_front();
    runWrite(start, [this] { writeNextOfDay(); });
}

void LibraryModel::runWrite(const QDateTime& start, std::function<void()> done)
{
    QPointer<LibraryModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, start, writeBlock = m_services.writeBlock, done = std::move(done)] {
            std::optional<ActivityBlockRecord> block;
            try {
                block = writeBlock(start);
            } catch (const std::exception&) {
                // The writer answers nothing on failure; a throw counts the same.
            }
            runOnMain(self, [this, start, block = std::move(block), done] {
                finishWrite(start, block);
                if (done)
                    done();
            });
        },
        kUserInitiated);
}

void LibraryModel::finishWrite(const QDateTime& start, const std::optional<ActivityBlockRecord>& block)
{
    setWriting(start, false);
    emit writingChanged();
    if (!block) {
        // The writer gives nothing when the half hour holds no text to write
        // from or the block could not be stored; the button must not seem
        // to have done nothing.
        m_unwrittenByWriter.append(start);
        if (m_unwrittenByWriter.size() == 1)
            setWriteNotice(timeText(start) + QStringLiteral("\u2013") + timeText(start.addSecs(kHalfHour))
                           + QStringLiteral(" could not be written up: no text was kept from it, or the block could not be stored."));
        else
            setWriteNotice(QString::number(m_unwrittenByWriter.size())
                           + QStringLiteral(" half hours could not be written up: no text was kept from them, or the blocks could not be stored."));
        return;
    }
    // The rows may be another day's by now; then the block is only stored.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].start != start)
            continue;
        if (m_rows[i].block != block) {
            m_rows[i].block = block;
            m_rowsModel.rowChanged(int(i), {});
            emit rowsChanged();
        }
        return;
    }
}

void LibraryModel::setWriteNotice(const QString& notice)
{
    if (notice == m_writeNotice)
        return;
    m_writeNotice = notice;
    emit writeNoticeChanged();
}

void LibraryModel::loadFrames(double startKey)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = this->database();
    if (!database)
        return;
    const QDateTime start = fromKey(startKey);
    QPointer<LibraryModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, database, start, startKey] {
            QList<TimelineEntry> entries;
            try {
                entries = database->library().blockFrames(start, start.addSecs(kHalfHour), kFramesPerBlock);
            } catch (const std::exception&) {
                // As a half hour without frames.
            }
            runOnMain(self, [this, startKey, entries = std::move(entries)] {
                QVariantList frames;
                for (const TimelineEntry& entry : entries) {
                    frames.append(QVariantMap{
                        {QStringLiteral("source"), FrameImageProvider::thumbnailSource(entry.frame)},
                        {QStringLiteral("capturedAt"), entry.capturedAt},
                        {QStringLiteral("help"), timeText(entry.capturedAt) + QStringLiteral(" · ") + entry.appName},
                    });
                }
                emit framesLoaded(startKey, frames);
            });
        },
        kUserInitiated - 1);
}

void LibraryModel::openInRewind(const QDateTime& at)
{
    if (m_services.showRewindAt && at.isValid())
        m_services.showRewindAt(at);
}

void LibraryModel::ask(double startKey)
{
    if (!m_services.askAbout)
        return;
    const QDateTime start = fromKey(startKey);
    m_services.askAbout(start, start.addSecs(kHalfHour));
}

} // namespace tavrik
