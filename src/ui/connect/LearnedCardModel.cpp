#include "ui/connect/LearnedCardModel.h"

#include "common/CountText.h"
#include "database/Database.h"
#include "database/HistoryStore.h"
#include "database/LearnedChanged.h"
#include "skills/SkillsChanged.h"

namespace tavrik {

LearnedCardModel::LearnedCardModel(StoreCardServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // A digest written in the night, a question asked in the search panel:
    // the counts follow at once, not at the next start.
    connect(&LearnedChanged::shared(), &LearnedChanged::changed, this, &LearnedCardModel::reloadShown);
    connect(&SkillsChanged::shared(), &SkillsChanged::changed, this, &LearnedCardModel::reloadShown);
}

void LearnedCardModel::reloadShown()
{
    // Only counts already shown are kept up to date; the card reads its own
    // when it appears.
    if (m_counts)
        load();
}

QString LearnedCardModel::countsText() const
{
    if (!m_counts)
        return {};
    return QStringList{countText(m_counts->profileNotes, QStringLiteral("fact about you"), QStringLiteral("facts about you")),
                       countText(m_counts->digests, QStringLiteral("daily digest"), QStringLiteral("daily digests")),
                       countText(m_counts->skills, QStringLiteral("skill"), QStringLiteral("skills")),
                       countText(m_counts->workflowRuns, QStringLiteral("workflow output"), QStringLiteral("workflow outputs")),
                       countText(m_counts->questions, QStringLiteral("question"), QStringLiteral("questions"))}
        .join(QStringLiteral(" \u00B7 "));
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
