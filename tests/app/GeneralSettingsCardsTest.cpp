// The General page and the browser text card over the application's parts:
// the autostart entry under a private XDG_CONFIG_HOME, the shortcuts against
// a real X server where another client holds a combination, and the browsers
// from application folders written here; where the memory cards sit.
#include "app/AppSettings.h"
#include "app/LoginItem.h"
#include "app/PermissionManager.h"
#include "app/SettingsServices.h"
#include "app/StorageSettingsCards.h"
#include "app/WindowManager.h"
#include "database/Database.h"
#include "database/SkillStore.h"
#include "platform/atspi/AccessibilityFake.h"
#include "platform/desktop/ScreenCaptureAccess.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "platform/x11/GlobalHotkeysX11.h"
#include "skills/SkillsChanged.h"
#include "support/XvfbSession.h"
#include "ui/connect/DigestsCardModel.h"
#include "ui/connect/WatchListCardModel.h"
#include "ui/settings/BrowserTextSettingsModel.h"
#include "ui/settings/GeneralSettingsModel.h"
#include "FakeDesktopEnvironment.h"
#include "SettingsPartsFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using Key = AppSettings::Key;

const KeyCombination kAltShiftF{Qt::Key_F, Qt::AltModifier | Qt::ShiftModifier};

class GeneralSettingsCardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // Every XDG folder inside the test's own.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            qputenv(name, m_folder.filePath(QString::fromLatin1(name)).toUtf8());
        qputenv("XDG_DATA_DIRS", m_folder.filePath(u"system"_s).toUtf8());
        m_settings = std::make_unique<AppSettings>(std::make_unique<QSettings>(m_folder.filePath(u"Tavrik.ini"_s), QSettings::IniFormat));
        m_screenAccess->m_granted = true;
        m_permissions = std::make_unique<PermissionManager>(
            PermissionManager::Probes{m_screenAccess, std::make_shared<AccessibilityFake>(), m_switch}, m_settings->store(), m_clock);
    }

    void makeParts(std::shared_ptr<GlobalHotkeys> hotkeys = std::make_shared<GlobalHotkeysFake>())
    {
        AppEnvironment environment = test::fakeDesktopEnvironment(
            m_clock, m_secrets, [this] { return m_folder.filePath(u"data"_s); }, m_switch);
        environment.createStatusItem = false;
        environment.hotkeys = std::move(hotkeys);
        m_parts = std::make_unique<test::SettingsParts>(*m_settings, *m_permissions, m_windows, std::move(environment));
    }

    // The page's first card as the settings window makes it for a showing.
    template <class Model>
    std::unique_ptr<Model> card(SettingsTab tab, const char* type)
    {
        const QList<SettingsCardView> cards = m_parts->window->pages().make(tab);
        for (const SettingsCardView& view : cards) {
            if (view.type == QLatin1String(type))
                return std::unique_ptr<Model>(qobject_cast<Model*>(view.properties.value(u"model"_s).value<QObject*>()));
        }
        ADD_FAILURE() << "no " << type;
        return nullptr;
    }

    std::unique_ptr<GeneralSettingsModel> generalPage() { return card<GeneralSettingsModel>(SettingsTab::general, "GeneralSettingsView"); }

    QString autostartFile() const { return m_folder.filePath(u"XDG_CONFIG_HOME/autostart/com.tavrik.Tavrik.desktop"_s); }

    void writeDesktopEntry(const QString& id, const QString& name)
    {
        const QString folder = m_folder.filePath(u"XDG_DATA_HOME/applications"_s);
        QDir().mkpath(folder);
        QFile file(folder + u'/' + id + u".desktop"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + id.toUtf8() + "\n");
    }

    QTemporaryDir m_folder;
    ManualClock m_clock{QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::UTC)};
    SecretStoreMemory m_secrets;
    std::unique_ptr<AppSettings> m_settings;
    std::shared_ptr<ScreenCaptureAccessFake> m_screenAccess = std::make_shared<ScreenCaptureAccessFake>();
    std::shared_ptr<AccessibilitySwitchFake> m_switch = std::make_shared<AccessibilitySwitchFake>();
    std::unique_ptr<PermissionManager> m_permissions;
    WindowManager m_windows;
    std::unique_ptr<test::SettingsParts> m_parts;
};

TEST_F(GeneralSettingsCardsTest, CardsSitOnTheirPages)
{
    makeParts();
    const std::pair<SettingsTab, const char*> cases[] = {{SettingsTab::general, "GeneralSettingsView"},
                                                         {SettingsTab::privacy, "BrowserTextSettingsView"},
                                                         {SettingsTab::models, "TranslationCard"}};
    for (const auto& [tab, type] : cases) {
        SCOPED_TRACE(type);
        const QList<SettingsCardView> cards = m_parts->window->pages().make(tab);
        ASSERT_FALSE(cards.isEmpty());
        EXPECT_EQ(cards.last().type, QLatin1String(type));
        EXPECT_EQ(cards.last().module, u"Tavrik.Settings"_s);
        delete cards.last().properties.value(u"model"_s).value<QObject*>();
    }
}

TEST_F(GeneralSettingsCardsTest, MemoryCardsSitOnTheirPagesAndFollowTheSettings)
{
    makeParts();
    const auto shown = [this](SettingsTab tab) {
        QStringList types;
        for (const SettingsCardView& view : m_parts->window->pages().make(tab)) {
            types << view.module + u' ' + view.type;
            delete view.properties.value(u"model"_s).value<QObject*>();
        }
        return types;
    };
    EXPECT_EQ(shown(SettingsTab::memory),
              (QStringList{u"Tavrik.Connect DigestsCard"_s, u"Tavrik.Connect ProfileCard"_s, u"Tavrik.Connect LearnedCard"_s,
                           u"Tavrik.Connect WatchListCard"_s}));
    const QStringList models = shown(SettingsTab::models);
    EXPECT_LT(models.indexOf(u"Tavrik.Connect SemanticSearchCard"_s), models.indexOf(u"Tavrik.Settings TranslationCard"_s));
    EXPECT_GE(models.indexOf(u"Tavrik.Connect SemanticSearchCard"_s), 0);

    const auto watch = card<WatchListCardModel>(SettingsTab::memory, "WatchListCard");
    int termsChanged = 0;
    QObject::connect(watch.get(), &WatchListCardModel::termsChanged, [&termsChanged] { ++termsChanged; });
    m_settings->setWatchTerms({u"Acme"_s});
    EXPECT_EQ(termsChanged, 1) << "a list changed elsewhere shows at once";
    watch->setDraft(u"JIRA-142"_s);
    watch->add();
    EXPECT_EQ(m_settings->watchTerms(), (QStringList{u"Acme"_s, u"JIRA-142"_s}));

    // These parts have no digest scheduler: the buttons do nothing.
    const auto digests = card<DigestsCardModel>(SettingsTab::memory, "DigestsCard");
    digests->write(1);
    EXPECT_FALSE(digests->generating());
    digests->setDailyDigest(false);
    EXPECT_FALSE(m_settings->dailyDigest());
}

TEST_F(GeneralSettingsCardsTest, StartAtLoginWritesAndRemovesTheAutostartEntry)
{
    makeParts();
    auto page = generalPage();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->loginItemEnabled());

    page->setLoginItemEnabled(true);
    EXPECT_TRUE(page->loginItemEnabled());
    EXPECT_TRUE(page->loginItemMessage().isEmpty());
    QFile entry(autostartFile());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.contains("--autostart\n")) << text.constData();
    EXPECT_TRUE(text.contains(QCoreApplication::applicationFilePath().toUtf8())) << text.constData();
    // The next showing reads the entry afresh.
    EXPECT_TRUE(generalPage()->loginItemEnabled());

    page->setLoginItemEnabled(false);
    EXPECT_FALSE(page->loginItemEnabled());
    EXPECT_FALSE(QFile::exists(autostartFile()));
}

TEST_F(GeneralSettingsCardsTest, RefusedLoginItemChangeShowsTheNoticeAndTheSwitchReadsBack)
{
    makeParts();
    const QString folder = QFileInfo(autostartFile()).absolutePath();
    struct Blocker {
        const char* name;
        std::function<bool()> block;
        std::function<void()> unblock;
    };
    const Blocker blockers[] = {
        // Root writes into read-only folders, so that case needs a user.
        {"read-only folder",
         [&] { return ::geteuid() != 0 && QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0555) == 0; },
         [&] { ::chmod(QFile::encodeName(folder).constData(), 0755); }},
        {"a file where the folder goes",
         [&] {
             QDir(folder).removeRecursively();
             QDir().mkpath(QFileInfo(folder).absolutePath());
             QFile file(folder);
             return file.open(QIODevice::WriteOnly);
         },
         [&] { QFile::remove(folder); }},
    };
    for (const Blocker& blocker : blockers) {
        SCOPED_TRACE(blocker.name);
        if (!blocker.block()) {
            // Only the read-only folder is expected here: root writes into it.
            ASSERT_EQ(::geteuid(), 0u) << "could not set up";
            std::cout << "[ SKIPPED  ] " << blocker.name << ": root writes into read-only folders\n";
            continue;
        }
        auto page = generalPage();
        page->setLoginItemEnabled(true);
        EXPECT_EQ(page->loginItemMessage(), QString::fromLatin1(LoginItem::kFailureMessage));
        EXPECT_FALSE(page->loginItemEnabled());

        blocker.unblock();
        page->setLoginItemEnabled(true);
        EXPECT_TRUE(page->loginItemMessage().isEmpty()) << "a success clears the notice";
        EXPECT_TRUE(page->loginItemEnabled());
        page->setLoginItemEnabled(false);
    }
}

TEST_F(GeneralSettingsCardsTest, RecordingSwitchFollowsTheSettingAndNeedsThePermission)
{
    makeParts();
    auto page = generalPage();
    int changes = 0;
    QObject::connect(page.get(), &GeneralSettingsModel::changed, [&] { ++changes; });

    page->setRecordingEnabled(false);
    EXPECT_FALSE(m_settings->isRecordingEnabled());
    m_settings->setNotifications(false); // from elsewhere: the page redraws
    EXPECT_GE(changes, 2);
    EXPECT_FALSE(page->notifications());

    m_screenAccess->m_granted = false;
    m_permissions->refresh();
    EXPECT_FALSE(page->screenRecordingGranted());
    page->setRecordingEnabled(true);
    EXPECT_FALSE(m_settings->isRecordingEnabled()) << "switched without the permission";
}

TEST_F(GeneralSettingsCardsTest, ShortcutRecordedRefusedClearedAndReset)
{
    auto hotkeys = std::make_shared<GlobalHotkeysFake>();
    // Another application took the Ask shortcut's default before we started.
    hotkeys->takenElsewhere = [](const KeyCombination& c) { return c == AppSettings::defaultShortcut(Key::search); };
    makeParts(hotkeys);
    m_parts->shortcuts->registerGlobalShortcuts({});
    auto page = generalPage();
    EXPECT_EQ(page->shortcutProblems(), (QVariantMap{{u"search"_s, u"Already in use"_s}}));
    const KeyCombination ctrlAltK{Qt::Key_K, Qt::ControlModifier | Qt::AltModifier};

    page->startRecording(u"rewind"_s);
    EXPECT_TRUE(page->keyPressed(Qt::Key_Control, Qt::ControlModifier)) << "a modifier alone waits for the key";
    EXPECT_EQ(page->recordingShortcut(), u"rewind"_s);
    EXPECT_TRUE(page->keyPressed(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_EQ(m_settings->shortcut(Key::rewind), ctrlAltK);
    EXPECT_EQ(hotkeys->combination(int(Key::rewind)), ctrlAltK);
    EXPECT_EQ(page->shortcutKeys().value(u"rewind"_s).toStringList(), (QStringList{u"Ctrl"_s, u"Alt"_s, u"K"_s}));
    EXPECT_TRUE(page->recordingShortcut().isEmpty());

    struct Refusal {
        const char* what;
        KeyCombination combination;
        QString problem;
    };
    hotkeys->takenElsewhere = [](const KeyCombination& c) { return c == kAltShiftF; };
    const Refusal refusals[] = {
        {"another name's", {Qt::Key_Space, Qt::AltModifier | Qt::ShiftModifier}, u"Already in use"_s},
        {"another application's", kAltShiftF, u"Already in use"_s},
        {"Shift alone", {Qt::Key_K, Qt::ShiftModifier}, QString::fromLatin1(GeneralSettingsModel::kNeedsModifier)},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        page->startRecording(u"rewind"_s);
        page->keyPressed(refusal.combination.key, int(refusal.combination.modifiers));
        EXPECT_EQ(page->shortcutProblems().value(u"rewind"_s).toString(), refusal.problem);
        EXPECT_EQ(m_settings->shortcut(Key::rewind), ctrlAltK);
        EXPECT_EQ(hotkeys->combination(int(Key::rewind)), ctrlAltK) << "the name keeps its own registration";
    }

    // Escape leaves everything; Backspace removes the combination.
    page->startRecording(u"remember"_s);
    EXPECT_TRUE(page->keyPressed(Qt::Key_Escape, 0));
    EXPECT_TRUE(page->recordingShortcut().isEmpty());
    EXPECT_EQ(m_settings->shortcut(Key::remember), AppSettings::defaultShortcut(Key::remember));
    EXPECT_FALSE(page->keyPressed(Qt::Key_Backspace, 0)) << "taken while not recording";
    page->startRecording(u"remember"_s);
    EXPECT_TRUE(page->keyPressed(Qt::Key_Backspace, 0));
    EXPECT_EQ(m_settings->shortcut(Key::remember), std::nullopt);
    EXPECT_TRUE(page->shortcutKeys().value(u"remember"_s).toStringList().isEmpty());

    // Reset puts back only its own name's default and clears its problem.
    page->resetShortcut(u"rewind"_s);
    EXPECT_EQ(m_settings->shortcut(Key::rewind), AppSettings::defaultShortcut(Key::rewind));
    EXPECT_FALSE(page->shortcutProblems().contains(u"rewind"_s));
    EXPECT_EQ(m_settings->shortcut(Key::remember), std::nullopt);
    EXPECT_EQ(m_settings->shortcut(Key::search), AppSettings::defaultShortcut(Key::search));
}

TEST_F(GeneralSettingsCardsTest, CombinationAnotherXClientHoldsIsRefusedAndTheOldOneStillWorks)
{
    const auto x = test::XvfbSession::start({1280, 800, false});
    if (!x->isRunning())
        GTEST_SKIP() << x->skipReason().toStdString();
    makeParts(std::make_shared<GlobalHotkeysX11>());
    QStringList pressed;
    const auto note = [&pressed](const char* name) { return [&pressed, name] { pressed << QString::fromLatin1(name); }; };
    m_parts->shortcuts->registerGlobalShortcuts({note("search"), note("rewind"), note("remember"), note("recordScreen")});
    m_parts->applyShortcutsOnChange();
    const auto press = [&](const char* keys) {
        // The settings' registrations are applied on the next turn.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        pressed.clear();
        return x->run(u"xdotool"_s, {u"key"_s, QString::fromLatin1(keys)}) && test::waitUntil([&] { return !pressed.isEmpty(); })
            ? pressed.first()
            : QString();
    };

    GlobalHotkeysX11 otherClient;
    ASSERT_EQ(otherClient.add(1, kAltShiftF, [] {}), std::nullopt);

    auto page = generalPage();
    page->startRecording(u"remember"_s);
    page->keyPressed(Qt::Key_F, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(page->shortcutProblems().value(u"remember"_s).toString(), u"Already in use"_s);
    EXPECT_EQ(m_settings->shortcut(Key::remember), AppSettings::defaultShortcut(Key::remember));
    EXPECT_EQ(press("alt+shift+m"), u"remember"_s) << "the old combination lost its grab";

    page->startRecording(u"remember"_s);
    page->keyPressed(Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(page->shortcutProblems().contains(u"remember"_s));
    EXPECT_EQ(press("ctrl+alt+f"), u"remember"_s);

    page->resetShortcut(u"remember"_s);
    EXPECT_EQ(m_settings->shortcut(Key::remember), AppSettings::defaultShortcut(Key::remember));
    EXPECT_EQ(press("alt+shift+m"), u"remember"_s);
}

TEST_F(GeneralSettingsCardsTest, DeletingEverythingTellsOpenSkillListsToReload)
{
    makeParts();
    ASSERT_TRUE(m_parts->storage->prepare());
    m_parts->capture->start();
    ASSERT_TRUE(m_parts->capture->retention()) << "the capture chain opened on the store";
    SkillRecord skill;
    skill.name = u"Release"_s;
    skill.sourceStart = skill.sourceEnd = skill.createdAt = skill.updatedAt = m_clock.now();
    m_parts->storage->database()->skills().saveSkill(skill);
    int notices = 0;
    QObject::connect(&SkillsChanged::shared(), &SkillsChanged::changed, &m_windows, [&notices] { ++notices; });

    const StorageUsageCardModel::Services services = storageUsageCardServices(m_parts->cardParts());
    services.retention()->everything();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_parts->storage->database()->skills().skills().isEmpty());
    EXPECT_EQ(notices, 1);
}

TEST_F(GeneralSettingsCardsTest, BrowserTextListsInstalledChromiumBrowsersAndStoresFlips)
{
    writeDesktopEntry(u"google-chrome"_s, u"Google Chrome"_s);
    writeDesktopEntry(u"brave-browser"_s, u"Brave Browser"_s);
    writeDesktopEntry(u"firefox"_s, u"Firefox"_s);
    writeDesktopEntry(u"org.gnome.TextEditor"_s, u"Text Editor"_s);
    // Switched off once, since uninstalled: stays in the list, no row.
    m_settings->setAccessibilityDisabledBrowserBundleIDs({u"vivaldi-stable"_s});
    makeParts();
    auto card = this->card<BrowserTextSettingsModel>(SettingsTab::privacy, "BrowserTextSettingsView");
    ASSERT_TRUE(card);
    const auto rows = [&] {
        QStringList shown;
        for (const QVariant& row : card->browsers()) {
            const QVariantMap map = row.toMap();
            shown << map.value(u"name"_s).toString() + (map.value(u"on"_s).toBool() ? u" on"_s : u" off"_s);
        }
        return shown;
    };
    EXPECT_EQ(rows(), (QStringList{u"Brave Browser on"_s, u"Google Chrome on"_s}));

    card->setOn(u"google-chrome"_s, false);
    EXPECT_EQ(m_settings->accessibilityDisabledBrowserBundleIDs(), (QStringList{u"vivaldi-stable"_s, u"google-chrome"_s}));
    EXPECT_EQ(rows(), (QStringList{u"Brave Browser on"_s, u"Google Chrome off"_s}));
    card->setOn(u"google-chrome"_s, true);
    EXPECT_EQ(m_settings->accessibilityDisabledBrowserBundleIDs(), QStringList{u"vivaldi-stable"_s});

    // A browser installed since: on the next showing.
    writeDesktopEntry(u"chromium"_s, u"Chromium"_s);
    EXPECT_EQ(rows().size(), 2);
    card = this->card<BrowserTextSettingsModel>(SettingsTab::privacy, "BrowserTextSettingsView");
    EXPECT_EQ(rows(), (QStringList{u"Brave Browser on"_s, u"Chromium on"_s, u"Google Chrome on"_s}));
}

} // namespace
} // namespace tavrik
