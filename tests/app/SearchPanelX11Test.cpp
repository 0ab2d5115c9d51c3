// The search panel as the application builds it, on a private X display with
// openbox, driven by real key presses (xdotool): typed words list memories
// of a real encrypted store, the arrows move the selection, Return opens a
// web page, Ctrl+Return copies, Ctrl+Backspace forgets, Alt+Return asks a
// scripted model, and Escape hides the panel. Its own main: the GUI
// application must connect to the private display.
#include "app/AppState.h"

#include "app/AppSettings.h"
#include "app/PermissionManager.h"
#include "app/SearchServices.h"
#include "app/WindowManager.h"
#include "capture/ClipboardWatcher.h"
#include "capture/WindowContext.h"
#include "models/ResourceGovernor.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/SegmentStore.h"
#include "models/LocalModel.h"
#include "ui/rewind/TimelineViewModel.h"
#include "models/ModelStore.h"
#include "platform/atspi/AccessibilityFake.h"
#include "platform/atspi/AccessibilitySwitch.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/AppLauncher.h"
#include "platform/desktop/GlobalHotkeys.h"
#include "platform/desktop/ScreenCaptureAccess.h"
#include "platform/desktop/ScreenSourceFake.h"
#include "speech/dictation/VoiceInput.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/desktop/WindowList.h"
#include "platform/files/FileManager.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "support/XvfbSession.h"
#include "ui/search/SearchViewModel.h"
#include "AppStateFixture.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;
using Kind = WindowManager::Kind;
using Phase = SearchViewModel::Phase;

test::XvfbSession* display = nullptr;

class SearchPanelX11Test : public test::AppStateFixture {
protected:
    SearchPanelX11Test()
        : AppStateFixture(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime).toUTC())
    {
    }

    void SetUp() override
    {
        if (!display->isRunning())
            GTEST_SKIP() << display->skipReason().toStdString();
        AppStateFixture::SetUp();

        LocalModel::Backends backends;
        backends.cloudConfigured = [](ModelBackend) { return true; };
        backends.cloudComplete = [this](ModelBackend, const QString&, const QString&, const QString& user, bool) {
            m_asked = user;
            return QStringLiteral("You reviewed the budget [1].");
        };
        backends.background = [](std::function<void()> work) { work(); };

        AppEnvironment environment = quietEnvironment(m_windowList);
        environment.modelBackends = backends;
        environment.urlOpener = m_urls;
        environment.clipboardWriter = m_clipboard;
        environment.appLauncher = m_apps;
        m_state = makeState(std::move(environment));
        ASSERT_TRUE(m_state->prepareStorage());
        ASSERT_TRUE(m_state->database());
    }

    void TearDown() override { m_state.reset(); }

    std::int64_t capture(const QDateTime& when, const QString& text, std::optional<QString> url = std::nullopt)
    {
        CaptureRecord record;
        record.capturedAt = when;
        record.bundleID = QStringLiteral("firefox");
        record.appName = QStringLiteral("Firefox");
        record.windowTitle = QStringLiteral("Budget");
        record.url = std::move(url);
        record.text = text;
        return m_state->database()->captures().insertCapture({record}).value(0);
    }

    bool key(const QString& keys) const
    {
        return display->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    }

    // Types into the panel and lets the typing pause run out.
    bool type(const QString& text)
    {
        if (!display->run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text}))
            return false;
        if (!waitUntil([&] { return model().query() == text; }))
            return false;
        m_clock.advance(SearchViewModel::kDebounce);
        return waitUntil([&] { return model().phase() != Phase::searching; });
    }

    SearchViewModel& model() const { return m_state->searchModel(); }

    QString m_asked;
    std::shared_ptr<UrlOpenerFake> m_urls = std::make_shared<UrlOpenerFake>();
    std::shared_ptr<ClipboardWriterFake> m_clipboard = std::make_shared<ClipboardWriterFake>();
    std::shared_ptr<AppLauncherFake> m_apps = std::make_shared<AppLauncherFake>();
    std::shared_ptr<WindowListFake> m_windowList = std::make_shared<WindowListFake>();
    std::unique_ptr<AppState> m_state;
};

TEST_F(SearchPanelX11Test, KeysDriveThePanelOverTheMemory)
{
    // Stored in time order, as capture does.
    const std::int64_t older = capture(m_clock.now().addSecs(-3600), QStringLiteral("budget draft, first pass"));
    const std::int64_t newest =
        capture(m_clock.now().addSecs(-600), QStringLiteral("budget review for march"), QStringLiteral("https://example.org/budget"));
    m_state->startServices();

    m_windows.open(Kind::search);
    QQuickWindow* panel = m_windows.window(Kind::search);
    ASSERT_TRUE(panel) << "the search view did not build";
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed() && panel->isActive(); }));
    EXPECT_EQ(model().focusToken(), 1);

    ASSERT_TRUE(type(QStringLiteral("budget")));
    ASSERT_EQ(model().phase(), Phase::results);
    EXPECT_EQ(model().selectedID(), newest);

    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(waitUntil([&] { return model().selectedID() == older; }));
    ASSERT_TRUE(key(QStringLiteral("Up")));
    ASSERT_TRUE(waitUntil([&] { return model().selectedID() == newest; }));
    EXPECT_EQ(model().query(), u"budget") << "the arrows never reach the field";

    ASSERT_TRUE(key(QStringLiteral("ctrl+Return")));
    ASSERT_TRUE(waitUntil([&] { return m_clipboard->writes == 1; }));
    EXPECT_EQ(m_clipboard->text, u"budget review for march");
    EXPECT_TRUE(m_clipboard->formats.contains(ClipboardWatcher::kOwnContentType));
    EXPECT_TRUE(panel->isVisible());

    // Return opens the page and the panel closes.
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitUntil([&] { return !m_urls->opened.isEmpty(); }));
    EXPECT_EQ(m_urls->opened.first(), QUrl(QStringLiteral("https://example.org/budget")));
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));

    // Shown again: the same query; Ctrl+Backspace forgets, not a word of the field.
    m_windows.open(Kind::search);
    ASSERT_TRUE(waitUntil([&] { return panel->isActive(); }));
    ASSERT_TRUE(waitUntil([&] { return model().phase() == Phase::results; }));
    ASSERT_TRUE(key(QStringLiteral("ctrl+BackSpace")));
    ASSERT_TRUE(waitUntil([&] { return model().allHits().size() == 1; }));
    EXPECT_EQ(model().selectedID(), older);
    EXPECT_EQ(model().query(), u"budget");
    // The key held down: its repeats neither forget the next memory nor reach the field.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Backspace, Qt::ControlModifier, QString(), true);
    QCoreApplication::sendEvent(panel, &repeat);
    EXPECT_EQ(model().allHits().size(), 1);
    EXPECT_EQ(model().query(), u"budget");
    // X11's repeat as Qt sometimes passes it on, unflagged: a release and a
    // press at the same instant.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::ControlModifier);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::ControlModifier);
    release.setTimestamp(424242);
    press.setTimestamp(424242);
    QCoreApplication::sendEvent(panel, &release);
    QCoreApplication::sendEvent(panel, &press);
    EXPECT_EQ(model().allHits().size(), 1);
    EXPECT_EQ(model().query(), u"budget");
    model().actions()->waitForWrites();
    EXPECT_FALSE(m_state->database()->captures().captureText(newest));
    EXPECT_TRUE(m_state->database()->captures().captureText(older));

    // Alt+Return asks once a model can answer.
    m_settings->setModelBackend(ModelBackend::openai);
    ASSERT_TRUE(waitUntil([&] { return m_model.isAvailable(); }));
    ASSERT_TRUE(key(QStringLiteral("alt+Return")));
    ASSERT_TRUE(waitUntil([&] { return model().answer()->text().has_value(); }));
    EXPECT_EQ(model().answer()->text(), u"You reviewed the budget [1].");
    EXPECT_TRUE(m_asked.contains(u"budget draft")) << m_asked.toStdString();

    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
}

// Shift+Return shows the selected moment in Rewind, the home window's
// section, at that moment rather than where Rewind last stood.
TEST_F(SearchPanelX11Test, ShiftReturnShowsTheHitInRewindAtItsMoment)
{
    // Moments with frames in a segment, as capture stores them: Rewind shows those.
    const QDateTime start = m_clock.now().addSecs(-7200);
    const std::int64_t segment = m_state->database()->segments().insertSegment(start, 1600, 1000, 0);
    const auto moment = [&](const QDateTime& when, const QString& text) {
        CaptureRecord record;
        record.capturedAt = when;
        record.bundleID = QStringLiteral("firefox");
        record.appName = QStringLiteral("Firefox");
        record.windowTitle = QStringLiteral("Budget");
        record.text = text;
        record.segmentID = segment;
        record.frameTime = double(start.secsTo(when));
        return m_state->database()->captures().insertCapture({record}).value(0);
    };
    const QDateTime olderAt = m_clock.now().addSecs(-3600);
    const std::int64_t older = moment(olderAt, QStringLiteral("budget draft, first pass"));
    moment(m_clock.now().addSecs(-600), QStringLiteral("budget review for march"));
    m_state->startServices();
    m_windows.open(Kind::search);
    QQuickWindow* panel = m_windows.window(Kind::search);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed() && panel->isActive(); }));
    ASSERT_TRUE(type(QStringLiteral("budget")));
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(waitUntil([&] { return model().selectedID() == older; }));

    ASSERT_TRUE(key(QStringLiteral("shift+Return")));
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    EXPECT_EQ(m_windows.homeSection(), HomeSection::rewind);
    const TimelineViewModel& rewind = m_state->timelineModel();
    EXPECT_TRUE(waitUntil([&] { return rewind.entry() && rewind.entry()->id == older; }))
        << "Rewind shows " << (rewind.entry() ? rewind.entry()->id : -1);
    EXPECT_EQ(rewind.playhead(), olderAt);
}

TEST_F(SearchPanelX11Test, AnAnswerIsPastedOnlyIntoTheAppBroughtBack)
{
    capture(m_clock.now().addSecs(-600), QStringLiteral("budget review for march"));
    m_state->startServices();
    m_settings->setModelBackend(ModelBackend::openai);
    const QString editor = QStringLiteral("org.gnome.TextEditor");
    m_windows.setFrontAppProvider([editor]() -> std::optional<QString> { return editor; });
    m_apps->running = {editor};

    for (const bool stillInFront : {true, false}) {
        m_windows.open(Kind::search);
        QQuickWindow* panel = m_windows.window(Kind::search);
        ASSERT_TRUE(panel);
        ASSERT_TRUE(waitUntil([&] { return panel->isActive(); }));
        ASSERT_TRUE(model().filters()->frontApp());
        model().askText(QStringLiteral("what about the budget"));
        ASSERT_TRUE(waitUntil([&] { return model().answer()->text().has_value(); }));

        DesktopWindow window;
        window.id = stillInFront ? 41 : 42;
        window.appID = stillInFront ? editor : QStringLiteral("org.gnome.Terminal");
        m_windowList->setActiveWindow(window);
        m_apps->activeWindow = window.id;
        const std::size_t pastes = m_apps->pastedInto.size();
        model().answer()->paste();
        EXPECT_EQ(m_clipboard->text, u"You reviewed the budget [1].");
        ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
        EXPECT_EQ(m_apps->pastedInto.size(), pastes) << "not before the app had time to take the focus";
        m_clock.advance(VoiceInput::kPasteDelay);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (stillInFront)
            EXPECT_EQ(m_apps->pastedInto, std::vector<std::uint32_t>{41});
        else
            EXPECT_EQ(m_apps->pastedInto, std::vector<std::uint32_t>{41}) << "another app took the focus: nothing typed";
    }
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::umask(077);
    auto session = tavrik::test::XvfbSession::start({1600, 1000, true});
    tavrik::display = session.get();
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    return tavrik::test::runGuiTests(argc, argv, *session);
}
