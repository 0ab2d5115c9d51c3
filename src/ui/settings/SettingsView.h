#pragma once

#include "ui/settings/SettingsPages.h"
#include "ui/settings/SettingsTab.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavrik {

class SettingsHost;

// The state behind the settings window: the page shown and the sidebar's
// search text (both kept as long as the window), the groups the search
// leaves, and the page's cards, made anew each time the page changes.
//
// While the window is on screen the permission poll runs and a page someone
// asks for (SettingsHost::requestedTab) is shown at once and the request
// cleared; a request made while the window is hidden waits for the next
// showing. Main thread only.
class SettingsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsViewState)
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QString tab READ tabName WRITE select NOTIFY tabChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // [{identity, title ("" for the first group), pages: [{tab, title, symbol}]}]
    Q_PROPERTY(QVariantList visibleGroups READ visibleGroupsData NOTIFY queryChanged)
    Q_PROPERTY(bool nothingMatches READ nothingMatches NOTIFY queryChanged)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY tabChanged)
    Q_PROPERTY(QString pageSubtitle READ pageSubtitle NOTIFY tabChanged)
    Q_PROPERTY(QString pageSymbol READ pageSymbol NOTIFY tabChanged)
    Q_PROPERTY(bool pageHasCards READ pageHasCards NOTIFY tabChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString nothingMatchesText READ nothingMatchesText CONSTANT)
    Q_PROPERTY(QString emptyPageText READ emptyPageText CONSTANT)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)

public:
    static inline const QString kNothingMatches = QStringLiteral("Nothing matches.");
    static inline const QString kEmptyPage = QStringLiteral("Nothing to set here yet.");

    SettingsView(SettingsHost& host, const SettingsPages& pages, QObject* parent = nullptr);
    ~SettingsView() override;

    SettingsTab tab() const { return m_tab; }
    void setTab(SettingsTab tab);
    QString tabName() const { return rawValue(m_tab); }
    // A sidebar row: shows the page; the search text stays.
    Q_INVOKABLE void select(const QString& raw);

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    QList<SettingsGroup> visibleGroups() const { return tavrik::visibleGroups(m_query); }
    QVariantList visibleGroupsData() const;
    bool nothingMatches() const { return visibleGroups().isEmpty(); }
    // Return in the search field: the first page the search leaves; nothing
    // when it leaves none.
    Q_INVOKABLE void submitSearch();

    QString pageTitle() const { return title(m_tab); }
    QString pageSubtitle() const { return subtitle(m_tab); }
    QString pageSymbol() const { return symbol(m_tab); }
    bool pageHasCards() const { return m_pages.hasCards(m_tab); }
    QString versionText() const;
    QString nothingMatchesText() const { return kNothingMatches; }
    QString emptyPageText() const { return kEmptyPage; }

    Q_INVOKABLE void openHome();

    // Makes the shown page's cards inside `column`, in page order, after
    // dropping the cards made before (and whatever their page owned).
    // Returns how many were made.
    Q_INVOKABLE int buildCards(QQuickItem* column);
    int cardCount() const;

    // The window came on screen: the poll starts, then a waiting request is
    // taken. It left the screen: the poll stops.
    void appeared();
    void disappeared();
    bool isShown() const { return m_shown; }

signals:
    void tabChanged();
    void queryChanged();
    void shownChanged();

private:
    void takeRequest();
    void dropCards();

    SettingsHost& m_host;
    const SettingsPages& m_pages;
    SettingsTab m_tab = SettingsTab::general;
    QString m_query;
    bool m_shown = false;
    QList<QPointer<QQuickItem>> m_cards;
};

} // namespace tavrik
