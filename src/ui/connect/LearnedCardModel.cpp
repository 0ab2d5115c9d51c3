#include "ui/connect/LearnedCardModel.h"

#include "database/Database.h"
#include "database/HistoryStore.h"
#include "skills/SkillsChanged.h"

namespace tavrik {

LearnedCardModel::LearnedCardModel(StoreCardServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

QString LearnedCardModel::countsText() const
{
    if (!m_counts)
        return {};
    const auto n = [](int count) { return QString::number(count); };
    return n(m_counts->profileNotes) + QStringLiteral(" facts about you \u00B7 ") + n(m_counts->digests)
        + QStringLiteral(" daily digests \u00B7 ") + n(m_counts->skills) + QStringLiteral(" skills \u00B7 ") + n(m_counts->workflowRuns)
        + QStringLiteral(" workflow outputs \u00B7 ") + n(m_counts->questions) + QStringLiteral(" questions");
}

void LearnedCardModel::load()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = m_services.openDatabase();
    if (!database)
        return;
    runStoreWork(
        m_services, this,
        [database]() -> std::optional<LearnedCounts> {
            try {
                return database->history().learnedCounts();
            } catch (const std::exception&) {
                return std::nullopt;
            }
        },
        [this](std::optional<LearnedCounts> counts) {
            m_counts = counts;
            emit countsChanged();
        });
}

void LearnedCardModel::forgetAll()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = m_services.openDatabase();
    if (!database)
        return;
    runStoreWork(
        m_services, this,
        [database] {
            try {
                database->history().forgetLearned();
            } catch (const std::exception&) {
                // Nothing was deleted; the counts show it.
                return false;
            }
            // Also when the card is gone by now: the skills went.
            SkillsChanged::post();
            return true;
        },
        [this](bool) { load(); });
}

} // namespace tavrik
