// The tray panel's model over a fake state: which rows show for which
// state, what its actions call, and the per-showing reads of today's time
// and the newest moments (over a real keyed store).
#include "ui/menubar/MenuBarPanelModel.h"
#include "ui/menubar/PopoverPlacement.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/SearchFilter.h"
#include "ui/menubar/FakePanelState.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

// A 1920 x 1080 screen whose panel takes 30 pixels at the top or the bottom,
// and a second screen to its right.
const QRect kBelowTopPanel(0, 30, 1920, 1050);
const QRect kAboveBottomPanel(0, 0, 1920, 1050);
const QRect kRightScreen(1920, 0, 1280, 1024);
const QSize kPopover(280, 300);

TEST(PopoverPlacementTest, HangsUnderTheIconOrStandsOnItAndStaysOnItsScreen)
{
    const struct Case {
        const char* name;
        QRect tray;
        QPoint pointer;
        QRect screen;
        QPoint expected;
    } cases[] = {
        // Centred under the icon (its centre pixel is 1011), 4 pixels below it.
        {"top panel", QRect(1000, 2, 24, 24), {}, kBelowTopPanel, {1011 - 140, 30}},
        {"top panel, icon lower", QRect(1000, 40, 24, 24), {}, kBelowTopPanel, {871, 68}},
        // No room below: above the icon.
        {"bottom panel", QRect(1000, 1054, 24, 24), {}, kAboveBottomPanel, {871, 1054 - 4 - 300}},
        // Pushed inside at the screen's right and left edges.
        {"right corner", QRect(1890, 2, 24, 24), {}, kBelowTopPanel, {1920 - 280, 30}},
        {"left corner", QRect(2, 1054, 24, 24), {}, kAboveBottomPanel, {0, 750}},
        {"second screen", QRect(3180, 2, 24, 24), {}, kRightScreen, {3200 - 280, 30}},
        // The tray host tells no geometry: at the pointer.
        {"pointer", QRect(), {600, 500}, kAboveBottomPanel, {460, 505}},
        {"pointer near the bottom", QRect(), {600, 1000}, kAboveBottomPanel, {460, 1000 - 4 - 300}},
        {"pointer in the corner", QRect(), {1919, 0}, kBelowTopPanel, {1640, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(popoverPosition(c.tray, c.pointer, c.screen, kPopover), c.expected);
    }
    // Larger than the screen: its top left corner stays on it.
    EXPECT_EQ(popoverPosition(QRect(100, 2, 24, 24), {}, QRect(0, 30, 200, 200), kPopover), QPoint(0, 30));
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST(MenuBarPanelModelTest, AStorageProblemHidesThePermissionRowAndTheSwitchNeedsThePermission)
{
    using W = MenuBarPanelModel::Warning;
    const struct Case {
        bool granted, storageProblem;
        W warning;
        MenuBarPanelModel::Window opens;
    } cases[] = {
        {true, false, W::NoWarning, {}},
        {false, false, W::PermissionWarning, MenuBarPanelModel::Window::Onboarding},
        {false, true, W::StorageWarning, MenuBarPanelModel::Window::StorageProblem},
        {true, true, W::StorageWarning, MenuBarPanelModel::Window::StorageProblem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.granted * 10 + c.storageProblem);
        FakePanelState state;
        state.screenGranted = c.granted;
        state.storageProblem = c.storageProblem;
        MenuBarPanelModel model(state.source());
        EXPECT_EQ(model.warning(), c.warning);
        EXPECT_EQ(model.switchEnabled(), c.granted);
        model.openWarning();
        if (c.warning == W::NoWarning)
            EXPECT_TRUE(state.calls.isEmpty());
        else
            EXPECT_EQ(state.calls, QStringList(u"open %1"_s.arg(static_cast<int>(c.opens))));
    }
}

TEST(MenuBarPanelModelTest, PauseRowShowsWhileRecordingOrWhileAPauseIsPending)
{
    const struct Case {
        bool active, pending, shown;
        const char* title;
    } cases[] = {
        {true, false, true, "Pause for 1 hour"},
        {true, true, true, "Resume now"},
        // Recording switched off while a pause is pending: resuming stays possible.
        {false, true, true, "Resume now"},
        {false, false, false, "Pause for 1 hour"},
    };
    FakePanelState state;
    MenuBarPanelModel model(state.source());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active * 10 + c.pending);
        state.recordingActive = c.active;
        state.pausePending = c.pending;
        model.refresh();
        EXPECT_EQ(model.pauseShown(), c.shown);
        EXPECT_EQ(model.pauseTitle(), QString::fromUtf8(c.title));
    }
}

TEST(MenuBarPanelModelTest, TheSuggestionCardShowsOnlyWhileNoMeetingRecordsAndAnswersTheDetector)
{
    FakePanelState state;
    MenuBarPanelModel model(state.source());
    EXPECT_FALSE(model.suggestionShown());

    state.suggestion = u"Zoom"_s;
    // The audio memory records: not a meeting, so the card shows and the row offers a meeting.
    state.meeting = {PanelMeetingState::Status::recording, true, false, QDateTime::currentDateTimeUtc()};
    model.refresh();
    EXPECT_TRUE(model.suggestionShown());
    EXPECT_EQ(model.suggestionTitle(), u"Meeting in Zoom?"_s);
    EXPECT_EQ(model.meetingTitle(), u"Record meeting"_s);

    state.meetingRecording = true;
    model.refresh();
    EXPECT_FALSE(model.suggestionShown()) << "a meeting already records";

    model.acceptSuggestion();
    model.dismissSuggestion();
    EXPECT_EQ(state.calls, (QStringList{u"answer 1"_s, u"answer 0"_s}));
}

TEST(MenuBarPanelModelTest, TheMeetingRowIsBusyStopsOrRecords)
{
    using S = PanelMeetingState::Status;
    using R = MenuBarPanelModel::MeetingRow;
    const struct Case {
        const char* name;
        PanelMeetingState meeting;
        R row;
        QString title;
        const char* call; // of meetingAction, none for the busy row
    } cases[] = {
        {"idle", {S::idle, false, false, {}}, R::Record, u"Record meeting"_s, "record meeting"},
        {"failed", {S::failed, false, false, {}}, R::Record, u"Record meeting"_s, "record meeting"},
        {"audio memory", {S::recording, true, false, QDateTime::currentDateTimeUtc()}, R::Record, u"Record meeting"_s, "record meeting"},
        {"starting", {S::starting, false, false, {}}, R::Busy, u"Starting…"_s, nullptr},
        {"meeting", {S::recording, false, false, QDateTime::currentDateTimeUtc()}, R::Stop, u"Stop meeting"_s, "stop meeting"},
        {"stopping", {S::recording, false, true, QDateTime::currentDateTimeUtc()}, R::Busy, u"Saving the last words…"_s, nullptr},
        {"stopping, back to idle", {S::idle, false, true, {}}, R::Busy, u"Saving the last words…"_s, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePanelState state;
        state.meeting = c.meeting;
        MenuBarPanelModel model(state.source());
        EXPECT_EQ(model.meetingRow(), c.row);
        EXPECT_EQ(model.meetingTitle(), c.title);
        model.meetingAction();
        EXPECT_EQ(state.calls, c.call ? QStringList(QString::fromLatin1(c.call)) : QStringList());
    }
}

TEST(MenuBarPanelModelTest, KeyCapsFollowTheStoredShortcutsAndNotSetShowsNone)
{
    FakePanelState state;
    MenuBarPanelModel model(state.source());
    EXPECT_EQ(model.askKeys(), (QStringList{u"Ctrl"_s, u"Alt"_s, u"Space"_s}));
    EXPECT_EQ(model.rewindKeys(), (QStringList{u"Ctrl"_s, u"Alt"_s, u"R"_s}));
    EXPECT_TRUE(model.rememberKeys().isEmpty()) << "Not set";
    EXPECT_TRUE(model.recordScreenKeys().isEmpty()) << "removed";

    state.shortcuts[PanelShortcut::search] = u"Not set"_s;
    model.refresh();
    EXPECT_TRUE(model.askKeys().isEmpty());
}

TEST(MenuBarPanelModelTest, EachShowingAppendsTodaysCapturedTimeToTheHeadline)
{
    QTemporaryDir dir;
    FakePanelState state;
    state.database = std::make_shared<Database>(dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
    MenuBarPanelModel model(state.source());
    EXPECT_EQ(model.headline(), u"Recording"_s) << "nothing read before the first showing";

    const struct Case {
        double seconds;
        bool fails;
        const char* shown;
    } cases[] = {
        {3599, false, "Recording · 59m today"},
        {3725, false, "Recording · 1h 02m today"},
        {0, false, "Recording · 0m today"},
        {7300, true, "Recording · 0m today"}, // a failed read counts as nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        state.capturedSeconds = c.seconds;
        state.readsFail = c.fails;
        model.showing();
        settle();
        EXPECT_EQ(model.headline(), QString::fromUtf8(c.shown));
    }

    state.capturedSeconds = 3725;
    state.readsFail = false;
    model.showing();
    settle();
    // Storage closed: nothing is read, and the last time stays.
    state.database.reset();
    state.reads = 0;
    state.headline = u"Paused"_s;
    model.refresh();
    model.showing();
    settle();
    EXPECT_EQ(state.reads, 0);
    EXPECT_EQ(model.headline(), u"Paused · 1h 02m today"_s);
}

TEST(MenuBarPanelModelTest, TheNewestMomentsNameTheirWindowOrAppAndOpenRewindThere)
{
    QTemporaryDir dir;
    FakePanelState state;
    state.database = std::make_shared<Database>(dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
    MenuBarPanelSource source = state.source();
    source.recentMoments = [](Database& database, const QDateTime&) { return database.captures().recentCaptures(SearchFilter{}, 3); };
    MenuBarPanelModel model(std::move(source));
    RecentMomentsModel& moments = *model.moments();
    const auto titles = [&moments] {
        QStringList shown;
        for (int row = 0; row < moments.rowCount(); ++row)
            shown << moments.data(moments.index(row), RecentMomentsModel::TitleRole).toString();
        return shown;
    };

    model.showing();
    settle();
    EXPECT_EQ(moments.rowCount(), 0) << "an empty store lists nothing";

    const auto insert = [&state](const QString& app, const QString& title) {
        CaptureRecord record;
        record.capturedAt = QDateTime::currentDateTimeUtc();
        record.bundleID = u"org.example."_s + app.toLower();
        record.appName = app;
        record.windowTitle = title;
        record.text = u"words on screen"_s;
        return state.database->captures().insertCapture({record}).front();
    };
    insert(u"Files"_s, u"Documents"_s);
    const std::int64_t newest = insert(u"Terminal"_s, QString());
    model.showing();
    settle();
    EXPECT_EQ(titles(), (QStringList{u"Terminal"_s, u"Documents"_s})) << "fewer than three, an empty title names the app";
    EXPECT_EQ(moments.data(moments.index(0), RecentMomentsModel::BundleIDRole).toString(), u"org.example.terminal"_s);

    insert(u"Editor"_s, u"notes.txt"_s);
    insert(u"Browser"_s, u"News"_s);
    EXPECT_EQ(titles().size(), 2) << "not refreshed until the next showing";
    model.showing();
    settle();
    EXPECT_EQ(titles(), (QStringList{u"News"_s, u"notes.txt"_s, u"Terminal"_s}));

    model.openMoment(2);
    model.openMoment(3); // gone: nothing
    EXPECT_EQ(state.calls, QStringList(u"moment %1"_s.arg(newest)));

    state.readsFail = true;
    MenuBarPanelModel failing(state.source());
    failing.showing();
    settle();
    EXPECT_EQ(failing.moments()->rowCount(), 0) << "a failed read lists nothing";
}

TEST(MenuBarPanelModelTest, FollowsTheStateAndNotifiesOnlyRealChanges)
{
    FakePanelState state;
    MenuBarPanelModel model(state.source());
    int changes = 0;
    QObject::connect(&model, &MenuBarPanelModel::changed, [&changes] { ++changes; });

    model.refresh();
    EXPECT_EQ(changes, 0) << "nothing changed";

    state.screenRecording = true;
    state.capturing = false;
    model.refresh();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.screenTitle(), u"Stop screen recording"_s);
    EXPECT_FALSE(model.capturing());
    state.screenRecording = false;
    model.refresh();
    EXPECT_EQ(model.screenTitle(), u"Record screen…"_s);
}

TEST(MenuBarPanelModelTest, ActionsCallThroughAndTheSwitchSnapsBackWhenTheWriteDidNotTake)
{
    FakePanelState state;
    MenuBarPanelModel model(state.source());
    int changes = 0;
    QObject::connect(&model, &MenuBarPanelModel::changed, [&changes] { ++changes; });

    model.togglePause();
    EXPECT_EQ(model.pauseTitle(), MenuBarPanelModel::kResumeTitle) << "the row turns at once";
    model.togglePause();
    model.openWindow(MenuBarPanelModel::Window::Timeline);
    model.rememberNow();
    model.toggleScreenRecording();
    model.quit();
    EXPECT_EQ(state.calls,
              (QStringList{u"pause"_s, u"resume"_s, u"open %1"_s.arg(static_cast<int>(PanelWindow::timeline)), u"rememberNow"_s,
                           u"screen"_s, u"quit"_s}));

    // The fake ignores the write: the view is told again, so a flipped
    // switch goes back to the stored value.
    changes = 0;
    model.setRecordingEnabled(false);
    EXPECT_EQ(state.calls.last(), u"setRecordingEnabled 0"_s);
    EXPECT_TRUE(model.recordingEnabled());
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace tavrik
