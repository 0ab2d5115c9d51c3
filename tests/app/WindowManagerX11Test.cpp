// The window manager's windows on a private X display with openbox and two
// monitors: built once, panels at the pointer, visibility following map and
// unmap, frames saved. Its own main: the Qt GUI application must connect to
// the private display, so the display comes first.
#include "app/WindowManager.h"

#include "app/NoteServices.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "platform/x11/FloatingWindowsX11.h"
#include "support/XvfbSession.h"
#include "ui/design/WindowVisibility.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace tavrik {
namespace {

using test::waitUntil;
using Kind = WindowManager::Kind;

test::XvfbSession* display = nullptr;

// Left monitor primary, a smaller one to its right.
const QRect kLeft(0, 0, 1920, 1080);
const QRect kRight(1920, 0, 1280, 1024);

class WindowManagerX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!display->isRunning())
            GTEST_SKIP() << display->skipReason().toStdString();
        ASSERT_TRUE(m_folder.isValid());
        m_frames = std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        m_windows.setFrameStore(m_frames.get());
        for (Kind kind : {Kind::home, Kind::settings, Kind::search})
            m_windows.setRootView(kind, {QStringLiteral("QtQuick"), QStringLiteral("Rectangle"), [this, kind] {
                                             ++m_builds[kind];
                                             return QVariantMap{{QStringLiteral("color"), QStringLiteral("steelblue")}};
                                         }});
    }

    bool xdotool(const QString& command, const QQuickWindow& window, const QStringList& more = {}) const
    {
        return display->run(QStringLiteral("xdotool"), QStringList{command, QString::number(window.winId())} + more);
    }

    static bool visible(QQuickWindow* window)
    {
        const WindowVisibility* visibility = PipAnimations::visibilityOf(window);
        return visibility && visibility->isVisible();
    }

    QTemporaryDir m_folder;
    std::unique_ptr<QSettings> m_frames;
    WindowManager m_windows;
    QHash<Kind, int> m_builds;
};

TEST_F(WindowManagerX11Test, SearchPanelOpensActiveOnTheMonitorUnderThePointer)
{
    int asked = 0;
    m_windows.setFrontAppProvider([&asked]() -> std::optional<QString> {
        ++asked;
        return QStringLiteral("org.gnome.TextEditor");
    });
    ASSERT_TRUE(display->movePointer({2500, 500}));
    m_windows.open(Kind::search);
    QQuickWindow* panel = m_windows.window(Kind::search);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
    // Centred on the right monitor, 28 % of its free height below its top.
    EXPECT_TRUE(waitUntil([&] { return panel->geometry() == QRect(1920 + 190, 96, 900, 680); }))
        << panel->geometry().x() << "," << panel->geometry().y();
    // X11 gives keys only to the active window.
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == panel; }));
    // The front app was read before the panel took the focus, and only then.
    EXPECT_EQ(m_windows.frontAppBeforePanel(), QStringLiteral("org.gnome.TextEditor"));
    m_windows.open(Kind::search);
    EXPECT_EQ(asked, 1) << "opening a panel already in front is not a new showing";

    m_windows.close(Kind::search);
    ASSERT_TRUE(waitUntil([&] { return !panel->isExposed(); }));
    ASSERT_TRUE(display->movePointer({300, 900}));
    m_windows.open(Kind::search);
    EXPECT_TRUE(waitUntil([&] { return panel->isExposed() && panel->geometry() == QRect(510, 112, 900, 680); }))
        << panel->geometry().x() << "," << panel->geometry().y();
    EXPECT_EQ(asked, 2);
}

// The panel's clear corners show black on a desktop that does not composite,
// so there it is drawn square and opaque; rounded on a see-through window
// only while something composites it.
TEST_F(WindowManagerX11Test, SearchPanelIsRoundedOnlyWhereItsCornersCanBeSeenThrough)
{
    FloatingWindowsX11 desktop(display->display());
    ASSERT_FALSE(desktop.composited()) << "openbox does not composite";
    bool composited = true;
    m_windows.setCompositedProbe([&composited] { return composited; });
    m_windows.open(Kind::search);
    QQuickWindow* panel = m_windows.window(Kind::search);
    ASSERT_TRUE(panel);
    QQuickItem* view = panel->contentItem()->childItems().value(0);
    ASSERT_TRUE(view);
    EXPECT_EQ(panel->requestedFormat().alphaBufferSize(), 8);
    EXPECT_EQ(panel->color().alpha(), 0);
    EXPECT_TRUE(view->property("rounded").toBool());

    // The compositor stops while the panel is hidden: square from the next showing.
    m_windows.close(Kind::search);
    composited = false;
    m_windows.open(Kind::search);
    EXPECT_EQ(panel->color().alpha(), 255);
    EXPECT_FALSE(view->property("rounded").toBool());

    // Made where nothing composites: no see-through visual, and square even
    // when a compositor starts later.
    m_windows.discard(Kind::search);
    m_windows.setCompositedProbe([&desktop] { return desktop.composited(); });
    m_windows.open(Kind::search);
    panel = m_windows.window(Kind::search);
    ASSERT_TRUE(panel);
    EXPECT_LE(panel->requestedFormat().alphaBufferSize(), 0);
    EXPECT_EQ(panel->color().alpha(), 255);
    composited = true;
    m_windows.setCompositedProbe([&composited] { return composited; });
    m_windows.close(Kind::search);
    m_windows.open(Kind::search);
    EXPECT_FALSE(panel->contentItem()->childItems().value(0)->property("rounded").toBool());
}

// The note panel, with its real view, goes where the pointer is each time it
// is shown, takes the keys into its field, and Escape hides it unsaved.
TEST_F(WindowManagerX11Test, NotePanelOpensFocusedOnTheMonitorUnderThePointer)
{
    qputenv("TAVRIK_DATA_DIR", m_folder.path().toUtf8());
    auto db = std::make_shared<Database>(m_folder.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
    CaptureRecord record;
    record.capturedAt = QDateTime::currentDateTimeUtc();
    record.appName = QStringLiteral("Editor");
    record.text = QStringLiteral("on screen");
    const std::int64_t id = db->captures().insertCapture({record}).front();
    NoteServices notes({m_windows, [db] { return db; }});
    int heard = 0;
    const auto expected = [](const QRect& monitor, const QRect& frame) {
        const int x = monitor.x() + qRound(monitor.width() * 0.5 - frame.width() * 0.5);
        const int y = monitor.y() + qRound(std::max((monitor.height() - frame.height()) * 0.28, 40.0));
        return QPoint(x, y);
    };
    for (const auto& [pointer, monitor] : {std::pair{QPoint(2500, 500), kRight}, std::pair{QPoint(300, 900), kLeft}}) {
        SCOPED_TRACE(monitor.x());
        ASSERT_TRUE(display->movePointer(pointer));
        NoteServices::show(m_windows, id, QStringLiteral("Editor"), QStringLiteral("Remembered this moment"), true,
                           [&heard](std::int64_t, std::optional<QString>) { ++heard; });
        QQuickWindow* panel = m_windows.window(Kind::note);
        ASSERT_TRUE(panel);
        ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
        EXPECT_TRUE(waitUntil([&] {
            const QRect frame = panel->frameGeometry();
            return (frame.topLeft() - expected(monitor, frame)).manhattanLength() <= 2;
        })) << panel->frameGeometry().x()
            << "," << panel->frameGeometry().y() << " " << panel->frameGeometry().width() << "x" << panel->frameGeometry().height()
            << " content " << panel->height();
        EXPECT_EQ(panel->width(), 380);
        // A small panel, not a document window: the window manager offers to
        // close and move it but not to maximise or resize it, and is asked
        // for a title bar without minimise and maximise buttons.
        const QString id = QString::number(panel->winId());
        QString actions;
        EXPECT_TRUE(waitUntil([&] {
            return display->run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")}, &actions)
                && actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE"));
        })) << actions.toStdString();
        for (const char* offered : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
            EXPECT_FALSE(actions.contains(QLatin1String(offered))) << offered << " in " << actions.toStdString();
        QString motif;
        ASSERT_TRUE(display->run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_MOTIF_WM_HINTS")}, &motif));
        const QStringList hints = motif.section(u'=', 1).split(u',', Qt::SkipEmptyParts);
        ASSERT_GE(hints.size(), 3) << motif.toStdString();
        bool read = false;
        const uint flags = hints[0].trimmed().toUInt(&read, 0);
        const uint decorations = hints[2].trimmed().toUInt(&read, 0);
        constexpr uint kDecorationsGiven = 0x2, kAll = 0x1, kMinimize = 0x20, kMaximize = 0x40;
        EXPECT_TRUE(flags & kDecorationsGiven) << motif.toStdString();
        EXPECT_EQ(decorations & (kAll | kMinimize | kMaximize), 0u) << motif.toStdString();
        EXPECT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == panel; }));
        EXPECT_TRUE(
            waitUntil([&] { return panel->activeFocusItem() && panel->activeFocusItem()->objectName() == QLatin1String("noteField"); }));

        ASSERT_TRUE(display->run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("lost")}));
        ASSERT_TRUE(waitUntil([&] { return notes.model().text() == QLatin1String("lost"); }));
        ASSERT_TRUE(display->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}));
        EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    }
    EXPECT_EQ(heard, 0) << "Escape saves nothing";
    EXPECT_EQ(db->captures().note(id), std::nullopt);
}

TEST_F(WindowManagerX11Test, EachWindowIsBuiltOnceAndClosingOnlyHidesIt)
{
    m_windows.open(Kind::home);
    QQuickWindow* home = m_windows.window(Kind::home);
    ASSERT_TRUE(home);
    ASSERT_TRUE(waitUntil([&] { return home->isExposed(); }));
    EXPECT_TRUE(m_windows.isVisible(Kind::home));
    // A new window starts at its default size in the middle of the primary monitor.
    EXPECT_EQ(home->size(), QSize(1240, 800));
    EXPECT_LE((home->geometry().center() - kLeft.center()).manhattanLength(), 40);

    m_windows.close(Kind::home);
    ASSERT_TRUE(waitUntil([&] { return !home->isVisible(); }));
    EXPECT_FALSE(m_windows.isVisible(Kind::home));
    m_windows.open(Kind::timeline);
    EXPECT_EQ(m_windows.window(Kind::home), home);
    EXPECT_EQ(m_builds.value(Kind::home), 1);
    EXPECT_EQ(m_windows.homeSection(), HomeSection::rewind);
    EXPECT_TRUE(m_windows.isVisible(Kind::home));
    // Sections never have a window: Rewind's toggle always opens, and
    // closing it leaves home alone.
    EXPECT_FALSE(m_windows.isVisible(Kind::timeline));
    m_windows.close(Kind::timeline);
    EXPECT_TRUE(m_windows.isVisible(Kind::home));

    // The window manager's close button hides the window; it is not destroyed.
    ASSERT_TRUE(waitUntil([&] { return home->isExposed(); }));
    home->close();
    EXPECT_FALSE(home->isVisible());
    m_windows.open(Kind::home);
    EXPECT_EQ(m_windows.window(Kind::home), home);
    EXPECT_EQ(m_builds.value(Kind::home), 1);

    // A kind whose subsystem registered nothing opens nothing.
    m_windows.open(Kind::licenses);
    EXPECT_EQ(m_windows.window(Kind::licenses), nullptr);
    EXPECT_FALSE(m_windows.isVisible(Kind::licenses));
    m_windows.close(Kind::licenses);
}

TEST_F(WindowManagerX11Test, MeetingsIsASectionOfHome)
{
    int homeOpenings = 0;
    QObject::connect(&m_windows, &WindowManager::opened, [&homeOpenings](Kind kind) { homeOpenings += kind == Kind::home; });
    m_windows.open(Kind::meetings);
    EXPECT_EQ(m_windows.window(Kind::meetings), nullptr);
    EXPECT_EQ(m_windows.homeSection(), HomeSection::meetings);
    QQuickWindow* home = m_windows.window(Kind::home);
    ASSERT_TRUE(home);
    ASSERT_TRUE(waitUntil([&] { return home->isExposed(); }));
    EXPECT_FALSE(m_windows.isVisible(Kind::meetings));

    // Every opening is told, so the section's model can reload each time.
    m_windows.open(Kind::meetings);
    EXPECT_EQ(homeOpenings, 2);
    EXPECT_EQ(m_builds.value(Kind::home), 1);
}

TEST_F(WindowManagerX11Test, VisibilityFollowsMapAndUnmap)
{
    m_windows.open(Kind::home);
    QQuickWindow* home = m_windows.window(Kind::home);
    ASSERT_TRUE(home);
    EXPECT_TRUE(waitUntil([&] { return visible(home); }));

    m_windows.close(Kind::home);
    EXPECT_TRUE(waitUntil([&] { return !visible(home); }));
    m_windows.open(Kind::home);
    EXPECT_TRUE(waitUntil([&] { return visible(home); }));

    // Iconified by the window manager: unmapped, so off screen.
    ASSERT_TRUE(xdotool(QStringLiteral("windowminimize"), *home));
    EXPECT_TRUE(waitUntil([&] { return !visible(home); }));
    EXPECT_TRUE(waitUntil([&] { return !m_windows.isVisible(Kind::home); }));
    m_windows.open(Kind::home);
    EXPECT_TRUE(waitUntil([&] { return visible(home) && m_windows.isVisible(Kind::home); }));
}

TEST_F(WindowManagerX11Test, FrameIsSavedUnderItsAutosaveNameAfterAMove)
{
    m_windows.open(Kind::settings);
    QQuickWindow* settings = m_windows.window(Kind::settings);
    ASSERT_TRUE(settings);
    ASSERT_TRUE(waitUntil([&] { return settings->isExposed(); }));
    const QString key = QStringLiteral("windowFrame/SettingsWindow");

    ASSERT_TRUE(xdotool(QStringLiteral("windowmove"), *settings, {QStringLiteral("200"), QStringLiteral("150")}));
    ASSERT_TRUE(waitUntil([&] { return settings->position().x() < 300 && settings->position().y() < 250; }))
        << settings->position().x() << "," << settings->position().y();
    EXPECT_TRUE(waitUntil([&] { return m_frames->value(key).toRect() == settings->geometry(); }));
    m_frames->sync();
    EXPECT_EQ(QSettings(m_frames->fileName(), QSettings::IniFormat).value(key).toRect(), settings->geometry());
    EXPECT_FALSE(m_frames->contains(QStringLiteral("windowFrame/HomeWindow")));
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::umask(077);
    auto session = tavrik::test::XvfbSession::start({3200, 1080, true});
    tavrik::display = session.get();
    // The monitors exist before Qt connects, so it starts with both.
    if (session->isRunning()
        && !session->setMonitors({{QStringLiteral("left"), tavrik::kLeft, true}, {QStringLiteral("right"), tavrik::kRight, false}}))
        return 1;
    return tavrik::test::runGuiTests(argc, argv, *session);
}
