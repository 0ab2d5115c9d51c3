// The skills card's model over a real encrypted store in a temporary folder,
// exporting into a temporary home folder.
#include "ui/skills/SkillsCardModel.h"

#include "common/Clock.h"
#include "database/DatabaseFixture.h"
#include "database/SkillStore.h"
#include "skills/SkillBuilder.h"
#include "skills/SkillsChanged.h"
#include "ui/skills/SkillEditorModel.h"
#include "ui/skills/SkillListModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

class SkillsCardModelTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        ASSERT_TRUE(m_home.isValid());
        m_shared = std::shared_ptr<Database>(&db(), [](Database*) {});
    }

    // A card whose background work runs inline; a build's result and every
    // reload still land through the event loop, as in the application.
    std::unique_ptr<SkillsCardModel> makeCard()
    {
        SkillsCardModel::Services services;
        services.database = [this] { return m_open ? m_shared : nullptr; };
        services.build = [this](Database& database, const QDateTime& start, const QDateTime& end) {
            m_periods.append({start, end});
            if (m_heldBuild)
                return std::optional<SkillRecord>();
            SkillBuilder::Services builder; // no model: the sketch
            builder.clock = &m_clock;
            builder.timeZone = QTimeZone::utc();
            return SkillBuilder::build(database, start, end, builder);
        };
        services.background = [this](std::function<void()> work) {
            if (m_holdWork)
                m_held.append(std::move(work));
            else
                work();
        };
        services.clock = &m_clock;
        services.calendar = [this] { return Calendar{m_timeZone}; };
        services.copyText = [this](const QString& text) { m_copied.append(text); };
        services.homePath = m_home.path();
        services.timeZone = QTimeZone::utc();
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        return std::make_unique<SkillsCardModel>(std::move(services));
    }

    std::unique_ptr<SkillsCardModel> loadedCard()
    {
        auto card = makeCard();
        card->reload();
        land();
        return card;
    }

    static void land()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    SkillRecord store(const QString& name, int updatedMinutes)
    {
        SkillRecord skill;
        skill.name = name;
        skill.description = name + u" in one line"_s;
        skill.body = u"## Steps\n1. Do it\n"_s;
        skill.apps = u"kitty"_s;
        skill.sourceStart = at(-60);
        skill.sourceEnd = at(0);
        skill.createdAt = at(updatedMinutes);
        skill.updatedAt = at(updatedMinutes);
        return db().skills().saveSkill(skill);
    }

    static QStringList names(const SkillsCardModel& card)
    {
        QStringList shown;
        const SkillListModel& list = *card.skills();
        for (int row = 0; row < list.rowCount(); ++row)
            shown << list.data(list.index(row), SkillListModel::NameRole).toString();
        return shown;
    }

    static bool expanded(const SkillsCardModel& card, int row)
    {
        return card.skills()->data(card.skills()->index(row), SkillListModel::ExpandedRole).toBool();
    }

    QTemporaryDir m_home;
    std::shared_ptr<Database> m_shared;
    bool m_open = true;
    bool m_holdWork = false;
    bool m_heldBuild = false;
    QList<std::function<void()>> m_held;
    QList<std::pair<QDateTime, QDateTime>> m_periods;
    QStringList m_copied;
    ManualClock m_clock{at(0)};
    QTimeZone m_timeZone = QTimeZone::utc();
};

TEST_F(SkillsCardModelTest, ReloadsLatestFirstAndOnTheSharedNotice)
{
    store(u"Older"_s, -20);
    store(u"Newer"_s, -10);
    auto card = makeCard();
    EXPECT_FALSE(card->hasSkills());
    QSignalSpy hasSkills(card.get(), &SkillsCardModel::hasSkillsChanged);
    card->reload();
    land();
    EXPECT_EQ(names(*card), (QStringList{u"Newer"_s, u"Older"_s}));
    EXPECT_TRUE(card->hasSkills());
    EXPECT_EQ(hasSkills.count(), 1);
    EXPECT_EQ(card->skills()->data(card->skills()->index(0), SkillListModel::CaptionRole).toString(),
              u"Apps: kitty · from Mar 10, 2025, 11:00 AM"_s);

    // A skill stored elsewhere (Rewind) shows up with no action on the card.
    store(u"From Rewind"_s, -5);
    SkillsChanged::post();
    land();
    EXPECT_EQ(names(*card).value(0), u"From Rewind"_s);

    // Without a store the list stays as it was.
    m_open = false;
    db().skills().deleteSkill(*db().skills().skills().front().id);
    card->reload();
    land();
    EXPECT_EQ(names(*card).size(), 3);
}

TEST_F(SkillsCardModelTest, BuildsFromTheLastHourIntoTheList)
{
    insert(captureAt(at(-30), u"make release"_s, u"kitty"_s, u"~/src"_s));
    auto card = makeCard();

    m_holdWork = true;
    card->buildFromLastHour();
    EXPECT_TRUE(card->building());
    EXPECT_EQ(card->lastHourText(), u"Writing…"_s);
    card->buildFromYesterday(); // ignored while one runs
    ASSERT_EQ(m_held.size(), 1);
    m_holdWork = false;
    m_held.takeFirst()();
    land();

    ASSERT_EQ(m_periods.size(), 1);
    EXPECT_EQ(m_periods[0], std::pair(at(-60), at(0)));
    EXPECT_FALSE(card->building());
    EXPECT_EQ(card->lastHourText(), u"From the last hour"_s);
    EXPECT_TRUE(card->status().isEmpty());
    EXPECT_EQ(names(*card), QStringList{u"Work in kitty"_s}) << "no model: the sketch of the period";
    EXPECT_EQ(db().skills().skills().size(), 1);
}

TEST_F(SkillsCardModelTest, AnIdlePeriodSaysSoAndTheNextBuildClearsIt)
{
    auto card = makeCard();
    card->buildFromLastHour();
    land();
    EXPECT_EQ(card->status(), u"Nothing recorded in that period."_s);
    EXPECT_FALSE(card->building());
    EXPECT_TRUE(db().skills().skills().isEmpty());

    m_holdWork = true;
    card->buildFromYesterday();
    EXPECT_TRUE(card->status().isEmpty()) << "cleared when a build starts";
    m_holdWork = false;
    m_held.takeFirst()();
    land();

    // Without a store nothing starts.
    m_open = false;
    m_periods.clear();
    card->buildFromLastHour();
    EXPECT_FALSE(card->building());
    EXPECT_TRUE(m_periods.isEmpty());
}

TEST_F(SkillsCardModelTest, YesterdayIsTheWholeCalendarDayBeforeToday)
{
    struct Case {
        const char* zone;
        QDateTime now; // UTC
        QDate yesterday;
        int hours;
    };
    const QList<Case> cases{
        {"Europe/Berlin", QDateTime(QDate(2025, 3, 12), QTime(9, 0), Qt::UTC), QDate(2025, 3, 11), 24},
        {"Europe/Berlin", QDateTime(QDate(2025, 3, 31), QTime(9, 0), Qt::UTC), QDate(2025, 3, 30), 23}, // clocks forward
        {"Europe/Berlin", QDateTime(QDate(2025, 10, 27), QTime(9, 0), Qt::UTC), QDate(2025, 10, 26), 25}, // clocks back
        // Just after local midnight, still the previous day in UTC.
        {"Europe/Berlin", QDateTime(QDate(2025, 3, 11), QTime(23, 30), Qt::UTC), QDate(2025, 3, 11), 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        m_timeZone = QTimeZone(c.zone);
        m_clock.setNow(c.now);
        auto card = makeCard();
        const auto [start, end] = card->yesterday();
        EXPECT_EQ(start, QDateTime(c.yesterday, QTime(0, 0), m_timeZone));
        EXPECT_EQ(end, QDateTime(c.yesterday.addDays(1), QTime(0, 0), m_timeZone));
        EXPECT_EQ(start.secsTo(end), c.hours * 3600);
    }
}

TEST_F(SkillsCardModelTest, ExpandsOneRowAtATime)
{
    store(u"First"_s, -10);
    store(u"Second"_s, -20);
    auto card = loadedCard();
    QSignalSpy changed(card->skills(), &QAbstractItemModel::dataChanged);

    card->toggle(0);
    EXPECT_TRUE(expanded(*card, 0));
    card->toggle(1);
    EXPECT_FALSE(expanded(*card, 0));
    EXPECT_TRUE(expanded(*card, 1));
    card->toggle(1);
    EXPECT_FALSE(expanded(*card, 1));
    // One row each time, two when the open row moves.
    ASSERT_EQ(changed.count(), 4);
    for (const QList<QVariant>& signal : changed)
        EXPECT_EQ(signal[0].toModelIndex().row(), signal[1].toModelIndex().row());

    // A deleted expanded skill leaves a stale id that matches no row.
    card->toggle(0);
    card->remove(0);
    land();
    EXPECT_EQ(names(*card), QStringList{u"Second"_s});
    EXPECT_FALSE(expanded(*card, 0));
    EXPECT_TRUE(card->skills()->expanded().has_value());
}

TEST_F(SkillsCardModelTest, SaveNeedsANameBeyondSpacesAndTabs)
{
    store(u"Skill"_s, -10);
    auto card = loadedCard();
    card->edit(0);
    SkillEditorModel& editor = *card->editor();
    ASSERT_TRUE(editor.isOpen());
    const QList<std::pair<QString, bool>> cases{{u""_s, false}, {u"   "_s, false}, {u" \t "_s, false}, {u" a"_s, true}, {u"a\t"_s, true}};
    for (const auto& [name, savable] : cases) {
        editor.setName(name);
        EXPECT_EQ(editor.canSave(), savable) << name.toStdString();
    }
    editor.setName(u"   "_s);
    editor.save();
    EXPECT_TRUE(editor.isOpen()) << "Save does nothing while disabled";
}

TEST_F(SkillsCardModelTest, AnEditedSkillIsSavedAsTypedAndMovesToTheTop)
{
    store(u"Edited"_s, -20);
    const SkillRecord untouched = store(u"Untouched"_s, -10);
    auto card = loadedCard();
    ASSERT_EQ(names(*card), (QStringList{u"Untouched"_s, u"Edited"_s}));

    card->edit(1);
    SkillEditorModel& editor = *card->editor();
    editor.setName(u" Release a build"_s);
    editor.setDescription(u"Ship it"_s);
    editor.setBody(u"1. make release"_s);
    editor.save();
    EXPECT_FALSE(editor.isOpen());
    land();

    EXPECT_EQ(names(*card), (QStringList{u" Release a build"_s, u"Untouched"_s}));
    const SkillRecord saved = db().skills().skills().front();
    EXPECT_EQ(saved.description, u"Ship it"_s);
    EXPECT_EQ(saved.body, u"1. make release"_s);
    EXPECT_EQ(saved.apps, u"kitty"_s);
    EXPECT_EQ(saved.sourceStart, at(-60));
    EXPECT_EQ(saved.createdAt, at(-20));
    EXPECT_EQ(saved.updatedAt, at(0));
    EXPECT_EQ(db().skills().skills().back(), untouched);

    // Cancel keeps the store as it was; without a store Save only closes.
    card->edit(0);
    editor.setName(u"Never saved"_s);
    editor.cancel();
    EXPECT_FALSE(editor.isOpen());
    m_open = false;
    card->edit(0);
    editor.setName(u"Never saved either"_s);
    editor.save();
    EXPECT_FALSE(editor.isOpen());
    land();
    EXPECT_EQ(db().skills().skills().front().name, u" Release a build"_s);
}

TEST_F(SkillsCardModelTest, DeletesWithoutAskingButNeverAnUnsavedSkill)
{
    store(u"One"_s, -10);
    auto card = loadedCard();
    card->remove(0);
    land();
    EXPECT_FALSE(card->hasSkills());
    EXPECT_TRUE(db().skills().skills().isEmpty());

    SkillRecord unsaved;
    unsaved.name = u"Unsaved"_s;
    store(u"Kept"_s, -5);
    card->skills()->setSkills({unsaved});
    card->remove(0);
    land();
    EXPECT_EQ(db().skills().skills().size(), 1);
}

TEST_F(SkillsCardModelTest, CopiesAndExportsReportInTheStatusLine)
{
    store(u"Release a build"_s, -10);
    store(u"Triage mail"_s, -20);
    auto card = loadedCard();

    card->copyMarkdown(1);
    ASSERT_EQ(m_copied.size(), 1);
    EXPECT_TRUE(m_copied[0].startsWith(u"---\nname: triage-mail\n"_s)) << m_copied[0].toStdString();
    EXPECT_EQ(card->status(), u"Copied"_s);

    const QList<std::pair<std::function<void()>, QString>> exports{
        {[&] { card->exportToClaudeCode(); }, u".claude/skills"_s},
        {[&] { card->exportToCodex(); }, u".codex/skills"_s},
    };
    for (const auto& [run, folder] : exports) {
        SCOPED_TRACE(folder.toStdString());
        run();
        EXPECT_EQ(card->status(), u"2 skills written to ~/"_s + folder);
        for (const char* slug : {"release-a-build", "triage-mail"})
            EXPECT_TRUE(QFile::exists(m_home.filePath(folder + u'/' + QLatin1String(slug) + u"/SKILL.md"_s))) << slug;
    }
}

} // namespace
} // namespace tavrik
