#include "ui/onboarding/OnboardingViewModel.h"
#include "ui/onboarding/PermissionsStepModel.h"
#include "ui/onboarding/PrivacyDemo.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <array>

namespace tavrik {
namespace {

using Step = OnboardingFlow::Step;
using namespace Qt::StringLiterals;

class OnboardingViewModelTest : public ::testing::Test {
protected:
    OnboardingViewModelTest()
    {
        OnboardingViewModel::Services services;
        services.screenRecordingGranted = [this] { return m_screenGranted; };
        services.finish = [this] { ++m_finished; };
        services.startPolling = [this] { ++m_pollStarts; };
        services.stopPolling = [this] { ++m_pollStops; };
        m_model = std::make_unique<OnboardingViewModel>(m_flow, std::move(services));
    }

    bool m_screenGranted = false;
    int m_finished = 0;
    int m_pollStarts = 0;
    int m_pollStops = 0;
    OnboardingFlow m_flow;
    std::unique_ptr<OnboardingViewModel> m_model;
};

TEST(OnboardingWelcomeTest, ThePauseNoteNamesATrayOnlyWhereThereIsOne)
{
    OnboardingFlow flow;
    for (const bool tray : {true, false}) {
        OnboardingViewModel::Services services;
        services.trayAvailable = [tray] { return tray; };
        const OnboardingViewModel model(flow, std::move(services));
        ASSERT_EQ(model.welcomeNotes().size(), 2);
        EXPECT_EQ(model.welcomeNotes().at(1), tray ? u"Pause anytime from the tray."_s : u"Pause anytime from the home window."_s);
    }
}

TEST_F(OnboardingViewModelTest, EachStepShowsItsCounterButtonsAndContinueTitle)
{
    const struct Case {
        Step step;
        QString counter;
        bool back;
        bool later;
        QString continueTitle;
    } cases[] = {
        {Step::Permissions, u"Step 1 of 6"_s, false, false, u"Continue without"_s},
        {Step::Privacy, u"Step 2 of 6"_s, true, false, u"Continue"_s},
        {Step::Model, u"Step 3 of 6"_s, true, false, u"Continue"_s},
        {Step::Meetings, u"Step 4 of 6"_s, true, false, u"Continue"_s},
        {Step::Connect, u"Step 5 of 6"_s, true, true, u"Continue"_s},
        {Step::Ready, u"Step 6 of 6"_s, true, false, u"Open Tavrik"_s},
    };
    m_model->start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter.toStdString());
        ASSERT_EQ(m_flow.step(), c.step);
        EXPECT_EQ(m_model->counterText(), c.counter);
        EXPECT_EQ(m_model->backShown(), c.back);
        EXPECT_EQ(m_model->laterShown(), c.later);
        EXPECT_EQ(m_model->continueTitle(), c.continueTitle);
        EXPECT_TRUE(m_flow.forward());
        if (c.step != Step::Ready)
            m_model->advance();
    }
    EXPECT_EQ(m_finished, 0) << "nothing finishes before the last step's Continue";
    m_model->advance();
    EXPECT_EQ(m_finished, 1);
    EXPECT_EQ(m_flow.step(), Step::Ready);
}

TEST_F(OnboardingViewModelTest, BackReturnsToPermissionsFromTheLeftAndNeverToTheWelcome)
{
    m_model->start();
    m_model->back();
    EXPECT_EQ(m_flow.step(), Step::Permissions) << "no Back on the first step";
    m_model->advance();
    QSignalSpy forward(&m_flow, &OnboardingFlow::forwardChanged);
    QSignalSpy step(&m_flow, &OnboardingFlow::stepChanged);
    m_model->back();
    EXPECT_EQ(m_flow.step(), Step::Permissions);
    EXPECT_FALSE(m_flow.forward());
    ASSERT_EQ(forward.size(), 1);
    ASSERT_EQ(step.size(), 1);
}

TEST_F(OnboardingViewModelTest, LaterOnConnectLeadsToReadyAsContinueDoes)
{
    m_flow.go(Step::Connect);
    m_model->advance();
    EXPECT_EQ(m_flow.step(), Step::Ready);
    m_flow.go(Step::Connect);
    ASSERT_TRUE(m_model->laterShown());
    m_model->advance(); // Later has the same action
    EXPECT_EQ(m_flow.step(), Step::Ready);
    EXPECT_EQ(m_finished, 0);
}

TEST_F(OnboardingViewModelTest, PollingStartsAndStopsOnceEachWhileShown)
{
    m_model->appeared();
    m_model->appeared();
    EXPECT_EQ(m_pollStarts, 1);
    m_model->disappeared();
    m_model->disappeared();
    EXPECT_EQ(m_pollStops, 1);
    m_model->appeared();
    EXPECT_EQ(m_pollStarts, 2) << "a second showing polls again";
}

TEST_F(OnboardingViewModelTest, AGrantedScreenTurnsContinueWithoutIntoContinue)
{
    m_model->start();
    QSignalSpy title(m_model.get(), &OnboardingViewModel::continueTitleChanged);
    m_model->permissionsChanged();
    EXPECT_EQ(title.size(), 0) << "no change, no signal";
    m_screenGranted = true;
    m_model->permissionsChanged();
    EXPECT_EQ(m_model->continueTitle(), u"Continue"_s);
    EXPECT_EQ(title.size(), 1);
}

// The permission rows over probes the test flips, as the owners' signals
// would report them.
class PermissionsStepModelTest : public ::testing::Test {
protected:
    using Row = PermissionsStepModel::Row;
    using Control = PermissionsStepModel::Control;

    std::unique_ptr<PermissionsStepModel> make()
    {
        PermissionsStepModel::Services services;
        services.screenGranted = [this] { return m_granted[0]; };
        services.accessibilityGranted = [this] { return m_granted[1]; };
        services.microphoneGranted = [this] { return m_granted[2]; };
        services.requestScreenRecording = [this] { m_requests.push_back(Row::screen); };
        services.requestAccessibility = [this] { m_requests.push_back(Row::accessibility); };
        services.refreshMicrophone = [this] { ++m_microphoneRefreshes; };
        services.requestMicrophone = [this] { m_requests.push_back(Row::microphone); };
        services.microphoneProblem = [] { return u"No sound server is running."_s; };
        services.notificationsAuthorized = [this](std::function<void(bool)> answer) { m_pending.push_back(std::move(answer)); };
        services.requestNotifications = [this](std::function<void(bool)> answer) {
            m_requests.push_back(Row::notifications);
            m_pending.push_back(std::move(answer));
        };
        return std::make_unique<PermissionsStepModel>(std::move(services));
    }

    void answerNotifications(bool allowed)
    {
        ASSERT_FALSE(m_pending.empty());
        auto answer = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        answer(allowed);
    }

    static bool focused(const PermissionsStepModel& model, int row)
    {
        return model.data(model.index(row), PermissionsStepModel::FocusedRole).toBool();
    }

    std::array<bool, 3> m_granted{};
    std::vector<Row> m_requests;
    std::vector<std::function<void(bool)>> m_pending;
    int m_microphoneRefreshes = 0;
};

TEST_F(PermissionsStepModelTest, EachRowShowsGrantOrGrantedAndTheScreenNoteFollowsRowZero)
{
    const struct Case {
        const char* name;
        std::array<bool, 3> granted;
        bool notifications;
        std::array<Control, 4> controls;
        int suggested;
        QString note;
    } cases[] = {
        {"nothing",
         {false, false, false},
         false,
         {Control::Grant, Control::Grant, Control::Check, Control::Allow},
         0,
         PermissionsStepModel::kNoScreenNote},
        {"screen only",
         {true, false, false},
         false,
         {Control::Granted, Control::Grant, Control::Check, Control::Allow},
         1,
         PermissionsStepModel::kScreenNote},
        {"all but notifications",
         {true, true, true},
         false,
         {Control::Granted, Control::Granted, Control::Granted, Control::Allow},
         3,
         PermissionsStepModel::kScreenNote},
        {"all four",
         {true, true, true},
         true,
         {Control::Granted, Control::Granted, Control::Granted, Control::Granted},
         PermissionsStepModel::kNone,
         PermissionsStepModel::kScreenNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_granted = c.granted;
        m_pending.clear();
        auto model = make();
        model->appeared();
        answerNotifications(c.notifications);
        for (int row = 0; row < PermissionsStepModel::kRowCount; ++row) {
            EXPECT_EQ(model->control(Row(row)), c.controls[row]) << "row " << row;
            EXPECT_EQ(model->data(model->index(row), PermissionsStepModel::DoneRole).toBool(), c.controls[row] == Control::Granted);
            EXPECT_EQ(focused(*model, row), row == c.suggested) << "row " << row;
        }
        EXPECT_EQ(model->suggested(), c.suggested);
        EXPECT_EQ(model->screenNote(), c.note);
    }
}

TEST_F(PermissionsStepModelTest, OnWaylandTheScreenNoteSaysHowTheDesktopsDialogWasAnswered)
{
    ScreenChoice choice = ScreenChoice::cancelled;
    int asksAgain = 0;
    PermissionsStepModel::Services services;
    services.screenGranted = [this] { return m_granted[0]; };
    services.screenChoice = [&] { return choice; };
    services.chooseScreensAgain = [&] {
        ++asksAgain;
        choice = ScreenChoice::chosen;
    };
    PermissionsStepModel model(std::move(services));
    const struct {
        ScreenChoice choice;
        bool granted;
        QString note;
        bool canChooseAgain;
    } cases[] = {
        {ScreenChoice::cancelled, false, screenChoiceProblem(ScreenChoice::cancelled), true},
        {ScreenChoice::refused, false, screenChoiceProblem(ScreenChoice::refused), true},
        {ScreenChoice::chosen, false, PermissionsStepModel::kWaylandScreenNote, false}, // not answered yet
        {ScreenChoice::chosen, true, PermissionsStepModel::kWaylandGrantedNote, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.choice) * 2 + int(c.granted));
        choice = c.choice;
        m_granted[0] = c.granted;
        QSignalSpy rows(&model, &PermissionsStepModel::rowsChanged);
        model.permissionsChanged();
        EXPECT_GE(rows.size(), 1) << "the note follows the desktop's answer";
        EXPECT_EQ(model.screenNote(), c.note);
        EXPECT_FALSE(c.note.isEmpty());
        EXPECT_EQ(model.canChooseScreensAgain(), c.canChooseAgain);
    }

    choice = ScreenChoice::refused;
    m_granted[0] = false;
    model.permissionsChanged();
    model.chooseScreensAgain();
    EXPECT_EQ(asksAgain, 1);
    EXPECT_FALSE(model.canChooseScreensAgain());
    model.chooseScreensAgain();
    EXPECT_EQ(asksAgain, 1) << "nothing to forget once chosen";
}

TEST_F(PermissionsStepModelTest, APickedRowKeepsTheFocusUntilTheFirstMissingOneMoves)
{
    auto model = make();
    model->focusRow(2);
    EXPECT_EQ(model->focusedRow(), 2);
    EXPECT_TRUE(focused(*model, 2));
    EXPECT_FALSE(focused(*model, 0));

    QSignalSpy rows(model.get(), &QAbstractItemModel::dataChanged);
    m_granted[0] = true; // the poll sees the screen
    model->permissionsChanged();
    EXPECT_EQ(model->suggested(), 1);
    EXPECT_EQ(model->chosen(), PermissionsStepModel::kNone) << "the pick is dropped";
    EXPECT_EQ(model->focusedRow(), 1);
    EXPECT_TRUE(focused(*model, 1));
    EXPECT_FALSE(focused(*model, 2));
    EXPECT_EQ(rows.size(), 3) << "row 0's state, then the focus leaving 2 and reaching 1";

    m_granted[0] = true;
    model->permissionsChanged();
    EXPECT_EQ(rows.size(), 3) << "nothing changed, nothing told";

    model->focusRow(0);
    EXPECT_EQ(model->focusedRow(), 1) << "a granted row cannot be picked";
}

TEST_F(PermissionsStepModelTest, ButtonsPickTheirRowThenAskItsOwner)
{
    auto model = make();
    for (const Row row : {Row::accessibility, Row::microphone, Row::screen}) {
        model->request(int(row));
        EXPECT_EQ(model->chosen(), int(row));
    }
    EXPECT_EQ(m_requests, (std::vector<Row>{Row::accessibility, Row::microphone, Row::screen}));

    m_granted[2] = true; // the recorder found a source
    model->permissionsChanged();
    EXPECT_EQ(model->control(Row::microphone), Control::Granted);
    model->request(int(Row::microphone));
    EXPECT_EQ(m_requests.size(), 3u) << "a granted row asks nothing";
}

TEST_F(PermissionsStepModelTest, NotificationsAreReadOnAppearingAndAskedAgainByAllow)
{
    auto model = make();
    model->appeared();
    EXPECT_EQ(m_microphoneRefreshes, 1);
    answerNotifications(false);
    EXPECT_FALSE(model->notificationsAllowed());
    EXPECT_EQ(model->control(Row::notifications), Control::Allow);

    model->request(int(Row::notifications));
    EXPECT_EQ(model->chosen(), 3);
    answerNotifications(false);
    EXPECT_EQ(model->control(Row::notifications), Control::Allow) << "a refusal keeps Allow";
    model->request(int(Row::notifications));
    answerNotifications(true);
    EXPECT_TRUE(model->notificationsAllowed());
    EXPECT_EQ(model->control(Row::notifications), Control::Granted);
}

// On a desktop without a sound server or a notification service, Grant and
// Allow change nothing: the row says why, once pressed, until it is granted.
TEST_F(PermissionsStepModelTest, AGrantOrAllowThatChangesNothingSaysWhy)
{
    auto model = make();
    const auto note = [&](Row row) { return model->data(model->index(int(row)), PermissionsStepModel::NoteRole).toString(); };
    for (const Row row : {Row::screen, Row::accessibility, Row::microphone, Row::notifications})
        EXPECT_TRUE(note(row).isEmpty()) << "nothing pressed yet";

    model->request(int(Row::microphone));
    EXPECT_EQ(note(Row::microphone), u"No sound server is running."_s + u" Then press Check again."_s);
    model->request(int(Row::notifications));
    answerNotifications(false);
    EXPECT_EQ(note(Row::notifications), PermissionsStepModel::kNoNotifications);
    model->request(int(Row::screen));
    EXPECT_TRUE(note(Row::screen).isEmpty()) << "the screen note and the desktop's dialog say it";

    m_granted[2] = true;
    model->permissionsChanged();
    EXPECT_TRUE(note(Row::microphone).isEmpty());
    model->request(int(Row::notifications));
    answerNotifications(true);
    EXPECT_TRUE(note(Row::notifications).isEmpty());
}

TEST_F(PermissionsStepModelTest, AnAnswerAfterTheStepLeftIsDropped)
{
    auto model = make();
    model->appeared();
    model.reset();
    answerNotifications(true); // must not touch the gone model
}

TEST(PrivacyDemoTest, TheScrubberKeepsOnlyTheHarmlessLine)
{
    const PrivacyDemo demo;
    EXPECT_EQ(demo.sample().split(u'\n').size(), 4);
    EXPECT_FALSE(demo.sample().endsWith(u'\n'));
    EXPECT_EQ(demo.kept().split(u'\n'),
              (QStringList{u"card [REDACTED]"_s, u"key [REDACTED]"_s, u"password: [REDACTED]"_s, u"Lunch with Mira at 12:30"_s}));
}

} // namespace
} // namespace tavrik
