#include "ui/settings/RetentionCardModel.h"

#include "common/CountText.h"
#include "database/Database.h"
#include "database/TimelineStore.h"
#include "ui/settings/ReportLoad.h"

#include <QVariantMap>

namespace tavrik {

using namespace Qt::Literals::StringLiterals;

RetentionCardModel::RetentionCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

void RetentionCardModel::setDays(int days)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (days != 7 && days != 30 && days != 90)
        return;
    if (m_services.setDays)
        m_services.setDays(days);
    emit daysChanged();
}

PerAppRetentionCardModel::PerAppRetentionCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

QString PerAppRetentionCardModel::daysText(int days)
{
    return countText(days, u"day"_s, u"days"_s);
}

QVariantList PerAppRetentionCardModel::rows() const
{
    QVariantList rows;
    // QMap keeps its keys in ascending order: rows go by app id, not by name.
    const QMap<QString, int> map = daysByApp();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString title = m_services.appName ? m_services.appName(it.key()) : it.key();
        rows.append(QVariantMap{{u"id"_s, it.key()}, {u"title"_s, title}, {u"trailing"_s, daysText(it.value())}});
    }
    return rows;
}

QVariantList PerAppRetentionCardModel::apps() const
{
    QVariantList apps;
    for (const AppEntry& app : m_apps)
        apps.append(QVariantMap{{u"id"_s, app.bundleID}, {u"name"_s, app.appName}});
    return apps;
}

void PerAppRetentionCardModel::choose(const QString& id)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_chosen != id) {
        m_chosen = id;
        emit chosenChanged();
    }
}

QString PerAppRetentionCardModel::chosenTitle() const
{
    if (m_chosen.isEmpty())
        return u"Choose an app"_s;
    return m_services.appName ? m_services.appName(m_chosen) : m_chosen;
}

void PerAppRetentionCardModel::setDays(int days)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if ((days == 1 || days == 3 || days == 7) && m_days != days) {
        m_days = days;
        emit daysChanged();
    }
}

void PerAppRetentionCardModel::add()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_chosen.isEmpty())
        return;
    QMap<QString, int> map = daysByApp();
    map.insert(m_chosen, m_days);
    if (m_services.setDaysByApp)
        m_services.setDaysByApp(map);
    emit rowsChanged();
    choose({});
}

void PerAppRetentionCardModel::remove(const QString& id)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    QMap<QString, int> map = daysByApp();
    if (map.remove(id) == 0)
        return;
    if (m_services.setDaysByApp)
        m_services.setDaysByApp(map);
    emit rowsChanged();
}

void PerAppRetentionCardModel::loadApps()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    runNumberedLoad(
        m_services, this, &m_loadNumber, [database] { return database->timeline().recentApps(); },
        [this](std::optional<QList<AppEntry>> apps) {
            // A failed read offers nothing until the next showing.
            m_apps = apps.value_or(QList<AppEntry>());
            emit appsChanged();
        });
}

} // namespace tavrik
