// The live meeting side panel as the application state hosts it, offscreen:
// a suggested call shows the panel with its view made on the window
// manager's one engine, a dismissal orders it out, and at quit the panel and
// its view go before that engine, with no panel made after. Its own main: the
// panel needs a GUI application.
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/MeetingPanelHost.h"
#include "app/MeetingServices.h"
#include "app/PermissionManager.h"
#include "app/WindowManager.h"
#include "meetings/MeetingDetector.h"
#include "models/LocalModel.h"
#include "models/ModelStore.h"
#include "models/ResourceGovernor.h"
#include "platform/atspi/AccessibilityFake.h"
#include "platform/atspi/AccessibilitySwitch.h"
#include "platform/audio/MicrophoneProbeFake.h"
#include "platform/desktop/ScreenCaptureAccess.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "platform/speech/SpeechRecognizerFake.h"
#include "speech/translate/LiveTranslator.h"
#include "ui/meetings/side/MeetingSideModel.h"
#include "ui/sidepanel/MeetingSidePanel.h"
#include "AppStateFixture.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace tavrik {
namespace {

bool spinUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

class MeetingPanelHostTest : public test::AppStateFixture {
protected:
    void SetUp() override
    {
        AppStateFixture::SetUp();
        AppEnvironment environment = quietEnvironment();
        environment.microphoneProbe = m_probe;
        environment.speechRecognizer = m_recognizer;
        m_recognizer->setSupported({QStringLiteral("en-US")});
        m_state = makeState(std::move(environment));
        ASSERT_TRUE(m_state->prepareStorage());
        m_state->startPipeline();
        m_state->applySettings();
    }

    void TearDown() override { m_state.reset(); }

    // A call app holds the microphone until the detector suggests the call.
    bool suggestACall()
    {
        m_probe->processes = QStringList{QStringLiteral("us.zoom.Zoom")};
        m_probe->defaultInput = true;
        MeetingServices& meetings = m_state->meetings();
        for (int second = 0; second < 20 && !meetings.detector().hasSuggestion(); ++second) {
            m_clock.advance(std::chrono::seconds(1));
            bool ticked = false;
            meetings.detectMeeting(true, [&] { ticked = true; });
            if (!spinUntil([&] { return ticked; }))
                return false;
        }
        return meetings.liveTranslator().panelShown();
    }

    std::shared_ptr<MicrophoneProbeFake> m_probe = std::make_shared<MicrophoneProbeFake>();
    std::shared_ptr<SpeechRecognizerFake> m_recognizer = std::make_shared<SpeechRecognizerFake>();
    std::unique_ptr<AppState> m_state;
};

TEST_F(MeetingPanelHostTest, ThePanelOpensAndClosesOnTheSharedEngineAndGoesBeforeItAtQuit)
{
    MeetingPanelHost& host = m_state->meetingPanel();
    ASSERT_EQ(host.panel(), nullptr) << "made only when first wanted";
    ASSERT_TRUE(suggestACall()) << "the side panel offers the call";

    QPointer<MeetingSidePanel> panel = host.panel();
    ASSERT_TRUE(panel);
    QPointer<QQuickItem> view = panel->content();
    ASSERT_TRUE(view);
    EXPECT_EQ(qmlEngine(view), &m_windows.engine()) << "the application's one engine, not one of its own";
    EXPECT_EQ(view->property("model").value<QObject*>(), static_cast<QObject*>(&host.model()));
    EXPECT_TRUE(panel->isVisible());

    m_state->meetings().liveTranslator().dismissPanel();
    EXPECT_FALSE(panel->isVisible()) << "ordered out, and kept";
    EXPECT_EQ(host.panel(), panel.data());

    // Quitting releases the windows' engine: the panel and its view go first.
    QPointer<QQmlEngine> engine = &m_windows.engine();
    bool engineWhenViewWent = false;
    QObject::connect(view, &QObject::destroyed, [&] { engineWhenViewWent = bool(engine); });
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_FALSE(engine);
    EXPECT_FALSE(view);
    EXPECT_TRUE(engineWhenViewWent);
    EXPECT_FALSE(panel);
    EXPECT_EQ(host.panel(), nullptr);

    m_state->meetings().liveTranslator().setShowsPanel(false);
    m_state->meetings().liveTranslator().setShowsPanel(true);
    EXPECT_EQ(host.panel(), nullptr) << "no panel is made once the engine is gone";
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::umask(077);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
