#include "ui/connect/WatchListCardModel.h"

#include "common/MainThread.h"
#include "common/Text.h"

#include <algorithm>

namespace tavrik {

namespace {

constexpr qsizetype kShortestTerm = 2; // characters as read, not code units

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

WatchListCardModel::WatchListCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

void WatchListCardModel::setDraft(const QString& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

bool WatchListCardModel::canAdd() const
{
    // Only spaces and tabs count here; a draft of line breaks enables the
    // button, and Add refuses it.
    return std::any_of(m_draft.cbegin(), m_draft.cend(), [](QChar c) { return !isSpaceOrTab(c); });
}

void WatchListCardModel::add()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const QString term = m_draft.trimmed();
    if (graphemeCount(term) < kShortestTerm)
        return;
    QStringList list = terms();
    if (std::any_of(list.cbegin(), list.cend(), [&term](const QString& listed) { return listed.compare(term, Qt::CaseInsensitive) == 0; }))
        return;
    list.append(term);
    if (m_services.setTerms)
        m_services.setTerms(list);
    emit termsChanged();
    setDraft({});
}

void WatchListCardModel::remove(const QString& term)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    QStringList list = terms();
    if (list.removeAll(term) == 0)
        return;
    if (m_services.setTerms)
        m_services.setTerms(list);
    emit termsChanged();
}

void WatchListCardModel::noteSettingsChanged()
{
    emit termsChanged();
    emit notificationsChanged();
}

} // namespace tavrik
