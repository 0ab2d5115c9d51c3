#include "ui/settings/SettingsView.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "ui/design/ViewBuilder.h"
#include "ui/settings/SettingsHost.h"

#include <QQmlEngine>
#include <QQuickItem>

namespace tavrik {

SettingsView::SettingsView(SettingsHost& host, const SettingsPages& pages, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_pages(pages)
{
    connect(&host, &SettingsHost::requestedTabChanged, this, [this] {
        if (m_shown)
            takeRequest();
    });
}

SettingsView::~SettingsView()
{
    dropCards();
}

void SettingsView::setTab(SettingsTab tab)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (tab == m_tab)
        return;
    m_tab = tab;
    emit tabChanged();
}

void SettingsView::select(const QString& raw)
{
    if (const std::optional<SettingsTab> tab = settingsTabFromRaw(raw))
        setTab(*tab);
}

void SettingsView::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
}

QVariantList SettingsView::visibleGroupsData() const
{
    QVariantList groups;
    for (const SettingsGroup& group : visibleGroups()) {
        QVariantList pages;
        for (SettingsTab tab : group.tabs) {
            pages.append(QVariantMap{{QStringLiteral("tab"), rawValue(tab)},
                                     {QStringLiteral("title"), title(tab)},
                                     {QStringLiteral("symbol"), symbol(tab)}});
        }
        groups.append(QVariantMap{{QStringLiteral("identity"), group.identity()},
                                  {QStringLiteral("title"), group.title.value_or(QString())},
                                  {QStringLiteral("pages"), pages}});
    }
    return groups;
}

void SettingsView::submitSearch()
{
    const QList<SettingsGroup> groups = visibleGroups();
    if (!groups.isEmpty() && !groups.first().tabs.isEmpty())
        setTab(groups.first().tabs.first());
}

QString SettingsView::versionText() const
{
    return QStringLiteral("Tavrik ") + m_host.appVersion();
}

void SettingsView::openHome()
{
    m_host.openHome();
}

void SettingsView::appeared()
{
    m_shown = true;
    m_host.startPermissionPolling();
    takeRequest();
    emit shownChanged();
}

void SettingsView::disappeared()
{
    if (!m_shown)
        return;
    m_shown = false;
    m_host.stopPermissionPolling();
    emit shownChanged();
}

void SettingsView::takeRequest()
{
    const std::optional<SettingsTab> requested = m_host.requestedTab();
    if (!requested)
        return;
    setTab(*requested);
    m_host.clearRequestedTab();
}

void SettingsView::dropCards()
{
    for (const QPointer<QQuickItem>& card : std::as_const(m_cards)) {
        if (!card)
            continue;
        card->setVisible(false);
        card->setParentItem(nullptr);
        card->deleteLater();
    }
    m_cards.clear();
}

int SettingsView::buildCards(QQuickItem* column)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    dropCards();
    if (!column)
        return 0;
    QQmlEngine* engine = qmlEngine(column);
    if (!engine) {
        qCWarning(lcWindows, "The settings cards need a column made by an engine");
        return 0;
    }
    for (const SettingsCardView& card : m_pages.make(m_tab)) {
        // The card's models go with the card.
        QQuickItem* item = ViewBuilder::make(*engine, card.module, card.type, card.properties, column);
        if (!item)
            continue;
        item->setWidth(column->width());
        connect(column, &QQuickItem::widthChanged, item, [item, column] { item->setWidth(column->width()); });
        m_cards.append(item);
    }
    return int(m_cards.size());
}

int SettingsView::cardCount() const
{
    int count = 0;
    for (const QPointer<QQuickItem>& card : m_cards)
        count += card ? 1 : 0;
    return count;
}

} // namespace tavrik
