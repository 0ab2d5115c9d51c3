#include "ui/design/InstalledApps.h"

#include "platform/identity/AppIdentity.h"

#include <QVariantMap>

#include <algorithm>

namespace tavrik {

QList<InstalledApp> installedApps(DesktopEntryIndex& index)
{
    index.reload();
    QList<InstalledApp> apps;
    for (const DesktopEntry& entry : index.entries())
        if (!entry.noDisplay && !entry.name.isEmpty() && entry.id != AppIdentity::ownAppID())
            apps.append({entry.id, entry.name});
    return apps;
}

using namespace Qt::Literals::StringLiterals;

void InstalledAppList::load(QList<InstalledApp> apps)
{
    std::stable_sort(apps.begin(), apps.end(),
                     [](const InstalledApp& a, const InstalledApp& b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; });
    m_apps = std::move(apps);
}

QVariantList InstalledAppList::filtered(const QString& filter) const
{
    const QString wanted = filter.trimmed();
    QVariantList rows;
    for (const InstalledApp& app : m_apps)
        if (app.name.contains(wanted, Qt::CaseInsensitive) || app.id.contains(wanted, Qt::CaseInsensitive))
            rows.append(QVariantMap{{u"id"_s, app.id}, {u"name"_s, app.name}});
    return rows;
}

} // namespace tavrik
