// The settings window as the application builds it, on a private X display
// with openbox, driven by real key presses and clicks (xdotool): the page it
// opens on, pages asked for before and while it is open, the search, the
// cards made anew for each showing of a page, its size, and the permission
// poll that runs only while it is on screen. Its own main: the GUI
// application must connect to the private display.
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/HomeServices.h"
#include "app/PermissionManager.h"
#include "app/SettingsServices.h"
#include "app/WindowManager.h"
#include "models/ResourceGovernor.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "models/LocalModel.h"
#include "models/ModelStore.h"
#include "platform/atspi/AccessibilityFake.h"
#include "platform/atspi/AccessibilitySwitch.h"
#include "platform/desktop/ScreenCaptureAccess.h"
#include "platform/desktop/WindowList.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "support/QuickClick.h"
#include "support/XvfbSession.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/home/HomeView.h"
#include "ui/settings/SettingsView.h"
#include "AppStateFixture.h"
#include "SettingsPartsFixture.h"

#include <QDir>
#include <QElapsedTimer>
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

// Lets the window draw what changed.
using test::pause;

test::XvfbSession* display = nullptr;

class SettingsWindowX11Base : public test::AppStateFixture {
protected:
    SettingsWindowX11Base()
        : AppStateFixture(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime).toUTC())
    {
    }

    void SetUp() override
    {
        if (!display->isRunning())
            GTEST_SKIP() << display->skipReason().toStdString();
        AppStateFixture::SetUp();
    }

    QQuickWindow* window() const { return m_windows.window(Kind::settings); }

    bool open()
    {
        m_windows.open(Kind::settings);
        QQuickWindow* shown = window();
        return shown && waitUntil([shown] { return shown->isExposed() && shown->isActive(); });
    }

    bool close()
    {
        m_windows.close(Kind::settings);
        QQuickWindow* shown = window();
        return shown && waitUntil([shown] { return !shown->isVisible(); });
    }

    static QQuickItem* findIn(QQuickItem* root, const QString& name) { return test::findNamed(root, name); }

    QQuickItem* find(const QString& name) const { return window() ? findIn(window()->contentItem(), name) : nullptr; }

    // A visible item of that name among the page's cards.
    QQuickItem* card(const QString& name) const
    {
        QQuickItem* cards = find(QStringLiteral("settingsCards"));
        QQuickItem* item = cards ? findIn(cards, name) : nullptr;
        return item && item->isVisible() ? item : nullptr;
    }

    bool key(const QString& keys) const
    {
        return display->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    }

    bool type(const QString& text) const
    {
        return display->run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }

    // Clicks the middle of an item with the pointer, once the window has
    // laid out what changed.
    bool click(const QQuickItem& item) const
    {
        pause(100);
        const QPoint at = window()->mapToGlobal(item.mapToScene(QPointF(item.width() / 2, item.height() / 2)).toPoint());
        return display->movePointer(at) && display->run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    }

    bool focusSearch() const
    {
        auto* field = find(QStringLiteral("settingsSearchField"));
        if (!field)
            return false;
        field->forceActiveFocus();
        return waitUntil([field] { return field->hasActiveFocus(); });
    }

    QString pageTitle() const
    {
        const QQuickItem* header = find(QStringLiteral("settingsPageHeader"));
        return header ? header->property("title").toString() : QString();
    }

    void writeReference(const char* state)
    {
        if (qEnvironmentVariableIntValue("TAVRIK_WRITE_REFERENCE") != 1)
            return;
        const QString path = QStringLiteral(TAVRIK_SOURCE_DIR "/tests/ui/reference/settings/SettingsWindow/");
        QDir().mkpath(path);
        for (const bool dark : {false, true}) {
            DS::instance()->setDarkOverride(dark);
            pause(150);
            const QString name = QLatin1String(state) + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
            EXPECT_TRUE(window()->grabWindow().save(path + name)) << name.toStdString();
        }
        DS::instance()->setDarkOverride(false);
    }
};

// The settings window over the parts its cards reach.
class SettingsWindowX11Test : public SettingsWindowX11Base {
protected:
    void SetUp() override
    {
        SettingsWindowX11Base::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_parts = std::make_unique<test::SettingsParts>(*m_settings, *m_permissions, m_windows, quietEnvironment());
        ASSERT_TRUE(m_parts->storage->prepare());
        ASSERT_TRUE(m_parts->storage->database());
    }

    void TearDown() override { m_parts.reset(); }

    SettingsServices& settingsWindow() const { return *m_parts->window; }
    SettingsView& view() const { return settingsWindow().view(); }

    std::unique_ptr<test::SettingsParts> m_parts;
};

// Home's way to the settings window, over the whole application state.
class HomeOpensSettingsX11Test : public SettingsWindowX11Base {
protected:
    void SetUp() override
    {
        SettingsWindowX11Base::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_state = makeState(quietEnvironment());
        ASSERT_TRUE(m_state->prepareStorage());
        ASSERT_TRUE(m_state->database());
    }

    void TearDown() override { m_state.reset(); }

    std::unique_ptr<AppState> m_state;
};

TEST_F(SettingsWindowX11Test, OpensOnGeneralAndTakesRequestedPages)
{
    EXPECT_FALSE(m_permissions->isPolling());
    ASSERT_TRUE(open()) << "the settings view did not build";
    EXPECT_EQ(window()->title(), QStringLiteral("Tavrik Settings"));
    EXPECT_EQ(window()->size(), QSize(1080, 740));
    EXPECT_EQ(window()->minimumSize(), QSize(900, 620));
    const QRect screen = window()->screen()->availableGeometry();
    EXPECT_LE((window()->geometry().center() - screen.center()).manhattanLength(), 40);
    EXPECT_EQ(pageTitle(), QStringLiteral("General"));
    const QQuickItem* clear = find(QStringLiteral("settingsClearSearch"));
    ASSERT_TRUE(clear);
    EXPECT_FALSE(clear->isVisible()) << "no clear button over an empty search";
    const QQuickItem* version = find(QStringLiteral("settingsVersion"));
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->property("text").toString().startsWith(QStringLiteral("Tavrik ")));
    EXPECT_TRUE(m_permissions->isPolling()) << "the poll runs while the window is on screen";

    // Asked while open: shown at once, and the request is cleared.
    settingsWindow().setRequestedTab(SettingsTab::connect);
    EXPECT_EQ(pageTitle(), QStringLiteral("Connect"));
    EXPECT_EQ(settingsWindow().requestedTab(), std::nullopt);

    ASSERT_TRUE(close());
    EXPECT_FALSE(m_permissions->isPolling()) << "closing stops the poll";

    // Asked while closed: shown when it opens again, the same window.
    QQuickWindow* built = window();
    settingsWindow().setRequestedTab(SettingsTab::models);
    EXPECT_EQ(pageTitle(), QStringLiteral("Connect"));
    ASSERT_TRUE(open());
    EXPECT_EQ(window(), built);
    EXPECT_EQ(pageTitle(), QStringLiteral("Models"));
    EXPECT_EQ(settingsWindow().requestedTab(), std::nullopt);
    EXPECT_TRUE(m_permissions->isPolling());
    // A page without cards says so.
    const QQuickItem* empty = find(QStringLiteral("settingsEmptyPage"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->isVisible(), !settingsWindow().pages().hasCards(SettingsTab::models));
    EXPECT_TRUE(card(QStringLiteral("backendPicker"))) << "the answer model card";
    EXPECT_TRUE(card(QStringLiteral("transcriptionNote"))) << "the meeting transcription card";

    // The cards other windows' subsystems own are built on their pages.
    settingsWindow().setRequestedTab(SettingsTab::insights);
    EXPECT_GE(view().cardCount(), 3);
    settingsWindow().setRequestedTab(SettingsTab::meetings);
    EXPECT_TRUE(card(QStringLiteral("explanation"))) << "the known voices card";
    settingsWindow().setRequestedTab(SettingsTab::connect);
    EXPECT_TRUE(card(QStringLiteral("accessSwitch"))) << "the screen for AI tools card";
    EXPECT_TRUE(card(QStringLiteral("newToolButton"))) << "the custom tools card";
    EXPECT_TRUE(card(QStringLiteral("exportButton"))) << "the export card";
    ASSERT_TRUE(close());
}

TEST_F(SettingsWindowX11Test, TheSearchNarrowsThePagesAndReturnShowsTheFirst)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(focusSearch());
    ASSERT_TRUE(type(QStringLiteral("xyz")));
    ASSERT_TRUE(waitUntil([&] { return view().query() == QStringLiteral("xyz"); }));
    const QQuickItem* nothing = find(QStringLiteral("settingsNothingMatches"));
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(waitUntil([nothing] { return nothing->isVisible(); }));
    EXPECT_EQ(nothing->property("text").toString(), QStringLiteral("Nothing matches."));
    EXPECT_EQ(find(QStringLiteral("settingsPage_general")), nullptr);
    ASSERT_TRUE(key(QStringLiteral("Return")));
    pause(100);
    EXPECT_EQ(pageTitle(), QStringLiteral("General")) << "Return over no match changes nothing";

    // The clear button empties the search and the list returns.
    QQuickItem* clear = find(QStringLiteral("settingsClearSearch"));
    ASSERT_TRUE(clear && clear->isVisible());
    ASSERT_TRUE(click(*clear));
    ASSERT_TRUE(waitUntil([&] { return view().query().isEmpty(); }));
    EXPECT_FALSE(nothing->isVisible());
    EXPECT_TRUE(find(QStringLiteral("settingsPage_general")));

    ASSERT_TRUE(focusSearch());
    ASSERT_TRUE(type(QStringLiteral("backup")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitUntil([&] { return pageTitle() == QStringLiteral("Storage"); })) << pageTitle().toStdString();

    // Closing and opening again keeps the page and the search text.
    ASSERT_TRUE(close());
    ASSERT_TRUE(open());
    EXPECT_EQ(pageTitle(), QStringLiteral("Storage"));
    const QQuickItem* field = find(QStringLiteral("settingsSearchField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("backup"));
}

TEST_F(SettingsWindowX11Test, APageIsMadeAnewEachTimeItIsShown)
{
    // A card with a field, first on the Files page.
    settingsWindow().pages().add(SettingsTab::files, 1, [] {
        return SettingsCardView{
            QStringLiteral("QtQuick.Controls"), QStringLiteral("TextField"), {{QStringLiteral("objectName"), QStringLiteral("draft")}}};
    });
    // Two pages longer than the window.
    for (SettingsTab tab : {SettingsTab::automation, SettingsTab::memory}) {
        settingsWindow().pages().add(tab, 1, [] {
            return SettingsCardView{QStringLiteral("QtQuick"), QStringLiteral("Rectangle"), {{QStringLiteral("height"), 2000}}};
        });
    }
    ASSERT_TRUE(open());
    QQuickItem* pageArea = find(QStringLiteral("settingsPageArea"));
    ASSERT_TRUE(pageArea);
    settingsWindow().setRequestedTab(SettingsTab::automation);
    pause(50);
    pageArea->setProperty("contentY", 900);
    ASSERT_EQ(pageArea->property("contentY").toDouble(), 900);
    settingsWindow().setRequestedTab(SettingsTab::memory);
    pause(50);
    EXPECT_EQ(pageArea->property("contentY").toDouble(), 0) << "a new page shows from its head";
    QQuickItem* files = find(QStringLiteral("settingsPage_files"));
    ASSERT_TRUE(files);
    ASSERT_TRUE(click(*files));
    ASSERT_TRUE(waitUntil([&] { return pageTitle() == QStringLiteral("Files"); }));
    QQuickItem* draft = card(QStringLiteral("draft"));
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->width(), find(QStringLiteral("settingsCards"))->width()) << "a card takes the page's width";
    ASSERT_TRUE(click(*draft));
    ASSERT_TRUE(waitUntil([draft] { return draft->hasActiveFocus(); }));
    ASSERT_TRUE(type(QStringLiteral("half a thought")));
    ASSERT_TRUE(waitUntil([draft] { return draft->property("text").toString() == QStringLiteral("half a thought"); }));

    // The Connect page's card model belongs to that showing of the page.
    settingsWindow().setRequestedTab(SettingsTab::connect);
    ASSERT_EQ(pageTitle(), QStringLiteral("Connect"));
    QQuickItem* screenCard = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QQuickItem* item : find(QStringLiteral("settingsCards"))->childItems()) {
            QObject* shown = item->isVisible() ? item->property("model").value<QObject*>() : nullptr;
            if (shown && shown->metaObject()->className() == std::string("tavrik::ScreenForAICardModel"))
                screenCard = item;
        }
        return screenCard != nullptr;
    }));
    QPointer<QObject> model = screenCard->property("model").value<QObject*>();
    ASSERT_TRUE(model);
    // The page's cards take the pointer.
    QQuickItem* accessSwitch = card(QStringLiteral("accessSwitch"));
    ASSERT_TRUE(accessSwitch);
    // Cards above it may push it below the window's edge: scroll it into view
    // once the column has placed it below the AI tools card.
    ASSERT_TRUE(waitUntil([&] { return screenCard->y() > 0; }));
    QQuickItem* content = find(QStringLiteral("settingsPageArea"))->property("contentItem").value<QQuickItem*>();
    find(QStringLiteral("settingsPageArea"))->setProperty("contentY", accessSwitch->mapToItem(content, QPointF()).y() - 100);
    const bool before = m_settings->aiScreenAccess();
    ASSERT_TRUE(click(*accessSwitch));
    EXPECT_TRUE(waitUntil([&] { return m_settings->aiScreenAccess() != before; }));

    files = find(QStringLiteral("settingsPage_files"));
    ASSERT_TRUE(files);
    ASSERT_TRUE(click(*files));
    ASSERT_TRUE(waitUntil([&] { return pageTitle() == QStringLiteral("Files"); }));
    EXPECT_TRUE(waitUntil([&] { return model.isNull(); })) << "leaving the page drops its card's model";
    QQuickItem* again = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (again = card(QStringLiteral("draft"))) != nullptr; }));
    EXPECT_EQ(again->property("text").toString(), QString()) << "the typed text went with the page";
}

TEST_F(HomeOpensSettingsX11Test, TheHomeWindowOpensSettingsWithCtrlComma)
{
    m_windows.open(Kind::home);
    QQuickWindow* home = m_windows.window(Kind::home);
    ASSERT_TRUE(home);
    ASSERT_TRUE(waitUntil([home] { return home->isExposed() && home->isActive(); }));
    EXPECT_TRUE(m_state->home().view().canOpenSettings());
    ASSERT_TRUE(key(QStringLiteral("ctrl+comma")));
    ASSERT_TRUE(waitUntil([&] { return m_windows.isVisible(Kind::settings); }));
    ASSERT_TRUE(waitUntil([&] { return window()->isExposed(); }));

    // The way back: the sidebar's footer opens home.
    m_windows.close(Kind::home);
    ASSERT_TRUE(waitUntil([home] { return !home->isVisible(); }));
    QQuickItem* openHome = find(QStringLiteral("settingsOpenHome"));
    ASSERT_TRUE(openHome);
    ASSERT_TRUE(click(*openHome));
    EXPECT_TRUE(waitUntil([&] { return m_windows.isVisible(Kind::home); }));
}

TEST_F(SettingsWindowX11Test, ReferencePictures)
{
    ASSERT_TRUE(display->movePointer({1590, 990})); // off the window: no hovered row
    ASSERT_TRUE(open());
    writeReference("general");
    settingsWindow().setRequestedTab(SettingsTab::insights);
    pause(300);
    writeReference("insights");
    settingsWindow().setRequestedTab(SettingsTab::connect);
    ASSERT_TRUE(focusSearch());
    ASSERT_TRUE(type(QStringLiteral("ord")));
    pause(200);
    writeReference("connect-search");
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::umask(077);
    auto session = tavrik::test::XvfbSession::start({1600, 1000, true});
    tavrik::display = session.get();
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    // As the application does, so the cards' controls take the design system's look.
    tavrik::ds::useControlStyle();
    return tavrik::test::runGuiTests(argc, argv, *session);
}
