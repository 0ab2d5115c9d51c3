#include "DatabaseFixture.h"
#include "database/HistoryStore.h"
#include "database/MeetingStore.h"
#include "database/SkillStore.h"
#include "database/WorkflowStore.h"

#include "common/Clock.h"

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

class HistoryTest : public test::DatabaseFixture {
protected:
    ManualClock m_clock{QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC)};

    DigestRecord digestFor(const QDateTime& day, const QString& headline)
    {
        DigestRecord digest;
        digest.day = day;
        digest.headline = headline;
        digest.summary = u"s"_s;
        digest.generatedAt = day.addSecs(3600);
        return digest;
    }
    SkillRecord skillNamed(const QString& name, const QDateTime& updatedAt)
    {
        SkillRecord skill;
        skill.name = name;
        skill.body = u"steps"_s;
        skill.sourceStart = at(0);
        skill.sourceEnd = at(30);
        skill.createdAt = at(0);
        skill.updatedAt = updatedAt;
        return skill;
    }
};

TEST_F(HistoryTest, AskingAgainKeepsOneRowWithTheNewerAnswer)
{
    db().history().recordAsk(u"What did I read?"_s, u"first"_s, m_clock);
    m_clock.advance(std::chrono::minutes(1));
    db().history().recordAsk(u"What did I read?"_s, u"second"_s, m_clock);
    db().history().recordAsk(u"what did I read? "_s, u"other"_s, m_clock);
    const QList<AskHistoryRecord> recent = db().history().recentQuestions();
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM askHistory WHERE question = 'What did I read?'"), 1);
    EXPECT_EQ(db().read([](Connection& reader) {
        return reader.queryValue<QString>("SELECT answer FROM askHistory WHERE question = 'What did I read?'");
    }),
              u"second"_s);
}

TEST_F(HistoryTest, KeepsTwoHundredQuestionsAndShowsSix)
{
    for (int i = 0; i < 201; ++i) {
        db().history().recordAsk(u"question %1"_s.arg(i), u"a"_s, m_clock);
        m_clock.advance(std::chrono::seconds(1));
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM askHistory"), 200);
    EXPECT_FALSE(scalar("SELECT 1 FROM askHistory WHERE question = 'question 0'"));
    const QList<AskHistoryRecord> recent = db().history().recentQuestions();
    ASSERT_EQ(recent.size(), 6);
    EXPECT_EQ(recent.front().question, u"question 200"_s);
    db().history().clearAskHistory();
    EXPECT_TRUE(db().history().recentQuestions().isEmpty());
}

TEST_F(HistoryTest, DigestsOnePerDayFoundByAnyTimeOfTheLocalDay)
{
    const QTimeZone kolkata("Asia/Kolkata");
    const QDateTime dayStart = QDate(2025, 3, 10).startOfDay(kolkata);
    db().history().saveDigest(digestFor(dayStart, u"first"_s));
    const std::int64_t firstID = db().history().digests(1).front().id.value();
    db().history().saveDigest(digestFor(dayStart, u"second"_s));
    const QList<DigestRecord> all = db().history().digests(10);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].headline, u"second"_s);
    EXPECT_NE(all[0].id, firstID);

    EXPECT_EQ(db().history().digest(dayStart.addSecs(23 * 3600), kolkata)->headline, u"second"_s);
    EXPECT_FALSE(db().history().digest(dayStart.addSecs(24 * 3600), kolkata));
    EXPECT_FALSE(db().history().digest(dayStart.addSecs(3600), QTimeZone::utc())) << "another zone, another day start";

    db().history().saveDigest(digestFor(dayStart.addDays(1).addSecs(60), u"odd"_s)); // not the start of a day
    EXPECT_FALSE(db().history().digest(dayStart.addDays(1), kolkata));
    EXPECT_EQ(db().history().digests(10).front().headline, u"odd"_s);
}

TEST_F(HistoryTest, ProfileNotesAreTrimmedLongEnoughAndUnique)
{
    const QStringList texts = {u"  Works on the billing service\n"_s, u"cat"_s, u"Works on the billing service"_s, u"Prefers dark mode"_s};
    EXPECT_EQ(db().history().addProfileNote(texts, u"you"_s, m_clock), 2);
    EXPECT_EQ(db().history().addProfileNote(texts, u"you"_s, m_clock), 0);
    EXPECT_EQ(db().history().addProfileNote({}, u"you"_s, m_clock), 0);
    // Five user-perceived characters are too few, even when they take more units.
    EXPECT_EQ(db().history().addProfileNote({u"👍🏽👍🏽👍🏽👍🏽👍🏽"_s, u"six ch"_s}, u"digest 2025-03-10"_s, m_clock),
              1);

    QStringList stored = db().history().profileNoteTexts();
    EXPECT_EQ(db().history().profileNoteTexts(2).size(), 2);
    stored.sort();
    EXPECT_EQ(stored, (QStringList{u"Prefers dark mode"_s, u"Works on the billing service"_s, u"six ch"_s}));

    const std::int64_t id = db().history().profileNotes().front().id.value();
    db().history().deleteProfileNote(id);
    db().history().deleteProfileNote(id);
    EXPECT_EQ(db().history().profileNotes().size(), 2);
}

TEST_F(HistoryTest, UserRulesAreOneRow)
{
    EXPECT_EQ(db().history().userRules(), QString());
    db().history().saveUserRules(u"Answer briefly."_s, m_clock);
    db().history().saveUserRules(u"  Answer in Turkish. "_s, m_clock);
    EXPECT_EQ(db().history().userRules(), u"  Answer in Turkish. "_s);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM userRules"), 1);
}

TEST_F(HistoryTest, ForgettingEmptiesWhatWasLearnedAndNothingElse)
{
    insert(captureAt(at(0), u"kept"_s));
    insertMeeting(u"kept"_s, at(0));
    db().history().addProfileNote({u"A long enough note"_s}, u"you"_s, m_clock);
    db().history().saveDigest(digestFor(at(0), u"d"_s));
    db().skills().saveSkill(skillNamed(u"s"_s, at(0)));
    WorkflowRecord agent;
    agent.name = u"agent"_s;
    agent.createdAt = at(0);
    agent = db().workflows().saveWorkflow(agent);
    WorkflowRun run;
    run.workflowID = *agent.id;
    run.ranAt = run.periodStart = run.periodEnd = at(0);
    db().workflows().recordWorkflowRun(run);
    db().history().recordAsk(u"q"_s, u"a"_s, m_clock);
    CustomToolRecord tool;
    tool.name = u"t"_s;
    tool.createdAt = at(0);
    db().skills().saveCustomTool(tool);
    db().write([&](Connection& writer) {
        writer.execute("INSERT INTO activityBlock (start, end, title, summary, moments, generatedAt) "
                       "VALUES (?, ?, 't', 's', 1, ?)",
                       at(0), at(30), at(31));
    });

    EXPECT_EQ(db().history().learnedCounts(), (LearnedCounts{1, 1, 1, 1, 1}));
    db().history().forgetLearned();
    EXPECT_EQ(db().history().learnedCounts(), (LearnedCounts{0, 0, 0, 0, 0}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM activityBlock"), 0);
    EXPECT_EQ(db().workflows().workflows().size(), 1);
    EXPECT_EQ(db().skills().customTools().size(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM capture"), 1);
    EXPECT_EQ(db().meetings().meetings(10).size(), 1);
}

TEST_F(HistoryTest, ForgettingIsAllOrNothing)
{
    db().history().addProfileNote({u"A long enough note"_s}, u"you"_s, m_clock);
    db().write([](Connection& writer) {
        writer.executeScript("CREATE TRIGGER keep_blocks BEFORE DELETE ON activityBlock "
                             "BEGIN SELECT RAISE(ABORT, 'kept'); END;");
        writer.execute("INSERT INTO activityBlock (start, end, title, summary, moments, generatedAt) "
                       "VALUES ('2025-01-01 00:00:00.000', '2025-01-01 00:30:00.000', 't', 's', 1, "
                       "'2025-01-01 00:31:00.000')");
    });
    EXPECT_THROW(db().history().forgetLearned(), DatabaseError);
    EXPECT_EQ(db().history().learnedCounts().profileNotes, 1);
}

TEST_F(HistoryTest, SkillsAndCustomTools)
{
    SkillRecord older = db().skills().saveSkill(skillNamed(u"older"_s, at(5)));
    SkillRecord newer = db().skills().saveSkill(skillNamed(u"newer"_s, at(10)));
    ASSERT_TRUE(older.id && newer.id);
    older.body = u"new steps"_s;
    older.updatedAt = at(20);
    EXPECT_EQ(db().skills().saveSkill(older).id, older.id);
    EXPECT_EQ(db().skills().skills().size(), 2);
    EXPECT_EQ(db().skills().skills().front().name, u"older"_s) << "latest updatedAt first";
    EXPECT_EQ(db().skills().skill(*older.id), older);

    SkillRecord withID = skillNamed(u"given"_s, at(0));
    withID.id = 900;
    EXPECT_EQ(db().skills().saveSkill(withID).id, 900);
    db().skills().deleteSkill(900);
    EXPECT_FALSE(db().skills().skill(900));
    db().skills().deleteSkill(900);

    CustomToolRecord late;
    late.name = u"late"_s;
    late.prompt = u"p"_s;
    late.createdAt = at(10);
    CustomToolRecord early = late;
    early.name = u"early"_s;
    early.createdAt = at(1);
    late = db().skills().saveCustomTool(late);
    early = db().skills().saveCustomTool(early);
    EXPECT_EQ(db().skills().customTools().front().name, u"early"_s);
    early.lookbackHours = 72;
    db().skills().saveCustomTool(early);
    EXPECT_EQ(db().skills().customTool(*early.id)->lookbackHours, 72);
    db().skills().deleteCustomTool(*late.id);
    EXPECT_FALSE(db().skills().customTool(*late.id));
    EXPECT_EQ(db().skills().customTools().size(), 1);
}

} // namespace
