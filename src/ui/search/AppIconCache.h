#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

#include <memory>

namespace tavrik {

class DesktopEntryIndex;

// Icons and display names of applications by their app id (the desktop-file
// id stored with every memory), so that search results, timeline bands and
// reports ask the icon theme and the desktop files once per app. The pseudo
// ids of meeting lines and documents get a fixed icon and name of their own.
//
// Each table holds at most 65 answers: storing into one that already holds
// more than 64 empties it first. No eviction order, no expiry.
//
// Main thread only; there is no lock.
class AppIconCache {
public:
    // Logical pixels the views draw an app icon at.
    static constexpr int kIconSize = 32;

    explicit AppIconCache(std::shared_ptr<const DesktopEntryIndex> index);

    // Created on first use over the user's application folders; never released.
    static AppIconCache& shared();

    // The app's icon from its desktop file (a theme name or an absolute path),
    // else the theme's generic application icon. Theme icons load lazily, when
    // first drawn.
    QIcon icon(const QString& bundleID);
    // The desktop file's Name in the current locale, else the id's last
    // dot-separated piece ("org.gnome.Nautilus" gives "Nautilus").
    QString name(const QString& bundleID);

private:
    std::shared_ptr<const DesktopEntryIndex> m_index;
    QHash<QString, QIcon> m_icons;
    QHash<QString, QString> m_names;
};

} // namespace tavrik
