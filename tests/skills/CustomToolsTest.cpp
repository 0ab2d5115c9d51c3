// Custom tools: their MCP names, the starter templates, and a run's prompts
// over a real encrypted store with the model's answer recorded in place of a
// model.
#include "common/Clock.h"
#include "skills/CustomTools.h"

#include "database/DatabaseFixture.h"
#include "database/TimelineStore.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace customtools;

CustomToolRecord named(const QString& name, std::optional<std::int64_t> id = std::nullopt)
{
    CustomToolRecord tool;
    tool.name = name;
    tool.id = id;
    return tool;
}

TEST(CustomToolNames, FoldTheNameOrFallBackOnTheId)
{
    struct Case {
        QString name;
        std::optional<std::int64_t> id;
        QString expected;
    };
    const QString fifty = u"abcdefghij"_s.repeated(5);
    const QList<Case> cases{
        {u"Find what I saw about"_s, 1, u"custom_find_what_i_saw_about"_s},
        {u"Status update"_s, 2, u"custom_status_update"_s},
        {u"Café déjà vu, 2nd try"_s, 3, u"custom_cafe_deja_vu_2nd_try"_s},
        {u"?! — …"_s, 12, u"custom_tool_12"_s},
        {u"   "_s, std::nullopt, u"custom_tool_0"_s},
        {fifty, 4, u"custom_"_s + fifty.left(40)},
        // The 40th character is the separator: it stays.
        {u"a"_s.repeated(39) + u" bcd"_s, 5, u"custom_"_s + u"a"_s.repeated(39) + u"_"_s},
        {u"Сводка недели"_s, 6, u"custom_сводка_недели"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toolName(named(c.name, c.id)), c.expected) << c.name.toStdString();
}

TEST(CustomToolNames, EveryToolIsCalledByANameOfItsOwnTheOldestKeepingItsName)
{
    struct Tool {
        QString name;
        std::int64_t id;
        int minute; // of createdAt
    };
    struct Case {
        const char* what;
        QList<Tool> tools; // in the order the store gives them
        QHash<std::int64_t, QString> expected;
    };
    const QList<Case> cases{
        {"a later tool of a taken name gets its id",
         {{u"Status  update!"_s, 7, 1}, {u"Find"_s, 9, 2}, {u"Status update"_s, 3, 0}},
         {{3, u"custom_status_update"_s}, {7, u"custom_status_update_7"_s}, {9, u"custom_find"_s}}},
        {"a name with the id already in use gets a further counter",
         {{u"Status update 7"_s, 5, 0}, {u"Status update"_s, 6, 1}, {u"Status update"_s, 7, 2}},
         {{5, u"custom_status_update_7"_s}, {6, u"custom_status_update"_s}, {7, u"custom_status_update_7_2"_s}}},
        {"a name given with an id is taken for a later tool of that name",
         {{u"Status update"_s, 6, 0}, {u"Status update"_s, 7, 1}, {u"Status update 7"_s, 8, 2}, {u"Status update 7"_s, 9, 3}},
         {{6, u"custom_status_update"_s},
          {7, u"custom_status_update_7"_s},
          {8, u"custom_status_update_7_8"_s},
          {9, u"custom_status_update_7_9"_s}}},
        {"the counter goes on past every name in use",
         {{u"Deploy"_s, 1, 0}, {u"Deploy 4"_s, 2, 1}, {u"Deploy 4 2"_s, 3, 2}, {u"Deploy"_s, 4, 3}},
         {{1, u"custom_deploy"_s}, {2, u"custom_deploy_4"_s}, {3, u"custom_deploy_4_2"_s}, {4, u"custom_deploy_4_3"_s}}},
        {"same moment: the lower id is the older",
         {{u"Review"_s, 12, 0}, {u"Review"_s, 11, 0}},
         {{11, u"custom_review"_s}, {12, u"custom_review_12"_s}}},
    };
    const QDateTime start(QDate(2026, 1, 1), QTime(9, 0), QTimeZone::utc());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<CustomToolRecord> tools;
        for (const Tool& tool : c.tools) {
            tools << named(tool.name, tool.id);
            tools.last().createdAt = start.addSecs(60 * tool.minute);
        }
        tools << named(u"Unsaved"_s); // never called, so never named
        EXPECT_EQ(callableNames(tools), c.expected);
    }
}

TEST(CustomToolPresets, ThreeTemplatesWithThePlaceholder)
{
    const QList<CustomToolRecord>& list = presets();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].name, u"Find what I saw about"_s);
    EXPECT_EQ(list[1].lookbackHours, 168);
    EXPECT_EQ(list[2].lookbackHours, 6);
    for (const CustomToolRecord& tool : list) {
        EXPECT_FALSE(tool.id);
        EXPECT_TRUE(tool.prompt.contains(u"{{input}}"));
        EXPECT_EQ(tool.createdAt, list[0].createdAt);
    }
    EXPECT_EQ(&presets(), &list) << "built once";
}

class CustomToolRunTest : public test::DatabaseFixture {
protected:
    ToolRun runTool(const CustomToolRecord& tool, const QString& input, std::optional<QString> answer = u"The answer [1]."_s)
    {
        RunServices services;
        services.clock = &m_clock;
        services.respond = [this, answer](const QString& system, const QString& user) {
            m_system = system;
            m_user = user;
            return answer;
        };
        services.languageName = [](QStringView text) { return text.contains(u"ş") ? u"Turkish"_s : u"English"_s; };
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        services.timeZone = QTimeZone::utc();
        return run(tool, input, db(), services);
    }

    static CustomToolRecord tool(const QString& prompt, int hours = 24)
    {
        CustomToolRecord record = named(u"Tool"_s, 1);
        record.prompt = prompt;
        record.lookbackHours = hours;
        return record;
    }

    QString overview(int hours = 24)
    {
        const QDateTime end = m_clock.now();
        return db().timeline().periodOverview(end.addSecs(-hours * 3600), end, 3000, QTimeZone::utc(),
                                              QLocale(QLocale::English, QLocale::UnitedStates));
    }

    ManualClock m_clock{at(0)};
    QString m_system;
    QString m_user;
};

TEST_F(CustomToolRunTest, MemoryLinesCarryTheAddressOnlyWhenThereIsOne)
{
    SearchHit hit;
    hit.id = insert(captureAt(at(-5), u"Quarterly budget draft"_s, u"org.mozilla.firefox"_s, u"Budget"_s));
    hit.appName = u"Firefox"_s;
    hit.windowTitle = u"Budget"_s;
    hit.capturedAt = at(-5);
    hit.snippet = u"…budget…"_s;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The time as the locale writes it (some versions put a narrow space before "AM").
    const QString when = u"3/10/25 "_s + english.toString(QTime(11, 55), QLocale::ShortFormat);
    EXPECT_EQ(memoryLine(2, hit, db(), english, QTimeZone::utc()),
              u"[2] Firefox \u2014 Budget  \u00B7 "_s + when + u"\nQuarterly budget draft"_s);
    hit.url = u"https://example.com/b"_s;
    hit.id = 999'999; // no such capture: the snippet stands in
    EXPECT_EQ(memoryLine(1, hit, db(), english, QTimeZone::utc()),
              u"[1] Firefox \u2014 Budget (https://example.com/b) \u00B7 "_s + when + u"\n…budget…"_s);
}

TEST_F(CustomToolRunTest, AnEmptyInputGivesTheNewestMemoriesAndTheExactPrompts)
{
    for (int i = 0; i < 12; ++i)
        insert(captureAt(at(-60 + i), u"note number %1"_s.arg(i)));
    insert(captureAt(at(-25 * 60), u"outside the window"_s));

    const ToolRun result = runTool(tool(u"Summarise {{input}} please"_s), QString());
    EXPECT_EQ(result.output, u"The answer [1]."_s);
    ASSERT_EQ(result.memories.size(), 10);
    EXPECT_EQ(result.memories.front().capturedAt, at(-49)) << "newest first";
    EXPECT_EQ(m_system,
              u"Summarise  please\nYou are Tavrik, a private memory assistant on the user's computer. Use only the memories given; "
              "cite them as [n]. Answer in English."_s);
    EXPECT_TRUE(m_user.startsWith(u"Input: \n\nMemories:\n[1] firefox \u2014 Window  \u00B7 "_s)) << m_user.toStdString();
    EXPECT_TRUE(m_user.contains(u"\nnote number 11\n\n[2] "_s));
    EXPECT_TRUE(m_user.endsWith(u"\n\nPeriod overview:\n"_s + overview()));
    EXPECT_FALSE(m_user.contains(u"outside the window"));
}

TEST_F(CustomToolRunTest, MatchingWordsRankFirstAndStopWordsSearchLikeNothing)
{
    insert(captureAt(at(-30), u"The invoice from Acme is overdue"_s));
    insert(captureAt(at(-10), u"Lunch menu"_s));

    const ToolRun matched = runTool(tool(u"Find {{input}}"_s), u"acme invoice"_s);
    ASSERT_FALSE(matched.memories.isEmpty());
    EXPECT_EQ(matched.memories.size(), 1);
    EXPECT_TRUE(m_user.startsWith(u"Input: acme invoice\n\nMemories:\n[1] "_s));

    // Only stop words and short words: the newest captures, but the input still goes in.
    const ToolRun stopWords = runTool(tool(u"No placeholder here"_s), u"the of it"_s);
    ASSERT_EQ(stopWords.memories.size(), 2);
    EXPECT_EQ(stopWords.memories.front().capturedAt, at(-10));
    EXPECT_TRUE(m_system.startsWith(u"No placeholder here\n"_s));
    EXPECT_TRUE(m_user.startsWith(u"Input: the of it\n\n"_s));

    // A word nothing matches falls back to the newest captures too.
    EXPECT_EQ(runTool(tool(u"{{input}}"_s), u"zebra"_s).memories.size(), 2);
}

TEST_F(CustomToolRunTest, AnEmptyWindowStillAsksAndASilentModelGivesTheSentence)
{
    insert(captureAt(at(-120), u"two hours ago"_s));
    for (int hours : {0, -5}) {
        const ToolRun result = runTool(tool(u"{{input}}"_s, hours), u"bugün ş"_s, std::nullopt);
        EXPECT_TRUE(result.memories.isEmpty()) << hours;
        EXPECT_EQ(result.output, kModelUnavailable);
        EXPECT_EQ(m_user, u"Input: bugün ş\n\nMemories:\n\n\nPeriod overview:\n"_s + overview(hours)) << hours;
        EXPECT_TRUE(m_system.endsWith(u"Answer in Turkish."_s));
    }
}

} // namespace
} // namespace tavrik
