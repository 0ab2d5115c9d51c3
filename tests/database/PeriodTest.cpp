#include "DatabaseFixture.h"
#include "database/CaptureStore.h"
#include "database/TimelineStore.h"

#include <QRegularExpression>

#include <algorithm>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

const QTimeZone kUtc = QTimeZone::utc();

class PeriodTest : public test::DatabaseFixture {
protected:
    // Day of the fixture's at(): 2025-03-10 in UTC.
    QDateTime dayStart() const { return QDateTime(QDate(2025, 3, 10), QTime(0, 0), Qt::UTC); }

    void captures(int count, const QDateTime& from, int everySeconds, const QString& app = u"Terminal"_s)
    {
        QList<CaptureRecord> records;
        for (int i = 0; i < count; ++i) {
            CaptureRecord record = captureAt(from.addSecs(qint64(i) * everySeconds), u"text %1"_s.arg(i));
            record.appName = app;
            records.append(record);
        }
        db().captures().insertCapture(records);
    }

    QString sample(int budget = 100000) { return db().timeline().periodSample(at(0), budget, kUtc, QLocale::c()); }
    QString overview(int budget = 100000)
    {
        return db().timeline().periodOverview(dayStart(), dayStart().addDays(1), budget, kUtc, QLocale::c());
    }

    static QStringList linesStartingWith(const QString& text, const QString& prefix)
    {
        QStringList found;
        for (const QString& line : text.split(u'\n')) {
            if (line.startsWith(prefix))
                found.append(line);
        }
        return found;
    }
};

TEST_F(PeriodTest, EmptyPeriodGivesEmptyText)
{
    EXPECT_EQ(sample(), QString());
    EXPECT_EQ(overview(), QString());
}

TEST_F(PeriodTest, AppLinesCountEveryCaptureByNameTwelveAtMost)
{
    for (int app = 0; app < 12; ++app)
        captures(20 - app, at(app), 60, u"App%1"_s.arg(app, 2, 10, QChar(u'0')));
    captures(1, at(12), 1, u"App12"_s); // the thirteenth name, fewest captures
    // Two bundles, one name: counted together, clipboard included.
    CaptureRecord other = captureAt(at(30), u"x"_s, u"org.other.terminal"_s);
    other.appName = u"App11"_s;
    other.source = TextSource::clipboard;
    insert(other);

    const QString text = sample();
    const QStringList lines = linesStartingWith(text, u"App"_s);
    ASSERT_EQ(lines.size(), 12);
    EXPECT_TRUE(lines[0].startsWith(u"App00: 20 moments, "_s)) << lines[0].toStdString();
    EXPECT_FALSE(text.contains(u"App12: "_s));
    EXPECT_TRUE(text.contains(u"App11: 10 moments, "_s));
    // First and last time with an en dash between them, no spaces.
    EXPECT_TRUE(QRegularExpression(u"^App00: 20 moments, \\S.*\\S\u2013\\S"_s).match(lines[0]).hasMatch());
}

// The counts and times read as the screens write them: "1 moment", hours and
// minutes, and one time for a span inside one minute.
TEST_F(PeriodTest, AppLinesReadAsTheScreensWriteCountsAndTimes)
{
    captures(1, dayStart().addSecs(4 * 3600 + 6 * 60 + 34), 1, u"Editor"_s);
    captures(2, dayStart().addSecs(9 * 3600 + 5), 20, u"Browser"_s);
    captures(2, dayStart().addSecs(10 * 3600), 3600, u"Mail"_s);
    const QStringList lines = sample().split(u'\n');
    EXPECT_TRUE(lines.contains(u"Editor: 1 moment, 04:06"_s)) << sample().toStdString();
    EXPECT_TRUE(lines.contains(u"Browser: 2 moments, 09:00"_s));
    EXPECT_TRUE(lines.contains(u"Mail: 2 moments, 10:00\u201311:00"_s));
    const QStringList dated = overview().split(u'\n');
    EXPECT_TRUE(dated.contains(u"Editor: 1 moment, 10 Mar 2025, 04:06"_s)) << overview().toStdString();
    EXPECT_TRUE(dated.contains(u"Mail: 2 moments, 10 Mar 2025, 10:00\u201311:00"_s));
}

TEST_F(PeriodTest, BudgetKeepsWholeLinesAndStopsAtTheFirstThatDoesNotFit)
{
    captures(2, at(0), 1, u"A very long application name indeed"_s);
    captures(1, at(1), 1, u"B"_s);
    const QString full = sample();
    const QStringList lines = full.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(full.endsWith(u'\n'));

    EXPECT_EQ(sample(int(lines[0].size()) - 1), QString()) << "a budget smaller than the first line";
    EXPECT_EQ(sample(int(lines[0].size())), lines[0] + u'\n');
    // The second app line is shorter, but nothing after a line that did not fit.
    const int firstTwo = int(lines[0].size() + 1 + lines[1].size());
    EXPECT_EQ(sample(firstTwo), lines[0] + u'\n' + lines[1] + u'\n');
    EXPECT_EQ(sample(firstTwo - 1), lines[0] + u'\n');
}

TEST_F(PeriodTest, BudgetCountsUserPerceivedCharacters)
{
    // A family emoji is several code points but one character.
    captures(1, at(0), 1, u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s);
    const QString firstLine = sample().section(u'\n', 0, 0);
    const qsizetype units = firstLine.size();
    const qsizetype characters = units - 7; // eight UTF-16 units for one character
    EXPECT_EQ(sample(int(characters)), firstLine + u'\n');
}

TEST_F(PeriodTest, SampleSpansTheWholeDayEvenly)
{
    // 1440 captures, one a minute through the day: the sample must not be
    // the first hour's worth of rows.
    captures(1440, dayStart(), 60);
    const QStringList samples = linesStartingWith(sample(), u"["_s);
    ASSERT_EQ(samples.size(), 60);
    EXPECT_TRUE(samples.front().startsWith(u"[00:00"_s)) << samples.front().toStdString();
    EXPECT_TRUE(samples.back().startsWith(u"[23:36"_s)) << samples.back().toStdString();
    EXPECT_TRUE(samples.front().contains(u"] Terminal \u2014 Window: text 0"_s));

    // Few captures: every one of them.
    db().write([](Connection& writer) { writer.execute("DELETE FROM capture"); });
    captures(7, at(0), 60);
    EXPECT_EQ(linesStartingWith(sample(), u"["_s).size(), 7);
}

TEST_F(PeriodTest, SampleTextIsCutAtAWordWithinItsRoom)
{
    const QString words = QStringLiteral("ledger ").repeated(40); // 280 characters, "ledger" ends at 223
    const struct {
        const char* name;
        QString text;
        QString ending;
    } cases[] = {
        {"a text that fits is whole", QString(220, u'\u00E9'), u": "_s + QString(220, u'\u00E9')},
        {"one long word is cut at a character", QString(300, u'\u00E9'), u": "_s + QString(220, u'\u00E9') + u'\u2026'},
        {"words are cut after the last whole one", words, u": "_s + words.left(216) + u'\u2026'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().write([](Connection& writer) { writer.execute("DELETE FROM capture"); });
        insert(captureAt(at(0), c.text));
        const QStringList samples = linesStartingWith(sample(), u"["_s);
        ASSERT_EQ(samples.size(), 1);
        EXPECT_TRUE(samples[0].endsWith(c.ending)) << samples[0].right(30).toStdString();
    }
}

TEST_F(PeriodTest, OverviewStrideFollowsTheCount)
{
    captures(59, at(0), 1);
    EXPECT_EQ(linesStartingWith(overview(), u"["_s).size(), 59);

    db().write([](Connection& writer) { writer.execute("DELETE FROM capture"); });
    captures(600, at(0), 1); // ids 60 .. 659: step 10
    const QStringList samples = linesStartingWith(overview(), u"["_s);
    ASSERT_EQ(samples.size(), 60);
    EXPECT_TRUE(samples[0].endsWith(u": text 0"_s)) << samples[0].toStdString(); // id 60
    EXPECT_TRUE(samples[1].endsWith(u": text 10"_s)) << samples[1].toStdString();
}

TEST_F(PeriodTest, OverviewSpansTheWholePeriodEvenly)
{
    // Ten hours, one capture every five minutes: 119 rows, just under two a
    // sample line, must not give the first five hours' rows only.
    captures(119, dayStart(), 300);
    const QString text = db().timeline().periodOverview(dayStart(), dayStart().addSecs(10 * 3600), 100000, kUtc, QLocale::c());
    QList<int> rows;
    static const QRegularExpression row(u": text (\\d+)$"_s);
    for (const QString& line : linesStartingWith(text, u"["_s))
        rows.append(row.match(line).captured(1).toInt());
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_LE(rows.size(), 60);
    EXPECT_EQ(rows.front(), 0);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](int i) { return i >= 60 && i < 108; })) << "a line from the second five hours";
    EXPECT_GE(rows.back(), 108) << "a line from the last hour";
}

TEST_F(PeriodTest, MeetingLines)
{
    const std::int64_t plain = insertMeeting(u"Sync"_s, at(10));
    const std::int64_t withItems = insertMeeting(u"Plan"_s, at(20));
    const std::int64_t emptyItems = insertMeeting(u"Retro"_s, at(30));
    db().write([&](Connection& writer) {
        writer.execute("UPDATE meeting SET summary = 'decided', actionItems = ? WHERE id = ?", u"a\nb"_s, withItems);
        writer.execute("UPDATE meeting SET summary = 'fine', actionItems = '' WHERE id = ?", emptyItems);
    });
    Q_UNUSED(plain);

    const QStringList daily = linesStartingWith(sample(), u"Meeting "_s);
    ASSERT_EQ(daily.size(), 3);
    EXPECT_TRUE(daily[0].endsWith(u": Sync \u2014 no summary"_s)) << daily[0].toStdString();
    EXPECT_TRUE(daily[1].endsWith(u": Plan \u2014 decided"_s)) << "the daily sample has no action items";

    const QStringList period = linesStartingWith(overview(), u"Meeting "_s);
    ASSERT_EQ(period.size(), 3);
    EXPECT_TRUE(period[1].endsWith(u": Plan \u2014 decided Action items: a; b"_s)) << period[1].toStdString();
    EXPECT_TRUE(period[2].endsWith(u": Retro \u2014 fine"_s));
}

TEST_F(PeriodTest, LocalDayBoundsFollowTheGivenZone)
{
    const QTimeZone kolkata("Asia/Kolkata");
    // 23:50 and 00:10 in Kolkata on either side of midnight of 2025-03-10.
    captures(1, QDateTime(QDate(2025, 3, 10), QTime(18, 20), Qt::UTC), 1, u"Late"_s);
    captures(1, QDateTime(QDate(2025, 3, 10), QTime(18, 40), Qt::UTC), 1, u"Next"_s);
    const QString text = db().timeline().periodSample(QDateTime(QDate(2025, 3, 10), QTime(6, 0), Qt::UTC), 10000, kolkata, QLocale::c());
    EXPECT_TRUE(text.contains(u"Late: 1 moment, 23:50\n"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Next"_s));
    EXPECT_TRUE(text.contains(u"[23:50"_s));

    EXPECT_TRUE(db().timeline().hasCaptures(QDateTime(QDate(2025, 3, 11), QTime(0, 0), Qt::UTC), kolkata));
    // A capture exactly at the start of the next day belongs to that day.
    captures(1, QDateTime(QDate(2025, 3, 20), QTime(0, 0), Qt::UTC), 1);
    EXPECT_FALSE(db().timeline().hasCaptures(QDateTime(QDate(2025, 3, 19), QTime(12, 0), Qt::UTC), kUtc));
    EXPECT_TRUE(db().timeline().hasCaptures(QDateTime(QDate(2025, 3, 20), QTime(12, 0), Qt::UTC), kUtc));
}

} // namespace
