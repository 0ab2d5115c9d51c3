#include "ui/search/AppIconCache.h"

#include "database/SearchHit.h"
#include "platform/identity/AppIdentity.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace tavrik {

namespace {

constexpr qsizetype kMaximumEntries = 64;

// Icon themes differ in which of these they ship; the first found wins.
QIcon firstThemeIcon(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const QString themeName = QString::fromLatin1(name);
        if (QIcon::hasThemeIcon(themeName))
            return QIcon::fromTheme(themeName);
    }
    return QIcon();
}

QIcon pseudoIcon(const QString& bundleID)
{
    if (bundleID == SearchHit::kMeetingBundleID)
        return firstThemeIcon({"audio-input-microphone", "audio-input-microphone-symbolic"});
    if (bundleID == SearchHit::kFileBundleID)
        return firstThemeIcon({"text-x-generic", "text-x-generic-symbolic"});
    return QIcon();
}

QIcon entryIcon(const QString& icon)
{
    if (icon.isEmpty())
        return QIcon();
    if (QDir::isAbsolutePath(icon))
        return QFileInfo::exists(icon) ? QIcon(icon) : QIcon();
    return QIcon::hasThemeIcon(icon) ? QIcon::fromTheme(icon) : QIcon();
}

// Ids found from a window's class may differ from the file name in case only.
std::optional<DesktopEntry> findEntry(const DesktopEntryIndex& index, const QString& bundleID)
{
    if (auto entry = index.byID(bundleID))
        return entry;
    return index.byIDIgnoringCase(bundleID);
}

QString fallbackName(const QString& bundleID)
{
    const QStringList pieces = bundleID.split(u'.', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? bundleID : pieces.constLast();
}

template <typename T>
void store(QHash<QString, T>& table, const QString& key, const T& value)
{
    if (table.size() > kMaximumEntries)
        table.clear();
    table.insert(key, value);
}

} // namespace

AppIconCache::AppIconCache(std::shared_ptr<const DesktopEntryIndex> index)
    : m_index(std::move(index))
{
}

AppIconCache& AppIconCache::shared()
{
    // Never released, so no icon is destroyed after the application object.
    static AppIconCache* const cache = new AppIconCache(std::make_shared<const DesktopEntryIndex>());
    return *cache;
}

QIcon AppIconCache::icon(const QString& bundleID)
{
    if (const auto found = m_icons.constFind(bundleID); found != m_icons.cend())
        return *found;
    // A theme without the pseudo ids' icons treats them like any other id.
    QIcon image = pseudoIcon(bundleID);
    if (image.isNull()) {
        if (const auto entry = findEntry(*m_index, bundleID))
            image = entryIcon(entry->icon);
    }
    if (image.isNull())
        image = firstThemeIcon({"application-x-executable", "application-x-executable-symbolic"});
    store(m_icons, bundleID, image);
    return image;
}

QString AppIconCache::name(const QString& bundleID)
{
    if (const auto found = m_names.constFind(bundleID); found != m_names.cend())
        return *found;
    QString result = fallbackName(bundleID);
    if (bundleID == SearchHit::kMeetingBundleID) {
        result = QStringLiteral("Meeting");
    } else if (bundleID == SearchHit::kFileBundleID) {
        result = QStringLiteral("File");
    } else if (const auto entry = findEntry(*m_index, bundleID); entry && !entry->name.isEmpty()) {
        result = entry->name;
    }
    store(m_names, bundleID, result);
    return result;
}

} // namespace tavrik
