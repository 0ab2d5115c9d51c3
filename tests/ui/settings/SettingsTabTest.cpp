// The settings pages and the sidebar's search: which groups and pages a
// search text leaves, with the words found inside other words, in the
// descriptions and keywords, in any letter case and either composition.
#include "ui/settings/SettingsPages.h"
#include "ui/settings/SettingsTab.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using enum SettingsTab;

// Each visible group as "caption: raw raw …" ("main" for the first).
QStringList shown(const QString& search)
{
    QStringList lines;
    for (const SettingsGroup& group : visibleGroups(search)) {
        QStringList tabs;
        for (SettingsTab tab : group.tabs)
            tabs << rawValue(tab);
        lines << group.identity() + u": "_s + tabs.join(u' ');
    }
    return lines;
}

TEST(SettingsTabTest, SearchLeavesTheGroupsAndPagesWhoseTextsHoldEveryWord)
{
    const QStringList all{u"main: general"_s, u"Capture: privacy meetings files storage"_s,
                          u"Intelligence: models memory automation insights"_s, u"Integrations: connect"_s};
    struct Case {
        QString search;
        QStringList groups;
    };
    const Case cases[] = {
        {{}, all},
        {u"   "_s, all},
        {u"CLAUDE"_s, {u"Intelligence: models"_s, u"Integrations: connect"_s}},
        {u"files"_s, {u"Capture: files"_s, u"Intelligence: insights"_s}},
        {u"apps private"_s, {u"Capture: privacy"_s}},
        {u"  apps   private "_s, {u"Capture: privacy"_s}},
        {u"ord"_s, {u"main: general"_s, u"Capture: privacy files"_s, u"Intelligence: memory"_s}},
        {u"key"_s, {u"main: general"_s, u"Intelligence: models"_s}},
        {u"search"_s, {u"Capture: files"_s, u"Intelligence: models"_s}},
        {u"Meetings transcribe"_s, {u"Intelligence: models"_s}},
        {u"tavrik"_s, {u"Capture: privacy"_s, u"Intelligence: memory"_s}},
        {u"xyz"_s, {}},
        {u"api\tcli"_s, {}}, // a tab belongs to the word
        {u"api\u00A0cli"_s, {}}, // so does a no-break space
        {u"computer"_s, {u"Capture: meetings files"_s, u"Intelligence: models"_s}},
        // What a new user types for the backup's secret and a provider's key.
        {u"passphrase"_s, {u"Capture: storage"_s}},
        {u"API key"_s, {u"Intelligence: models"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.search), c.groups) << c.search.toStdString();
}

TEST(SettingsTabTest, AccentsCount)
{
    // No page text holds an accented letter, so an accented word finds
    // nothing, composed or decomposed (the mark is not dropped); the plain
    // word finds.
    EXPECT_TRUE(visibleGroups(u"r\u00E9port"_s).isEmpty());
    EXPECT_TRUE(visibleGroups(u"re\u0301port"_s).isEmpty());
    EXPECT_EQ(shown(u"REPORT"_s), QStringList{u"Intelligence: insights"_s});
}

TEST(SettingsTabTest, PagesLookedUpByTheirExactRawValue)
{
    EXPECT_EQ(settingsTabFromRaw(u"general"), general);
    EXPECT_EQ(settingsTabFromRaw(u"General"), std::nullopt);
    EXPECT_EQ(settingsTabFromRaw(u""), std::nullopt);
    for (SettingsTab tab : allSettingsTabs())
        EXPECT_EQ(settingsTabFromRaw(rawValue(tab)), tab);
    // The groups, read in order, list every page once, in declaration order.
    QList<SettingsTab> listed;
    for (const SettingsGroup& group : settingsGroups())
        listed += group.tabs;
    EXPECT_EQ(listed, allSettingsTabs());
    EXPECT_EQ(subtitle(meetings), u"Transcripts of your calls, made on this computer."_s);
}

TEST(SettingsTabTest, PagesMakeTheirCardsAnewInPositionOrder)
{
    SettingsPages pages;
    int made = 0;
    auto card = [&made](const char* type) {
        return [&made, type] {
            ++made;
            return SettingsCardView{u"Tavrik.Settings"_s, QString::fromLatin1(type), {}};
        };
    };
    pages.add(storage, 30, card("Backup"));
    pages.add(storage, 10, card("Usage"));
    pages.add(storage, 30, card("AfterBackup"));
    pages.add(storage, 20, card("Retention"));

    auto types = [&pages] {
        QStringList list;
        for (const SettingsCardView& view : pages.make(storage))
            list << view.type;
        return list;
    };
    EXPECT_EQ(types(), (QStringList{u"Usage"_s, u"Retention"_s, u"Backup"_s, u"AfterBackup"_s}));
    EXPECT_EQ(types(), (QStringList{u"Usage"_s, u"Retention"_s, u"Backup"_s, u"AfterBackup"_s}));
    EXPECT_EQ(made, 8);
    EXPECT_TRUE(pages.hasCards(storage));
    EXPECT_FALSE(pages.hasCards(privacy));
    EXPECT_TRUE(pages.make(privacy).isEmpty());
}

} // namespace
} // namespace tavrik
