// Bringing apps forward and pasting against a real X server (Xvfb with
// openbox, windows in helper processes); starting apps from desktop entries
// in a temporary applications folder, with a helper that writes down the
// arguments it was given.
#include "platform/identity/AppIdentity.h"
#include "platform/wayland/AppLauncherWayland.h"
#include "platform/x11/AppLauncherX11.h"
#include "platform/x11/WindowListX11.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using test::TestWindow;
using test::waitUntil;
using test::XvfbSession;

// A folder of desktop entries whose programs report to files beside them.
class Applications {
public:
    Applications() { QDir(m_dir.path()).mkpath(QStringLiteral("applications")); }

    QString folder() const { return m_dir.filePath(QStringLiteral("applications")); }
    QString reportPath(const QString& id) const { return m_dir.filePath(id + QStringLiteral(".report")); }
    QString workPath() const { return m_dir.path(); }

    // `keys` go into the [Desktop Entry] group after Type and Name; "@report@"
    // in them stands for the entry's report file, "@probe@" for the helper.
    void add(const QString& id, QString keys)
    {
        keys.replace(QStringLiteral("@report@"), reportPath(id)).replace(QStringLiteral("@probe@"), QStringLiteral(TAVRIK_ARGS_PROBE_PATH));
        QFile file(QDir(folder()).filePath(id + QStringLiteral(".desktop")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Probe " + id.toUtf8() + '\n' + keys.toUtf8() + '\n');
    }

    std::shared_ptr<const DesktopEntryIndex> index() const { return std::make_shared<const DesktopEntryIndex>(QStringList{folder()}); }

    // The helper's working directory and arguments, once it has written them.
    QStringList waitForReport(const QString& id) const
    {
        QFile file(reportPath(id));
        if (!waitUntil([&] { return file.exists(); }) || !file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
};

TEST(AppLauncherLaunchTest, StartsTheEntrysCommandWithLiteralArguments)
{
    Applications apps;
    // As written in a desktop file: "\\$" is "\$" once the value's escapes
    // are undone, and a literal "$" once the quoting is.
    apps.add(QStringLiteral("probe"),
             QStringLiteral("Icon=probe-icon\nPath=%1\n"
                            "Exec=\"@probe@\" \"@report@\" \"two  words\" \"\\\\$HOME; rm -rf x\" %c %i %U")
                 .arg(apps.workPath()));
    AppLauncherX11 launcher(apps.index());

    ASSERT_TRUE(launcher.launch(QStringLiteral("probe")));
    EXPECT_EQ(apps.waitForReport(QStringLiteral("probe")),
              (QStringList{apps.workPath(), u"two  words"_qs, u"$HOME; rm -rf x"_qs, u"Probe probe"_qs, u"--icon"_qs, u"probe-icon"_qs}));
}

TEST(AppLauncherLaunchTest, RefusesWhatItCannotStartFaithfully)
{
    Applications apps;
    apps.add(QStringLiteral("terminal"), QStringLiteral("Terminal=true\nExec=@probe@ @report@"));
    apps.add(QStringLiteral("uninstalled"), QStringLiteral("TryExec=/nonexistent/tavrik-probe\nExec=@probe@ @report@"));
    apps.add(QStringLiteral("shell-line"), QStringLiteral("Exec=@probe@ @report@; touch @report@"));
    apps.add(QStringLiteral("no-command"), QStringLiteral("Exec="));
    apps.add(QStringLiteral("missing-program"), QStringLiteral("Exec=/nonexistent/tavrik-probe @report@"));
    AppLauncherX11 launcher(apps.index());

    for (const char* id : {"terminal", "uninstalled", "shell-line", "no-command", "missing-program", "not-installed-at-all"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(launcher.launch(QString::fromLatin1(id)));
    }
}

// Wayland lets no app raise or type into another's window: bringing an app
// forward falls through to its desktop entry, and pasting is refused so the
// caller leaves the text on the clipboard.
TEST(AppLauncherLaunchTest, OnWaylandAnAppComesForwardThroughItsEntry)
{
    Applications apps;
    apps.add(QStringLiteral("probe"), QStringLiteral("Exec=\"@probe@\" \"@report@\" %U"));
    apps.add(QStringLiteral("terminal"), QStringLiteral("Terminal=true\nExec=@probe@ @report@"));
    AppLauncherWayland launcher(apps.index());

    EXPECT_FALSE(launcher.activate(QStringLiteral("probe")));
    EXPECT_EQ(launcher.activateOrLaunch(QStringLiteral("probe")), AppLauncher::Outcome::launched);
    EXPECT_FALSE(apps.waitForReport(QStringLiteral("probe")).isEmpty());
    EXPECT_EQ(launcher.activateOrLaunch(QStringLiteral("terminal")), AppLauncher::Outcome::notFound);
    EXPECT_FALSE(launcher.pasteInto(42));
}

class AppLauncherX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        x = XvfbSession::start();
        if (!x->isRunning())
            GTEST_SKIP() << x->skipReason().toStdString();
    }

    std::unique_ptr<TestWindow> window(const QString& wmClass, QRect geometry)
    {
        return TestWindow::open({wmClass, wmClass, Qt::gray, geometry});
    }

    bool xdotool(const QString& verb, const TestWindow& w) const
    {
        return x->run(QStringLiteral("xdotool"), {verb, QStringLiteral("--sync"), w.windowID()});
    }

    bool isActive(const TestWindow& w)
    {
        const auto active = list.activeWindow();
        return active && QString::number(active->id) == w.windowID();
    }

    std::unique_ptr<XvfbSession> x;
    Applications apps;
    WindowListX11 list{std::make_shared<const AppIdentity>(std::make_shared<const DesktopEntryIndex>(QStringList{}))};
};

TEST_F(AppLauncherX11Test, ActivatesAndRaisesTheAppsFrontmostWindow)
{
    auto older = window(QStringLiteral("notes-app"), QRect(100, 100, 300, 200));
    auto newer = window(QStringLiteral("notes-app"), QRect(150, 150, 300, 200));
    auto other = window(QStringLiteral("mail-app"), QRect(200, 200, 300, 200));
    ASSERT_TRUE(older && newer && other);
    // Stacking, front to back: mail, newer notes, older notes.
    ASSERT_TRUE(xdotool(QStringLiteral("windowactivate"), *older));
    ASSERT_TRUE(xdotool(QStringLiteral("windowactivate"), *newer));
    ASSERT_TRUE(xdotool(QStringLiteral("windowactivate"), *other));
    ASSERT_TRUE(waitUntil([&] { return isActive(*other); }));
    AppLauncherX11 launcher(apps.index());

    ASSERT_TRUE(launcher.activate(QStringLiteral("notes-app")));
    ASSERT_TRUE(waitUntil([&] { return isActive(*newer); }));
    ASSERT_TRUE(waitUntil([&] { return QString::number(list.windows().front().id) == newer->windowID(); }));

    // A minimised app is running too: it comes back rather than starting again.
    ASSERT_TRUE(xdotool(QStringLiteral("windowminimize"), *other));
    EXPECT_EQ(launcher.activateOrLaunch(QStringLiteral("mail-app")), AppLauncher::Outcome::activated);
    ASSERT_TRUE(waitUntil([&] { return isActive(*other); }));

    EXPECT_FALSE(launcher.activate(QStringLiteral("calendar-app")));
    EXPECT_FALSE(launcher.activate(QString()));
}

TEST_F(AppLauncherX11Test, LaunchesWhatIsNotRunningAndReportsWhatIsNeither)
{
    auto running = window(QStringLiteral("probe"), QRect(100, 100, 300, 200));
    ASSERT_TRUE(running);
    apps.add(QStringLiteral("probe"), QStringLiteral("Exec=@probe@ @report@ first"));
    apps.add(QStringLiteral("other-probe"), QStringLiteral("Exec=@probe@ @report@ second"));
    AppLauncherX11 launcher(apps.index());

    EXPECT_EQ(launcher.activateOrLaunch(QStringLiteral("probe")), AppLauncher::Outcome::activated);
    EXPECT_EQ(launcher.activateOrLaunch(QStringLiteral("other-probe")), AppLauncher::Outcome::launched);
    EXPECT_EQ(apps.waitForReport(QStringLiteral("other-probe")).value(1), u"second");
    EXPECT_EQ(launcher.activateOrLaunch(QStringLiteral("calendar-app")), AppLauncher::Outcome::notFound);
    EXPECT_FALSE(QFile::exists(apps.reportPath(QStringLiteral("probe"))));
}

TEST_F(AppLauncherX11Test, PastesOnlyWhileTheWindowIsActive)
{
    auto editor = window(QStringLiteral("editor-app"), QRect(100, 100, 300, 200));
    auto chat = window(QStringLiteral("chat-app"), QRect(500, 100, 300, 200));
    ASSERT_TRUE(editor && chat);
    // The window manager gives a new window the focus when it gets to it: on a
    // busy machine that can come after the editor was brought forward, so the
    // last window is settled first.
    ASSERT_TRUE(xdotool(QStringLiteral("windowactivate"), *chat));
    ASSERT_TRUE(waitUntil([&] { return isActive(*chat); }));
    AppLauncherX11 launcher(apps.index());
    ASSERT_TRUE(launcher.activate(QStringLiteral("editor-app")));
    ASSERT_TRUE(waitUntil([&] { return isActive(*editor); }));
    const std::uint32_t editorID = editor->windowID().toUInt();

    ASSERT_TRUE(launcher.pasteInto(editorID));
    // The helper may report before its event thread has handed the keys on.
    std::optional<QStringList> typed;
    EXPECT_TRUE(waitUntil([&] {
        typed = editor->typedKeys();
        return !typed || !typed->isEmpty();
    }));
    EXPECT_EQ(typed, QStringList{u"Ctrl+V"_qs});

    // The user went on to another window before the paste came.
    ASSERT_TRUE(xdotool(QStringLiteral("windowactivate"), *chat));
    ASSERT_TRUE(waitUntil([&] { return isActive(*chat); }));
    EXPECT_FALSE(launcher.pasteInto(editorID));
    EXPECT_FALSE(launcher.pasteInto(0));
    EXPECT_EQ(chat->typedKeys(), QStringList{});
    EXPECT_EQ(editor->typedKeys(), QStringList{u"Ctrl+V"_qs});
}

} // namespace
} // namespace tavrik
