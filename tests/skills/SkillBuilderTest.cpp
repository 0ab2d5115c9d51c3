// The skill builder over a real store: the sketch made from the log alone,
// the body's sections, and a build answered by a scripted Ollama server.
#include "skills/SkillBuilder.h"

#include "common/Clock.h"
#include "database/DatabaseFixture.h"
#include "platform/language/LanguageRecognizer.h"
#include "support/ScriptedOllama.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using SkillBuilder::GeneratedSkill;

TEST(SkillSketch, AppsFromTheHeadOneStepPerDistinctWindow)
{
    const QString log = u"Firefox: 40 min\nkitty: 20 min, 3 windows\nText Editor: 5 min\nSlack: 1 min\n"
                        "[09:41] kitty \u2014 ~/src: make release\n[09:50]\n[09:55] Firefox \u2014 Releases:   tag v2 \t\n"
                        "Meeting Standup at 10:00\n"_s;
    const QList<AppWindow> windows{
        {u"kitty"_s, u"user@host: ~/src"_s},
        {u"Firefox"_s, u"Releases \u2014 Firefox"_s}, // the app's own name at the end is dropped
        {u"Text Editor"_s, u"Text Editor"_s},
        {u"Firefox"_s, u"releases"_s}, // reads as a window already written
        {u""_s, u"  "_s},
        {u"Slack"_s, u""_s},
    };
    const GeneratedSkill sketch = SkillBuilder::fallbackSkill(log, windows);
    EXPECT_EQ(sketch.name, u"Work in Firefox"_s);
    EXPECT_EQ(sketch.description, u"What was done in Firefox, kitty, Text Editor"_s);
    EXPECT_EQ(sketch.whenToUse, u"When repeating this work."_s);
    EXPECT_EQ(sketch.steps, (QStringList{u"Open \u201Cuser@host: ~/src\u201D in kitty"_s, u"Open \u201CReleases\u201D in Firefox"_s,
                                         u"Open Text Editor"_s, u"Open Slack"_s}));
    EXPECT_EQ(sketch.apps, (QStringList{u"Firefox"_s, u"kitty"_s, u"Text Editor"_s, u"Slack"_s}));
    EXPECT_TRUE(sketch.pitfalls.isEmpty());

    // Meetings only: no app, no step.
    const GeneratedSkill meetings = SkillBuilder::fallbackSkill(u"Meeting Standup at 10:00\n"_s, {});
    EXPECT_EQ(meetings.name, u"Skill"_s);
    EXPECT_EQ(meetings.description, u"What was done in "_s);
    EXPECT_EQ(SkillBuilder::body(meetings), u"## When to use\nWhen repeating this work.\n\n## Steps\n"_s);

    QList<AppWindow> many;
    for (int i = 0; i < 14; ++i)
        many.append({u"App"_s, u"Window %1"_s.arg(i)});
    EXPECT_EQ(SkillBuilder::fallbackSkill(u"App: 1 min\n"_s, many).steps.size(), 10);
}

TEST(SkillBody, SectionsAppearOnlyWithTheirItems)
{
    GeneratedSkill skill{u"Ship"_s, u"Ships."_s, u"Before a release."_s, {u"Tag"_s, u"Push"_s}, {u"kitty"_s}, {u"Forgetting the tag"_s}};
    EXPECT_EQ(SkillBuilder::body(skill),
              u"## When to use\nBefore a release.\n\n## Steps\n1. Tag\n2. Push\n\n## Apps\n- kitty\n\n"
              "## Pitfalls\n- Forgetting the tag\n"_s);
    skill.apps.clear();
    skill.pitfalls.clear();
    EXPECT_EQ(SkillBuilder::body(skill), u"## When to use\nBefore a release.\n\n## Steps\n1. Tag\n2. Push\n"_s);
}

class SkillBuildTest : public test::DatabaseFixture {
protected:
    std::optional<SkillRecord> buildWith(LocalModel* model)
    {
        SkillBuilder::Services services;
        services.model = model;
        services.recognizer = &m_recognizer;
        services.clock = &m_clock;
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        services.timeZone = QTimeZone::utc();
        return SkillBuilder::build(db(), at(-60), at(0), services);
    }

    std::optional<SkillRecord> buildOnScriptedServer(const std::string& reply)
    {
        m_server = test::startScriptedOllama(reply);
        if (!m_server)
            return std::nullopt;
        m_model = std::make_unique<LocalModel>(test::scriptedOllamaBackends(m_server->port()));
        LocalModel::Choice choice;
        choice.backend = ModelBackend::ollama;
        choice.ollamaModel = u"scripted"_s;
        m_model->setChoice(choice);
        return buildWith(m_model.get());
    }

    ManualClock m_clock{at(5)};
    LanguageRecognizerFake m_recognizer;
    std::unique_ptr<test::HttpsTestServer> m_server;
    std::unique_ptr<LocalModel> m_model;
};

TEST_F(SkillBuildTest, AnEmptyPeriodGivesNothingAndTheOnDeviceChoiceTheSketch)
{
    EXPECT_FALSE(buildWith(nullptr));
    insert(captureAt(at(-30), u"make release"_s, u"kitty"_s, u"~/src"_s));
    LocalModel onDevice; // the operating system's model: none here
    const std::optional<SkillRecord> skill = buildWith(&onDevice);
    ASSERT_TRUE(skill);
    EXPECT_FALSE(skill->id);
    EXPECT_EQ(skill->name, u"Work in kitty"_s);
    EXPECT_EQ(skill->apps, u"kitty"_s);
    EXPECT_EQ(skill->sourceStart, at(-60));
    EXPECT_EQ(skill->sourceEnd, at(0));
    EXPECT_EQ(skill->createdAt, at(5));
    EXPECT_EQ(skill->updatedAt, skill->createdAt);
    EXPECT_TRUE(skill->body.startsWith(u"## When to use\nWhen repeating this work.\n\n## Steps\n1. "_s));
}

// Without a model an hour at one terminal line gives distinct steps, never
// the line itself over and over.
TEST_F(SkillBuildTest, WithoutAModelRepeatedScreenLinesGiveDistinctSteps)
{
    for (int minute = -50; minute < -40; ++minute)
        insert(captureAt(at(minute), u"$ tail -f /var/log/syslog"_s, u"org.gnome.Terminal"_s, u"user@host: ~/src"_s));
    insert(captureAt(at(-35), u"Releases v2 v3"_s, u"org.mozilla.firefox"_s, u"Releases \u2014 firefox"_s));
    insert(captureAt(at(-30), u"$ tail -f /var/log/syslog"_s, u"org.gnome.Terminal"_s, u"user@host: ~/src"_s));
    CaptureRecord copied = captureAt(at(-20), u"copied text"_s, u"org.gnome.Terminal"_s, u"Clipboard"_s);
    copied.source = TextSource::clipboard;
    insert(copied);

    const std::optional<SkillRecord> skill = buildWith(nullptr);
    ASSERT_TRUE(skill);
    EXPECT_EQ(skill->body, u"## When to use\nWhen repeating this work.\n\n## Steps\n1. Open \u201Cuser@host: ~/src\u201D in Terminal\n"
                           "2. Open \u201CReleases\u201D in firefox\n\n## Apps\n- Terminal\n- firefox\n"_s);
}

TEST_F(SkillBuildTest, AModelsJSONIsTakenWholeAndAMissingKeyGivesTheSketch)
{
    insert(captureAt(at(-30), u"make release"_s, u"kitty"_s, u"~/src"_s));
    const std::optional<SkillRecord> skill = buildOnScriptedServer(
        R"({"name": "Cut a release", "description": "Tags and ships.", "whenToUse": "Every Friday.", "steps": ["Run make release"],)"
        R"( "apps": ["kitty", "Firefox"], "pitfalls": []})");
    if (!m_server)
        GTEST_SKIP() << test::HttpsTestServer::skipReason().toStdString();
    ASSERT_TRUE(skill);
    EXPECT_EQ(skill->name, u"Cut a release"_s);
    EXPECT_EQ(skill->description, u"Tags and ships."_s);
    EXPECT_EQ(skill->apps, u"kitty, Firefox"_s);
    EXPECT_EQ(skill->body, u"## When to use\nEvery Friday.\n\n## Steps\n1. Run make release\n\n## Apps\n- kitty\n- Firefox\n"_s);

    const std::optional<SkillRecord> partial = buildOnScriptedServer(
        R"({"name": "Cut a release", "description": "Tags.", "whenToUse": "Fridays.", "steps": ["Run make"], "apps": ["kitty"]})");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->name, u"Work in kitty"_s) << "no partial skill";
}

} // namespace
} // namespace tavrik
