#include "ui/settings/BrowserTextSettingsModel.h"

#include "common/MainThread.h"
#include "platform/identity/AppIdentity.h"

#include <QVariantMap>

#include <algorithm>

namespace tavrik {

BrowserTextSettingsModel::BrowserTextSettingsModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

std::vector<BrowserTextSettingsModel::Browser> BrowserTextSettingsModel::installedBrowsers(const DesktopEntryIndex& index)
{
    std::vector<Browser> found;
    const QHash<QString, BrowserFamily>& table = AppIdentity::browsers();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (it.value() != BrowserFamily::chromium)
            continue;
        const std::optional<DesktopEntry> entry = index.byID(it.key());
        if (!entry)
            continue;
        found.push_back({it.key(), entry->name.isEmpty() ? it.key() : entry->name});
    }
    // Plain code-unit order, not the locale's: capitalised names come first.
    std::ranges::sort(found, [](const Browser& a, const Browser& b) {
        const int byName = QString::compare(a.name, b.name, Qt::CaseSensitive);
        return byName != 0 ? byName < 0 : a.bundleID < b.bundleID;
    });
    return found;
}

QVariantList BrowserTextSettingsModel::browsers() const
{
    TAVRIK_ASSERT_MAIN_THREAD();
    QVariantList rows;
    if (!m_services.desktopEntries)
        return rows;
    const QStringList disabled = m_services.disabledBrowsers ? m_services.disabledBrowsers() : QStringList();
    for (const Browser& browser : installedBrowsers(*m_services.desktopEntries))
        rows.append(QVariantMap{{QStringLiteral("bundleID"), browser.bundleID},
                                {QStringLiteral("name"), browser.name},
                                {QStringLiteral("on"), !disabled.contains(browser.bundleID)}});
    return rows;
}

void BrowserTextSettingsModel::setOn(const QString& bundleID, bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.setBrowserAccessibilityDisabled)
        m_services.setBrowserAccessibilityDisabled(on, bundleID);
    emit changed();
}

} // namespace tavrik
