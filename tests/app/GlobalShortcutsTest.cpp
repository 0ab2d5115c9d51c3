#include "app/GlobalShortcuts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using Key = AppSettings::Key;

KeyCombination altShift(Qt::Key key)
{
    return {key, Qt::AltModifier | Qt::ShiftModifier};
}

// The shortcuts over fake hotkeys and settings in a temporary INI file; each
// handler records its name.
class GlobalShortcutsTest : public ::testing::Test {
protected:
    GlobalShortcuts::Handlers handlers()
    {
        const auto record = [this](const char* name) { return [this, name] { calls << QString::fromLatin1(name); }; };
        return {record("search"), record("rewind"), record("remember"), record("recordScreen")};
    }

    // The handlers a press of the combination ran; empty when none is registered.
    QStringList press(const KeyCombination& combination)
    {
        calls.clear();
        hotkeys.release(combination);
        return calls;
    }

    QTemporaryDir folder;
    AppSettings settings{std::make_unique<QSettings>(folder.filePath(QStringLiteral("Tavrik.ini")), QSettings::IniFormat)};
    GlobalHotkeysFake hotkeys;
    QStringList calls;
};

TEST_F(GlobalShortcutsTest, EachDefaultCombinationRunsItsOwnHandler)
{
    GlobalShortcuts shortcuts(hotkeys, settings);
    shortcuts.applySettings(settings);
    EXPECT_EQ(hotkeys.count(), 0u) << "registered before the handlers are known";

    shortcuts.registerGlobalShortcuts(handlers());
    const std::pair<Qt::Key, const char*> cases[] = {
        {Qt::Key_Space, "search"}, {Qt::Key_R, "rewind"}, {Qt::Key_M, "remember"}, {Qt::Key_5, "recordScreen"}};
    for (const auto& [key, name] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(press(altShift(key)), QStringList{QString::fromLatin1(name)});
    }
    for (const Key name : AppSettings::kShortcutNames) {
        EXPECT_TRUE(shortcuts.observes(name));
        EXPECT_EQ(shortcuts.problem(name), std::nullopt);
    }
    EXPECT_FALSE(shortcuts.observes(Key::isRecordingEnabled));
}

TEST_F(GlobalShortcutsTest, RecordedTradedAndRemovedCombinationsAreRegisteredAgain)
{
    GlobalShortcuts shortcuts(hotkeys, settings);
    shortcuts.registerGlobalShortcuts(handlers());

    settings.setShortcut(Key::search, KeyCombination{Qt::Key_K, Qt::ControlModifier | Qt::AltModifier});
    shortcuts.applySettings(settings);
    EXPECT_TRUE(press(altShift(Qt::Key_Space)).isEmpty());
    EXPECT_EQ(press({Qt::Key_K, Qt::ControlModifier | Qt::AltModifier}), QStringList{QStringLiteral("search")});

    // Two names trade their combinations in one application.
    settings.setShortcut(Key::rewind, altShift(Qt::Key_M));
    settings.setShortcut(Key::remember, altShift(Qt::Key_R));
    shortcuts.applySettings(settings);
    EXPECT_EQ(press(altShift(Qt::Key_M)), QStringList{QStringLiteral("rewind")});
    EXPECT_EQ(press(altShift(Qt::Key_R)), QStringList{QStringLiteral("remember")});
    EXPECT_EQ(shortcuts.problem(Key::rewind), std::nullopt);
    EXPECT_EQ(shortcuts.problem(Key::remember), std::nullopt);

    settings.setShortcut(Key::recordScreen, std::nullopt);
    shortcuts.applySettings(settings);
    EXPECT_TRUE(press(altShift(Qt::Key_5)).isEmpty());
    EXPECT_EQ(hotkeys.count(), 3u);
    EXPECT_EQ(shortcuts.problem(Key::recordScreen), std::nullopt);
}

TEST_F(GlobalShortcutsTest, CombinationInUseIsReportedTriedAgainAndReleasedAtTheEnd)
{
    bool heldElsewhere = true;
    hotkeys.takenElsewhere = [&](const KeyCombination& c) { return heldElsewhere && c == altShift(Qt::Key_Space); };
    {
        GlobalShortcuts shortcuts(hotkeys, settings);
        shortcuts.registerGlobalShortcuts(handlers());
        EXPECT_EQ(shortcuts.problem(Key::search), QStringLiteral("Alt+Shift+Space is already in use."));
        EXPECT_EQ(hotkeys.count(), 3u);
        EXPECT_EQ(press(altShift(Qt::Key_R)), QStringList{QStringLiteral("rewind")});

        // One name's combination recorded for another: the first keeps it.
        settings.setShortcut(Key::remember, altShift(Qt::Key_R));
        heldElsewhere = false;
        shortcuts.applySettings(settings);
        EXPECT_EQ(shortcuts.problem(Key::remember), QStringLiteral("Alt+Shift+R is already in use."));
        EXPECT_EQ(press(altShift(Qt::Key_R)), QStringList{QStringLiteral("rewind")});
        // The other application let go, and the next application took it.
        EXPECT_EQ(shortcuts.problem(Key::search), std::nullopt);
        EXPECT_EQ(press(altShift(Qt::Key_Space)), QStringList{QStringLiteral("search")});
    }
    EXPECT_EQ(hotkeys.count(), 0u);
}

} // namespace
} // namespace tavrik
