#include "meetings/MeetingDetection.h"
#include "platform/audio/MicrophoneProbeFake.h"
#include "platform/identity/AppIdentity.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrik {
namespace {

using namespace MeetingDetection;

const QString kZoom = QStringLiteral("us.zoom.Zoom");
const QString kSlack = QStringLiteral("slack");
const QString kFirefox = QStringLiteral("firefox");
const QString kChrome = QStringLiteral("google-chrome");

Signals callSignals()
{
    Signals s;
    s.micUsers = QStringList{kZoom};
    s.micUserNames = {{kZoom, QStringLiteral("Zoom")}};
    return s;
}

Signals quietSignals()
{
    Signals s;
    s.micUsers = QStringList{};
    return s;
}

Signals recordingSignals()
{
    Signals s = callSignals();
    s.recording = true;
    s.micUsers.reset();
    return s;
}

// Steps the rules once a second over explicit times, as the activity loop does.
class StepTimeline {
public:
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'765'000'000, Qt::UTC);
    State state;

    QDateTime at(int second) const { return t0.addSecs(second); }

    bool stepAt(int second, const Signals& snapshot)
    {
        const StepResult result = step(state, snapshot, at(second));
        state = result.state;
        return result.prompt;
    }
    // The seconds, in [from, to], on which a prompt came.
    std::vector<int> run(int from, int to, const Signals& snapshot)
    {
        std::vector<int> prompts;
        for (int second = from; second <= to; ++second)
            if (stepAt(second, snapshot))
                prompts.push_back(second);
        return prompts;
    }
};

TEST(MeetingDetectionStepTest, PromptsOnceAfterFifteenSecondsOfUnbrokenCall)
{
    StepTimeline line;
    EXPECT_EQ(line.run(0, 120, callSignals()), std::vector<int>{15});
    ASSERT_TRUE(line.state.suggestion);
    EXPECT_EQ(line.state.suggestion->appName, u"Zoom");
    EXPECT_EQ(line.state.suggestion->since, line.at(15));
    EXPECT_EQ(line.state.lastPromptAt, line.at(15));
    EXPECT_EQ(line.state.candidateSince, line.at(0));
    EXPECT_EQ(line.state.lastSeenAt, line.at(120));
}

TEST(MeetingDetectionStepTest, OneStepWithoutTheCallStartsTheRunAgain)
{
    StepTimeline line;
    EXPECT_TRUE(line.run(0, 13, callSignals()).empty());
    EXPECT_FALSE(line.stepAt(14, quietSignals()));
    EXPECT_FALSE(line.state.candidateSince);
    EXPECT_EQ(line.state.lastSeenAt, line.at(13));
    EXPECT_EQ(line.run(15, 40, callSignals()), std::vector<int>{30});
}

TEST(MeetingDetectionStepTest, AskedLessThan900SecondsAgoWaitsWhileTheCallGoesOn)
{
    StepTimeline line;
    line.state.lastPromptAt = line.at(0);
    EXPECT_EQ(line.run(100, 1000, callSignals()), std::vector<int>{900});
    EXPECT_EQ(line.state.candidateSince, line.at(100));
}

TEST(MeetingDetectionStepTest, SuggestionOutlivesTheCallBySixtySeconds)
{
    StepTimeline line;
    ASSERT_EQ(line.run(0, 20, callSignals()), std::vector<int>{15});
    EXPECT_TRUE(line.run(21, 80, quietSignals()).empty());
    EXPECT_TRUE(line.state.suggestion) << "last seen exactly 60 s ago";
    EXPECT_FALSE(line.stepAt(81, quietSignals()));
    EXPECT_FALSE(line.state.suggestion);
    EXPECT_EQ(line.state.lastPromptAt, line.at(15));
    // The call comes back within 900 s of the question: not asked again.
    EXPECT_TRUE(line.run(100, 914, callSignals()).empty());
    EXPECT_EQ(line.run(915, 915, callSignals()), std::vector<int>{915});
}

TEST(MeetingDetectionStepTest, RecordingDropsCandidateAndSuggestionButKeepsTimes)
{
    StepTimeline line;
    ASSERT_EQ(line.run(0, 20, callSignals()), std::vector<int>{15});
    EXPECT_FALSE(line.stepAt(21, recordingSignals()));
    EXPECT_FALSE(line.state.candidateSince);
    EXPECT_FALSE(line.state.suggestion);
    EXPECT_EQ(line.state.lastSeenAt, line.at(20));
    EXPECT_EQ(line.state.lastPromptAt, line.at(15));

    StepTimeline fresh;
    EXPECT_TRUE(fresh.run(0, 60, recordingSignals()).empty());
    EXPECT_EQ(fresh.state, State{});
}

struct NameCase {
    const char* label;
    Signals snapshot;
    std::optional<QString> name;
};

Signals withMicUsers(QStringList users, QHash<QString, QString> names = {})
{
    Signals s;
    s.micUsers = std::move(users);
    s.micUserNames = std::move(names);
    return s;
}

Signals frontBrowser(const QString& browser, const QString& url, QStringList users)
{
    Signals s = withMicUsers(std::move(users), {{browser, QStringLiteral("Browser")}});
    s.bundleID = browser;
    s.url = url;
    return s;
}

// The browser captures audio while another app is in front.
Signals browserBehind(const QString& browser, const QString& url)
{
    Signals s = withMicUsers({browser}, {{browser, QStringLiteral("Google Chrome")}});
    s.bundleID = QStringLiteral("org.gnome.TextEditor");
    s.url = url;
    return s;
}

Signals frontApp(std::optional<QString> bundleID, std::optional<QString> appName, bool mic = true)
{
    Signals s;
    s.bundleID = std::move(bundleID);
    s.appName = std::move(appName);
    s.microphoneInUse = mic;
    return s;
}

Signals withPage(Signals s, std::optional<QString> url, QString title)
{
    s.url = std::move(url);
    s.title = std::move(title);
    return s;
}

TEST(MeetingDetectionNameTest, NamesTheCallFromProcessesOrTheFrontApp)
{
    const QString meet = QStringLiteral("https://meet.google.com/abc-defg-hij");
    const std::vector<NameCase> cases = {
        // From the processes that capture audio.
        {"nobody captures", withMicUsers({}), std::nullopt},
        {"first meeting app in process order", withMicUsers({kSlack, kZoom}, {{kZoom, u"Zoom"_qs}, {kSlack, u"Slack"_qs}}), u"Slack"_qs},
        {"meeting app before an earlier browser", withMicUsers({kFirefox, kZoom}, {{kZoom, u"Zoom"_qs}}), u"Zoom"_qs},
        {"no display name gives the id", withMicUsers({kZoom}), kZoom},
        {"other capturing process", withMicUsers({u"org.gnome.SoundRecorder"_qs}), std::nullopt},
        {"front browser on Meet", frontBrowser(kChrome, meet, {kChrome}), u"Google Meet"_qs},
        {"front browser on a Zoom address without scheme", frontBrowser(kChrome, u"us02web.zoom.us/j/123"_qs, {kChrome}), u"Zoom"_qs},
        {"front browser on Teams", frontBrowser(kChrome, u"https://teams.live.com/v2/"_qs, {kChrome}), u"Microsoft Teams"_qs},
        {"front browser on another page", frontBrowser(kChrome, u"https://example.com/"_qs, {kChrome}), u"Browser"_qs},
        {"front browser without an address", frontBrowser(kChrome, {}, {kChrome}), u"Browser"_qs},
        {"browser behind another app", browserBehind(kChrome, meet), u"Google Chrome"_qs},
        // Without a process list: the front app while input runs.
        {"microphone off", frontApp(kZoom, u"Zoom"_qs, false), std::nullopt},
        {"meeting app in front", frontApp(kZoom, u"Zoom"_qs), u"Zoom"_qs},
        {"meeting app without a name", frontApp(u"skypeforlinux"_qs, std::nullopt), u"a meeting app"_qs},
        {"browser titled like Meet", withPage(frontApp(kFirefox, u"Firefox"_qs), {}, u"Meet - abc-defg-hij"_qs), u"Firefox"_qs},
        {"browser titled with an en dash", withPage(frontApp(kFirefox, u"Firefox"_qs), {}, u"Meet \u2013 abc"_qs), u"Firefox"_qs},
        {"browser on a meeting site", withPage(frontApp(kFirefox, u"Firefox"_qs), u"whereby.com/room"_qs, u"Room"_qs), u"Firefox"_qs},
        {"browser on another site", withPage(frontApp(kFirefox, u"Firefox"_qs), u"https://example.com"_qs, u"Example"_qs), std::nullopt},
        {"call title in a non-browser", withPage(frontApp(u"org.gnome.TextEditor"_qs, u"Editor"_qs), {}, u"Zoom Meeting notes"_qs),
         std::nullopt},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(meetingAppName(c.snapshot), c.name);
    }
}

TEST(MeetingDetectionNameTest, MeetingSitesMatchWholeHostLabels)
{
    const std::optional<QString> browser = kFirefox;
    struct Case {
        std::optional<QString> bundleID;
        const char* url;
        bool meeting;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "https://meet.google.com/abc", false},
        {browser, "https://meet.google.com/abc", true},
        {browser, "MEET.GOOGLE.COM/abc", true},
        {browser, "https://acme.webex.com/meet/x", true},
        {browser, "https://app.gather.town/app/x", true},
        {browser, "https://meet.jit.si/room", true},
        {browser, "https://app.slack.com/huddle/T1/C1", true},
        {browser, "https://discord.com/channels/1/2", true},
        {browser, "https://teams.microsoft.com/l/meetup-join/x", true},
        {browser, "https://notzoom.us/j/1", false},
        {browser, "https://zoom.us.example.com/j/1", false},
        {browser, "https://slack.com/", false},
        {browser, "https://", false},
        {browser, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isMeetingAppOrSite(c.bundleID, QString::fromLatin1(c.url)), c.meeting);
    }
    EXPECT_TRUE(isMeetingAppOrSite(u"com.discordapp.Discord"_qs, std::nullopt));
    EXPECT_FALSE(isMeetingAppOrSite(kFirefox, std::nullopt));
}

TEST(MeetingDetectionNameTest, CallTitles)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        {"Meet - abc-defg-hij", true}, {"Standup | Microsoft Teams", true},
        {"Zoom Workplace", true},      {"Weekly sync - Google Meet - Chromium", true},
        {"Jitsi Meet", true},          {"Meetup - Events near you", false},
        {"Meeting notes", false},      {"", false},
    };
    for (const auto& [title, meeting] : cases) {
        SCOPED_TRACE(title);
        EXPECT_EQ(isMeetingTitle(QString::fromUtf8(title)), meeting);
    }
}

TEST(MeetingDetectionTablesTest, AppsAndBrowsersAreLinuxIDs)
{
    for (const char* id : {"Zoom", "zoom", "us.zoom.Zoom", "teams-for-linux", "com.github.IsmaelMartinez.teams_for_linux", "skypeforlinux",
                           "com.skype.Client", "discord", "com.discordapp.Discord", "slack", "com.slack.Slack", "webex"})
        EXPECT_TRUE(meetingApps().contains(QString::fromLatin1(id))) << id;
    EXPECT_FALSE(meetingApps().contains(u"us.zoom.xos"_qs));
    EXPECT_TRUE(isBrowser(kFirefox));
    EXPECT_EQ(meetingHosts().size(), 10);
    EXPECT_EQ(meetingTitleWords().size(), 7);
}

TEST(MeetingDetectionTablesTest, HelperProcessesMapToTheirApp)
{
    const std::vector<std::pair<const char*, std::optional<QString>>> cases = {
        {"us.zoom.Zoom", u"us.zoom.Zoom"_qs}, {"us.zoom.Zoom.Helper", u"us.zoom.Zoom"_qs},
        {"us.zoom.Zoomer", std::nullopt},     {"org.mozilla.firefox.Plugin", u"org.mozilla.firefox"_qs},
        {"slack-helper", std::nullopt},       {"org.gnome.SoundRecorder", std::nullopt},
    };
    for (const auto& [id, known] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(knownBundleID(QString::fromLatin1(id)), known);
    }
}

TEST(MeetingDetectionProbeTest, ProcessesAreKnownIDsWithoutOwnCaptureOrRepeats)
{
    MicrophoneProbeFake probe;
    EXPECT_EQ(microphoneProcesses(probe.read()), std::nullopt);

    probe.processes = QStringList{AppIdentity::ownAppID(), u"us.zoom.Zoom.Helper"_qs, u"pipewire"_qs, kZoom, kFirefox};
    EXPECT_EQ(microphoneProcesses(probe.read()), (QStringList{kZoom, kFirefox}));
    probe.processes = QStringList{};
    EXPECT_EQ(microphoneProcesses(probe.read()), QStringList{});

    EXPECT_FALSE(microphoneInUse(probe.read()));
    probe.anyInput = true;
    EXPECT_TRUE(microphoneInUse(probe.read()));
}

} // namespace
} // namespace tavrik
