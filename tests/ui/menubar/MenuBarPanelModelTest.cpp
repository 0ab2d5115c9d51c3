#include "ui/menubar/MenuBarPanelModel.h"
#include "ui/menubar/PopoverPlacement.h"

#include "ui/menubar/FakePanelState.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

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

TEST(MenuBarPanelModelTest, FollowsTheStateAndNotifiesOnlyRealChanges)
{
    FakePanelState state;
    MenuBarPanelModel model(state.source());
    int changes = 0;
    QObject::connect(&model, &MenuBarPanelModel::changed, [&changes] { ++changes; });
    EXPECT_EQ(model.title(), QStringLiteral("Tavrik is awake"));
    EXPECT_EQ(model.message(), QStringLiteral("Remembering your screen."));
    EXPECT_TRUE(model.storageLine().isEmpty());
    EXPECT_TRUE(model.recordingEnabled());

    model.refresh();
    EXPECT_EQ(changes, 0) << "nothing changed";

    state.title = QStringLiteral("Tavrik needs permission");
    state.storageError = QStringLiteral("Tavrik can't find the key to your memories");
    state.recordingEnabled = false;
    model.refresh();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.title(), QStringLiteral("Tavrik needs permission"));
    EXPECT_EQ(model.storageLine(), QStringLiteral("Tavrik can't find the key to your memories"));
    EXPECT_FALSE(model.recordingEnabled());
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
    model.rememberNow();
    model.quit();
    EXPECT_EQ(state.calls,
              QStringList({QStringLiteral("pause"), QStringLiteral("resume"), QStringLiteral("rememberNow"), QStringLiteral("quit")}));

    // The fake ignores the write: the view is told again, so a flipped
    // switch goes back to the stored value.
    changes = 0;
    model.setRecordingEnabled(false);
    EXPECT_EQ(state.calls.last(), QStringLiteral("setRecordingEnabled 0"));
    EXPECT_TRUE(model.recordingEnabled());
    EXPECT_EQ(changes, 1);
}

TEST(MenuBarPanelModelTest, TheMeetingRowStartsAndStopsARecordingAndNamesWhatItWillDo)
{
    FakePanelState state;
    MenuBarPanelModel model(state.source());
    model.refresh();
    EXPECT_EQ(model.meetingTitle(), QStringLiteral("Record meeting"));
    int changes = 0;
    QObject::connect(&model, &MenuBarPanelModel::changed, [&] { ++changes; });

    model.toggleMeeting();
    EXPECT_TRUE(model.meetingRecording());
    EXPECT_EQ(model.meetingTitle(), QStringLiteral("Stop meeting recording"));
    EXPECT_EQ(changes, 1);
    model.toggleMeeting();
    EXPECT_EQ(model.meetingTitle(), QStringLiteral("Record meeting"));
    EXPECT_EQ(state.calls, (QStringList{QStringLiteral("toggleMeeting"), QStringLiteral("toggleMeeting")}));
}

} // namespace
} // namespace tavrik
