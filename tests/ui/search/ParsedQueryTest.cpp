#include "ui/search/ParsedQuery.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace tavrik {

// Readable failures for whole-value comparisons.
void PrintTo(const ParsedQuery& q, std::ostream* os)
{
    const auto date = [](const std::optional<QDateTime>& d) {
        return d ? d->toUTC().toString(Qt::ISODate).toStdString() : std::string("-");
    };
    *os << "{text=\"" << q.text.toStdString() << "\" app=" << q.app.value_or(u"-"_s).toStdString() << " titles=["
        << q.titleTerms.join(u'|').toStdString() << "] after=" << date(q.after) << " before=" << date(q.before)
        << " source=" << (q.source ? rawValue(*q.source).toStdString() : "-") << " pinned=" << q.pinnedOnly << " noted=" << q.notedOnly
        << " meetings=" << q.meetingsOnly << "}";
}

namespace {

const QTimeZone kIstanbul("Europe/Istanbul");
const QTimeZone kBerlin("Europe/Berlin");

QDateTime at(const QTimeZone& zone, int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), zone);
}

QDateTime istanbul(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return at(kIstanbul, y, m, d, h, min, s);
}

// Wednesday 18 June 2025, mid-afternoon in Istanbul.
const QDateTime kNow = istanbul(2025, 6, 18, 15, 30);
const Calendar kCalendar{kIstanbul, Qt::Monday};

TEST(ParsedQueryTest, ParsesKeywordsQuotesDaysAndCharacters)
{
    const struct {
        const char16_t* query;
        void (*expect)(ParsedQuery&);
    } cases[] = {
        {u"", [](ParsedQuery&) {}},
        {u" \t\u00a0\u3000\n", [](ParsedQuery&) {}},
        {u"App:Slack budget",
         [](ParsedQuery& q) {
             q.text = u"budget"_s;
             q.app = u"Slack"_s;
         }},
        {u"IS:PINNED", [](ParsedQuery& q) { q.pinnedOnly = true; }},
        // Bare keywords and unknown kinds stay words, as typed.
        {u"app: title: is:starred Is:Starred", [](ParsedQuery& q) { q.text = u"app: title: is:starred Is:Starred"_s; }},
        {u"app:mail app:notes", [](ParsedQuery& q) { q.app = u"notes"_s; }},
        {u"title:plan report title:Q3",
         [](ParsedQuery& q) {
             q.text = u"report"_s;
             q.titleTerms = QStringList{u"plan"_s, u"Q3"_s};
         }},
        {u"title:\"weekly sync\" notes",
         [](ParsedQuery& q) {
             q.text = u"notes"_s;
             q.titleTerms = QStringList{u"\"weekly sync\""_s};
         }},
        {u"\"exact phrase\" x", [](ParsedQuery& q) { q.text = u"\"exact phrase\" x"_s; }},
        {u"budget \"open quote  app:x", [](ParsedQuery& q) { q.text = u"budget \"open quote  app:x"_s; }},
        {u"is:ocr is:clipboard", [](ParsedQuery& q) { q.source = TextSource::clipboard; }},
        {u"is:copied is:TEXT", [](ParsedQuery& q) { q.source = TextSource::accessibility; }},
        {u"is:ax is:notes is:said",
         [](ParsedQuery& q) {
             q.source = TextSource::accessibility;
             q.notedOnly = true;
             q.meetingsOnly = true;
         }},
        {u"is:pin is:remembered is:meetings",
         [](ParsedQuery& q) {
             q.pinnedOnly = true;
             q.notedOnly = true;
             q.meetingsOnly = true;
         }},
        // Days: numeric, relative, Turkish, period phrases of the shared parser.
        {u"after:2024-03-05", [](ParsedQuery& q) { q.after = istanbul(2024, 3, 5); }},
        {u"before:3-5", [](ParsedQuery& q) { q.before = istanbul(2025, 3, 5, 23, 59, 59); }},
        {u"before:+3-x-5", [](ParsedQuery& q) { q.before = istanbul(2025, 3, 5, 23, 59, 59); }},
        {u"before:today after:yesterday",
         [](ParsedQuery& q) {
             q.after = istanbul(2025, 6, 17);
             q.before = istanbul(2025, 6, 18, 23, 59, 59);
         }},
        {u"after:bug\u00fcn before:D\u00dcN",
         [](ParsedQuery& q) {
             q.after = istanbul(2025, 6, 18);
             q.before = istanbul(2025, 6, 17, 23, 59, 59);
         }},
        {u"after:bugu\u0308n", [](ParsedQuery& q) { q.after = istanbul(2025, 6, 18); }}, // decomposed ü
        {u"after:\"last week\"", [](ParsedQuery& q) { q.after = istanbul(2025, 6, 9); }},
        {u"before:sal\u0131 after:monday",
         [](ParsedQuery& q) {
             q.after = istanbul(2025, 6, 16);
             q.before = istanbul(2025, 6, 17, 23, 59, 59);
         }},
        {u"after:someday", [](ParsedQuery& q) { q.text = u"after:someday"_s; }},
        {u"after:2024-03-05-07 before:5", [](ParsedQuery& q) { q.text = u"after:2024-03-05-07 before:5"_s; }},
        {u"after:2024-02-30 before:13-1", [](ParsedQuery& q) { q.text = u"after:2024-02-30 before:13-1"_s; }},
        {u"after:yesterday after:2024-1-2", [](ParsedQuery& q) { q.after = istanbul(2024, 1, 2); }},
        // Odd white space separates; a space carrying a combining mark too.
        {u"app:Mail\u00a0budget\u3000is:pin\u2003x \u0301y",
         [](ParsedQuery& q) {
             q.text = u"budget x y"_s;
             q.app = u"Mail"_s;
             q.pinnedOnly = true;
         }},
        // Counts and cuts are in characters, not code units.
        {u"app:e\u0301", [](ParsedQuery& q) { q.app = u"e\u0301"_s; }},
        {u"title:\U0001F469\u200D\U0001F4BB", [](ParsedQuery& q) { q.titleTerms = QStringList{u"\U0001F469\u200D\U0001F4BB"_s}; }},
        {u"app:\u0301x", [](ParsedQuery& q) { q.text = u"app:\u0301x"_s; }}, // the mark joins the colon: no keyword
        {u"\"\u0308app:x", [](ParsedQuery& q) { q.text = u"\"\u0308app:x"_s; }}, // a quote with a mark opens nothing
        // Identifiers with hyphens, slashes, dots, at signs and colons stay whole words.
        {u"JIRA-5521 feature/login-fix anna.kowalski@example.com v2.3.1 0x7f3a9c std::vector",
         [](ParsedQuery& q) { q.text = u"JIRA-5521 feature/login-fix anna.kowalski@example.com v2.3.1 0x7f3a9c std::vector"_s; }},
        {u"-ABC-1234 after:v2.3.1", [](ParsedQuery& q) { q.text = u"-ABC-1234 after:v2.3.1"_s; }},
        // Locale-independent lower-casing: dotted capital I is no "i".
        {u"\u0130S:PINNED", [](ParsedQuery& q) { q.text = u"\u0130S:PINNED"_s; }},
    };
    for (const auto& c : cases) {
        const QString query = QString::fromUtf16(c.query);
        SCOPED_TRACE(query.toStdString());
        ParsedQuery expected;
        c.expect(expected);
        EXPECT_EQ(ParsedQuery::parse(query, kNow, kCalendar), expected);
    }
}

TEST(ParsedQueryTest, HasFiltersForAnythingButWords)
{
    const auto has = [](const char16_t* query) { return ParsedQuery::parse(QString::fromUtf16(query), kNow, kCalendar).hasFilters(); };
    EXPECT_FALSE(has(u"hello world"));
    EXPECT_FALSE(has(u"app: after:someday is:starred"));
    EXPECT_TRUE(has(u"is:meeting"));
    EXPECT_TRUE(has(u"title:x"));
    EXPECT_TRUE(has(u"before:today"));
}

TEST(ParsedQueryTest, DaysFollowTheCalendarAcrossTheSpringClockChange)
{
    // Berlin moves its clocks forward on Sunday 30 March 2025: that day has 23
    // hours. At 00:30 on the 31st it is still the 30th in UTC.
    const Calendar berlin{kBerlin, Qt::Monday};
    const QDateTime now = at(kBerlin, 2025, 3, 31, 0, 30);
    const struct {
        const char16_t* value;
        QDateTime start;
        QDateTime end;
    } cases[] = {
        {u"yesterday", at(kBerlin, 2025, 3, 30), at(kBerlin, 2025, 3, 30, 23, 59, 59)},
        {u"3-30", at(kBerlin, 2025, 3, 30), at(kBerlin, 2025, 3, 30, 23, 59, 59)},
        {u"today", at(kBerlin, 2025, 3, 31), at(kBerlin, 2025, 3, 31, 23, 59, 59)},
        {u"2025-3-29", at(kBerlin, 2025, 3, 29), at(kBerlin, 2025, 3, 29, 23, 59, 59)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.value).toStdString());
        const std::optional<TimeRange> range = ParsedQuery::dayRange(QString::fromUtf16(c.value), now, berlin);
        ASSERT_TRUE(range);
        EXPECT_EQ(range->lowerBound, c.start);
        EXPECT_EQ(range->upperBound, c.end);
    }
    const std::optional<TimeRange> shortDay = ParsedQuery::dayRange(u"yesterday", now, berlin);
    EXPECT_EQ(shortDay->lowerBound.secsTo(shortDay->upperBound), 23 * 3600 - 1);
}

TEST(ParsedQueryTest, FilterNarrowsTheChips)
{
    const QList<AppEntry> apps = {
        {u"org.gnome.Evolution"_s, u"Mail"_s},
        {u"slack"_s, u"Slack"_s},
        {u"com.slack.Other"_s, u"Slacker"_s},
    };
    SearchFilter chips;
    chips.range = DateRange::week;
    chips.bundleID = u"chosen.by.chip"_s;
    const auto filterOf = [&](const char16_t* query, const SearchFilter& base) {
        return ParsedQuery::parse(QString::fromUtf16(query), kNow, kCalendar).filter(base, apps, kNow);
    };

    // The first app whose name starts with the word, or whose id contains it.
    EXPECT_EQ(filterOf(u"app:SLA", chips).bundleID, u"slack");
    EXPECT_EQ(filterOf(u"app:gnome", chips).bundleID, u"org.gnome.Evolution");
    EXPECT_EQ(filterOf(u"app:nothing", chips).bundleID, u"chosen.by.chip");

    const SearchFilter copied = filterOf(u"title:plan is:ocr is:pin is:note is:meeting words", chips);
    EXPECT_EQ(copied.range, DateRange::week);
    EXPECT_EQ(copied.titleTerms, QStringList{u"plan"_s});
    EXPECT_EQ(copied.source, TextSource::ocr);
    EXPECT_TRUE(copied.pinnedOnly);
    EXPECT_TRUE(copied.notedOnly);
    EXPECT_FALSE(copied.bounds);

    // Open ends are the distant past and now; the typed day overrides the chip's period.
    const SearchFilter after = filterOf(u"after:yesterday", chips);
    ASSERT_TRUE(after.bounds);
    EXPECT_EQ(after.bounds->lower, istanbul(2025, 6, 17));
    EXPECT_EQ(after.bounds->upper, kNow);
    const SearchFilter before = filterOf(u"before:2025-6-1", chips);
    ASSERT_TRUE(before.bounds);
    EXPECT_LT(before.bounds->lower, istanbul(1000, 1, 1));
    EXPECT_EQ(before.bounds->upper, istanbul(2025, 6, 1, 23, 59, 59));

    // Within imposed bounds the later start and the earlier end win; a typed
    // day outside them finds nothing rather than all of them.
    SearchFilter bounded = chips;
    bounded.bounds = SearchFilter::Bounds{istanbul(2025, 6, 10), istanbul(2025, 6, 17, 12)};
    const SearchFilter inside = filterOf(u"after:2025-6-12 before:today", bounded);
    EXPECT_EQ(inside.bounds, (SearchFilter::Bounds{istanbul(2025, 6, 12), istanbul(2025, 6, 17, 12)}));
    const std::optional<SearchFilter::Bounds> outside = filterOf(u"after:today", bounded).bounds;
    ASSERT_TRUE(outside);
    EXPECT_GT(outside->lower, outside->upper);
}

} // namespace
} // namespace tavrik
