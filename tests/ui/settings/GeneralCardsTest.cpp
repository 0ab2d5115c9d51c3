// The General page, the browser text card and the translation card offscreen
// over their models with stand-in services: what each shows for the main
// states, the switches reading back what was stored, and the shortcut
// recorder taking keys. With TAVRIK_WRITE_REFERENCE=1 it also writes their
// pictures, light and dark, to tests/ui/reference/settings/<card>/.
#include "ui/settings/BrowserTextSettingsModel.h"
#include "ui/settings/GeneralSettingsModel.h"
#include "ui/settings/CardTestSupport.h"

#include "platform/identity/AppIdentity.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tavrik_SettingsPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

class GeneralCardsTest : public ::testing::Test {
protected:
    void SetUp() override { m_engine.addImageProvider(u"appicon"_s, new TileProvider); }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
    }

    // Services over plain values: the login item refuses while `refuseLogin`,
    // and a shortcut held in `taken` is refused.
    GeneralSettingsModel::Services generalServices()
    {
        GeneralSettingsModel::Services s;
        s.isRecordingEnabled = [this] { return recording; };
        s.setRecordingEnabled = [this](bool on) { recording = on; };
        s.captureAllDisplays = [] { return false; };
        s.setCaptureAllDisplays = [](bool) {};
        s.notifications = [] { return true; };
        s.setNotifications = [](bool) {};
        s.screenRecordingGranted = [this] { return screenGranted; };
        s.accessibilityGranted = [] { return true; };
        s.loginItemEnabled = [this] { return loginItem; };
        s.setLoginItemEnabled = [this](bool on) -> std::optional<QString> {
            if (refuseLogin)
                return u"Your desktop did not allow the change."_s;
            loginItem = on;
            return std::nullopt;
        };
        s.shortcut = [this](const QString& name) { return shortcuts.value(name); };
        s.setShortcut = [this](const QString& name, const std::optional<KeyCombination>& c) -> std::optional<QString> {
            if (c && *c == taken)
                return u"Already in use"_s;
            shortcuts[name] = c ? u"Ctrl+Alt+"_s + QChar(c->key) : QString();
            return std::nullopt;
        };
        s.resetShortcut = [](const QString&) {};
        s.version = u"1.4"_s;
        s.build = u"212"_s;
        s.checkForUpdates = [] { return u"Tavrik is updated by your package manager."_s; };
        return s;
    }

    void show(const char* document, QObject* model, QSize size)
    {
        QVariantMap properties;
        if (model)
            properties.insert(u"model"_s, QVariant::fromValue(model));
        m_view = test::createView(m_engine, document, properties);
        ASSERT_TRUE(m_view);
        test::placeCard(m_window, *m_view, size);
        m_window.grabWindow();
    }

    QQuickItem* find(const char* name) const { return test::findVisible(m_view.get(), name); }
    QString text(const char* name) const
    {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : u"<hidden>"_s;
    }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::clickCentre(m_window, *item);
    }

    void key(QQuickItem* item, int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(item, &press);
        QCoreApplication::processEvents();
        m_window.grabWindow();
    }

    bool recording = true;
    bool screenGranted = false;
    bool loginItem = false;
    bool refuseLogin = false;
    QHash<QString, QString> shortcuts{
        {u"search"_s, u"Alt+Shift+Space"_s}, {u"rewind"_s, u"Alt+Shift+R"_s}, {u"remember"_s, u"Alt+Shift+M"_s}};
    KeyCombination taken{Qt::Key_F, Qt::ControlModifier | Qt::AltModifier};
    QString clipboard; // what the Copy buttons wrote

    // Models outlive the views that bind to them.
    template <class Model>
    Model* own(Model* model)
    {
        m_models.emplace_back(model);
        return model;
    }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::vector<std::unique_ptr<QObject>> m_models;
    std::unique_ptr<QQuickItem> m_view;
};

const char* const kGeneral = "import Tavrik.Settings\nGeneralSettingsView {}";
const char* const kBrowserText = "import Tavrik.Settings\nBrowserTextSettingsView {}";

TEST_F(GeneralCardsTest, GeneralPageFollowsThePermissionAndReadsBackTheLoginItem)
{
    GeneralSettingsModel& model = *own(new GeneralSettingsModel(generalServices()));
    show(kGeneral, &model, QSize(640, 1320));

    QQuickItem* recordingSwitch = find("recordingSwitch");
    ASSERT_TRUE(recordingSwitch);
    EXPECT_FALSE(recordingSwitch->isEnabled());
    EXPECT_TRUE(recordingSwitch->property("checked").toBool());
    EXPECT_EQ(test::findAllVisible(m_view.get(), "screenRecordingBadge").size(), 1);
    EXPECT_EQ(find("screenRecordingBadge")->property("text").toString(), u"Not available"_s);
    EXPECT_EQ(find("accessibilityBadge")->property("text").toString(), u"On"_s);
    EXPECT_EQ(text("versionText"), u"Tavrik 1.4 (212)"_s);
    // Nothing this build cannot do.
    for (const char* absent : {"licensesButton", "welcomeCard", "automaticCheckSwitch", "updateMessage", "loginItemNotice"})
        EXPECT_FALSE(find(absent)) << absent;
    test::writeReference(m_window, "settings/GeneralSettingsView", "no-permission");

    screenGranted = true;
    model.refresh();
    m_window.grabWindow();
    EXPECT_TRUE(recordingSwitch->isEnabled());
    click(recordingSwitch);
    EXPECT_FALSE(recording);
    EXPECT_FALSE(recordingSwitch->property("checked").toBool());

    // A refused change shows the sentence and the switch stays off.
    refuseLogin = true;
    click(find("loginItemSwitch"));
    ASSERT_TRUE(find("loginItemNotice"));
    EXPECT_EQ(find("loginItemNotice")->property("title").toString(), u"Your desktop did not allow the change."_s);
    EXPECT_FALSE(find("loginItemSwitch")->property("checked").toBool());

    click(find("checkForUpdatesButton"));
    EXPECT_EQ(text("updateMessage"), u"Tavrik is updated by your package manager."_s);
    test::writeReference(m_window, "settings/GeneralSettingsView", "refused-login");

    refuseLogin = false;
    click(find("loginItemSwitch"));
    EXPECT_FALSE(find("loginItemNotice"));
    EXPECT_TRUE(find("loginItemSwitch")->property("checked").toBool());
}

// The Permissions card holds what the welcome checks, in this desktop's
// words: an X11 screen needs no permission, and a missing sound server or
// notification service is a missing service with what to do about it.
TEST_F(GeneralCardsTest, PermissionsCardShowsTheWelcomesFourChecksInThisDesktopsWords)
{
    bool microphone = false;
    bool serverMissing = true;
    bool accessibility = false;
    std::function<void(bool)> notificationAnswer;
    int accessibilityRequests = 0;
    int microphoneChecks = 0;
    GeneralSettingsModel::Services services = generalServices();
    screenGranted = true;
    services.accessibilityGranted = [&] { return accessibility; };
    services.requestAccessibility = [&] { ++accessibilityRequests; };
    services.microphoneAvailable = [&] { return microphone; };
    services.soundServerMissing = [&] { return serverMissing; };
    services.microphoneProblem = [] { return u"No sound server is running."_s; };
    services.checkMicrophone = [&] { ++microphoneChecks; };
    services.notificationsAvailable = [&](std::function<void(bool)> answer) { notificationAnswer = std::move(answer); };
    services.trayAvailable = [] { return false; };
    GeneralSettingsModel& model = *own(new GeneralSettingsModel(std::move(services)));
    ASSERT_TRUE(notificationAnswer) << "asked as the page is made";
    notificationAnswer(false);
    show(kGeneral, &model, QSize(640, 1500));

    QStringList titles;
    for (QQuickItem* row : test::findAllVisible(m_view.get(), "permissionRow"))
        titles << row->property("title").toString();
    EXPECT_EQ(titles, (QStringList{u"Screen"_s, u"On-screen text"_s, u"Microphone"_s, u"Notifications"_s}));
    const struct {
        const char* badge;
        QString text;
        const char* button; // nullptr: none
    } rows[] = {
        {"screenRecordingBadge", u"Available"_s, nullptr},
        {"accessibilityBadge", u"Off"_s, "Turn on"},
        {"microphoneBadge", u"No sound server"_s, "Check again"},
        {"notificationsBadge", u"No service"_s, "Check again"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.badge);
        EXPECT_EQ(text(row.badge), row.text);
        const QString name = QString::fromLatin1(row.badge).chopped(5);
        QQuickItem* button = find((name + u"Button"_s).toLatin1().constData());
        EXPECT_EQ(button ? button->property("text").toString() : QString(), QString::fromLatin1(row.button));
    }
    for (QQuickItem* row : test::findAllVisible(m_view.get(), "permissionRow"))
        EXPECT_FALSE(row->property("detail").toString().contains(u"Grant"_s)) << row->property("detail").toString().toStdString();

    // The switch follows whether anything can be shown, not only the setting.
    QQuickItem* notifications = find("notificationsSwitch");
    ASSERT_TRUE(notifications);
    EXPECT_FALSE(notifications->isEnabled());
    EXPECT_FALSE(notifications->property("checked").toBool());
    // Without a tray the words name the way back in, not a tray.
    EXPECT_EQ(model.loginItemDetail(), u"Tavrik starts recording in the background when you sign in. Open it from your applications menu."_s);
    test::writeReference(m_window, "settings/GeneralSettingsView", "services-missing");

    click(find("accessibilityButton"));
    EXPECT_EQ(accessibilityRequests, 1);
    click(find("microphoneButton"));
    EXPECT_EQ(microphoneChecks, 1);
    click(find("notificationsButton"));
    ASSERT_TRUE(notificationAnswer);
    notificationAnswer(true);
    microphone = true;
    accessibility = true;
    model.refresh();
    m_window.grabWindow();
    EXPECT_EQ(text("accessibilityBadge"), u"On"_s);
    EXPECT_EQ(text("microphoneBadge"), u"Ready"_s);
    EXPECT_EQ(text("notificationsBadge"), u"Available"_s);
    for (const char* gone : {"accessibilityButton", "microphoneButton", "notificationsButton"})
        EXPECT_FALSE(find(gone)) << gone;
    EXPECT_TRUE(find("notificationsSwitch")->isEnabled());
    EXPECT_TRUE(find("notificationsSwitch")->property("checked").toBool());
}

// The page says the pause the tray set, and ends it, as the tray does.
TEST_F(GeneralCardsTest, TheUsersPauseShowsUnderTheSwitchWithAResumeButton)
{
    const QDateTime until(QDate(2026, 3, 5), QTime(14, 30), QTimeZone::utc());
    RecordingState state{RecordingState::Kind::pausedByUser, PauseReason::snoozed, until};
    int resumes = 0;
    GeneralSettingsModel::Services services = generalServices();
    services.recordingState = [&state] { return state; };
    services.resume = [&] {
        ++resumes;
        state = {RecordingState::Kind::recording, std::nullopt, std::nullopt};
    };
    screenGranted = true;
    GeneralSettingsModel& model = *own(new GeneralSettingsModel(std::move(services)));
    show(kGeneral, &model, QSize(640, 1320));

    EXPECT_EQ(model.recordingDetail(), u"Paused until "_s + pauseEndText(until) + u". Nothing is remembered until then."_s);
    QQuickItem* resume = test::findVisible(m_view.get(), "resumeButton");
    ASSERT_TRUE(resume);
    EXPECT_TRUE(find("recordingSwitch")->property("checked").toBool()) << "a pause leaves the switch on";
    test::writeReference(m_window, "settings/GeneralSettingsView", "paused");

    click(resume);
    EXPECT_EQ(resumes, 1);
    EXPECT_TRUE(model.recordingDetail().isEmpty());
    EXPECT_FALSE(test::findVisible(m_view.get(), "resumeButton"));
    EXPECT_TRUE(recording) << "resuming leaves the switch alone";
}

TEST_F(GeneralCardsTest, WithoutAnUpdateSourceThereIsNoCheckForUpdatesButton)
{
    GeneralSettingsModel::Services services = generalServices();
    services.checkForUpdates = nullptr;
    GeneralSettingsModel& model = *own(new GeneralSettingsModel(std::move(services)));
    show(kGeneral, &model, QSize(640, 1320));
    EXPECT_FALSE(find("checkForUpdatesButton"));
    ASSERT_TRUE(find("versionText"));
}

TEST_F(GeneralCardsTest, RecorderTakesKeysAndShowsARefusal)
{
    GeneralSettingsModel& model = *own(new GeneralSettingsModel(generalServices()));
    show(kGeneral, &model, QSize(640, 1320));
    const auto caps = [&](const char* recorder) {
        QQuickItem* keys = test::findVisible(find(recorder), "shortcutKeys");
        return keys ? keys->property("keys").toStringList() : QStringList();
    };
    EXPECT_EQ(caps("recorder-rewind"), (QStringList{u"Alt"_s, u"Shift"_s, u"R"_s}));

    QQuickItem* recorder = find("recorder-rewind");
    click(recorder);
    EXPECT_EQ(model.recordingShortcut(), u"rewind"_s);
    EXPECT_EQ(test::findVisible(recorder, "shortcutPrompt")->property("text").toString(), u"Type shortcut…"_s);
    test::writeReference(m_window, "settings/GeneralSettingsView", "recording-shortcut");
    key(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(caps("recorder-rewind"), (QStringList{u"Ctrl"_s, u"Alt"_s, u"K"_s}));

    click(recorder);
    key(recorder, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(text("shortcutProblem"), u"Already in use"_s);
    EXPECT_EQ(caps("recorder-rewind"), (QStringList{u"Ctrl"_s, u"Alt"_s, u"K"_s}));
    test::writeReference(m_window, "settings/GeneralSettingsView", "shortcut-in-use");

    click(find("reset-rewind"));
    EXPECT_FALSE(find("shortcutProblem"));
}

TEST_F(GeneralCardsTest, ShortcutsCardSaysHowShortcutsWorkInThisSession)
{
    using Mode = DesktopSessionModel::ShortcutMode;
    // The app's launcher actions for the three shortcuts.
    const auto action = [](const QString& name) -> QString {
        if (name == u"search"_s)
            return u"search"_s;
        if (name == u"rewind"_s)
            return u"open-rewind"_s;
        return u"remember"_s;
    };
    const struct {
        const char* name;
        std::optional<Mode> mode;
        bool refused;
        bool canCopy;
        int recorders;
        QString granted; // the search row's
        QStringList commands;
        QString note;
    } cases[] = {
        {"X11 hotkeys", std::nullopt, false, true, 3, u"<hidden>"_s, {}, DesktopSessionModel::kSystemHotkeysNote},
        {"portal granted", Mode::portal, false, true, 3, u"Desktop: Ctrl+Alt+F"_s, {}, DesktopSessionModel::kPortalNote},
        {"portal refused", Mode::portal, true, true, 3, u"<hidden>"_s, {}, DesktopSessionModel::kPortalRefusedNote},
        {"desktop actions, nothing to copy with",
         Mode::desktopActions,
         false,
         false,
         0,
         u"<hidden>"_s,
         {u"tavrik --action search"_s, u"tavrik --action open-rewind"_s, u"tavrik --action remember"_s},
         DesktopSessionModel::kDesktopActionsNote},
        {"desktop actions",
         Mode::desktopActions,
         false,
         true,
         0,
         u"<hidden>"_s,
         {u"tavrik --action search"_s, u"tavrik --action open-rewind"_s, u"tavrik --action remember"_s},
         DesktopSessionModel::kDesktopActionsNote},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeneralSettingsModel::Services services = generalServices();
        if (c.mode) {
            services.desktop.shortcutMode = [mode = *c.mode] { return mode; };
            services.desktop.wayland = true;
        }
        // The desktop gave search other keys; it answered nothing for the rest.
        services.desktop.grantedTrigger = [refused = c.refused](const QString& name) {
            return name == u"search"_s && !refused ? u"Ctrl+Alt+F"_s : QString();
        };
        services.desktop.shortcutsRefused = [refused = c.refused] { return refused; };
        services.desktop.desktopAction = action;
        if (c.canCopy)
            services.desktop.copy = [this](const QString& text) { clipboard = text; };
        GeneralSettingsModel& model = *own(new GeneralSettingsModel(std::move(services)));
        show(kGeneral, &model, QSize(640, 1320));

        int recorders = 0;
        for (const char* name : {"recorder-search", "recorder-rewind", "recorder-remember"})
            recorders += find(name) ? 1 : 0;
        EXPECT_EQ(recorders, c.recorders);
        EXPECT_EQ(text("grantedTrigger"), c.granted);
        QStringList commands;
        for (const char* name : {"command-search", "command-rewind", "command-remember"}) {
            if (find(name))
                commands << text(name);
        }
        EXPECT_EQ(commands, c.commands);
        EXPECT_EQ(test::findAllVisible(m_view.get(), "copy-remember").size(), c.canCopy && !c.commands.isEmpty() ? 1 : 0);
        EXPECT_EQ(text("shortcutNote"), c.note);
        if (c.mode == Mode::desktopActions && c.canCopy)
            test::writeReference(m_window, "settings/GeneralSettingsView", "wayland-desktop-actions");
    }

    // Copy puts the exact command on the clipboard and says so on its button.
    QQuickItem* copy = find("copy-rewind");
    ASSERT_TRUE(copy);
    click(copy);
    EXPECT_EQ(clipboard, u"tavrik --action open-rewind"_s);
    EXPECT_EQ(copy->property("text").toString(), u"Copied"_s);
    EXPECT_EQ(find("copy-search")->property("text").toString(), u"Copy"_s);
}

TEST_F(GeneralCardsTest, OnWaylandTheScreenRowSaysWhyAndOffersToChooseAgain)
{
    ScreenChoice choice = ScreenChoice::cancelled;
    int forgotten = 0;
    GeneralSettingsModel::Services services = generalServices();
    services.desktop.wayland = true;
    services.desktop.screenChoice = [&] { return choice; };
    services.desktop.chooseScreensAgain = [&] {
        ++forgotten;
        choice = ScreenChoice::chosen;
    };
    services.desktop.shortcutMode = [] { return DesktopSessionModel::ShortcutMode::portal; };
    services.desktop.grantedTrigger = [](const QString& name) {
        return name == u"search"_s ? u"Ctrl+Alt+F"_s : name == u"rewind"_s ? u"Alt+Shift+R"_s : QString();
    };
    GeneralSettingsModel& model = *own(new GeneralSettingsModel(std::move(services)));
    show(kGeneral, &model, QSize(640, 1400));

    EXPECT_EQ(text("screenProblem"), screenChoiceProblem(ScreenChoice::cancelled));
    EXPECT_EQ(text("screenRecordingBadge"), u"Not shared"_s);
    QQuickItem* again = find("chooseScreensAgainButton");
    ASSERT_TRUE(again);
    test::writeReference(m_window, "settings/GeneralSettingsView", "wayland-portal-screen-cancelled");
    click(again);
    EXPECT_EQ(forgotten, 1);
    EXPECT_FALSE(find("screenProblem"));
    EXPECT_TRUE(find("chooseScreensAgainButton")) << "the screens can be chosen again at any time";

    choice = ScreenChoice::refused;
    model.refresh();
    m_window.grabWindow();
    EXPECT_EQ(text("screenProblem"), screenChoiceProblem(ScreenChoice::refused));

    // On X11 nothing is chosen: neither sentence nor action, whatever the hooks say.
    GeneralSettingsModel::Services x11 = generalServices();
    x11.desktop.screenChoice = [] { return ScreenChoice::refused; };
    x11.desktop.chooseScreensAgain = [&] { ++forgotten; };
    show(kGeneral, own(new GeneralSettingsModel(std::move(x11))), QSize(640, 1320));
    EXPECT_FALSE(find("screenProblem"));
    EXPECT_FALSE(find("chooseScreensAgainButton"));
}

TEST_F(GeneralCardsTest, BrowserTextShowsInstalledBrowsersOrSaysThereIsNone)
{
    QTemporaryDir folder;
    const auto entry = [&](const QString& id, const QString& name) {
        QFile file(folder.filePath(id + u".desktop"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + id.toUtf8() + "\n");
    };
    // A name starting lower-case sorts after every capitalised one.
    entry(u"google-chrome"_s, u"Google Chrome"_s);
    entry(u"brave-browser"_s, u"Brave Browser"_s);
    entry(u"vivaldi-stable"_s, u"vivaldi"_s);
    entry(u"firefox"_s, u"Firefox"_s);
    QStringList disabled{u"brave-browser"_s};
    BrowserTextSettingsModel::Services services;
    services.desktopEntries = std::make_shared<DesktopEntryIndex>(QStringList{folder.path()});
    services.disabledBrowsers = [&] { return disabled; };
    services.setBrowserAccessibilityDisabled = [&](bool on, const QString& id) {
        disabled.removeAll(id);
        if (!on)
            disabled << id;
    };
    BrowserTextSettingsModel& model = *own(new BrowserTextSettingsModel(services));
    show(kBrowserText, &model, QSize(640, 420));

    QStringList names;
    QList<bool> switches;
    for (QQuickItem* row : test::findAllVisible(m_view.get(), "browserRow")) {
        names << test::findVisible(row, "browserName")->property("text").toString();
        switches << test::findVisible(row, "browserSwitch")->property("checked").toBool();
    }
    EXPECT_EQ(names, (QStringList{u"Brave Browser"_s, u"Google Chrome"_s, u"vivaldi"_s}));
    EXPECT_EQ(switches, (QList<bool>{false, true, true}));
    EXPECT_FALSE(find("noBrowserText"));
    test::writeReference(m_window, "settings/BrowserTextSettingsView", "three-browsers");

    click(test::findAllVisible(m_view.get(), "browserSwitch").at(1));
    EXPECT_EQ(disabled, (QStringList{u"brave-browser"_s, u"google-chrome"_s}));
    EXPECT_FALSE(test::findAllVisible(m_view.get(), "browserSwitch").at(1)->property("checked").toBool());

    BrowserTextSettingsModel& none = *own(new BrowserTextSettingsModel({std::make_shared<DesktopEntryIndex>(QStringList{}), {}, {}}));
    show(kBrowserText, &none, QSize(640, 220));
    EXPECT_EQ(text("noBrowserText"), u"No Chrome-based browser installed."_s);
    EXPECT_TRUE(test::findAllVisible(m_view.get(), "browserRow").isEmpty());
    test::writeReference(m_window, "settings/BrowserTextSettingsView", "none-installed");
}

TEST_F(GeneralCardsTest, TranslationCardSaysWhatTranslates)
{
    show("import Tavrik.Settings\nTranslationCard {}", nullptr, QSize(640, 140));
    EXPECT_EQ(text("translationNote"),
              u"Meetings and the side panel translate with the answer model. This computer has no on-device system translation."_s);
    test::writeReference(m_window, "settings/TranslationCard", "note");
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
