#include "app/AppState.h"
#include "insights/DigestScheduler.h"
#include "database/HistoryStore.h"

#include "api/LocalAPIConfig.h"

#include "app/AppSettings.h"
#include "app/Notifier.h"
#include "app/WatchServices.h"
#include "capture/FrameProcessor.h"
#include "capture/RecordingState.h"
#include "database/ErrorStore.h"
#include "insights/ErrorMemory.h"
#include "platform/notify/NotificationCenterFake.h"
#include "app/PermissionManager.h"
#include "app/WindowManager.h"
#include "ui/recorder/RecordingThumbnails.h"
#include "capture/CaptureMetrics.h"
#include "capture/CaptureService.h"
#include "capture/CaptureWriter.h"
#include "capture/ClipboardWatcher.h"
#include "models/ResourceGovernor.h"
#include "capture/WindowContext.h"
#include "common/EventBus.h"
#include "common/Text.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/SkillStore.h"
#include "database/WorkflowStore.h"
#include "database/DocumentStore.h"
#include "database/EmbeddingStore.h"
#include "database/VectorIndex.h"
#include "insights/Commitments.h"
#include "models/Embedder.h"
#include "models/EmbeddingIndexer.h"
#include "models/ModelStore.h"
#include "models/UserRules.h"
#include "app/AppStatus.h"
#include "app/MeetingPanelHost.h"
#include "app/MeetingServices.h"
#include "app/ConnectorServices.h"
#include "app/PhoneServices.h"
#include "phone/PhoneInbox.h"
#include "phone/PhoneSync.h"
#include "app/HomeServices.h"
#include "app/SettingsServices.h"
#include "ui/settings/ExclusionListModel.h"
#include "ui/settings/RetentionCardModel.h"
#include "ui/home/BrainPageModel.h"
#include "ui/home/HomeView.h"
#include "ui/settings/SettingsView.h"
#include "ui/home/HomeModel.h"
#include "ui/meetings/MeetingsViewModel.h"
#include "ui/search/SearchViewModel.h"
#include "speech/translate/LiveTranslator.h"
#include "ui/meetings/side/MeetingSideModel.h"
#include "ui/onboarding/OnboardingViewModel.h"
#include "ui/onboarding/PermissionsStepModel.h"
#include "database/MeetingStore.h"
#include "meetings/MeetingDetector.h"
#include "meetings/recorder/MeetingRecorder.h"
#include "platform/atspi/AccessibilityFake.h"
#include "platform/audio/AudioCaptureFake.h"
#include "platform/audio/MicrophoneProbeFake.h"
#include "platform/ocr/TextRecognizerFake.h"
#include "platform/speech/SpeechRecognizerFake.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/desktop/GlobalHotkeys.h"
#include "platform/desktop/ScreenCaptureAccess.h"
#include "platform/desktop/ScreenSourceFake.h"
#include "platform/desktop/WindowList.h"
#include "platform/wayland/ScreenCastPortal.h"
#include "platform/wayland/ScreenSourceWayland.h"
#include "platform/files/FileManager.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "storage/KeychainKey.h"
#include "storage/RetentionManager.h"
#include "PickedModel.h"
#include "skills/SkillsChanged.h"
#include "ui/rewind/RewindChat.h"
#include "ui/rewind/TimelineViewModel.h"
#include "app/AgentServices.h"
#include "AppStateFixture.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlEngine>
#include <QDir>
#include <QFileInfo>
#include <QTcpSocket>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <sys/stat.h>

namespace tavrik {
namespace {

// The application state over a temporary data folder, an in-memory keyring,
// a fake screen and a manual clock.
class AppStateTest : public test::AppStateFixture {
protected:
    void SetUp() override
    {
        m_catalogue = QList<ModelPackage>{embeddingPackage()};
        AppStateFixture::SetUp();
    }

    // Installed from a picked file.
    static ModelPackage embeddingPackage()
    {
        ModelPackage package =
            test::pickedModelPackage(QStringLiteral("test-embedding"), ModelPackage::Kind::embedding, QStringLiteral("embedding.gguf"));
        package.queryPrefix = QStringLiteral("query: ");
        package.passageTemplate = QStringLiteral("{title}: {text}");
        package.minimumScore = 0.9f;
        package.vectorVersion = 3;
        return package;
    }

    // The fake engine's vectors (unit length): the quarterly numbers and
    // "revenue" mean the same; "cost" is near them (cosine 0.8), the rest far.
    Embedder::Vectors fakeEmbed(const QStringList& texts)
    {
        Embedder::Vectors vectors;
        for (const QString& text : texts) {
            if (text.contains(u"quarterly") || text.contains(u"revenue"))
                vectors.push_back(Embedder::Vector{0.8f, 0.6f, 0.0f});
            else if (text.contains(u"cost"))
                vectors.push_back(Embedder::Vector{1.0f, 0.0f, 0.0f});
            else
                vectors.push_back(Embedder::Vector{0.0f, 0.0f, 1.0f});
        }
        std::lock_guard lock(m_embeddedMutex);
        m_embedded += texts;
        return vectors;
    }

    QStringList embedded()
    {
        std::lock_guard lock(m_embeddedMutex);
        return m_embedded;
    }

    QString root() const { return dataRoot(); }

    std::unique_ptr<AppState> makeState()
    {
        AppEnvironment environment = quietEnvironment(m_windowList);
        environment.makeScreenSource = [this] {
            auto source = std::make_unique<ScreenSourceFake>();
            if (m_hasDisplay)
                source->displayList = {DisplayInfo{1, QStringLiteral("screen"), QRect(0, 0, 1280, 800), true}};
            m_screens = source.get();
            return source;
        };
        environment.wayland = m_wayland;
        environment.launchedAsLoginItem = m_launchedAsLoginItem;
        environment.trayAvailable = [this] { return m_tray; };
        environment.fileManager = m_fileManager;
        environment.hotkeys = m_hotkeys;
        environment.embedTexts = [this](const QString&, const QStringList& texts) { return std::optional(fakeEmbed(texts)); };
        environment.microphoneProbe = m_probe;
        environment.audioCapture = m_audio;
        environment.speechRecognizer = m_recognizer;
        environment.accessibilityTrusted = m_accessibilityTrusted;
        environment.loadOCR = m_loadOCR;
        return AppStateFixture::makeState(std::move(environment));
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::shared_ptr<FileManagerFake> m_fileManager = std::make_shared<FileManagerFake>();
    std::shared_ptr<GlobalHotkeysFake> m_hotkeys = std::make_shared<GlobalHotkeysFake>();
    std::shared_ptr<WindowListFake> m_windowList = std::make_shared<WindowListFake>();
    std::function<bool()> m_accessibilityTrusted; // trusted when null
    std::function<std::shared_ptr<TextRecognizer>()> m_loadOCR; // the real engine when null
    bool m_hasDisplay = true;
    ScreenSourceFake* m_screens = nullptr; // owned by the state's capture
    std::shared_ptr<AppEnvironment::WaylandDesktop> m_wayland; // null: an X11 session
    bool m_launchedAsLoginItem = false;
    bool m_tray = true;
    // Meetings: who holds the microphone, the inputs, the system recogniser.
    std::shared_ptr<MicrophoneProbeFake> m_probe = std::make_shared<MicrophoneProbeFake>();
    std::shared_ptr<AudioCaptureFake> m_audio = std::make_shared<AudioCaptureFake>();
    std::shared_ptr<SpeechRecognizerFake> m_recognizer = std::make_shared<SpeechRecognizerFake>();
    std::mutex m_embeddedMutex;
    QStringList m_embedded; // every text the fake engine was given
};

TEST_F(AppStateTest, FirstLaunchMakesBothKeysAndAnEmptyStore)
{
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    EXPECT_TRUE(state->database());
    EXPECT_TRUE(state->segmentCipher());
    EXPECT_TRUE(state->holdsStorageLock());
    EXPECT_FALSE(state->storageProblem());
    EXPECT_FALSE(state->storageError());
    EXPECT_EQ(m_secrets.itemCount(), 2u);
    EXPECT_TRUE(QFile::exists(root() + QStringLiteral("/tavrik.sqlite")));

    state->startPipeline();
    EXPECT_TRUE(state->writer());
    EXPECT_TRUE(state->frameStores());
    EXPECT_TRUE(state->frameReader());
    EXPECT_TRUE(state->retention());
    EXPECT_TRUE(state->frameProcessor());
    EXPECT_TRUE(state->fileIndexer());
    ASSERT_TRUE(state->clipboard());
    // The watcher stores nothing while recording is off.
    EXPECT_FALSE(state->clipboard()->isEnabled());
    EXPECT_EQ(state->clipboard()->database(), state->database());
}

// Recording with no window open builds no QML engine; the recordings'
// thumbnails are on the engine once a window first makes it.
TEST_F(AppStateTest, StartUpMakesNoQmlEngineAndTheEngineMadeLaterHasTheThumbnails)
{
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startServices();
    EXPECT_EQ(m_windows.engineIfMade(), nullptr);
    EXPECT_NE(m_windows.engine().imageProvider(QString::fromLatin1(RecordingThumbnailProvider::kId)), nullptr);
}

// The first-run window's permission rows over the application's own owners:
// the screen row follows the permission manager's poll, the microphone row
// the recorder's flag, which the Meetings card shows too.
TEST_F(AppStateTest, ThePermissionsStepFollowsTheManagerAndTheRecorder)
{
    using Row = PermissionsStepModel::Row;
    const auto state = makeState();
    const WindowManager::RootView view = m_windows.rootView(WindowManager::Kind::onboarding);
    ASSERT_TRUE(view.properties);
    std::unique_ptr<QObject> frame(view.properties().value(QStringLiteral("model")).value<QObject*>());
    auto* onboarding = qobject_cast<OnboardingViewModel*>(frame.get());
    ASSERT_TRUE(onboarding);
    QObject stepView;
    auto* step = qobject_cast<PermissionsStepModel*>(onboarding->makeStepModel(int(OnboardingFlow::Step::Permissions), &stepView));
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->granted(Row::screen));
    EXPECT_TRUE(step->granted(Row::microphone));

    m_screenAccess->m_granted = false;
    m_permissions->refresh(); // what the poll does every second
    EXPECT_FALSE(step->granted(Row::screen));
    EXPECT_EQ(step->screenNote(), PermissionsStepModel::kNoScreenNote);

    m_audio->setGranted(false, true); // the sound server lost its microphone
    step->appeared();
    QElapsedTimer waited;
    waited.start();
    while (step->granted(Row::microphone) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(step->granted(Row::microphone));
    EXPECT_FALSE(state->meetings().recorder().microphoneGranted()) << "the row and the Meetings card agree";
}

TEST_F(AppStateTest, UserRulesLoadAtStartUpAndGoWithDeleteEverything)
{
    {
        const auto first = makeState();
        ASSERT_TRUE(first->prepareStorage());
        saveUserRules(u"- Call me Ada."_qs, first->database().get(), m_clock);
    }
    loadUserRules(nullptr); // a new process starts without rules

    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    EXPECT_TRUE(userRulesPromptSuffix().endsWith(u"\n- Call me Ada."));

    state->startPipeline();
    state->retention()->deleteEverything();
    EXPECT_EQ(userRulesPromptSuffix(), QString());
}

TEST_F(AppStateTest, StartUpFillsCommitmentsOfMeetingsSummarisedBefore)
{
    {
        const auto first = makeState();
        ASSERT_TRUE(first->prepareStorage());
        first->database()->write([](Connection& writer) {
            writer.execute("INSERT INTO meeting (startedAt, title, summary, decisions, actionItems) VALUES (?, 'Sync', 's', ?, ?)",
                           QDateTime(QDate(2025, 3, 3), QTime(9, 0), Qt::UTC), QStringLiteral("ship it"),
                           QStringLiteral("Ali \u2014 call the client"));
        });
    }
    // Ending a session waits for its fill, so the next one reads the result.
    makeState()->prepareStorage();
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    const auto stored =
        state->database()->read([](Connection& reader) { return CommitmentRecord::query(reader, std::nullopt, false, QString(), 10); });
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].text, QStringLiteral("ship it"));
    EXPECT_EQ(stored[1].owner, QStringLiteral("Ali"));
}

TEST_F(AppStateTest, MissingKeyOverAnExistingStoreIsAProblemNotANewKey)
{
    makeState()->prepareStorage(); // a first launch leaves a store behind
    m_secrets.remove(QString(KeychainKey::kDatabaseKeyAccount));
    const int addsBefore = m_secrets.calls(SecretStoreMemory::Operation::add);

    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    EXPECT_EQ(state->storageProblem(), StorageRecovery::Problem::keyMissing);
    EXPECT_EQ(state->storageError(), QStringLiteral("Tavrik can't find the key to your memories"));
    EXPECT_FALSE(state->database());
    EXPECT_EQ(m_secrets.calls(SecretStoreMemory::Operation::add), addsBefore);
    state->startPipeline();
    EXPECT_FALSE(state->writer());

    // Start fresh: the old store goes aside and a new one opens in this process,
    // under the lock taken at launch, and its services take the settings.
    m_settings->setRetentionDaysByApp({{QStringLiteral("com.example.Ledger"), 3}});
    settle();
    state->startFresh();
    ASSERT_TRUE(state->retention());
    EXPECT_EQ(state->retention()->perAppDays().value(QStringLiteral("com.example.Ledger")), 3);
    EXPECT_FALSE(state->storageProblem());
    EXPECT_FALSE(state->storageError());
    ASSERT_TRUE(state->database());
    EXPECT_TRUE(state->writer());
    EXPECT_TRUE(state->isStatsLoopRunning());
    EXPECT_EQ(QDir(root()).entryList({QStringLiteral("unreadable-*")}, QDir::Dirs).size(), 1);
}

TEST_F(AppStateTest, SessionAccessibilityIsOnBeforeCaptureStartsWhenRecordingIsOn)
{
    // Off: nothing is asked of the session.
    auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startServices();
    EXPECT_EQ(m_accessibilitySwitch->m_sets, 0);
    EXPECT_EQ(m_accessibilitySwitch->m_enabled, false);
    state.reset();

    // On: the switch is on before any frame was read, so applications opened
    // after Tavrik expose their text.
    m_settings->setIsRecordingEnabled(true);
    state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startServices();
    EXPECT_EQ(m_accessibilitySwitch->m_enabled, true);
    EXPECT_EQ(state->metrics().counters().processed, 0);
    // And back off at quit, as it was before.
    state->contextProvider().restoreAccessibility();
    EXPECT_EQ(m_accessibilitySwitch->m_enabled, false);
}

// On a Wayland desktop a start with recording on asks the desktop, whose
// chooser may stay up for minutes; switching recording off meanwhile
// withdraws the request, and no screen is shared or read.
TEST_F(AppStateTest, OnWaylandSwitchingRecordingOffWithdrawsTheDesktopsChooser)
{
    struct Case {
        const char* name;
        bool switchedOff; // else the person picks a screen
    };
    for (const Case c : {Case{"picked", false}, Case{"switched off while asked", true}}) {
        SCOPED_TRACE(c.name);
        // The session's own parts, idle here: nothing in this test opens the
        // portal, which has no bus.
        m_wayland = std::make_shared<AppEnvironment::WaylandDesktop>();
        m_wayland->screenCast = std::make_shared<ScreenCastPortal>(m_secrets, m_clock, QDBusConnection(QStringLiteral("no bus")));
        m_wayland->screens = std::make_shared<ScreenSourceWayland>(m_wayland->screenCast, m_clock);
        m_settings->setIsRecordingEnabled(true);
        m_settings->setDidCompleteOnboarding(true);
        m_screenAccess->m_granted = false;
        m_screenAccess->m_requests = 0;
        m_screenAccess->m_withdrawals = 0;
        m_permissions->refresh();

        bool picked = false;
        bool withdrawn = false;
        m_screenAccess->m_onWithdraw = [&] { withdrawn = true; };
        m_screenAccess->m_onRequest = [&](bool) {
            QTimer::singleShot(0, [&] {
                if (c.switchedOff)
                    m_settings->setIsRecordingEnabled(false);
                else
                    picked = true;
            });
            // The chooser's wait, as the portal's: events run meanwhile.
            QDeadlineTimer bound(10'000);
            while (!picked && !withdrawn && !bound.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            m_screenAccess->m_granted = picked;
            return picked;
        };

        auto state = makeState();
        ASSERT_TRUE(state->bootstrap());
        settle();
        EXPECT_EQ(m_screenAccess->m_requests, 1);
        EXPECT_EQ(withdrawn, c.switchedOff);
        EXPECT_EQ(m_permissions->screenRecording() == PermissionStatus::granted, !c.switchedOff);
        EXPECT_EQ(state->recordingActive(), !c.switchedOff);
        m_clock.advance(std::chrono::seconds(2));
        settle();
        ASSERT_TRUE(m_screens);
        EXPECT_EQ(m_screens->streams.empty(), c.switchedOff) << "a stream only for a shared screen";
        state.reset();
        m_screenAccess->m_onRequest = nullptr;
        m_screenAccess->m_onWithdraw = nullptr;
    }
}

// A Wayland start with recording on asks the desktop for the screen first.
// Launched by hand, the home window follows the answer (before, nothing
// opened when the screen was shared); from login nothing opens unless the
// person declined, with a tray or without one (a login start never takes
// the focus from the person's own windows).
TEST_F(AppStateTest, OnWaylandALaunchByHandShowsHomeOnceTheDesktopAnswered)
{
    struct Case {
        const char* name;
        bool loginItem;
        bool shared;
        bool homeOpens;
        bool tray = true;
    };
    for (const Case c : {Case{"by hand, shared", false, true, true}, Case{"at login, shared", true, true, false},
                         Case{"at login, declined", true, false, true}, Case{"at login, shared, no tray", true, true, false, false}}) {
        SCOPED_TRACE(c.name);
        m_tray = c.tray;
        m_wayland = std::make_shared<AppEnvironment::WaylandDesktop>();
        m_wayland->screenCast = std::make_shared<ScreenCastPortal>(m_secrets, m_clock, QDBusConnection(QStringLiteral("no bus")));
        m_wayland->screens = std::make_shared<ScreenSourceWayland>(m_wayland->screenCast, m_clock);
        m_launchedAsLoginItem = c.loginItem;
        m_settings->setIsRecordingEnabled(true);
        m_settings->setDidCompleteOnboarding(true);
        m_screenAccess->m_granted = false;
        m_screenAccess->m_requests = 0;
        m_permissions->refresh();
        m_screenAccess->m_onRequest = [&](bool) {
            m_screenAccess->m_granted = c.shared;
            return c.shared;
        };

        auto state = makeState();
        // Stands in for the views: records the opening, builds no window.
        bool homeOpened = false;
        m_windows.setRootView(WindowManager::Kind::home, {QStringLiteral("Tavrik.Home"), QStringLiteral("HomeView"), {}, [&] {
                                                              homeOpened = true;
                                                              return false;
                                                          }});
        // No welcome steps to show: a declined screen falls back on home.
        m_windows.setRootView(WindowManager::Kind::onboarding, {{}, {}, {}, [] { return false; }});
        ASSERT_TRUE(state->bootstrap());
        settle();
        EXPECT_EQ(m_screenAccess->m_requests, 1);
        EXPECT_EQ(homeOpened, c.homeOpens);
        state.reset();
        m_screenAccess->m_onRequest = nullptr;
    }
}

TEST_F(AppStateTest, NoSecretServiceLeavesStorageClosedAndMakesNoKey)
{
    m_secrets.failNext(SecretStoreMemory::Operation::read, SecretStatus::unavailable(2));
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    EXPECT_FALSE(state->database());
    EXPECT_FALSE(state->storageProblem());
    ASSERT_TRUE(state->storageError());
    EXPECT_TRUE(state->storageError()->contains(u"keyring"));
    EXPECT_EQ(m_secrets.itemCount(), 0u);
}

TEST_F(AppStateTest, MissingSegmentKeyKeepsTheCaptureChainOff)
{
    makeState()->prepareStorage();
    m_secrets.remove(QString(KeychainKey::kSegmentKeyAccount));
    m_secrets.failNext(SecretStoreMemory::Operation::add, SecretStatus::unavailable(2));

    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    EXPECT_TRUE(state->database());
    EXPECT_FALSE(state->segmentCipher());
    EXPECT_TRUE(state->storageError());

    // No writer and no frame store: nothing of the screen is stored, so no
    // video is ever written unsealed.
    state->startPipeline();
    EXPECT_FALSE(state->writer());
    EXPECT_FALSE(state->frameStores());
    EXPECT_TRUE(state->retention());
}

TEST_F(AppStateTest, LockHeldElsewhereEndsThePreparation)
{
    StoragePaths::createDirectories(root());
    const auto other = StorageLock::acquire(StoragePaths(root()).lockFile());
    const auto state = makeState();
    EXPECT_FALSE(state->prepareStorage());
    EXPECT_EQ(state->storageError(), QStringLiteral("Another copy of Tavrik is using the data folder."));
    EXPECT_FALSE(state->database());
    EXPECT_FALSE(state->holdsStorageLock());
}

TEST_F(AppStateTest, SeveralSettingChangesInOneTurnApplyOnce)
{
    const auto state = makeState();
    state->startServices();
    int applied = 0;
    QObject::connect(state.get(), &AppState::settingsApplied, [&] { ++applied; });

    m_settings->setIsRecordingEnabled(true);
    m_settings->setPreviewQuality(PreviewQuality::high);
    m_settings->setExcludedBundleIDs({QStringLiteral("org.example.Secret")});
    m_settings->setDidCompleteOnboarding(true); // not observed
    EXPECT_EQ(applied, 0);
    settle();
    ASSERT_EQ(applied, 1);
    EXPECT_TRUE(state->monitor().inputs().recordingEnabled);
    EXPECT_EQ(state->capture().targetWidth(), std::nullopt);
    EXPECT_EQ(state->monitor().excludedBundleIDs(), QSet<QString>{QStringLiteral("org.example.Secret")});
    EXPECT_EQ(state->capture().excludedBundleIDs(), QSet<QString>{QStringLiteral("org.example.Secret")});

    // The observation registered again; an unobserved setting alone does nothing.
    m_settings->setMeetingTemplate(QStringLiteral("standup"));
    settle();
    EXPECT_EQ(applied, 1);
    m_settings->setPreviewQuality(PreviewQuality::standard);
    settle();
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(state->capture().targetWidth(), AppSettings::kStandardPreviewWidth);

    // A change of the screen permission applies the settings the same way.
    m_screenAccess->m_granted = false;
    m_permissions->refresh();
    settle();
    EXPECT_EQ(applied, 3);
    EXPECT_FALSE(state->monitor().inputs().screenRecordingGranted);
}

TEST_F(AppStateTest, TheModelChoiceFollowsTheSettings)
{
    const auto state = makeState();
    state->startServices();
    settle();
    LocalModel::Choice fresh;
    fresh.backend = ModelBackend::builtIn;
    EXPECT_EQ(m_model.choice(), fresh) << "a fresh install answers with the built-in engine";
    EXPECT_FALSE(m_model.isAvailable()) << "until its model file is installed";

    m_settings->setModelBackend(ModelBackend::anthropic);
    m_settings->setAnthropicModel(QStringLiteral("claude-haiku-5"));
    settle();
    EXPECT_EQ(m_model.choice().backend, ModelBackend::anthropic);
    EXPECT_EQ(m_model.displayName(), QStringLiteral("Claude · claude-haiku-5"));
}

TEST_F(AppStateTest, TheHourlyDigestRunsOverTheOpenStoreAndFollowsItsSetting)
{
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startServices();
    settle();
    ASSERT_TRUE(state->database());
    DigestScheduler* scheduler = state->digestScheduler();
    ASSERT_TRUE(scheduler);

    m_settings->setDailyDigest(false);
    m_settings->setLearnsAboutUser(false);
    settle();
    EXPECT_EQ(scheduler->flags(), (DigestScheduler::Flags{false, false}));
    m_settings->setDailyDigest(true);
    settle();

    CaptureRecord yesterday;
    yesterday.capturedAt = m_clock.now().addDays(-1);
    yesterday.bundleID = QStringLiteral("org.gnome.TextEditor");
    yesterday.appName = QStringLiteral("Text Editor");
    yesterday.text = QStringLiteral("Notes for the quarterly plan");
    state->database()->captures().insertCapture({yesterday});

    m_clock.advance(std::chrono::hours(1)); // the first hourly activation
    scheduler->waitUntilIdle();
    const std::optional<DigestRecord> digest = state->database()->history().digest(m_clock.now().addDays(-1));
    ASSERT_TRUE(digest) << "written from the log alone: no model is chosen";
    EXPECT_EQ(digest->headline, u"Mostly Text Editor");
}

// The notes folder follows the digest scheduler and a stored summary, not
// the start-up.
TEST_F(AppStateTest, TheDigestAndAStoredSummaryReachTheNotesFolder)
{
    QTemporaryDir notes;
    ASSERT_TRUE(notes.isValid());
    m_settings->setNotesFolderPath(notes.path());
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startServices();
    settle();
    ASSERT_TRUE(state->database());
    const QDir daily(notes.filePath(QStringLiteral("Tavrik/Daily")));
    EXPECT_FALSE(daily.exists()) << "nothing is written at start-up";

    CaptureRecord yesterday;
    yesterday.capturedAt = m_clock.now().addDays(-1);
    yesterday.bundleID = QStringLiteral("org.gnome.TextEditor");
    yesterday.appName = QStringLiteral("Text Editor");
    yesterday.text = QStringLiteral("Notes for the quarterly plan");
    state->database()->captures().insertCapture({yesterday});
    QSignalSpy synced(&state->connectors(), &ConnectorServices::notesFolderSynced);
    m_clock.advance(std::chrono::hours(1)); // the first hourly activation writes yesterday's digest
    state->digestScheduler()->waitUntilIdle();
    ASSERT_TRUE(synced.wait(10'000));
    const QString day = m_clock.now().addDays(-1).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    QFile note(daily.filePath(day + QStringLiteral(".md")));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly)) << note.fileName().toStdString();
    EXPECT_TRUE(note.readAll().contains("# Mostly Text Editor"));

    const QDateTime start = m_clock.now().addSecs(-3600);
    const std::int64_t meeting = state->database()->meetings().insertMeeting(start, QStringLiteral("en-US"));
    state->database()->meetings().saveMeetingSummary(meeting, QStringLiteral("Budget review"), QStringLiteral("We cut travel."), {}, {}, {},
                                                     m_clock);
    emit state->meetings().summaryStored(meeting);
    ASSERT_TRUE(synced.wait(10'000));
    const QString name = start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmm")) + QStringLiteral(" Budget review.md");
    EXPECT_TRUE(QFile::exists(notes.filePath(QStringLiteral("Tavrik/Meetings/") + name))) << name.toStdString();
}

TEST_F(AppStateTest, StatusAnswersFollowThePermissionAndTheIntent)
{
    m_hasDisplay = false;
    const auto state = makeState();
    state->startServices();
    settle();
    EXPECT_FALSE(state->recordingActive());
    EXPECT_TRUE(state->needsOnboarding());
    EXPECT_EQ(state->statusTitle(), u"Tavrik is sleeping");
    EXPECT_EQ(state->captureStatusMessage(), u"Recording is off. Turn it on when you want Tavrik to remember.");

    m_settings->setIsRecordingEnabled(true);
    m_settings->setDidCompleteOnboarding(true);
    settle();
    EXPECT_TRUE(state->recordingActive());
    EXPECT_FALSE(state->needsOnboarding());
    EXPECT_EQ(state->statusTitle(), u"Tavrik is awake");
    // No display to capture: the failure shows while the intent runs.
    EXPECT_EQ(state->captureStatusMessage(), u"Screen capture stopped: No display available to capture.");

    state->pauseForOneHour();
    settle();
    const QString until = pauseEndText(m_clock.now().addSecs(3600));
    EXPECT_EQ(state->statusTitle(), u"Tavrik is sleeping");
    EXPECT_EQ(state->captureStatusMessage(),
              QStringLiteral("Paused until ") + until + QStringLiteral(". Nothing is remembered until then."));
    state->resumeFromPause();
    settle();
    EXPECT_EQ(state->statusTitle(), u"Tavrik is awake");

    state->monitor().setPrivacy(true, false);
    EXPECT_EQ(state->statusTitle(), u"Tavrik is looking away");
    EXPECT_EQ(state->captureStatusMessage(), u"Private window: nothing is remembered.");

    m_screenAccess->m_granted = false;
    m_permissions->refresh();
    settle();
    EXPECT_FALSE(state->recordingActive());
    EXPECT_TRUE(state->needsOnboarding());
    EXPECT_EQ(state->statusTitle(), u"Tavrik needs permission");
    EXPECT_EQ(state->captureStatusMessage(), u"Tavrik cannot see the screen. Open setup to see why and what to do.");
}

TEST_F(AppStateTest, ASettingsPageRequestReachesTheSettingsWindow)
{
    const auto state = makeState();
    int changes = 0;
    QObject::connect(state.get(), &AppState::requestedSettingsTabChanged, [&changes] { ++changes; });
    state->setRequestedSettingsTab(SettingsTab::models);
    state->setRequestedSettingsTab(SettingsTab::models);
    EXPECT_EQ(changes, 1) << "the value it holds is stored without a signal";

    // The settings window registers after the home window's services, and
    // home's gear still finds it.
    EXPECT_TRUE(m_windows.canOpen(WindowManager::Kind::settings));
    EXPECT_TRUE(state->home().view().canOpenSettings());

    SettingsView& view = state->settingsWindow().view();
    view.appeared();
    EXPECT_EQ(view.tab(), SettingsTab::models);
    EXPECT_EQ(state->requestedSettingsTab(), std::nullopt);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(m_permissions->isPolling());
    view.disappeared();
    EXPECT_FALSE(m_permissions->isPolling());
}

TEST_F(AppStateTest, DayStartsOncePerCalendarDayFromFiveOClock)
{
    const auto state = makeState();
    const auto at = [](int day, int hour, int minute) { return QDateTime(QDate(2025, 3, day), QTime(hour, minute), Qt::LocalTime); };
    const struct {
        QDateTime now;
        std::optional<QDateTime> marker; // after the call
    } steps[] = {
        {at(7, 4, 59), std::nullopt}, {at(7, 5, 0), at(7, 5, 0)}, {at(7, 13, 0), at(7, 5, 0)},
        {at(8, 0, 30), at(7, 5, 0)},  {at(8, 6, 0), at(8, 6, 0)},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.now.toString(Qt::ISODate).toStdString());
        state->dayStarted(step.now);
        EXPECT_EQ(m_settings->lastDayStartedAt(), step.marker);
    }
}

TEST_F(AppStateTest, StoredCapturesArePublishedAsScreenEvents)
{
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startPipeline();
    ASSERT_TRUE(state->writer());

    std::mutex mutex;
    QList<QByteArray> frames;
    const auto id = EventBus::shared().subscribe({EventBus::Kind::screen}, [&](const QByteArray& frame) {
        std::lock_guard lock(mutex);
        frames << frame;
    });
    ASSERT_TRUE(id);
    CaptureRecord record;
    record.capturedAt = m_clock.now();
    record.bundleID = QStringLiteral("org.gnome.TextEditor");
    record.appName = QStringLiteral("Text Editor");
    record.windowTitle = QStringLiteral("notes.txt");
    record.text = QStringLiteral("the quarterly numbers");
    EXPECT_TRUE(state->writer()->enqueue(record));
    state->writer()->flush();
    EventBus::shared().unsubscribe(*id);

    std::lock_guard lock(mutex);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_TRUE(frames[0].startsWith("event: screen\ndata: {\"app\":\"Text Editor\""));
    EXPECT_TRUE(frames[0].contains("\"text\":\"the quarterly numbers\""));
    EXPECT_TRUE(frames[0].contains("\"url\":null"));
}

// The server starts and stops on pool threads and reports on the main thread;
// this turns the event loop until `done` or ten seconds pass.
template <typename Predicate>
bool settleUntil(Predicate done)
{
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QByteArray httpGet(int port, const QByteArray& token, const QByteArray& target = "/v1/health")
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(5000))
        reply += socket.readAll();
    return reply;
}

TEST_F(AppStateTest, LocalAPIFollowsItsSwitchKeepsItsTokenAndStopsAtShutdown)
{
    m_settings->setLocalAPIEnabled(true);
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startServices();
    ASSERT_TRUE(settleUntil([&] { return state->localAPIPort() != 0; }));
    EXPECT_FALSE(state->localAPIError());

    const QString configPath = LocalAPIConfig::path(root());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(configPath).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::optional<LocalAPIConfig> config = LocalAPIConfig::readTrusted(root());
    ASSERT_TRUE(config);
    EXPECT_EQ(config->port, state->localAPIPort());
    const QByteArray token(reinterpret_cast<const char*>(config->token.data()), qsizetype(config->token.size()));
    const QByteArray reply = httpGet(config->port, token);
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.constData();
    EXPECT_TRUE(httpGet(config->port, QByteArray(64, 'a')).startsWith("HTTP/1.1 401"));

    state->revealLocalAPIConfig();
    EXPECT_TRUE(settleUntil([&] { return m_fileManager->revealed() == std::vector<QString>{configPath}; }));

    // Off: the server goes and takes its file along.
    m_settings->setLocalAPIEnabled(false);
    ASSERT_TRUE(settleUntil([&] { return state->localAPIPort() == 0 && !QFileInfo::exists(configPath); }));

    // On again: the token of a trusted leftover file is kept, so clients that
    // read it before go on working; renewal makes a new one.
    LocalAPIConfig::write(root(), 1, config->token);
    m_settings->setLocalAPIEnabled(true);
    ASSERT_TRUE(settleUntil([&] { return state->localAPIPort() != 0; }));
    EXPECT_EQ(LocalAPIConfig::readTrusted(root())->token, config->token);
    const int port = state->localAPIPort();
    state->renewLocalAPIToken();
    ASSERT_TRUE(settleUntil([&] {
        const auto renewed = LocalAPIConfig::readTrusted(root());
        return state->localAPIPort() != 0 && renewed && renewed->token != config->token;
    }));
    EXPECT_TRUE(httpGet(state->localAPIPort(), token).startsWith("HTTP/1.1 401"));

    state->shutdown();
    EXPECT_EQ(httpGet(state->localAPIPort() ? state->localAPIPort() : port, token), QByteArray());
    EXPECT_FALSE(QFileInfo::exists(configPath));
}

TEST_F(AppStateTest, BootstrapInstallsTheShortcutsWhichFollowTheSettingsAndEndWithTheState)
{
    using Key = AppSettings::Key;
    auto state = makeState();
    ASSERT_TRUE(state->bootstrap());
    ASSERT_EQ(m_hotkeys->count(), 4u);
    for (const Key name : AppSettings::kShortcutNames)
        EXPECT_EQ(m_hotkeys->combination(int(name)), AppSettings::defaultShortcut(name));

    const KeyCombination recorded{Qt::Key_F9, Qt::ControlModifier};
    m_settings->setShortcut(Key::remember, recorded);
    settle();
    EXPECT_EQ(m_hotkeys->combination(int(Key::remember)), recorded);

    // The window shortcuts ask the window manager, which has no such windows here.
    EXPECT_TRUE(m_hotkeys->release(AppSettings::defaultShortcut(Key::search)));
    EXPECT_TRUE(m_hotkeys->release(AppSettings::defaultShortcut(Key::rewind)));
    EXPECT_FALSE(m_windows.isVisible(WindowManager::Kind::search));

    state.reset();
    EXPECT_EQ(m_hotkeys->count(), 0u);
}

// ---- Search by meaning ---------------------------------------------------------

class AppStateEmbeddingTest : public AppStateTest {
protected:
    static inline const QString kTag = QStringLiteral("builtin:test-embedding/v3");

    void installModel()
    {
        ASSERT_TRUE(test::importPickedModel(*m_store, m_folder.filePath(QStringLiteral("picked.gguf")), embeddingPackage()));
        ASSERT_TRUE(settleUntil([&] { return m_store->installed(ModelPackage::Kind::embedding).has_value(); }));
    }

    static void storeCapture(AppState& state, const QString& text)
    {
        CaptureRecord record;
        record.capturedAt = state.clock().now();
        record.bundleID = QStringLiteral("org.gnome.TextEditor");
        record.appName = QStringLiteral("Text Editor");
        record.windowTitle = QStringLiteral("notes.txt");
        record.text = text;
        ASSERT_TRUE(state.writer()->enqueue(record));
        state.writer()->flush();
    }

    static std::int64_t embeddedCount(AppState& state) { return state.database()->embeddings().embeddingCounts(kTag).first; }

    // The token of the running local API.
    QByteArray apiToken() const
    {
        const std::optional<LocalAPIConfig> config = LocalAPIConfig::readTrusted(root());
        return config ? QByteArray(reinterpret_cast<const char*>(config->token.data()), qsizetype(config->token.size())) : QByteArray();
    }
};

TEST_F(AppStateEmbeddingTest, StoredCapturesGetVectorsOfTheInstalledModelThatTheAPIFindsByMeaning)
{
    m_settings->setLocalAPIEnabled(true);
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    installModel();
    state->startServices();
    ASSERT_TRUE(state->embeddingIndexer());
    state->embeddingIndexer()->waitUntilIdle(); // the start-up backfill found an empty store
    EXPECT_EQ(state->embedder().current(), (Embedder::Choice{true, kTag}));

    storeCapture(*state, QStringLiteral("the quarterly numbers"));
    ASSERT_TRUE(settleUntil([&] { return embeddedCount(*state) == 1; }));
    EXPECT_TRUE(embedded().contains(u"notes.txt: the quarterly numbers")) << "embedded as a passage";

    // Words miss, meaning finds it; the package's own minimum score (0.9)
    // keeps a neighbour at 0.8 out, where the default 0.2 would let it in.
    ASSERT_TRUE(settleUntil([&] { return state->localAPIPort() != 0; }));
    const QByteArray related = httpGet(state->localAPIPort(), apiToken(), "/v1/search?q=revenue");
    EXPECT_TRUE(related.startsWith("HTTP/1.1 200")) << related.constData();
    EXPECT_TRUE(related.contains("\"title\":\"notes.txt\"")) << related.constData();
    EXPECT_TRUE(related.contains("\"related\":true")) << related.constData();
    EXPECT_TRUE(embedded().contains(u"query: revenue")) << "embedded as a query";
    const QByteArray near = httpGet(state->localAPIPort(), apiToken(), "/v1/search?q=cost");
    EXPECT_TRUE(near.startsWith("HTTP/1.1 200")) << near.constData();
    EXPECT_FALSE(near.contains("notes.txt")) << near.constData();

    // Memory pressure forgets the vectors the search loaded.
    EXPECT_EQ(state->database()->vectorIndex().count(VectorIndex::Kind::captures), 1u);
    m_governor.handleMemoryPressure();
    EXPECT_EQ(state->database()->vectorIndex().count(VectorIndex::Kind::captures), 0u);
    state->shutdown();
}

TEST_F(AppStateEmbeddingTest, HeldVectorsLoadWhenStorageOpensAndGoWhenSwitchedOff)
{
    {
        const auto first = makeState();
        ASSERT_TRUE(first->prepareStorage());
        installModel();
        CaptureRecord record;
        record.capturedAt = first->clock().now();
        record.text = QStringLiteral("the quarterly numbers");
        const std::int64_t id = first->database()->captures().insertCapture({record}).value(0);
        first->database()->embeddings().saveEmbedding({{id, kTag, 0.01f, QByteArray(3, '\x40')}});
    }

    // Off at start: no load begins.
    m_settings->setSemanticSearch(false);
    {
        const auto state = makeState();
        ASSERT_TRUE(state->prepareStorage());
        state->startServices();
        EXPECT_FALSE(state->database()->vectorIndex().loading());
        EXPECT_EQ(state->database()->vectorIndex().count(VectorIndex::Kind::captures), 0u);
        state->shutdown();
    }

    // On: held without a search, forgotten when switched off, back when on.
    m_settings->setSemanticSearch(true);
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startServices();
    VectorIndex& index = state->database()->vectorIndex();
    EXPECT_TRUE(settleUntil([&] { return index.count(VectorIndex::Kind::captures) == 1; }));
    m_settings->setSemanticSearch(false);
    EXPECT_TRUE(settleUntil([&] { return index.memoryBytes() == 0; }));
    EXPECT_FALSE(index.loading());
    m_settings->setSemanticSearch(true);
    EXPECT_TRUE(settleUntil([&] { return index.count(VectorIndex::Kind::captures) == 1; }));
    state->shutdown();
}

TEST_F(AppStateEmbeddingTest, NothingIsEmbeddedWhileSwitchedOffAndSwitchingOnCatchesUp)
{
    m_settings->setSemanticSearch(false);
    m_settings->setLocalAPIEnabled(true);
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    installModel();
    state->startServices();
    storeCapture(*state, QStringLiteral("the quarterly numbers"));
    state->embeddingIndexer()->waitUntilIdle();
    ASSERT_TRUE(settleUntil([&] { return state->localAPIPort() != 0; }));
    const QByteArray reply = httpGet(state->localAPIPort(), apiToken(), "/v1/search?q=revenue");
    EXPECT_TRUE(reply.endsWith("\r\n\r\n[]")) << reply.constData();
    EXPECT_EQ(embeddedCount(*state), 0);
    EXPECT_EQ(embedded(), QStringList()) << "the engine is not even asked";

    m_settings->setSemanticSearch(true);
    EXPECT_TRUE(settleUntil([&] { return embeddedCount(*state) == 1; }));
    state->shutdown();
}

TEST_F(AppStateEmbeddingTest, AModelInstalledAfterStartUpEmbedsWhatWasStoredBefore)
{
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startServices();
    storeCapture(*state, QStringLiteral("the quarterly numbers"));
    state->embeddingIndexer()->waitUntilIdle();
    EXPECT_EQ(state->embedder().current(), (Embedder::Choice{true, QString()}));
    EXPECT_EQ(embedded(), QStringList());

    installModel();
    EXPECT_TRUE(settleUntil([&] { return embeddedCount(*state) == 1; }));
}

TEST_F(AppStateEmbeddingTest, IndexedDocumentsGetPassageVectorsOfTheInstalledModel)
{
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    installModel();
    state->startServices();
    const QString folder = m_folder.filePath(QStringLiteral("documents"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/plan.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the quarterly numbers for the board");
    file.close();

    state->setIndexedFolders({folder});
    state->fileIndexer()->waitUntilIdle();
    EXPECT_TRUE(embedded().contains(u"plan.txt: the quarterly numbers for the board")) << embedded().join(u'|').toStdString();
    const std::vector<float> revenue{0.8f, 0.6f, 0.0f};
    EXPECT_EQ(state->database()->documents().semanticSearchFiles(revenue, kTag, 5, 0.9f, 0.15f).size(), 1);
}

} // namespace
} // namespace tavrik

namespace tavrik {
namespace {

using Status = MeetingRecorder::Status;

// Runs the main thread until `done` holds (work hops through the pool and
// back). With a clock, time moves on meanwhile: a stop waits on it for the
// recogniser's last words.
bool spinUntil(const std::function<bool()>& done, ManualClock* clock = nullptr)
{
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock)
            clock->advance(std::chrono::milliseconds(500));
    }
    return done();
}

TEST(AppStatusTest, ARecordingOrItsFailureTellsTheStatusSentence)
{
    using namespace Qt::StringLiterals;
    using Line = AppStatus::MeetingLine;
    const QDateTime start(QDate(2025, 3, 7), QTime(10, 0), Qt::UTC);
    const CaptureIntent running = CaptureIntent::running(1.0);
    const CaptureIntent locked = CaptureIntent::paused(PauseReason::screenLocked);
    const CaptureService::Status fine = CaptureService::Status::running(1.0);
    const struct Case {
        const char* what;
        CaptureIntent intent;
        Line meeting;
        int seconds;
        QString sentence;
    } cases[] = {
        {"just started", running, {Line::Kind::recording, start, {}}, 59, u"Transcribing the meeting on this computer. 0 min so far."_s},
        {"a minute", running, {Line::Kind::recording, start, {}}, 60, u"Transcribing the meeting on this computer. 1 min so far."_s},
        {"over any pause",
         locked,
         {Line::Kind::recording, start, {}},
         12 * 60 + 59,
         u"Transcribing the meeting on this computer. 12 min so far."_s},
        {"failed", running, {Line::Kind::failed, {}, u"No speech model."_s}, 0, u"The meeting could not be recorded: No speech model."_s},
        {"idle", running, {}, 0, u"Remembering your screen. Nothing leaves this computer."_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppStatus::captureMessage(c.intent, fine, std::nullopt, c.meeting, start.addSecs(c.seconds)), c.sentence) << c.what;
}

TEST_F(AppStateTest, AMeetingFoundInSearchOpensInTheMeetingsModel)
{
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    const std::int64_t older =
        state->database()->meetings().insertMeeting(QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC), QStringLiteral("en-US"));
    state->database()->meetings().insertMeeting(QDateTime(QDate(2025, 3, 6), QTime(9, 0), Qt::UTC), QStringLiteral("en-US"));

    SearchHit hit;
    hit.url = QStringLiteral("meeting:%1").arg(older);
    state->searchModel().actions()->openMeeting(hit);
    MeetingsViewModel& model = state->meetingsModel();
    QDeadlineTimer deadline(10'000);
    while (!(model.selected() && model.selected()->id == older) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(model.selected());
    EXPECT_EQ(model.selected()->id, older);
    EXPECT_EQ(&model, &state->meetingsModel()) << "one model for the process";
}

// The home window's one model is the window manager's; an answered error
// notification asks for the brain page on its errors, and a meeting opened
// from elsewhere shows the meetings section.
TEST_F(AppStateTest, TheHomeModelIsSharedAndShowsTheSectionsAskedFor)
{
    const auto state = makeState();
    ASSERT_EQ(m_windows.homeModel(), &state->home().model());
    BrainPageModel::setShowErrorsNext(false);
    state->home().showErrors();
    EXPECT_EQ(state->home().model().section(), HomeSection::brain);
    EXPECT_TRUE(BrainPageModel::showErrorsNext());
    BrainPageModel::setShowErrorsNext(false);
    m_windows.open(WindowManager::Kind::meetings);
    EXPECT_EQ(state->home().model().section(), HomeSection::meetings);
    m_windows.open(WindowManager::Kind::timeline);
    EXPECT_EQ(m_windows.homeSection(), HomeSection::rewind);
}

TEST_F(AppStateTest, ACallIsSuggestedAndRecordedOnTheAnswerThenStopped)
{
    using namespace Qt::StringLiterals;
    m_recognizer->setSupported({QStringLiteral("en-US")});
    m_probe->processes = QStringList{QStringLiteral("us.zoom.Zoom")};
    m_probe->defaultInput = true;
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startPipeline();
    state->applySettings();
    MeetingServices& meetings = state->meetings();

    for (int second = 0; second < 20 && !meetings.detector().hasSuggestion(); ++second) {
        m_clock.advance(std::chrono::seconds(1));
        bool ticked = false;
        meetings.detectMeeting(true, [&] { ticked = true; });
        ASSERT_TRUE(spinUntil([&] { return ticked; }));
    }
    ASSERT_TRUE(meetings.detector().hasSuggestion()) << "a call app holding the microphone is suggested within 20 s";
    EXPECT_FALSE(meetings.detector().suggestedAppName().isEmpty());
    EXPECT_TRUE(meetings.liveTranslator().panelKey().value_or(QString()).startsWith(QStringLiteral("suggestion-")));
    EXPECT_TRUE(meetings.liveTranslator().panelShown()) << "the side panel offers the call";
    MeetingSideModel& panel = state->meetingPanel().model();
    EXPECT_TRUE(panel.showsCard());
    EXPECT_EQ(panel.title(), u"Meeting in %1?"_s.arg(meetings.detector().suggestedAppName()));

    panel.record(); // the card's Record
    EXPECT_FALSE(meetings.detector().hasSuggestion());
    ASSERT_TRUE(spinUntil([&] { return meetings.recorder().status().kind == Status::Kind::recording; }))
        << meetings.recorder().status().message.toStdString();
    EXPECT_TRUE(state->isMeetingRecording());
    const std::int64_t meetingID = meetings.recorder().status().meetingID;
    EXPECT_EQ(meetings.liveTranslator().meetingID(), meetingID) << "the side panel follows the meeting";
    EXPECT_EQ(meetings.liveTranslator().panelKey(), QStringLiteral("meeting-%1").arg(meetingID));
    EXPECT_EQ(panel.title(), u"Recording the meeting"_s);
    EXPECT_TRUE(panel.showsStop());
    EXPECT_EQ(panel.recordingSince(), meetings.recorder().status().since);

    // While a meeting records, nobody is asked who holds the microphone.
    m_probe->processes.reset();
    bool ticked = false;
    meetings.detectMeeting(true, [&] { ticked = true; });
    ASSERT_TRUE(spinUntil([&] { return ticked; }));
    EXPECT_FALSE(meetings.detector().hasSuggestion());

    bool stopped = false;
    state->stopMeetingRecording([&] { stopped = true; });
    ASSERT_TRUE(spinUntil([&] { return stopped; }, &m_clock));
    EXPECT_FALSE(state->isMeetingRecording());
    const std::optional<MeetingRecord> meeting = state->database()->meetings().meeting(meetingID);
    ASSERT_TRUE(meeting);
    EXPECT_TRUE(meeting->endedAt) << "the stopped meeting is closed";
    EXPECT_TRUE(spinUntil([&] { return !meetings.liveTranslator().meetingID(); }, &m_clock))
        << "the side panel lets the ended meeting go after its linger";
}

// "The meeting could not be recorded" stays under a pause only while it
// holds: a start that wanted a microphone until there is one, the audio
// memory's own failure until the memory is no longer wanted.
TEST_F(AppStateTest, AMeetingFailureIsToldOnlyWhileItHolds)
{
    using namespace Qt::StringLiterals;
    m_recognizer->setSupported({QStringLiteral("en-US")});
    m_audio->setGranted(false, true); // no sound server yet
    m_settings->setIsRecordingEnabled(true);
    m_settings->setDidCompleteOnboarding(true);
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startPipeline();
    state->applySettings();
    settle();
    MeetingServices& meetings = state->meetings();
    const MeetingRecorder& recorder = meetings.recorder();
    const QString failed = u"The meeting could not be recorded: "_s;

    state->toggleMeetingRecording();
    ASSERT_TRUE(spinUntil([&] { return recorder.status().kind == Status::Kind::failed; }));
    state->pauseForOneHour();
    settle();
    meetings.tick(true);
    EXPECT_TRUE(state->captureStatusMessage().startsWith(failed)) << "there is still no microphone";

    m_audio->setGranted(true, true); // the sound server came up
    meetings.recorder().refreshPermissions();
    ASSERT_TRUE(spinUntil([&] { return recorder.status().kind == Status::Kind::idle; }));
    const QString pause = u"Paused until "_s + pauseEndText(m_clock.now().addSecs(AppState::kSnoozeSeconds))
        + u". Nothing is remembered until then."_s;
    EXPECT_EQ(state->captureStatusMessage(), pause);

    // With the microphone there, a start that failed still holds.
    m_audio->setFailure(AudioSource::Microphone, u"The device is busy."_s);
    state->toggleMeetingRecording();
    // The half-started meeting's channels finish on the clock.
    ASSERT_TRUE(spinUntil([&] { return recorder.status().kind == Status::Kind::failed; }, &m_clock));
    meetings.tick(true);
    EXPECT_EQ(state->captureStatusMessage(), failed + u"The device is busy."_s);

    // The audio memory's failure goes once a pause means it is not wanted.
    state->resumeFromPause();
    m_settings->setAmbientAudio(true);
    state->applySettings();
    bool tried = false;
    meetings.updateAmbientAudio(m_clock.now(), [&] { tried = true; });
    ASSERT_TRUE(spinUntil([&] { return tried && recorder.status().kind == Status::Kind::failed; }, &m_clock));
    ASSERT_TRUE(recorder.ambient());
    state->pauseForOneHour();
    meetings.tick(true);
    EXPECT_EQ(recorder.status().kind, Status::Kind::idle);
    EXPECT_FALSE(state->captureStatusMessage().startsWith(failed));
}

// The privacy loop and the meeting probe report to the main thread only what
// can change something; the steps still run every second, a call that starts
// after quiet seconds is found, and every change of the front window arrives.
TEST_F(AppStateTest, TheOnceASecondLoopsKeepRunningAndReportEachPrivacyChange)
{
    DesktopWindow browser{
        .id = 7, .pid = 4242, .appID = QStringLiteral("org.mozilla.firefox"), .appName = {}, .title = QStringLiteral("Notes — Mozilla Firefox"),
        .bounds = {}};
    m_windowList->setActiveWindow(browser);
    m_probe->processes = QStringList{};
    m_accessibilityTrusted = [] { return false; }; // the title alone tells a private window
    m_settings->setIsRecordingEnabled(true);
    m_settings->setDidCompleteOnboarding(true);
    const auto state = makeState();
    ASSERT_TRUE(state->bootstrap());
    // Time runs on while the events are handled.
    const MeetingServices& meetings = state->meetings();
    const QDateTime quietUntil = m_clock.now().addSecs(5);
    ASSERT_TRUE(spinUntil([&] { return m_clock.now() >= quietUntil; }, &m_clock));
    EXPECT_FALSE(meetings.detector().hasSuggestion());
    m_probe->change([](MicrophoneProbeFake& probe) {
        probe.processes = QStringList{QStringLiteral("us.zoom.Zoom")};
        probe.defaultInput = true;
    });
    EXPECT_TRUE(spinUntil([&] { return meetings.detector().hasSuggestion(); }, &m_clock)) << "the call is found with nothing else changing";

    for (const bool privateWindow : {true, false, true}) {
        SCOPED_TRACE(privateWindow);
        browser.title =
            privateWindow ? QStringLiteral("Notes — Mozilla Firefox Private Browsing") : QStringLiteral("Notes — Mozilla Firefox");
        m_windowList->setActiveWindow(browser);
        // The new title shows on screen: capture keeps a frame.
        state->metrics().update([](CaptureCounters& counters) { ++counters.kept; });
        EXPECT_TRUE(spinUntil([&] { return state->monitor().inputs().privateWindow == privateWindow; }, &m_clock));
    }
}

// The text recognizer's language data waits until something needs to read,
// also for a start that records: a screen whose text comes from accessibility
// never loads it.
TEST_F(AppStateTest, TheTextRecognizerIsNotLoadedAtStart)
{
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording);
        auto loads = std::make_shared<std::atomic<int>>(0);
        m_loadOCR = [loads]() -> std::shared_ptr<TextRecognizer> {
            ++*loads;
            return std::make_shared<TextRecognizerFake>();
        };
        m_settings->setIsRecordingEnabled(recording);
        m_settings->setDidCompleteOnboarding(true);
        const auto state = makeState();
        ASSERT_TRUE(state->bootstrap());
        const QDateTime later = m_clock.now().addSecs(3);
        ASSERT_TRUE(spinUntil([&] { return m_clock.now() >= later; }, &m_clock));
        EXPECT_EQ(*loads, 0);
    }
}

TEST_F(AppStateTest, TheAmbientMemoryRunsWhileWantedAndAMeetingTakesOver)
{
    m_recognizer->setSupported({}); // no transcriber yet
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startPipeline();
    m_settings->setAmbientAudio(true);
    MeetingServices& meetings = state->meetings();
    MeetingRecorder& recorder = meetings.recorder();
    const auto step = [&] {
        bool done = false;
        meetings.updateAmbientAudio(m_clock.now(), [&] { done = true; });
        return spinUntil([&] { return done; });
    };

    // Capture paused (recording is off here): not wanted.
    ASSERT_TRUE(step());
    EXPECT_EQ(recorder.status().kind, Status::Kind::idle);

    m_settings->setIsRecordingEnabled(true);
    m_permissions->refresh();
    state->applySettings();
    state->monitor().setRecordingEnabled(true);
    state->monitor().setScreenRecordingGranted(true);
    ASSERT_TRUE(state->monitor().intent().isRunning());
    ASSERT_TRUE(step());
    EXPECT_EQ(recorder.status().kind, Status::Kind::idle) << "nothing to transcribe with: no start, no failure every second";

    m_recognizer->setSupported({QStringLiteral("en-US")});
    ASSERT_TRUE(step());
    ASSERT_EQ(recorder.status().kind, Status::Kind::recording) << recorder.status().message.toStdString();
    EXPECT_TRUE(recorder.ambient());
    EXPECT_FALSE(state->isMeetingRecording()) << "the ambient memory is not a meeting";
    const std::int64_t firstHour = recorder.status().meetingID;

    // An hour on, a new recording takes over.
    m_clock.advance(std::chrono::seconds(MeetingServices::kAmbientRotationSeconds));
    bool rotated = false;
    meetings.updateAmbientAudio(m_clock.now(), [&] { rotated = true; });
    ASSERT_TRUE(spinUntil([&] { return rotated; }, &m_clock));
    ASSERT_EQ(recorder.status().kind, Status::Kind::recording);
    EXPECT_NE(recorder.status().meetingID, firstHour);

    bool started = false;
    meetings.toggleMeetingRecording([&] { started = true; });
    ASSERT_TRUE(spinUntil([&] { return started; }, &m_clock));
    EXPECT_FALSE(recorder.ambient());
    EXPECT_TRUE(state->isMeetingRecording());
    ASSERT_TRUE(step());
    EXPECT_FALSE(recorder.ambient()) << "the ambient rule leaves a meeting alone";
    bool stopped = false;
    state->stopMeetingRecording([&] { stopped = true; });
    ASSERT_TRUE(spinUntil([&] { return stopped; }, &m_clock));
}

TEST_F(AppStateTest, AnEndedMeetingIsSummarisedAndAnAmbientOneTitledOrDropped)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startPipeline();
    m_settings->setSummarizeMeetings(true);
    Database& db = *state->database();
    const auto meetingWithLine = [&](const QDateTime& start, const QDateTime& end, const QString& text) {
        const std::int64_t id = db.meetings().insertMeeting(start, QStringLiteral("en-US"));
        TranscriptSegment line;
        line.meetingID = id;
        line.at = start.addSecs(30);
        line.endAt = line.at.addSecs(10);
        line.speaker = QStringLiteral("you");
        line.text = text;
        db.meetings().insertTranscriptSegment(line);
        db.meetings().endMeeting(id, end);
        return id;
    };
    const QDateTime nineFiftyEight(QDate(2025, 3, 7), QTime(9, 58), Qt::LocalTime);

    // A meeting: summarised without a model from its own sentences.
    const std::int64_t meeting = meetingWithLine(nineFiftyEight, nineFiftyEight.addSecs(1800),
                                                 QStringLiteral("We agreed to ship the harbour report on Friday. Ada writes the summary."));
    std::optional<std::int64_t> summarised;
    QObject::connect(&state->meetings(), &MeetingServices::summaryStored, [&](std::int64_t id) { summarised = id; });
    state->meetings().meetingEnded(meeting, false, false);
    ASSERT_TRUE(spinUntil([&] { return summarised.has_value(); }));
    EXPECT_EQ(*summarised, meeting);
    const std::optional<MeetingRecord> stored = db.meetings().meeting(meeting);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->title.isEmpty());

    // Ambient: titled with its span, or gone when nothing was heard.
    const std::int64_t heard = meetingWithLine(nineFiftyEight, nineFiftyEight.addSecs(3600), QStringLiteral("Coffee is ready."));
    const std::int64_t silent = db.meetings().insertMeeting(nineFiftyEight, QStringLiteral("en-US"));
    db.meetings().endMeeting(silent, nineFiftyEight.addSecs(3600));
    state->meetings().meetingEnded(heard, true, false);
    state->meetings().meetingEnded(silent, true, false);
    ASSERT_TRUE(spinUntil([&] {
        const std::optional<MeetingRecord> titled = db.meetings().meeting(heard);
        return titled && titled->title.startsWith(u"Around you") && !db.meetings().meeting(silent);
    }));
    const QString title = db.meetings().meeting(heard)->title;
    EXPECT_EQ(title, MeetingServices::ambientTitle(nineFiftyEight, nineFiftyEight.addSecs(3600), QLocale()));
    EXPECT_TRUE(title.startsWith(u"Around you \u00B7 9:58")) << title.toStdString();
    EXPECT_TRUE(title.contains(u"\u201310:58")) << title.toStdString();
}

TEST_F(AppStateTest, TheWriterHandsStoredMomentsToTheErrorMemory)
{
    NotificationCenterFake center;
    Notifier notifier(*m_settings, center);
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startPipeline();
    ASSERT_TRUE(state->writer());
    ASSERT_TRUE(state->errorMemory());

    const QDateTime start = m_clock.now();
    const auto show = [&](qint64 secondsIn, const char* text, const char* title = "~/src/app") {
        CaptureRecord record;
        record.capturedAt = start.addSecs(secondsIn);
        record.bundleID = QStringLiteral("kitty");
        record.appName = QStringLiteral("kitty");
        record.windowTitle = QString::fromLatin1(title);
        record.text = QString::fromLatin1(text);
        record.textHash = fnv1a64(record.text); // the writer drops an unchanged window
        m_clock.setNow(record.capturedAt);
        ASSERT_TRUE(state->writer()->enqueue(record));
        state->writer()->flush();
        state->errorMemory()->waitUntilIdle();
        settle();
    };
    const QString signature = QStringLiteral("typeerror: x is undefined");

    show(0, "$ npm run dev\nTypeError: x is undefined");
    std::optional<SeenErrorRecord> error = state->database()->errors().seenError(signature);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isOpen);

    show(20, "edited", "~/src/app/main.js");
    show(40, "webpack compiled successfully");
    error = state->database()->errors().seenError(signature);
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isOpen);
    const QList<FixStep> steps = state->database()->errors().fixSteps(*error);
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[1].title, u"~/src/app/main.js");
    EXPECT_TRUE(center.requests.isEmpty());

    show(3601, "TypeError: x is undefined");
    ASSERT_EQ(center.requests.size(), 1);
    EXPECT_EQ(center.requests[0].title, u"You fixed this error before");
    EXPECT_EQ(center.requests[0].category, QString(Notifier::kErrorCategory));
    EXPECT_EQ(center.requests[0].identifier, QStringLiteral("error-%1").arg(fnv1a64(signature)));

    show(3700, "webpack compiled successfully");
    show(7400, "TypeError: x is undefined");
    EXPECT_EQ(state->database()->errors().seenError(signature)->count, 3);
    EXPECT_EQ(center.requests.size(), 1) << "one notice a day per error";
}

TEST_F(AppStateTest, RewindTurnsAPickedStretchIntoAStoredSkillAndSaysSo)
{
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    CaptureRecord record;
    record.capturedAt = m_clock.now().addSecs(-600);
    record.bundleID = QStringLiteral("kitty");
    record.appName = QStringLiteral("kitty");
    record.windowTitle = QStringLiteral("~/src");
    record.text = QStringLiteral("make release");
    state->database()->captures().insertCapture({record});
    int notices = 0;
    QObject::connect(&SkillsChanged::shared(), &SkillsChanged::changed, state.get(), [&notices] { ++notices; });

    RewindChat& chat = *state->timelineModel().chat();
    ASSERT_TRUE(chat.canBuildSkills());
    state->timelineModel().pickRange(m_clock.now().addSecs(-3600), m_clock.now());
    chat.buildSkill();
    QDeadlineTimer deadline(10'000);
    while ((chat.buildingSkill() || notices == 0) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(chat.lastSkillName(), std::optional(QStringLiteral("Work in kitty"))) << "no model here: the sketch";
    const QList<SkillRecord> skills = state->database()->skills().skills();
    ASSERT_EQ(skills.size(), 1);
    EXPECT_EQ(skills[0].name, QStringLiteral("Work in kitty"));
    EXPECT_EQ(notices, 1);
}

TEST_F(AppStateTest, AWatchedWordOnScreenIsNotifiedOnceInTenMinutes)
{
    NotificationCenterFake center;
    Notifier notifier(*m_settings, center);
    m_settings->setWatchTerms({QStringLiteral("Acme"), QStringLiteral("  ")});
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startServices();
    EXPECT_EQ(state->watch().watchList().terms(), QStringList{QStringLiteral("Acme")});

    const QDateTime start = m_clock.now();
    for (qint64 secondsIn : {0, 599, 600}) {
        state->watch().watchList().scan(QStringLiteral("Offer from ACME Corp"), QStringLiteral("Firefox"), start.addSecs(secondsIn));
        settle();
    }
    ASSERT_EQ(center.requests.size(), 2);
    EXPECT_EQ(center.requests[0].title, u"\u201CAcme\u201D is on screen");
    EXPECT_EQ(center.requests[0].body, u"Seen in Firefox just now. Click to open it in Ask.");
    EXPECT_EQ(center.requests[0].identifier, u"watch-Acme");
    EXPECT_EQ(center.requests[0].userInfo.value(QString(Notifier::kQueryKey)), u"Acme");

    // A change of the setting reaches the list.
    m_settings->setWatchTerms({QStringLiteral("Globex")});
    settle();
    EXPECT_EQ(state->watch().watchList().terms(), QStringList{QStringLiteral("Globex")});
}

TEST_F(AppStateTest, TheImportSwitchStartsAndStopsThePhoneInboxAndQuittingStopsIt)
{
    const auto state = makeState();
    ASSERT_TRUE(state->bootstrap());
    PhoneInbox& inbox = state->phone().inbox();
    EXPECT_EQ(inbox.folder(), m_folder.filePath(QStringLiteral("Downloads")));
    EXPECT_TRUE(inbox.isWatching()) << "on by default once storage is open";
    m_settings->setImportFromPhone(false);
    settle();
    EXPECT_FALSE(inbox.isWatching());
    m_settings->setImportFromPhone(true);
    settle();
    EXPECT_TRUE(inbox.isWatching());

    state->shutdown();
    EXPECT_FALSE(inbox.isWatching());
    EXPECT_FALSE(state->phoneSync().listening());
    m_settings->setImportFromPhone(false);
    m_settings->setImportFromPhone(true);
    settle();
    EXPECT_FALSE(inbox.isWatching()) << "nothing starts again after quitting";
}

// A home without Downloads is an ordinary state: the card says why nothing
// is offered and what to do, the journal has one warning at most, and the
// folder is watched once it is made.
TEST_F(AppStateTest, AMissingDownloadsFolderIsSaidWithWhatToDoAndLoggedAsAWarning)
{
    const QString downloads = m_folder.filePath(QStringLiteral("Downloads"));
    test::LogCapture log;
    const auto state = makeState(); // makes the folder
    ASSERT_TRUE(QDir(downloads).removeRecursively());
    ASSERT_TRUE(state->bootstrap());
    settle();
    const QString problem = state->phone().inboxProblem();
    EXPECT_TRUE(problem.startsWith(QStringLiteral("There is no Downloads folder (%1), so there is nothing to watch.").arg(downloads)))
        << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("Make the folder"))) << "says what to do";
    state->phone().inboxProblem(); // the card asks each time it is drawn
    for (const test::LogCapture::Line& line : log.atLeast(QtCriticalMsg))
        ADD_FAILURE() << "critical: " << line.message.toStdString();
    EXPECT_LE(log.containing(QStringLiteral("could not be watched")).size(), 1u);

    ASSERT_TRUE(QDir().mkpath(downloads));
    EXPECT_TRUE(state->phone().inboxProblem().isEmpty());
    EXPECT_TRUE(state->phone().inbox().isWatching());
}

TEST_F(AppStateTest, ThePrivacyAndStorageCardsEditTheSettingsCaptureUses)
{
    using namespace Qt::Literals::StringLiterals;
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startServices();
    SettingsPages& pages = state->settingsWindow().pages();
    const auto types = [](const QList<SettingsCardView>& views) {
        QStringList types;
        for (const SettingsCardView& view : views)
            types << view.type;
        return types;
    };
    const QList<SettingsCardView> privacy = pages.make(SettingsTab::privacy);
    const QStringList privacyTypes = types(privacy);
    EXPECT_EQ(privacyTypes.mid(0, 4),
              (QStringList{u"ExcludedAppsCard"_s, u"ExcludedSitesCard"_s, u"ExcludedTitlesCard"_s, u"ClipboardCard"_s}));
    const QStringList storageTypes = types(pages.make(SettingsTab::storage));
    EXPECT_LT(storageTypes.indexOf(u"RetentionCard"_s), storageTypes.indexOf(u"PerAppRetentionCard"_s));
    EXPECT_LT(storageTypes.indexOf(u"PerAppRetentionCard"_s), storageTypes.indexOf(u"PreviewQualityCard"_s));
    EXPECT_TRUE(types(pages.make(SettingsTab::meetings)).contains(u"MeetingsSettingsCard"_s));

    // A host typed with a port is stored as the bare host, which covers the port's pages.
    auto* sites = qobject_cast<ExclusionListModel*>(privacy.value(1).properties.value(u"model"_s).value<QObject*>());
    ASSERT_TRUE(sites);
    sites->setDraft(u"Bücher.example:8080"_s);
    EXPECT_TRUE(sites->add());
    settle();
    EXPECT_EQ(m_settings->excludedSites(), QStringList{u"xn--bcher-kva.example"_s});
    EXPECT_TRUE(FrameProcessor::isExcludedSite(u"https://shop.bücher.example:8080/"_s, m_settings->excludedSites()));

    // A change made elsewhere reaches a card on screen.
    int changes = 0;
    QObject::connect(sites, &ExclusionListModel::rowsChanged, [&] { ++changes; });
    m_settings->setExcludedSites({u"example.com"_s});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(sites->rows().size(), 1);
    for (const SettingsCardView& view : privacy)
        delete view.properties.value(u"model"_s).value<QObject*>();

    // The general window reaches the retention manager.
    const QList<SettingsCardView> storage = pages.make(SettingsTab::storage);
    auto* retention = qobject_cast<RetentionCardModel*>(
        storage.value(storageTypes.indexOf(u"RetentionCard"_s)).properties.value(u"model"_s).value<QObject*>());
    ASSERT_TRUE(retention);
    EXPECT_EQ(retention->days(), 30);
    retention->setDays(7);
    settle();
    EXPECT_EQ(m_settings->retentionDays(), 7);
    ASSERT_TRUE(state->retention());
    EXPECT_EQ(state->retention()->retentionDays(), 7);
    for (const SettingsCardView& view : storage)
        delete view.properties.value(u"model"_s).value<QObject*>();
}

} // namespace
} // namespace tavrik

namespace tavrik {
namespace {

TEST_F(AppStateTest, TheShellsEventsStartTheAgentsTheyFire)
{
    m_settings->setWatchTerms({QStringLiteral("Acme")});
    m_settings->setSummarizeMeetings(false);
    const auto state = makeState();
    ASSERT_TRUE(state->prepareStorage());
    state->startServices();
    Database& db = *state->database();
    ASSERT_TRUE(state->workflowRunner());

    const auto save = [&](const QString& name, const QString& trigger, std::optional<QString> value) {
        WorkflowRecord agent;
        agent.name = name;
        agent.prompt = QStringLiteral("Say what happened.");
        agent.trigger = trigger;
        agent.triggerValue = std::move(value);
        agent.notify = false;
        agent.createdAt = m_clock.now();
        return *db.workflows().saveWorkflow(agent).id;
    };
    const std::int64_t watched = save(QStringLiteral("Zanzibar"), QStringLiteral("watched"), QStringLiteral("Zanzibar"));
    const std::int64_t opened = save(QStringLiteral("Ledger"), QStringLiteral("app_opened"), QStringLiteral("com.example.Ledger"));
    const std::int64_t ended = save(QStringLiteral("Notes"), QStringLiteral("meeting_ended"), std::nullopt);
    const std::int64_t day = save(QStringLiteral("Standup"), QStringLiteral("day_started"), std::nullopt);
    const auto runs = [&](std::int64_t id) { return db.workflows().workflowRuns(id, 30); };

    // The agents' words join the setting's after the agents are read again.
    state->agents().refreshTriggers();
    ASSERT_TRUE(spinUntil([&] { return state->watch().watchList().terms().contains(QStringLiteral("Zanzibar")); }));
    EXPECT_EQ(state->watch().watchList().terms(), (QStringList{QStringLiteral("Acme"), QStringLiteral("Zanzibar")}));

    // A word seen twice fires its agent once.
    for (int secondsIn : {0, 700})
        state->watch().watchList().scan(QStringLiteral("Flights to Zanzibar"), QStringLiteral("Firefox"), m_clock.now().addSecs(secondsIn));
    ASSERT_TRUE(spinUntil([&] { return runs(watched).size() == 1; }));
    EXPECT_EQ(runs(watched)[0].trigger, u"\u201CZanzibar\u201D appeared");

    // A meeting ended with summaries off starts its agent at once.
    const std::int64_t meeting = db.meetings().insertMeeting(m_clock.now().addSecs(-1800), QStringLiteral("en-US"));
    db.meetings().endMeeting(meeting, m_clock.now());
    state->meetings().meetingEnded(meeting, false, false);
    ASSERT_TRUE(spinUntil([&] { return runs(ended).size() == 1; }));
    EXPECT_EQ(runs(ended)[0].trigger, u"Meeting ended");

    // The day starts once, and an app agent's app coming to the front while
    // recording fires it; not while capture is snoozed.
    state->dayStarted(QDateTime(QDate(2025, 3, 7), QTime(9, 0), Qt::LocalTime));
    ASSERT_TRUE(spinUntil([&] { return runs(day).size() == 1; }));
    state->agents().frontAppChanged(QStringLiteral("com.example.Ledger"), true, m_clock.now().addSecs(600));
    state->agents().frontAppChanged(QStringLiteral("com.example.Ledger"), true, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return runs(opened).size() == 1; }));
    EXPECT_EQ(runs(opened)[0].trigger, u"com.example.Ledger opened");
}

} // namespace
} // namespace tavrik
