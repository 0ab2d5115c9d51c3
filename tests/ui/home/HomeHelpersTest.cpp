// The home window's pure helpers: ages and stretches as short texts, the day
// strip's hit testing and drag ranges, inline Markdown, and the brain page's
// artifacts built from stored records.
#include "ui/home/BrainItems.h"
#include "ui/home/DayStrip.h"
#include "ui/home/HomeText.h"
#include "ui/home/InlineMarkdown.h"

#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/HistoryStore.h"
#include "database/SkillStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

const QTimeZone kBerlin("Europe/Berlin");
const Calendar kCalendar{kBerlin, Qt::Monday};

QDateTime at(int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), kBerlin).toUTC();
}

TEST(HomeTextTest, RelativeTimeTruncatesToOneUnit)
{
    const QDateTime now = at(3, 30, 12);
    const std::pair<qint64, const char*> cases[] = {
        {0, "1m"},      {59, "1m"},    {119, "1m"},
        {120, "2m"},    {3599, "59m"}, {3600, "1h"},
        {86399, "23h"}, {86400, "1d"}, {2 * 86400 + 23 * 3600, "2d"},
        {-300, "1m"}, // in the future
    };
    for (const auto& [seconds, expected] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(relativeTimeText(now.addSecs(-seconds), now), QString::fromLatin1(expected));
    }
}

TEST(HomeTextTest, RangeTextShowsTheStartsDateOnlyOnAnotherDay)
{
    const QDateTime now = at(3, 30, 12);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        const char* name;
        QLocale locale;
        QDateTime lower;
        QDateTime upper;
        QString expected;
    };
    const Case cases[] = {
        {"today, US", us, at(3, 30, 9, 41), at(3, 30, 10, 15), QStringLiteral("9:41 AM\u201310:15 AM")},
        {"another day, US", us, at(3, 5, 9, 41), at(3, 5, 10, 15), QStringLiteral("Mar 5 9:41 AM\u201310:15 AM")},
        {"over midnight, US", us, at(3, 29, 23, 30), at(3, 30, 0, 30), QStringLiteral("Mar 29 11:30 PM\u201312:30 AM")},
        {"today, German", german, at(3, 30, 9, 41), at(3, 30, 10, 15), QStringLiteral("09:41\u201310:15")},
        {"another day, German", german, at(3, 5, 9, 41), at(3, 5, 10, 15), QStringLiteral("5. M\u00E4rz 09:41\u201310:15")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rangeText(c.lower, c.upper, now, kCalendar, c.locale), c.expected);
    }
}

// Cut from each locale's long date pattern: quoted words and suffixes kept
// with their fields, the weekday and what lies outside the fields dropped.
TEST(HomeTextTest, AbbreviatedDatesFollowTheLocalesOwnPattern)
{
    const QDate day(2026, 3, 5);
    const struct {
        const char* locale;
        const char* monthDay;
        const char* date;
    } cases[] = {
        {"en_US", "Mar 5", "Mar 5, 2026"},
        {"de_DE", "5. M\u00E4rz", "5. M\u00E4rz 2026"},
        {"es_ES", "5 de mar", "5 de mar de 2026"},
        {"ja_JP", "3\u67085\u65E5", "2026\u5E743\u67085\u65E5"},
        {"ru_RU", "5 \u043C\u0430\u0440.", "5 \u043C\u0430\u0440. 2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(locale.toString(day, monthDayFormat(locale)), QString::fromUtf8(c.monthDay));
        EXPECT_EQ(locale.toString(day, abbreviatedDateFormat(locale)), QString::fromUtf8(c.date));
    }
}

QList<ActivitySlot> slotsFrom(const QDateTime& start, int count)
{
    QList<ActivitySlot> bars;
    for (int i = 0; i < count; ++i)
        bars.append({start.addSecs(900 * i), ActivitySlot::Kind::busy, i});
    return bars;
}

TEST(DayStripTest, PositionsMapToClampedSlots)
{
    EXPECT_DOUBLE_EQ(DayStrip::slotWidth(1000, 10), 22);
    EXPECT_DOUBLE_EQ(DayStrip::slotWidth(100, 40), 2.5);
    EXPECT_DOUBLE_EQ(DayStrip::barInset(22), 1.5);
    EXPECT_DOUBLE_EQ(DayStrip::barInset(2.5), 0.375);
    const struct {
        double x;
        double width;
        int count;
        int index;
    } cases[] = {
        {0, 22, 10, 0},   {21.9, 22, 10, 0}, {22, 22, 10, 1}, {219, 22, 10, 9}, {500, 22, 10, 9}, // past the right end
        {-40, 22, 10, 0}, // past the left end
        {3, 0.5, 10, 3}, // below one point a slot counts as one point
        {50, 22, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(DayStrip::slotIndex(c.x, c.width, c.count), c.index);
    }
}

TEST(DayStripTest, DragsChooseWholeSlotsInEitherDirection)
{
    const QList<ActivitySlot> bars = slotsFrom(at(3, 30, 9), 8);
    using Range = DayStrip::Range;
    EXPECT_EQ(DayStrip::dragRange(bars, DayStrip::Drag{2, 2}), (Range{at(3, 30, 9, 30), at(3, 30, 9, 45)})); // a click
    EXPECT_EQ(DayStrip::dragRange(bars, DayStrip::Drag{5, 1}), DayStrip::dragRange(bars, DayStrip::Drag{1, 5}));
    EXPECT_EQ(DayStrip::dragRange(bars, DayStrip::Drag{1, 5}), (Range{at(3, 30, 9, 15), at(3, 30, 10, 30)}));
    const int past = DayStrip::slotIndex(9999, 22, int(bars.size()));
    const int before = DayStrip::slotIndex(-9999, 22, int(bars.size()));
    EXPECT_EQ(DayStrip::dragRange(bars, DayStrip::Drag{before, past}), (Range{at(3, 30, 9), at(3, 30, 11)}));
    EXPECT_EQ(DayStrip::dragRange(bars, std::nullopt), std::nullopt);
    EXPECT_EQ(DayStrip::dragRange({}, DayStrip::Drag{0, 0}), std::nullopt);
}

TEST(DayStripTest, OutlineFollowsTheDragElseTheRangeWithASecondsMargin)
{
    const QList<ActivitySlot> bars = slotsFrom(at(3, 30, 9), 8);
    auto selected = [&](const std::optional<DayStrip::Drag>& drag, const std::optional<DayStrip::Range>& range) {
        QList<int> indexes;
        for (int i = 0; i < bars.size(); ++i) {
            if (DayStrip::isSelected(bars, i, drag, range))
                indexes.append(i);
        }
        return indexes;
    };
    // Off the slot grid: 09:14:59 reaches back to the 09:15 bar by the
    // second of margin; the bar starting at the upper bound is left out.
    const DayStrip::Range range{at(3, 30, 9, 15, 1), at(3, 30, 9, 45)};
    EXPECT_EQ(selected(std::nullopt, range), (QList<int>{1, 2}));
    EXPECT_EQ(selected(std::nullopt, DayStrip::Range{at(3, 30, 9, 15, 2), at(3, 30, 9, 45)}), (QList<int>{2}));
    EXPECT_EQ(selected(DayStrip::Drag{6, 4}, range), (QList<int>{4, 5, 6})); // the range is hidden meanwhile
    EXPECT_TRUE(selected(std::nullopt, std::nullopt).isEmpty());
}

TEST(DayStripTest, TextsNameTheDayTheStretchAndEachBar)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QDateTime now = at(3, 30, 12);
    const QList<ActivitySlot> bars = slotsFrom(at(3, 5, 9, 30), 3);
    EXPECT_EQ(DayStrip::dayTitle(at(3, 30, 0, 5), now, kCalendar, us), u"Today");
    EXPECT_EQ(DayStrip::dayTitle(at(3, 5, 17), now, kCalendar, us), u"Thursday, March 5");
    EXPECT_EQ(DayStrip::dayTitle(at(3, 5, 17), now, kCalendar, german), u"Donnerstag, 5. M\u00E4rz");
    EXPECT_EQ(DayStrip::hint(std::nullopt, now, kCalendar, us), u"Drag across a stretch to ask about it");
    EXPECT_EQ(DayStrip::hint(DayStrip::dragRange(bars, DayStrip::Drag{1, 1}), now, kCalendar, us),
              u"Asking about Mar 5 9:45 AM\u201310:00 AM");
    EXPECT_EQ(DayStrip::barToolTip(bars[2], kCalendar, us), u"10:00 AM \u00B7 2 moments");
    // An earlier day ends at its last slot's end; today reads "now".
    EXPECT_EQ(DayStrip::timeLabels(bars, at(3, 5, 17), now, kCalendar, us),
              (std::pair{QStringLiteral("9:30 AM"), QStringLiteral("10:15 AM")}));
    EXPECT_EQ(DayStrip::timeLabels({}, now, now, kCalendar, us), (std::pair{QString(), QStringLiteral("now")}));
    EXPECT_EQ(DayStrip::timeLabels({}, at(3, 5, 17), now, kCalendar, us), (std::pair{QString(), QString()}));
    EXPECT_DOUBLE_EQ(DayStrip::labelsWidth(22, 2), 110);
    EXPECT_DOUBLE_EQ(DayStrip::labelsWidth(22, 40), 880);
}

TEST(InlineMarkdownTest, InlineMarksBecomeStylesAndEverythingElseStaysAsTyped)
{
    const struct {
        const char* name;
        QString markdown;
        QString html;
    } cases[] = {
        {"strong and emphasis", QStringLiteral("**bold** and *it* and __b__ _i_"),
         QStringLiteral("<b>bold</b> and <i>it</i> and <b>b</b> <i>i</i>")},
        {"nesting", QStringLiteral("***both*** and **a *b* c**"), QStringLiteral("<i><b>both</b></i> and <b>a <i>b</i> c</b>")},
        {"unmatched", QStringLiteral("**open and *half and 2 * 3"), QStringLiteral("**open and *half and 2 * 3")},
        {"nesting inside out", QStringLiteral("*a **b** c* **foo*bar*baz** __x, __y__, z__"),
         QStringLiteral("<i>a <b>b</b> c</i> <b>foo<i>bar</i>baz</b> <b>x, <b>y</b>, z</b>")},
        {"rule of three", QStringLiteral("*foo**bar*"), QStringLiteral("<i>foo**bar</i>")},
        {"left over mark", QStringLiteral("**a*"), QStringLiteral("*<i>a</i>")},
        {"intraword underscores", QStringLiteral("snake_case_name and 2*3*4"), QStringLiteral("snake_case_name and 2<i>3</i>4")},
        {"code span", QStringLiteral("run `ls *.txt` now"), QStringLiteral("run <code>ls *.txt</code> now")},
        {"code with backticks", QStringLiteral("`` `a` `` and `**b**`"), QStringLiteral("<code>`a`</code> and <code>**b**</code>")},
        {"unclosed code", QStringLiteral("a `b"), QStringLiteral("a `b")},
        {"escapes", QStringLiteral("\\*not\\* \\_this\\_ \\\\ \\q"), QStringLiteral("*not* _this_ \\ \\q")},
        {"blocks stay literal", QStringLiteral("# Title\n- item\n1. one"), QStringLiteral("# Title\n- item\n1. one")},
        {"blanks kept", QStringLiteral("a   b\n\n\n  c"), QStringLiteral("a   b\n\n\n  c")},
        {"html escaped", QStringLiteral("<script>alert(1)</script> & \"q\""),
         QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot;")},
        {"link", QStringLiteral("see [the *docs*](https://example.com/a?b=1&c=2)"),
         QStringLiteral(
             "see <a href=\"https://example.com/a?b=1&amp;c=2\" title=\"https://example.com/a?b=1&amp;c=2\">the <i>docs</i></a>")},
        {"link with a title", QStringLiteral("[a](https://x.org \"T\")"),
         QStringLiteral("<a href=\"https://x.org\" title=\"https://x.org\">a</a>")},
        {"brackets before emphasis", QStringLiteral("**a [b** c](https://x.org)"),
         QStringLiteral("**a <a href=\"https://x.org\" title=\"https://x.org\">b** c</a>")},
        {"autolink", QStringLiteral("<http://example.com>"),
         QStringLiteral("<a href=\"http://example.com\" title=\"http://example.com\">http://example.com</a>")},
        {"script link inert", QStringLiteral("[click](javascript:alert(1)) <javascript:x>"), QStringLiteral("click javascript:x")},
        {"file link inert", QStringLiteral("[passwords](file:///etc/passwd)"), QStringLiteral("passwords")},
        {"not a link", QStringLiteral("[a] (b) [c](d e)"), QStringLiteral("[a] (b) [c](d e)")},
        {"emphasis cannot cross a link", QStringLiteral("*[a*](https://x.org)"),
         QStringLiteral("*<a href=\"https://x.org\" title=\"https://x.org\">a*</a>")},
    };
    const QString prefix = QStringLiteral("<span style=\"white-space: pre-wrap;\">");
    const QString suffix = QStringLiteral("</span>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inlineMarkdown(c.markdown), prefix + c.html + suffix);
    }
}

TEST(InlineMarkdownTest, OnlyWebAddressesOpen)
{
    EXPECT_TRUE(isOpenableLink(QUrl(QStringLiteral("https://example.com"))));
    EXPECT_TRUE(isOpenableLink(QUrl(QStringLiteral("HTTP://example.com/x"))));
    EXPECT_FALSE(isOpenableLink(QUrl(QStringLiteral("javascript:alert(1)"))));
    EXPECT_FALSE(isOpenableLink(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(isOpenableLink(QUrl(QStringLiteral("mailto:a@b.c"))));
}

TEST(InlineMarkdownTest, BlocksBecomeHeadingsListsAndParagraphs)
{
    using namespace Qt::StringLiterals;
    const QString span = u"<span style=\"white-space: pre-wrap;\">"_s;
    const auto in = [&span](const QString& text) { return span + text + u"</span>"_s; };
    const struct {
        const char* name;
        QString markdown;
        QString html;
    } cases[] = {
        {"a skill as the builder writes it", u"## When to use\nWhen repeating this work.\n\n## Steps\n1. Tag\n2. Push\n\n## Apps\n- kitty\n"_s,
         u"<p><b>"_s + in(u"When to use"_s) + u"</b></p><p>"_s + in(u"When repeating this work."_s) + u"</p><p><b>"_s + in(u"Steps"_s)
             + u"</b></p><ol><li>"_s + in(u"Tag"_s) + u"</li><li>"_s + in(u"Push"_s) + u"</li></ol><p><b>"_s + in(u"Apps"_s)
             + u"</b></p><ul><li>"_s + in(u"kitty"_s) + u"</li></ul>"_s},
        {"lines of a paragraph keep their breaks", u"one\ntwo"_s, u"<p>"_s + in(u"one\ntwo"_s) + u"</p>"_s},
        {"a list that starts later", u"3) third\n4) fourth"_s,
         u"<ol start=\"3\"><li>"_s + in(u"third"_s) + u"</li><li>"_s + in(u"fourth"_s) + u"</li></ol>"_s},
        {"inline marks and escaping inside blocks", u"# **Bold** <b>\n* [site](https://example.com)"_s,
         u"<p><b>"_s + in(u"<b>Bold</b> &lt;b&gt;"_s) + u"</b></p><ul><li>"_s
             + in(u"<a href=\"https://example.com\" title=\"https://example.com\">site</a>"_s) + u"</li></ul>"_s},
        {"not a heading without its space", u"#hashtag"_s, u"<p>"_s + in(u"#hashtag"_s) + u"</p>"_s},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(markdownHtml(c.markdown), c.html);
    }
}

TEST(BrainItemsTest, RecordsBecomeArtifacts)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    DigestRecord digest;
    digest.day = at(3, 5, 0);
    digest.summary = QStringLiteral("Summary");
    digest.highlights = QStringLiteral("one\n\n two \n");
    digest.generatedAt = at(3, 5, 21);
    const BrainItem digestItem = brainItem(digest, us, kBerlin);
    EXPECT_EQ(digestItem.id, u"digest-0");
    EXPECT_EQ(digestItem.title, u"Daily digest");
    EXPECT_EQ(digestItem.source, u"digest \u00B7 Mar 5, 2026");
    EXPECT_EQ(digestItem.body, u"Summary\n\n- one\n-  two ");
    digest.highlights = QStringLiteral("\n\n");
    EXPECT_EQ(brainItem(digest, us, kBerlin).body, u"Summary\n\n");

    WorkflowRun run;
    run.id = 4;
    run.trigger = QStringLiteral("Schedule");
    run.output = QStringLiteral("Done");
    const BrainItem runItem = brainItem(run, QString());
    EXPECT_EQ(runItem.id, u"run-4");
    EXPECT_EQ(runItem.title, u"Agent run");
    EXPECT_EQ(runItem.source, u"agent \u00B7 schedule");
    run.trigger.clear();
    EXPECT_EQ(brainItem(run, QStringLiteral("Standup")).source, u"agent \u00B7 run");
    EXPECT_EQ(brainItem(run, QStringLiteral("Standup")).title, u"Standup");

    MeetingRecord meeting;
    meeting.id = 9;
    meeting.startedAt = at(3, 6, 10);
    meeting.decisions = QStringLiteral("Ship it");
    meeting.actionItems = QStringLiteral("Write notes");
    EXPECT_FALSE(brainItem(meeting)); // no summary
    meeting.summary = QString();
    EXPECT_FALSE(brainItem(meeting)); // an empty one
    meeting.summary = QStringLiteral("We met.");
    meeting.decisions = QString();
    const std::optional<BrainItem> meetingItem = brainItem(meeting);
    ASSERT_TRUE(meetingItem);
    EXPECT_EQ(meetingItem->title, u"Meeting");
    EXPECT_EQ(meetingItem->date, at(3, 6, 10)); // still going: its start
    EXPECT_EQ(meetingItem->body, u"We met.\n\n**Action items**\nWrite notes");
    meeting.decisions = QStringLiteral("Ship it");
    meeting.endedAt = at(3, 6, 11);
    EXPECT_EQ(brainItem(meeting)->body, u"We met.\n\n**Decisions**\nShip it\n\n**Action items**\nWrite notes");
    EXPECT_EQ(brainItem(meeting)->date, at(3, 6, 11));

    SkillRecord skill;
    skill.id = 2;
    skill.name = QStringLiteral("Deploy");
    skill.body = QStringLiteral("Steps");
    EXPECT_EQ(brainItem(skill).body, u"\n\nSteps");
    EXPECT_EQ(brainItem(skill).source, u"skill");

    EXPECT_EQ(brainItemKindFromRaw(u"Digest"), BrainItem::Kind::digest);
    EXPECT_EQ(brainItemKindFromRaw(u"digest"), std::nullopt);
}

TEST(BrainItemsTest, LoadSortsNewestFirstKeepingTheSourceOrderForEqualDates)
{
    QTemporaryDir dir;
    Database database(dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
    SkillRecord skill;
    skill.name = QStringLiteral("Deploy");
    skill.updatedAt = at(3, 5, 21);
    skill.createdAt = skill.updatedAt;
    skill.sourceStart = skill.sourceEnd = skill.updatedAt;
    database.skills().saveSkill(skill);
    SkillRecord older = skill;
    older.name = QStringLiteral("Older");
    older.updatedAt = older.createdAt = at(3, 1, 8);
    database.skills().saveSkill(older);
    DigestRecord digest;
    digest.day = at(3, 5, 0);
    digest.headline = QStringLiteral("A day");
    digest.summary = QStringLiteral("Summary");
    digest.generatedAt = at(3, 5, 21);
    database.history().saveDigest(digest);

    const BrainContent content = loadBrainContent(database, QLocale(QLocale::English, QLocale::UnitedStates), kBerlin);
    ASSERT_EQ(content.items.size(), 3);
    EXPECT_EQ(content.items[0].kind, BrainItem::Kind::digest);
    EXPECT_EQ(content.items[1].title, u"Deploy");
    EXPECT_EQ(content.items[2].title, u"Older");
    EXPECT_TRUE(content.notes.isEmpty());
    EXPECT_TRUE(content.errors.isEmpty());
}

} // namespace
} // namespace tavrik
