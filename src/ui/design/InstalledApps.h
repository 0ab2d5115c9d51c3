#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

namespace tavrik {

class DesktopEntryIndex;

// An application the desktop entries index offers, by its desktop-file id.
struct InstalledApp {
    QString id;
    QString name;
};

// The applications a person can pick: the index read again, entries shown
// in menus with a name, Tavrik itself left out.
QList<InstalledApp> installedApps(DesktopEntryIndex& index);

// What the installed-app picker lists: the apps as last loaded, by name
// (letter case ignored, ties in the order given). Models that open the
// picker hold one and hand QML its rows, [{id, name}].
class InstalledAppList {
public:
    void load(QList<InstalledApp> apps);
    // Those whose name or id contains `filter` (trimmed), letter case ignored.
    QVariantList filtered(const QString& filter) const;

private:
    QList<InstalledApp> m_apps;
};

} // namespace tavrik
