#include "ui/pages/FirstHourCardModel.h"

#include "common/MainThread.h"

namespace tavrik {

FirstHourCardModel::FirstHourCardModel(FirstHour hour, Actions actions, const QLocale& locale, QObject* parent)
    : QObject(parent)
    , m_hour(std::move(hour))
    , m_actions(std::move(actions))
    , m_summary(FirstHour::summary(m_hour.minutes, m_hour.apps, m_hour.sites, locale))
{
}

void FirstHourCardModel::ask(const QString& question)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_actions.ask)
        m_actions.ask(question);
}

void FirstHourCardModel::dismiss()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_actions.dismiss)
        m_actions.dismiss();
}

} // namespace tavrik
