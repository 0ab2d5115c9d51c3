// The paste keystroke against a real X server (Xvfb with openbox, windows in
// helper processes): it waits its delay on the injected clock, reaches the
// named window once, and types nothing once another window is active.
#include "speech/dictation/VoiceInput.h"

#include "platform/identity/AppIdentity.h"
#include "platform/x11/AppLauncherX11.h"
#include "platform/x11/WindowListX11.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using test::TestWindow;
using test::waitUntil;
using test::XvfbSession;

class VoicePasteX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        x = XvfbSession::start();
        if (!x->isRunning())
            GTEST_SKIP() << x->skipReason().toStdString();
        if (!x->run(QStringLiteral("xdotool"), {QStringLiteral("version")}))
            GTEST_SKIP() << "xdotool is not installed";
        apps = std::make_shared<AppLauncherX11>(std::make_shared<const DesktopEntryIndex>(QStringList{}));
    }

    bool activate(const TestWindow& w)
    {
        return x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), w.windowID()})
            && waitUntil([&] {
                   const auto active = list.activeWindow();
                   return active && QString::number(active->id) == w.windowID();
               });
    }

    // Runs the keystroke's delay out and lets it reach the server.
    void runOut()
    {
        clock.advance(VoiceInput::kPasteDelay);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<XvfbSession> x;
    std::shared_ptr<AppLauncherX11> apps;
    WindowListX11 list{std::make_shared<const AppIdentity>(std::make_shared<const DesktopEntryIndex>(QStringList{}))};
    ManualClock clock;
};

TEST_F(VoicePasteX11Test, TypesCtrlVOnceIntoTheNamedWindowAndNothingAfterTheUserMovedOn)
{
    auto editor = TestWindow::open({QStringLiteral("editor-app"), QStringLiteral("Editor"), Qt::gray, QRect(100, 100, 300, 200)});
    auto chat = TestWindow::open({QStringLiteral("chat-app"), QStringLiteral("Chat"), Qt::gray, QRect(500, 100, 300, 200)});
    ASSERT_TRUE(editor && chat);
    ASSERT_TRUE(activate(*editor));
    const std::uint32_t editorID = editor->windowID().toUInt();

    TimerHandle keystroke = VoiceInput::paste(clock, apps, [editorID] { return editorID; });
    clock.advance(VoiceInput::kPasteDelay - Clock::Duration(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->typedKeys(), QStringList{}) << "not before the window had time to take the focus";
    clock.advance(Clock::Duration(1));
    std::optional<QStringList> typed;
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        typed = editor->typedKeys();
        return !typed || !typed->isEmpty();
    }));
    EXPECT_EQ(typed, QStringList{u"Ctrl+V"_qs});

    // The user went to another window before the keystroke was due.
    keystroke = VoiceInput::paste(clock, apps, [editorID] { return editorID; });
    ASSERT_TRUE(activate(*chat));
    runOut();
    // A round trip through each helper: keys sent would have arrived by now.
    EXPECT_EQ(chat->typedKeys(), QStringList{});
    EXPECT_EQ(editor->typedKeys(), QStringList{u"Ctrl+V"_qs});

    // A caller that can name no window sends nothing, even to the active one.
    keystroke = VoiceInput::paste(clock, apps, [] { return std::uint32_t(0); });
    runOut();
    EXPECT_EQ(chat->typedKeys(), QStringList{});
}

} // namespace
} // namespace tavrik
