#include "ui/pages/OpenLoopsModel.h"

#include "common/FailureSentence.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Database.h"

#include <QPointer>

#include <exception>

namespace tavrik {
namespace {

using Kind = CommitmentRecord::Kind;

const QString kSeparator = QStringLiteral(" \u00B7 ");
constexpr int kUserInitiated = 1;
constexpr int kShownMeetingLabels = 3;

// One list of the tab; a failed read leaves it empty and the others still run.
std::vector<CommitmentRecord> readList(Database& database, Kind kind, bool openOnly, const QString& query, int limit)
{
    try {
        return database.read([&](Connection& reader) { return CommitmentRecord::query(reader, kind, openOnly, query, limit); });
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "Open loops: reading" << rawValue(kind) << "rows failed:" << error.what();
    }
    return {};
}

} // namespace

OpenLoopsModel::OpenLoopsModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (!m_services.clock)
        m_services.clock = &Clock::system();
}

OpenLoopsModel::~OpenLoopsModel() = default;

std::shared_ptr<Database> OpenLoopsModel::database() const
{
    return m_services.database ? m_services.database() : nullptr;
}

void OpenLoopsModel::setQuery(const QString& query)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    load();
}

void OpenLoopsModel::setShowDone(bool showDone)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (showDone == m_showDone)
        return;
    m_showDone = showDone;
    emit showDoneChanged();
    load();
}

void OpenLoopsModel::appear()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_shown = true;
    m_presented.reset();
    dismissSend();
    setSendResult(std::nullopt);
    setSendError(std::nullopt);
    if (!m_query.isEmpty()) {
        m_query.clear();
        emit queryChanged();
    }
    if (m_showDone) {
        m_showDone = false;
        emit showDoneChanged();
    }
    load();
}

void OpenLoopsModel::disappear()
{
    m_shown = false;
}

void OpenLoopsModel::setWindowShown(bool shown)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (shown == m_windowShown)
        return;
    m_windowShown = shown;
    if (shown && m_shown)
        appear();
}

void OpenLoopsModel::reloadIfShown()
{
    if (shown())
        load();
}

void OpenLoopsModel::setReady()
{
    if (m_ready)
        return;
    m_ready = true;
    emit readyChanged();
}

void OpenLoopsModel::load()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = this->database();
    if (!database) {
        setReady(); // nothing will land: the empty state it is
        return;
    }
    const std::uint64_t number = ++m_loadNumber;
    QPointer<OpenLoopsModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, database, number, query = m_query, showDone = m_showDone] {
            Lists lists;
            lists.promises = readList(*database, Kind::promise, !showDone, query, OpenLoops::kPromiseLimit);
            lists.decisions = readList(*database, Kind::decision, false, query, OpenLoops::kDecisionLimit);
            lists.requests = readList(*database, Kind::request, false, query, OpenLoops::kRequestLimit);
            runOnMain(self, [this, number, lists = std::move(lists)]() mutable {
                // A later load owns the lists.
                if (number == m_loadNumber)
                    apply(std::move(lists));
            });
        },
        kUserInitiated);
}

void OpenLoopsModel::apply(Lists lists)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool wasEmpty = empty();
    // Time moves promises between buckets even when the rows stay the same.
    const QDateTime now = m_services.clock->now();
    std::vector<OpenLoops::Bucket> buckets;
    buckets.reserve(lists.promises.size());
    for (const CommitmentRecord& promise : lists.promises)
        buckets.push_back(OpenLoops::bucket(promise, now));
    if (lists.promises != m_promises || buckets != m_buckets) {
        m_promises = std::move(lists.promises);
        m_buckets = std::move(buckets);
        emit promisesChanged();
    }
    if (lists.decisions != m_decisions) {
        m_decisions = std::move(lists.decisions);
        emit decisionsChanged();
    }
    if (lists.requests != m_requests) {
        m_requests = std::move(lists.requests);
        m_groups = OpenLoops::requestGroups(m_requests, m_services.locale, m_services.timeZone);
        emit requestsChanged();
    }
    if (empty() != wasEmpty)
        emit emptyChanged();
    setReady();
    emit loaded();
}

QVariantList OpenLoopsModel::bucketList() const
{
    const QDateTime now = m_services.clock->now();
    QList<QVariantList> rows(std::size(OpenLoops::kBuckets));
    for (std::size_t i = 0; i < m_promises.size(); ++i) {
        const CommitmentRecord& promise = m_promises[i];
        const OpenLoops::Bucket bucket = OpenLoops::bucket(promise, now);
        const bool showsDue = promise.dueAt && !promise.isDone;
        rows[int(bucket)].append(QVariantMap{
            {QStringLiteral("index"), int(i)},
            {QStringLiteral("text"), promise.text},
            {QStringLiteral("source"), OpenLoops::sourceLine(promise, m_services.locale, m_services.timeZone)},
            {QStringLiteral("owner"), promise.owner.value_or(QString())},
            {QStringLiteral("due"), showsDue ? OpenLoops::dueText(*promise.dueAt, m_services.locale, m_services.timeZone) : QString()},
            {QStringLiteral("overdue"), bucket == OpenLoops::Bucket::overdue},
            {QStringLiteral("done"), promise.isDone},
        });
    }
    QVariantList buckets;
    for (const OpenLoops::Bucket bucket : OpenLoops::kBuckets) {
        const QVariantList& inBucket = rows[int(bucket)];
        if (inBucket.isEmpty())
            continue;
        buckets.append(QVariantMap{
            {QStringLiteral("bucket"), int(bucket)},
            {QStringLiteral("title"), OpenLoops::title(bucket) + kSeparator + QString::number(inBucket.size())},
            {QStringLiteral("rows"), inBucket},
        });
    }
    return buckets;
}

QVariantList OpenLoopsModel::requestRowList() const
{
    QVariantList rows;
    for (qsizetype i = 0; i < m_groups.size() && i < OpenLoops::kShownRequestGroups; ++i) {
        const RequestGroup& group = m_groups[i];
        rows.append(QVariantMap{
            {QStringLiteral("row"), int(i)},
            {QStringLiteral("text"), group.text},
            {QStringLiteral("meetings"), group.meetings.mid(0, kShownMeetingLabels).join(kSeparator)},
            {QStringLiteral("countText"), OpenLoops::meetingCountText(group.meetings.size())},
            {QStringLiteral("accent"), group.meetings.size() >= 3},
        });
    }
    return rows;
}

QVariantList OpenLoopsModel::decisionRowList() const
{
    QVariantList rows;
    for (const CommitmentRecord& decision : m_decisions) {
        rows.append(QVariantMap{
            {QStringLiteral("text"), decision.text},
            {QStringLiteral("source"), OpenLoops::sourceLine(decision, m_services.locale, m_services.timeZone)},
        });
    }
    return rows;
}

bool OpenLoopsModel::linearConnected() const
{
    return m_services.send && m_services.linearConnected && m_services.linearConnected();
}

QString OpenLoopsModel::sendingMessage() const
{
    return m_sending ? OpenLoops::linearConfirmMessage(*m_sending) : QString();
}

void OpenLoopsModel::setDone(const CommitmentRecord& promise, bool done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = this->database();
    if (!promise.id || !database) {
        load();
        return;
    }
    QPointer<OpenLoopsModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, database, id = *promise.id, done, clock = m_services.clock] {
            try {
                database->write([&](Connection& writer) { CommitmentRecord::markDone(writer, done, id, *clock); });
            } catch (const std::exception& error) {
                // The reload shows what is stored, so the box springs back.
                qCWarning(lcApp) << "Open loops: marking a promise failed:" << error.what();
            }
            runOnMain(self, [this] { load(); });
        },
        kUserInitiated);
}

void OpenLoopsModel::setDone(int index, bool done)
{
    if (index >= 0 && std::size_t(index) < m_promises.size())
        setDone(m_promises[std::size_t(index)], done);
}

void OpenLoopsModel::askToSend(int row)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (row < 0 || row >= m_groups.size() || row >= OpenLoops::kShownRequestGroups)
        return;
    const bool changed = m_sending != m_groups[row];
    m_sending = m_groups[row];
    m_presented = m_sending;
    if (changed)
        emit sendingChanged();
}

void OpenLoopsModel::confirmSend()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::optional<RequestGroup> group = std::exchange(m_presented, std::nullopt);
    dismissSend();
    if (group)
        send(*group);
}

void OpenLoopsModel::dismissSend()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_sending)
        return;
    m_sending.reset();
    emit sendingChanged();
}

void OpenLoopsModel::send(const RequestGroup& group)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_services.send)
        return;
    setSendError(std::nullopt); // the result stays until this send ends
    QPointer<OpenLoopsModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, send = m_services.send, title = group.text, text = OpenLoops::linearIssueText(group)] {
            std::optional<QString> result;
            QString failure;
            try {
                result = send(title, text);
            } catch (...) {
                failure = sentenceOf(std::current_exception());
                qCInfo(lcApp) << "Open loops: a request was not sent to Linear";
            }
            runOnMain(self, [this, result = std::move(result), failure = std::move(failure)] {
                setSendResult(result);
                if (!result)
                    setSendError(failure);
                emit sent();
            });
        },
        kUserInitiated);
}

void OpenLoopsModel::setSendResult(std::optional<QString> result)
{
    if (result == m_sendResult)
        return;
    m_sendResult = std::move(result);
    emit sendResultChanged();
}

void OpenLoopsModel::setSendError(std::optional<QString> error)
{
    if (error == m_sendError)
        return;
    m_sendError = std::move(error);
    emit sendErrorChanged();
}

} // namespace tavrik
