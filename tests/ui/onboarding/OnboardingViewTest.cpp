// The first-run window's frame offscreen, over the real view model, a
// permissions model on fake probes and the real scrubber: the welcome,
// Return walking the steps, the header band and footer per step, the
// permission rows and the privacy demo as drawn. With
// TAVRIK_WRITE_REFERENCE=1 it also writes its pictures, light and dark, to
// tests/ui/reference/onboarding/.
#include "ui/onboarding/OnboardingViewModel.h"
#include "ui/onboarding/PermissionsStepModel.h"

#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <array>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_ConnectPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_OnboardingPlugin)

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;
using Step = OnboardingFlow::Step;

class OnboardingViewTest : public ::testing::Test {
protected:
    OnboardingViewTest()
    {
        OnboardingViewModel::Services services;
        services.screenRecordingGranted = [this] { return m_granted[0]; };
        services.startPolling = [this] { ++m_pollStarts; };
        services.stopPolling = [this] { ++m_pollStops; };
        services.steps[Step::Permissions] = [this](QObject* parent) -> QObject* {
            PermissionsStepModel::Services probes;
            probes.screenGranted = [this] { return m_granted[0]; };
            probes.accessibilityGranted = [this] { return m_granted[1]; };
            probes.microphoneGranted = [this] { return m_granted[2]; };
            probes.notificationsAuthorized = [this](std::function<void(bool)> answer) { answer(m_granted[3]); };
            probes.requestAccessibility = [this] { ++m_accessibilityRequests; };
            if (m_screenChoice) {
                probes.screenChoice = [this] { return *m_screenChoice; };
                probes.chooseScreensAgain = [this] { m_screenChoice = ScreenChoice::chosen; };
            }
            m_permissions = new PermissionsStepModel(std::move(probes), parent);
            return m_permissions;
        };
        m_model = std::make_unique<OnboardingViewModel>(m_flow, std::move(services));
    }
    ~OnboardingViewTest() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
    }

    void show()
    {
        QQmlComponent component(&m_engine);
        component.setData("import Tavrik.Onboarding\nOnboardingView {}", QUrl());
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        m_view.reset(
            qobject_cast<QQuickItem*>(component.createWithInitialProperties({{u"model"_s, QVariant::fromValue<QObject*>(m_model.get())}})));
        ASSERT_TRUE(m_view) << component.errorString().toStdString();
        m_view->setParentItem(m_window.contentItem());
        m_window.setColor(DS::instance()->background());
        m_window.resize(620, 780);
        m_view->setSize(QSizeF(620, 780));
        m_window.show();
        m_window.requestActivate();
        test::settle();
    }

    QQuickItem* find(const char* name) const { return test::findVisible(m_window.contentItem(), name); }
    QString text(const char* name) const
    {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : u"<hidden>"_s;
    }
    void key(Qt::Key key)
    {
        QTest::keyClick(&m_window, key);
        test::settle();
    }

    std::array<bool, 4> m_granted{};
    int m_pollStarts = 0;
    int m_pollStops = 0;
    int m_accessibilityRequests = 0;
    std::optional<ScreenChoice> m_screenChoice; // set: a Wayland session
    OnboardingFlow m_flow;
    std::unique_ptr<OnboardingViewModel> m_model;
    PermissionsStepModel* m_permissions = nullptr;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(OnboardingViewTest, TheWelcomeFillsTheWindowAndReturnGetsStarted)
{
    ASSERT_NO_FATAL_FAILURE(show());
    EXPECT_EQ(m_pollStarts, 1) << "the poll runs while the window is shown";
    ASSERT_TRUE(find("welcome"));
    EXPECT_FALSE(find("steps")) << "no counter and no footer on the welcome";
    EXPECT_EQ(find("lockup")->property("status").toInt(), 1) << "the lockup's picture loads";
    EXPECT_EQ(find("getStartedButton")->property("text").toString(), u"Get started"_s);
    test::writeReference(m_window, "onboarding", "welcome");

    key(Qt::Key_Return);
    EXPECT_EQ(m_flow.step(), Step::Permissions);
    EXPECT_FALSE(find("welcome"));
    EXPECT_EQ(text("counter"), u"Step 1 of 6"_s);

    m_view.reset();
    EXPECT_EQ(m_pollStops, 1) << "a view that goes stops the poll";
}

// A step longer than the window scrolls between the header band and the
// footer: never up against the counter, and to an end where all of it is
// seen above the footer; a hairline shows at each edge with more beyond it.
TEST_F(OnboardingViewTest, ALongStepScrollsClearOfTheBandAndEndsAboveTheFooter)
{
    ASSERT_NO_FATAL_FAILURE(show());
    m_window.resize(620, 420);
    m_view->setSize(QSizeF(620, 420));
    key(Qt::Key_Return);
    const auto scene = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    QQuickItem* scroller = find("stepScroller");
    QQuickItem* area = find("stepArea");
    ASSERT_TRUE(scroller && area && find("progress") && find("footer"));
    auto* flick = scroller->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(flick);
    const double end = scroller->property("contentHeight").toDouble() - scroller->height();
    ASSERT_GT(end, 0) << "the step is longer than the window";
    EXPECT_GE(scene(scroller).top(), scene(find("progress")).bottom() + 24) << "content stops short of the counter and bar";
    EXPECT_FALSE(find("stepTopEdge"));
    EXPECT_TRUE(find("stepBottomEdge"));

    flick->setProperty("contentY", end);
    test::settle();
    QQuickItem* step = area->childItems().value(0) ? area->childItems().value(0)->childItems().value(0) : nullptr;
    ASSERT_TRUE(step);
    const QRectF drawn = step->mapRectToScene(step->childrenRect());
    EXPECT_LE(drawn.bottom(), scene(scroller).bottom()) << "the step's end is seen whole";
    EXPECT_LE(scene(scroller).bottom(), scene(find("footer")).top());
    EXPECT_TRUE(find("stepTopEdge"));
    EXPECT_FALSE(find("stepBottomEdge"));
}

TEST_F(OnboardingViewTest, ReturnWalksTheStepsWithTheirCountersAndButtons)
{
    ASSERT_NO_FATAL_FAILURE(show());
    key(Qt::Key_Return);
    const struct Case {
        const char* counter;
        int filled;
        bool back;
        bool later;
        const char* continueTitle;
    } cases[] = {
        {"Step 1 of 6", 1, false, false, "Continue without"}, {"Step 2 of 6", 2, true, false, "Continue"},
        {"Step 3 of 6", 3, true, false, "Continue"},          {"Step 4 of 6", 4, true, false, "Continue"},
        {"Step 5 of 6", 5, true, true, "Continue"},           {"Step 6 of 6", 6, true, false, "Open Tavrik"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        EXPECT_EQ(text("counter"), QLatin1String(c.counter));
        int filled = 0;
        for (QQuickItem* capsule : test::findAllVisible(find("progress"), "progressCapsule"))
            filled += capsule->property("color").value<QColor>() == DS::instance()->accent() ? 1 : 0;
        EXPECT_EQ(filled, c.filled);
        EXPECT_EQ(find("backButton") != nullptr, c.back);
        EXPECT_EQ(find("laterButton") != nullptr, c.later);
        EXPECT_EQ(text("continueButton"), QLatin1String(c.continueTitle));
        if (QLatin1String(c.counter) != QLatin1String("Step 6 of 6"))
            key(Qt::Key_Return);
    }
    test::pressAndRelease(m_window, *find("backButton"));
    test::settle();
    EXPECT_EQ(text("counter"), u"Step 5 of 6"_s);
}

TEST_F(OnboardingViewTest, PermissionRowsFollowTheProbesAndTheirButtons)
{
    m_granted = {false, false, true, false};
    m_flow.go(Step::Permissions);
    ASSERT_NO_FATAL_FAILURE(show());
    ASSERT_TRUE(m_permissions);
    EXPECT_EQ(text("screenNote"), PermissionsStepModel::kNoScreenNote);
    const QList<QQuickItem*> buttons = test::findAllVisible(m_window.contentItem(), "requestButton");
    ASSERT_EQ(buttons.size(), 3) << "the granted microphone shows its badge instead";
    EXPECT_EQ(buttons[0]->property("text").toString(), u"Grant"_s);
    EXPECT_EQ(buttons[2]->property("text").toString(), u"Allow"_s);
    EXPECT_EQ(test::findAllVisible(m_window.contentItem(), "grantedLabel").size(), 1);
    test::writeReference(m_window, "onboarding", "permissions");

    test::pressAndRelease(m_window, *buttons[1]);
    test::settle();
    EXPECT_EQ(m_accessibilityRequests, 1);
    EXPECT_EQ(m_permissions->focusedRow(), 1);

    m_granted[0] = true; // the poll sees the screen
    m_permissions->permissionsChanged();
    m_model->permissionsChanged();
    test::settle();
    EXPECT_EQ(text("screenNote"), PermissionsStepModel::kScreenNote);
    EXPECT_EQ(text("continueButton"), u"Continue"_s);
    EXPECT_EQ(test::findAllVisible(m_window.contentItem(), "grantedLabel").size(), 2);
    test::writeReference(m_window, "onboarding", "permissions-screen");

    // No notification service answers: Allow says why it changed nothing.
    EXPECT_FALSE(find("permissionNote3"));
    QQuickItem* allow = test::findAllVisible(m_window.contentItem(), "requestButton").constLast();
    test::pressAndRelease(m_window, *allow);
    test::settle();
    EXPECT_EQ(text("permissionNote3"), PermissionsStepModel::kNoNotifications);
    test::writeReference(m_window, "onboarding", "permissions-no-notifications");
}

TEST_F(OnboardingViewTest, OnWaylandACancelledScreenDialogCanBeAnsweredAgain)
{
    m_screenChoice = ScreenChoice::cancelled;
    m_flow.go(Step::Permissions);
    ASSERT_NO_FATAL_FAILURE(show());
    EXPECT_EQ(text("screenNote"), screenChoiceProblem(ScreenChoice::cancelled));
    QQuickItem* again = find("chooseScreensAgainButton");
    ASSERT_TRUE(again);
    test::writeReference(m_window, "onboarding", "permissions-wayland-cancelled");

    test::pressAndRelease(m_window, *again);
    test::settle();
    EXPECT_EQ(m_screenChoice, ScreenChoice::chosen);
    EXPECT_FALSE(find("chooseScreensAgainButton"));
    EXPECT_EQ(text("screenNote"), PermissionsStepModel::kWaylandScreenNote);
}

TEST_F(OnboardingViewTest, LeavingThePermissionsStepForgetsThePick)
{
    m_flow.go(Step::Permissions);
    ASSERT_NO_FATAL_FAILURE(show());
    m_permissions->focusRow(3);
    key(Qt::Key_Return);
    EXPECT_EQ(text("counter"), u"Step 2 of 6"_s);
    test::pressAndRelease(m_window, *find("backButton"));
    test::settle();
    ASSERT_TRUE(m_permissions);
    EXPECT_EQ(m_permissions->focusedRow(), 0) << "a fresh step, focused on the first missing row";
}

TEST_F(OnboardingViewTest, ThePrivacyDemoShowsTheSampleAndWhatIsKept)
{
    m_flow.go(Step::Privacy);
    ASSERT_NO_FATAL_FAILURE(show());
    EXPECT_EQ(test::findVisible(find("shownPanel"), "panelText")->property("text").toString(),
              u"card 4242 4242 4242 4242\nkey sk-Rw4bYc8JtEu1Gm5oNz0Vq3\npassword: pebble7-quilt\nLunch with Mira at 12:30"_s);
    EXPECT_EQ(test::findVisible(find("keptPanel"), "panelText")->property("text").toString(),
              u"card [REDACTED]\nkey [REDACTED]\npassword: [REDACTED]\nLunch with Mira at 12:30"_s);
    test::writeReference(m_window, "onboarding", "privacy");
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
