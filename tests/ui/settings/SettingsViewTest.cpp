// The settings window's state without a display: the page and the search,
// Return in the search field, and pages asked for before and while the
// window is on screen, over a host that records what the window asks of it.
#include "ui/settings/SettingsHost.h"
#include "ui/settings/SettingsView.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

class FakeHost final : public SettingsHost {
public:
    std::optional<SettingsTab> requestedTab() const override { return requested; }
    void clearRequestedTab() override { request(std::nullopt); }
    void startPermissionPolling() override
    {
        ++starts;
        polling = true;
    }
    void stopPermissionPolling() override { polling = false; }
    void openHome() override { ++homeOpenings; }
    QString appVersion() const override { return version; }

    void request(std::optional<SettingsTab> tab)
    {
        if (tab == requested)
            return;
        requested = tab;
        emit requestedTabChanged();
    }

    std::optional<SettingsTab> requested;
    bool polling = false;
    int starts = 0;
    int homeOpenings = 0;
    QString version = QStringLiteral("1.4.2");
};

class SettingsViewTest : public ::testing::Test {
protected:
    FakeHost m_host;
    SettingsPages m_pages;
    SettingsView m_view{m_host, m_pages};
};

TEST_F(SettingsViewTest, StartsOnGeneralWithTheWholeListAndTheVersion)
{
    EXPECT_EQ(m_view.tab(), SettingsTab::general);
    EXPECT_EQ(m_view.query(), QString());
    const QVariantList groups = m_view.visibleGroupsData();
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].toMap()[QStringLiteral("title")].toString(), QString()) << "the first group has no caption";
    const QVariantList first = groups[0].toMap()[QStringLiteral("pages")].toList();
    ASSERT_FALSE(first.isEmpty());
    const QVariantMap general = first[0].toMap();
    EXPECT_EQ(general[QStringLiteral("tab")].toString(), QStringLiteral("general"));
    EXPECT_EQ(general[QStringLiteral("title")].toString(), QStringLiteral("General"));
    EXPECT_EQ(general[QStringLiteral("symbol")].toString(), QStringLiteral("gearshape"));
    EXPECT_EQ(groups[1].toMap()[QStringLiteral("title")].toString(), QStringLiteral("Capture"));
    EXPECT_FALSE(m_view.nothingMatches());
    EXPECT_EQ(m_view.versionText(), QStringLiteral("Tavrik 1.4.2"));
    m_host.version.clear();
    EXPECT_EQ(m_view.versionText(), QStringLiteral("Tavrik "));

    m_view.openHome();
    EXPECT_EQ(m_host.homeOpenings, 1);
}

TEST_F(SettingsViewTest, ReturnShowsTheFirstPageTheSearchLeaves)
{
    struct Case {
        const char* query;
        std::optional<SettingsTab> shown; // none: the page stays
    };
    const Case cases[] = {
        {"backup", SettingsTab::storage},
        {"CLAUDE", SettingsTab::models},
        {"ord", SettingsTab::general},
        {"xyz", std::nullopt},
        {"", SettingsTab::general},
        {"   ", SettingsTab::general},
    };
    for (const Case& c : cases) {
        m_view.setTab(SettingsTab::insights);
        m_view.setQuery(QString::fromUtf8(c.query));
        m_view.submitSearch();
        EXPECT_EQ(m_view.tab(), c.shown.value_or(SettingsTab::insights)) << c.query;
        EXPECT_EQ(m_view.query(), QString::fromUtf8(c.query)) << "Return leaves the search text";
    }
}

TEST_F(SettingsViewTest, ASearchMatchingNothingSaysSoAndKeepsThePage)
{
    m_view.setTab(SettingsTab::storage);
    m_view.setQuery(QStringLiteral("xyz"));
    EXPECT_TRUE(m_view.nothingMatches());
    EXPECT_TRUE(m_view.visibleGroupsData().isEmpty());
    EXPECT_EQ(m_view.tab(), SettingsTab::storage);
    EXPECT_EQ(m_view.nothingMatchesText(), QStringLiteral("Nothing matches."));

    // A search that hides the shown page leaves the page shown.
    m_view.setQuery(QStringLiteral("voices"));
    const QVariantList groups = m_view.visibleGroupsData();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].toMap()[QStringLiteral("title")].toString(), QStringLiteral("Capture"));
    EXPECT_EQ(m_view.tab(), SettingsTab::storage);

    // A sidebar row changes the page and leaves the search.
    m_view.select(QStringLiteral("meetings"));
    EXPECT_EQ(m_view.tab(), SettingsTab::meetings);
    m_view.select(QStringLiteral("Meetings"));
    EXPECT_EQ(m_view.tab(), SettingsTab::meetings) << "raw values are exact";
    EXPECT_EQ(m_view.query(), QStringLiteral("voices"));
}

TEST_F(SettingsViewTest, ARequestWaitsForTheWindowAndIsTakenWhileItIsShown)
{
    int pageChanges = 0;
    QObject::connect(&m_view, &SettingsView::tabChanged, [&pageChanges] { ++pageChanges; });

    // Asked before the window is on screen: taken when it comes.
    m_host.request(SettingsTab::models);
    EXPECT_EQ(m_view.tab(), SettingsTab::general);
    EXPECT_EQ(m_host.requested, SettingsTab::models);
    m_view.appeared();
    EXPECT_TRUE(m_host.polling);
    EXPECT_EQ(m_view.tab(), SettingsTab::models);
    EXPECT_EQ(m_host.requested, std::nullopt);

    // While shown: at once, also for a page the search hides.
    m_view.setQuery(QStringLiteral("backup"));
    m_host.request(SettingsTab::connect);
    EXPECT_EQ(m_view.tab(), SettingsTab::connect);
    EXPECT_EQ(m_host.requested, std::nullopt);
    EXPECT_EQ(m_view.query(), QStringLiteral("backup"));
    EXPECT_EQ(pageChanges, 2);

    // Hidden: the poll stops and a request waits again.
    m_view.disappeared();
    EXPECT_FALSE(m_host.polling);
    m_host.request(SettingsTab::privacy);
    EXPECT_EQ(m_view.tab(), SettingsTab::connect);
    m_view.appeared();
    EXPECT_EQ(m_view.tab(), SettingsTab::privacy);
    EXPECT_EQ(m_host.starts, 2);

    // Brought forward while shown, without a request: nothing changes.
    m_view.appeared();
    EXPECT_EQ(m_view.tab(), SettingsTab::privacy);
    EXPECT_EQ(pageChanges, 3);
}

TEST_F(SettingsViewTest, APageWithoutCardsIsEmpty)
{
    m_pages.add(SettingsTab::files, 10, [] { return SettingsCardView{QStringLiteral("QtQuick"), QStringLiteral("Item"), {}}; });
    m_view.setTab(SettingsTab::files);
    EXPECT_TRUE(m_view.pageHasCards());
    m_view.setTab(SettingsTab::automation);
    EXPECT_FALSE(m_view.pageHasCards());
    EXPECT_EQ(m_view.emptyPageText(), QStringLiteral("Nothing to set here yet."));
    EXPECT_EQ(m_view.pageTitle(), QStringLiteral("Automation"));
    // Without a column (no window) nothing is made.
    m_view.setTab(SettingsTab::files);
    EXPECT_EQ(m_view.buildCards(nullptr), 0);
}

} // namespace
} // namespace tavrik
