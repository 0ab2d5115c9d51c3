#include "ui/rewind/text/RewindCompare.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;
using Kind = TextDiff::Kind;

QList<TextDiff::Line> lines(std::initializer_list<std::tuple<std::int64_t, Kind, const char*>> rows)
{
    QList<TextDiff::Line> result;
    for (const auto& [id, kind, text] : rows)
        result.append({id, kind, QString::fromUtf8(text)});
    return result;
}

TEST(RewindCompareLinesTest, ChangesComeWithOneLineOfContextAndBlankDifferencesDoNotCount)
{
    EXPECT_EQ(rewind::compareLines(u"a\nb\nc\nd\ne", u"a\nb\nC\nd\ne"),
              lines({{1, Kind::same, "b"}, {2, Kind::removed, "c"}, {3, Kind::added, "C"}, {4, Kind::same, "d"}}));
    EXPECT_EQ(rewind::compareLines(u"first\nb\nc", u"b\nc"), lines({{0, Kind::removed, "first"}, {1, Kind::same, "b"}}));
    EXPECT_TRUE(rewind::compareLines(u"  a\n\n\tb  \n", u"a\nb").isEmpty());

    EXPECT_EQ(rewind::emptyDiffMessage(5, 5), u"This is the base moment"_s);
    EXPECT_EQ(rewind::emptyDiffMessage(std::nullopt, std::nullopt), u"This is the base moment"_s);
    EXPECT_EQ(rewind::emptyDiffMessage(6, 5), u"No text differences"_s);
    EXPECT_EQ(rewind::diffMarker(Kind::removed), u"\u2212"_s);
    EXPECT_EQ(rewind::diffMarker(Kind::same), u" "_s);
    EXPECT_EQ(rewind::diffMarkerName(Kind::added), u"Added"_s);
}

class RewindCompareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
        m_base = moment(u"intro\nalpha\nbeta\ngamma\noutro"_s, u"Notes"_s);
        m_changed = moment(u"intro\nalpha\nBETA\ngamma\noutro"_s, u"Notes, later"_s);
        m_other = moment(u"intro\nalpha\nbeta\ngamma\noutro\nextra"_s, u"Notes, last"_s);
        m_shown = m_base;
        RewindCompare::Services services;
        services.database = [this] { return m_storageOpen ? m_db : nullptr; };
        services.background = [this](std::function<void()> work) { m_pending.push_back(std::move(work)); };
        m_compare = std::make_unique<RewindCompare>(
            std::move(services), [this] { return m_shown; }, [this](RewindCompare::Change change) { m_changes.push_back(change); });
    }

    TimelineEntry moment(const QString& text, const QString& title)
    {
        CaptureRecord record;
        record.capturedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + 1000 * m_count++, Qt::UTC);
        record.appName = u"Editor"_s;
        record.windowTitle = title;
        record.text = text;
        TimelineEntry entry;
        entry.id = m_db->captures().insertCapture({record}).value(0);
        entry.capturedAt = record.capturedAt;
        entry.windowTitle = title;
        return entry;
    }

    void runTask(std::size_t index = 0)
    {
        ASSERT_LT(index, m_pending.size());
        auto work = std::move(m_pending[index]);
        m_pending.erase(m_pending.begin() + std::ptrdiff_t(index));
        work();
        QCoreApplication::sendPostedEvents();
    }

    void runAll()
    {
        while (!m_pending.empty())
            runTask();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    bool m_storageOpen = true;
    int m_count = 0;
    TimelineEntry m_base, m_changed, m_other;
    std::optional<TimelineEntry> m_shown;
    std::deque<std::function<void()>> m_pending;
    std::vector<RewindCompare::Change> m_changes;
    std::unique_ptr<RewindCompare> m_compare;
};

TEST_F(RewindCompareTest, BaseOnTheShownMomentThenEveryShownMomentIsComparedWithIt)
{
    bool done = false;
    m_compare->setCompareBase([&] { done = true; });
    runAll();
    EXPECT_TRUE(done);
    ASSERT_TRUE(m_compare->compareBase().has_value());
    EXPECT_EQ(*m_compare->compareBase(), (CompareBase{m_base.id, m_base.capturedAt, u"Notes"_s, u"intro\nalpha\nbeta\ngamma\noutro"_s}));
    EXPECT_TRUE(m_compare->diffOpen());
    EXPECT_TRUE(m_compare->diffLines().isEmpty());

    m_shown = m_changed;
    m_compare->refreshDiff();
    runAll();
    EXPECT_EQ(m_compare->diffLines(),
              lines({{1, Kind::same, "alpha"}, {2, Kind::removed, "beta"}, {3, Kind::added, "BETA"}, {4, Kind::same, "gamma"}}));

    // A new base on this moment: nothing differs any more.
    m_compare->setCompareBase();
    runAll();
    EXPECT_EQ(m_compare->compareBase()->id, m_changed.id);
    EXPECT_TRUE(m_compare->diffLines().isEmpty());

    // A moment whose text cannot be read compares as empty text.
    m_shown->id = 999;
    m_compare->refreshDiff();
    runAll();
    EXPECT_EQ(m_compare->diffLines().size(), 5);
    for (const auto& line : m_compare->diffLines())
        EXPECT_EQ(line.kind, Kind::removed);

    // Closing ends the comparison; moving on then reads nothing.
    m_compare->close();
    EXPECT_EQ(m_compare->compareBase(), std::nullopt);
    EXPECT_TRUE(m_compare->diffLines().isEmpty());
    EXPECT_FALSE(m_compare->diffOpen());
    m_shown = m_other;
    m_compare->refreshDiff();
    EXPECT_TRUE(m_pending.empty());
}

TEST_F(RewindCompareTest, ALateDiffForAMomentNoLongerShownIsDropped)
{
    m_compare->setCompareBase();
    runAll();

    // Moved to one moment, then another, before the first diff came back.
    m_shown = m_changed;
    m_compare->refreshDiff();
    m_shown = m_other;
    m_compare->refreshDiff();
    ASSERT_EQ(m_pending.size(), 2u);
    runTask(1);
    const auto expected = lines({{4, Kind::same, "outro"}, {5, Kind::added, "extra"}});
    EXPECT_EQ(m_compare->diffLines(), expected);
    runTask(0);
    EXPECT_EQ(m_compare->diffLines(), expected);

    // Shown moment changed with no refresh of its own yet: dropped too.
    m_compare->refreshDiff();
    m_shown = m_changed;
    runTask();
    EXPECT_EQ(m_compare->diffLines(), expected);

    // The panel closed while a diff was on its way: it stays closed and empty.
    m_compare->refreshDiff();
    m_compare->close();
    runTask();
    EXPECT_TRUE(m_compare->diffLines().isEmpty());
    EXPECT_EQ(m_compare->compareBase(), std::nullopt);
}

TEST_F(RewindCompareTest, NothingChangesWithStorageClosedOrNoMomentShown)
{
    m_storageOpen = false;
    m_compare->setCompareBase();
    m_shown.reset();
    m_storageOpen = true;
    m_compare->setCompareBase();
    EXPECT_TRUE(m_pending.empty());
    EXPECT_TRUE(m_changes.empty());
    EXPECT_EQ(m_compare->compareBase(), std::nullopt);
    EXPECT_FALSE(m_compare->diffOpen());
}

} // namespace
} // namespace tavrik
