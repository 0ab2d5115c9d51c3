#include "ui/settings/SettingsView.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "ui/settings/SettingsHost.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

namespace tavrik {

namespace {

// An object a card factory made for that one showing.
QObject* pageOwned(const QVariant& value)
{
    QObject* object = value.value<QObject*>();
    return object && !object->parent() && QQmlEngine::objectOwnership(object) == QQmlEngine::JavaScriptOwnership ? object : nullptr;
}

void dropOwned(const QVariantMap& properties)
{
    for (const QVariant& value : properties) {
        if (QObject* owned = pageOwned(value))
            owned->deleteLater();
    }
}

} // namespace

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

QQmlComponent* SettingsView::component(QQuickItem& column, const SettingsCardView& card)
{
    const QString key = card.module + u' ' + card.type;
    if (QQmlComponent* made = m_components.value(key))
        return made;
    QQmlEngine* engine = qmlEngine(&column);
    if (!engine)
        return nullptr;
    // Qt 6.4 cannot make a type of a module by name, so a one-line document does.
    auto* made = new QQmlComponent(engine, &column);
    made->setData(QStringLiteral("import %1\n%2 {}\n").arg(card.module, card.type).toUtf8(), QUrl());
    m_components.insert(key, made);
    return made;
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
    for (const SettingsCardView& card : m_pages.make(m_tab)) {
        QQmlComponent* made = component(*column, card);
        QObject* object = made && made->isReady() ? made->createWithInitialProperties(card.properties, qmlContext(column)) : nullptr;
        auto* item = qobject_cast<QQuickItem*>(object);
        if (!item) {
            qCWarning(lcWindows, "The settings card %s cannot be built: %s", qUtf8Printable(card.type),
                      made ? qUtf8Printable(made->errorString()) : "no engine");
            delete object;
            dropOwned(card.properties);
            continue;
        }
        // The card's models go with the card.
        for (const QVariant& value : card.properties) {
            if (QObject* owned = pageOwned(value))
                owned->setParent(item);
        }
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
        item->setParent(column);
        item->setParentItem(column);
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
