#include "ui/search/SearchFilters.h"

namespace tavrik {

QVariant AppsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const AppEntry& app = m_rows[index.row()];
    switch (role) {
    case BundleIDRole:
        return app.bundleID;
    case AppNameRole:
        return app.appName;
    default:
        return {};
    }
}

QHash<int, QByteArray> AppsModel::roleNames() const
{
    return {{BundleIDRole, "bundleID"}, {AppNameRole, "appName"}};
}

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
    if (apps == m_apps.rows())
        return;
    m_apps.setApps(apps);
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
    for (const AppEntry& app : m_apps.rows())
        if (app.bundleID == *m_appFilter)
            return app.appName;
    return *m_appFilter;
}

} // namespace tavrik
