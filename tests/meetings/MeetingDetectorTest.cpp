#include "meetings/MeetingDetector.h"

#include "common/Clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <vector>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using MeetingDetection::Signals;
using MeetingDetection::State;

struct Posted {
    QString title;
    QString body;
    QString identifier;
    std::optional<QString> category;
    QMap<QString, QString> userInfo;
};

Signals slackCall()
{
    Signals s;
    s.micUsers = QStringList{QStringLiteral("com.slack.Slack")};
    s.micUserNames = {{QStringLiteral("com.slack.Slack"), QStringLiteral("Slack")}};
    return s;
}

Signals quiet()
{
    Signals s;
    s.micUsers = QStringList{};
    return s;
}

class MeetingDetectorTest : public ::testing::Test {
protected:
    MeetingDetectorTest()
    {
        QObject::connect(&detector, &MeetingDetector::stateChanged, [this] { ++stateChanges; });
        QObject::connect(&detector, &MeetingDetector::suggestionChanged, [this] { ++suggestionChanges; });
    }

    // One activity-loop step a second for `seconds` seconds, posts delivered.
    void steps(int seconds, const Signals& snapshot)
    {
        for (int i = 0; i < seconds; ++i) {
            detector.update(snapshot, clock.now());
            clock.advance(1s);
        }
        QCoreApplication::processEvents();
    }

    ManualClock clock;
    std::vector<Posted> posted;
    MeetingDetector detector{[this](const QString& title, const QString& body, const QString& identifier,
                                    const std::optional<QString>& category, const QMap<QString, QString>& userInfo) {
        posted.push_back({title, body, identifier, category, userInfo});
    }};
    int stateChanges = 0;
    int suggestionChanges = 0;
};

TEST_F(MeetingDetectorTest, AsksOnceWithTheMeetingNotificationAfterUpdateReturns)
{
    steps(15, slackCall());
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(detector.hasSuggestion());

    detector.update(slackCall(), clock.now());
    EXPECT_TRUE(detector.hasSuggestion());
    EXPECT_EQ(detector.suggestedAppName(), u"Slack");
    EXPECT_TRUE(posted.empty()) << "posted from a separate task, not inside update";
    QCoreApplication::processEvents();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].title, u"Meeting in Slack?");
    EXPECT_EQ(posted[0].body, u"Tavrik can transcribe it on this computer. Nothing leaves your computer.");
    EXPECT_EQ(posted[0].identifier, u"meeting-detected");
    EXPECT_EQ(posted[0].category, u"tavrik.meeting"_qs);
    EXPECT_TRUE(posted[0].userInfo.isEmpty());

    clock.advance(1s);
    steps(120, slackCall());
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(suggestionChanges, 1);
}

TEST_F(MeetingDetectorTest, TellsObserversOnlyOfChanges)
{
    steps(30, quiet());
    EXPECT_EQ(stateChanges, 0);
    EXPECT_EQ(suggestionChanges, 0);

    int enabledChanges = 0;
    QObject::connect(&detector, &MeetingDetector::enabledChanged, [&] { ++enabledChanges; });
    detector.setEnabled(true);
    detector.setEnabled(false);
    detector.setEnabled(false);
    EXPECT_EQ(enabledChanges, 1);
}

TEST_F(MeetingDetectorTest, AnswerClearsTheSuggestionAndHoldsTheNextQuestionFor900Seconds)
{
    steps(20, slackCall());
    ASSERT_TRUE(detector.hasSuggestion());
    const QDateTime lastSeen = *detector.state().lastSeenAt;
    stateChanges = 0;
    suggestionChanges = 0;

    const QDateTime answeredAt = clock.now();
    detector.clearSuggestion(answeredAt);
    EXPECT_EQ(stateChanges, 3) << "suggestion, candidate and prompt time each change on their own";
    EXPECT_EQ(suggestionChanges, 1);
    EXPECT_EQ(detector.state(), (State{std::nullopt, answeredAt, lastSeen, std::nullopt}));

    steps(900, slackCall());
    EXPECT_FALSE(detector.hasSuggestion());
    EXPECT_EQ(posted.size(), 1u);
    steps(1, slackCall());
    EXPECT_TRUE(detector.hasSuggestion());
    EXPECT_EQ(detector.state().lastPromptAt, answeredAt.addSecs(900));
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(MeetingDetectorTest, DisabledForgetsTheCallButNotWhenItLastAsked)
{
    steps(20, slackCall());
    ASSERT_TRUE(detector.hasSuggestion());
    const QDateTime askedAt = *detector.state().lastPromptAt;

    detector.setEnabled(false);
    steps(60, slackCall());
    EXPECT_EQ(detector.state(), (State{std::nullopt, askedAt, std::nullopt, std::nullopt}));
    EXPECT_EQ(posted.size(), 1u);

    // With nothing to forget, a disabled update leaves the state alone, even
    // a call last seen before the call ended.
    detector.setEnabled(true);
    steps(2, slackCall());
    steps(1, quiet());
    ASSERT_TRUE(detector.state().lastSeenAt);
    const State before = detector.state();
    stateChanges = 0;
    detector.setEnabled(false);
    steps(5, slackCall());
    EXPECT_EQ(detector.state(), before);
    EXPECT_EQ(stateChanges, 0);
}

} // namespace
} // namespace tavrik
