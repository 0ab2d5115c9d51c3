#include "ui/search/SearchFilters.h"

namespace tavrik {

void SearchFilters::setRange(DateRange range)
{
    if (range == m_range)
        return;
    m_range = range;
    emit rangeChanged();
}

void SearchFilters::setAppFilter(const std::optional<QString>& bundleID)
{
    if (bundleID == m_appFilter)
        return;
    m_appFilter = bundleID;
    emit appFilterChanged();
    emit appFilterNameChanged();
}

void SearchFilters::setApps(const QList<AppEntry>& apps)
{
    if (apps == m_apps)
        return;
    m_apps = apps;
    emit appsChanged();
    emit appFilterNameChanged();
}

void SearchFilters::setFrontApp(const std::optional<AppEntry>& app)
{
    if (app == m_frontApp)
        return;
    m_frontApp = app;
    emit frontAppChanged();
    emit appFilterNameChanged();
}

void SearchFilters::toggleFrontAppFilter()
{
    if (!m_frontApp)
        return;
    setAppFilter(m_appFilter == m_frontApp->bundleID ? std::nullopt : std::optional(m_frontApp->bundleID));
}

QString SearchFilters::rangeName() const
{
    return rawValue(m_range);
}

void SearchFilters::setRangeName(const QString& name)
{
    if (const std::optional<DateRange> range = dateRangeFromRaw(name))
        setRange(*range);
}

void SearchFilters::setAppFilterText(const QString& bundleID)
{
    setAppFilter(bundleID.isEmpty() ? std::nullopt : std::optional(bundleID));
}

QString SearchFilters::appFilterName() const
{
    if (!m_appFilter)
        return {};
    for (const AppEntry& app : m_apps)
        if (app.bundleID == *m_appFilter)
            return app.appName;
    return *m_appFilter;
}

QVariantList SearchFilters::appsList() const
{
    QVariantList apps;
    for (const AppEntry& app : m_apps)
        apps.append(QVariantMap{{QStringLiteral("bundleID"), app.bundleID}, {QStringLiteral("appName"), app.appName}});
    return apps;
}

} // namespace tavrik
