#include "ui/search/SearchHistory.h"

#include "common/CountText.h"
#include "common/Clock.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/HistoryStore.h"
#include "database/TimelineStore.h"

#include <QPointer>

#include <algorithm>

namespace tavrik {

QVariant QuestionsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || role != QuestionRole)
        return {};
    return m_rows[index.row()];
}

QHash<int, QByteArray> QuestionsModel::roleNames() const
{
    return {{QuestionRole, "question"}};
}

void QuestionsModel::setQuestions(const QStringList& questions)
{
    if (replaceRows(questions))
        emit countChanged();
}

SearchHistory::SearchHistory(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_examples.setQuestions(kExampleQuestions);
}

void SearchHistory::setRecentQuestions(const QStringList& questions)
{
    if (questions == m_questions.questions())
        return;
    m_questions.setQuestions(questions);
    emit recentQuestionsChanged();
}

void SearchHistory::load()
{
    const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    QPointer<SearchHistory> self(this);
    runInBackground(m_services.background, [self, database] {
        std::optional<DigestRecord> digest;
        QStringList questions;
        std::optional<int> days;
        QStringList facts;
        try {
            const QList<DigestRecord> digests = database->history().digests(1);
            if (!digests.isEmpty())
                digest = digests.first();
        } catch (const std::exception&) {
        }
        try {
            for (const AskHistoryRecord& record : database->history().recentQuestions())
                questions.append(record.question);
        } catch (const std::exception&) {
        }
        try {
            // Counted as the Life page counts its tracked days: days with a
            // capture, not the time since the first one.
            if (const int tracked = database->timeline().trackedDays(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)); tracked > 0)
                days = tracked;
        } catch (const std::exception&) {
        }
        try {
            facts = database->history().profileNoteTexts(4);
        } catch (const std::exception&) {
        }
        runOnMain(self, [self, digest, questions, days, facts] {
            if (digest != self->m_latestDigest) {
                self->m_latestDigest = digest;
                emit self->latestDigestChanged();
            }
            self->setRecentQuestions(questions);
            if (days != self->m_memoryDays) {
                self->m_memoryDays = days;
                emit self->memoryDaysChanged();
            }
            if (facts != self->m_knownFacts) {
                self->m_knownFacts = facts;
                emit self->knownFactsChanged();
            }
        });
    });
}

void SearchHistory::clearAskHistory()
{
    setRecentQuestions({});
    const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database || !m_services.write)
        return;
    m_services.write([database] {
        try {
            database->history().clearAskHistory();
        } catch (const std::exception& error) {
            qCWarning(lcApp) << "Recent questions not cleared:" << error.what();
        }
    });
}

QString SearchHistory::memoryText() const
{
    if (!m_memoryDays)
        return {};
    return countText(*m_memoryDays, QStringLiteral("day"), QStringLiteral("days")) + QStringLiteral(" of memory");
}

} // namespace tavrik
