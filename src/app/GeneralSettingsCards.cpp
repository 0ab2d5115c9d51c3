#include "app/SettingsServices.h"

#include "app/AppEnvironment.h"
#include "app/AppIntents.h"
#include "app/AppSettings.h"
#include "app/AppVersion.h"
#include "app/GlobalShortcuts.h"
#include "app/LicensesWindow.h"
#include "app/LoginItem.h"
#include "app/MeetingServices.h"
#include "app/Notifier.h"
#include "app/PermissionManager.h"
#include "app/Updater.h"
#include "app/WaylandScreenChoice.h"
#include "app/WindowManager.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/identity/AppIdentity.h"
#include "meetings/recorder/MeetingRecorder.h"
#include "platform/wayland/GlobalShortcutsPortal.h"
#include "ui/connect/LicensesModel.h"
#include "ui/settings/BrowserTextSettingsModel.h"
#include "ui/settings/GeneralSettingsModel.h"

#include <QPointer>
#include <QSystemTrayIcon>

#include <algorithm>

namespace tavrik {

namespace {

QString failureText(GlobalHotkeys::Failure failure)
{
    switch (failure) {
    case GlobalHotkeys::Failure::alreadyInUse:
        return QString::fromLatin1(GeneralSettingsModel::kAlreadyInUse);
    case GlobalHotkeys::Failure::unsupportedKey:
        return QStringLiteral("This key cannot be a shortcut.");
    case GlobalHotkeys::Failure::unavailable:
        return QStringLiteral("Global shortcuts need an X11 display.");
    }
    return QString();
}

// Stores a recorded combination once nothing else holds it: neither another
// of the names nor another X client (whose grab the server refuses).
std::optional<QString> recordShortcut(AppSettings& settings, GlobalShortcuts& shortcuts, const QString& name,
                                      const std::optional<KeyCombination>& combination)
{
    const std::optional<AppSettings::Key> key = AppSettings::shortcutNamed(name);
    if (!key)
        return std::nullopt;
    if (!combination) {
        settings.setShortcut(*key, std::nullopt);
        return std::nullopt;
    }
    if (rawValue(*combination).isEmpty())
        return failureText(GlobalHotkeys::Failure::unsupportedKey);
    if (settings.shortcut(*key) == combination)
        return std::nullopt;
    const bool heldByAnother = std::ranges::any_of(
        AppSettings::kShortcutNames, [&](AppSettings::Key other) { return other != *key && settings.shortcut(other) == combination; });
    if (heldByAnother)
        return QString::fromLatin1(GeneralSettingsModel::kAlreadyInUse);
    const std::optional<GlobalHotkeys::Failure> failure = shortcuts.tryCombination(*key, *combination);
    // Without a display to register with, it is kept for when there is one.
    if (failure && *failure != GlobalHotkeys::Failure::unavailable)
        return failureText(*failure);
    settings.setShortcut(*key, combination);
    return std::nullopt;
}

// The General page on a Wayland desktop: the shortcuts as its portal keeps
// them, or the commands to bind where it has none, and the screens it shares.
DesktopSessionModel::Hooks waylandDesktopHooks(AppEnvironment::WaylandDesktop& wayland, const std::shared_ptr<ClipboardWriter>& clipboard,
                                               PermissionManager& permissions)
{
    using Mode = DesktopSessionModel::ShortcutMode;
    DesktopSessionModel::Hooks hooks;
    hooks.wayland = true;
    std::shared_ptr<GlobalShortcutsPortal> portal = wayland.shortcuts;
    hooks.shortcutMode = [portal] { return portal ? Mode::portal : Mode::desktopActions; };
    if (portal) {
        hooks.grantedTrigger = [portal](const QString& name) {
            const std::optional<AppSettings::Key> key = AppSettings::shortcutNamed(name);
            return key ? portal->trigger(int(*key)) : QString();
        };
        hooks.shortcutsRefused = [portal] { return portal->refused(); };
    }
    // What each shortcut does, as the running copy's actions do it.
    hooks.desktopAction = [](const QString& name) {
        if (name == QLatin1String("search"))
            return AppIntents::kAsk;
        if (name == QLatin1String("rewind"))
            return AppIntents::kOpenRewind;
        return QString();
    };
    if (clipboard)
        hooks.copy = [clipboard](const QString& text) {
            auto data = std::make_unique<QMimeData>();
            data->setText(text);
            clipboard->write(std::move(data));
        };
    hooks.screenChoice = screenChoiceOf(wayland);
    hooks.chooseScreensAgain = chooseScreensAgain(wayland, permissions);
    return hooks;
}

GeneralSettingsModel* makeGeneralModel(const SettingsCardParts& parts)
{
    AppSettings& settings = parts.settings;
    PermissionManager& permissions = parts.permissions;
    WindowManager& windows = parts.windows;
    GlobalShortcuts& shortcuts = parts.shortcuts;
    GeneralSettingsModel::Services services;
    services.isRecordingEnabled = [&settings] { return settings.isRecordingEnabled(); };
    services.setRecordingEnabled = parts.setRecordingEnabled;
    services.recordingState = parts.recordingState;
    services.resume = parts.resumeRecording;
    services.captureAllDisplays = [&settings] { return settings.captureAllDisplays(); };
    services.setCaptureAllDisplays = [&settings](bool on) { settings.setCaptureAllDisplays(on); };
    services.notifications = [&settings] { return settings.notifications(); };
    services.setNotifications = [&settings](bool on) { settings.setNotifications(on); };
    services.screenRecordingGranted = [&permissions] { return permissions.screenRecording() == PermissionStatus::granted; };
    services.accessibilityGranted = [&permissions] { return permissions.accessibility() == PermissionStatus::granted; };
    services.requestAccessibility = [&permissions] { permissions.requestAccessibility(); };
    // The same owners the welcome's checks ask.
    MeetingRecorder* recorder = &parts.meetings.recorder();
    services.microphoneAvailable = [recorder] { return recorder->microphoneGranted(); };
    services.microphoneProblem = [recorder] { return recorder->microphoneProblem(); };
    services.soundServerMissing = [recorder] { return recorder->soundServerMissing(); };
    services.checkMicrophone = [recorder] { recorder->refreshPermissions(); };
    services.notificationsAvailable = [](std::function<void(bool)> answer) {
        if (Notifier* notifier = Notifier::shared())
            notifier->isAuthorized(std::move(answer));
        else
            answer(false);
    };
    services.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    services.loginItemEnabled = [] { return LoginItem::isEnabled(); };
    services.setLoginItemEnabled = [](bool on) { return LoginItem::setEnabled(on); };
    services.shortcut = [&settings](const QString& name) {
        const std::optional<AppSettings::Key> key = AppSettings::shortcutNamed(name);
        const std::optional<KeyCombination> combination = key ? settings.shortcut(*key) : std::nullopt;
        return combination ? rawValue(*combination) : QString();
    };
    services.setShortcut = [&settings, &shortcuts](const QString& name, const std::optional<KeyCombination>& combination) {
        return recordShortcut(settings, shortcuts, name, combination);
    };
    services.resetShortcut = [&settings](const QString& name) {
        if (const std::optional<AppSettings::Key> key = AppSettings::shortcutNamed(name))
            settings.setShortcut(*key, AppSettings::defaultShortcut(*key));
    };
    const std::shared_ptr<AppEnvironment::WaylandDesktop> wayland = parts.environment.wayland;
    services.shortcutProblem = [&shortcuts, wayland](const QString& name) {
        const std::optional<AppSettings::Key> key = AppSettings::shortcutNamed(name);
        const std::optional<GlobalHotkeys::Failure> failure = key ? shortcuts.failure(*key) : std::nullopt;
        // On Wayland the desktop, not the display, holds the shortcuts.
        if (wayland && failure == GlobalHotkeys::Failure::unavailable)
            return QStringLiteral("Your desktop did not allow this shortcut.");
        return failure ? failureText(*failure) : QString();
    };
    if (wayland)
        services.desktop = waylandDesktopHooks(*wayland, parts.environment.clipboardWriter, permissions);
    services.version = appVersion();
    services.build = appBuildNumber();
    // Without an update source there is nothing to check: the button goes,
    // and the card's note says where updates come from.
    if (Updater::shared().isAvailable()) {
        services.checkForUpdates = [] { return Updater::shared().checkForUpdates(); };
        services.checksAutomatically = [] { return Updater::shared().automaticallyChecksForUpdates(); };
        services.setChecksAutomatically = [](bool on) { Updater::shared().setAutomaticallyChecksForUpdates(on); };
    }
    // The settings always open the licences at the first entry.
    if (LicensesModel* licenses = licensesModel(windows); licenses && windows.canOpen(WindowManager::Kind::licenses))
        services.openLicenses = [licenses = QPointer<LicensesModel>(licenses)] {
            if (licenses)
                licenses->open(LicenseEntry::all().front().id);
        };
    if (windows.canOpen(WindowManager::Kind::onboarding))
        services.showWelcome = [&windows] { windows.open(WindowManager::Kind::onboarding); };

    auto* model = new GeneralSettingsModel(std::move(services));
    QObject::connect(&settings, &AppSettings::changed, model, &GeneralSettingsModel::refresh);
    // The shortcuts are registered again once the settings are applied.
    QObject::connect(&shortcuts, &GlobalShortcuts::applied, model, &GeneralSettingsModel::refresh);
    QObject::connect(&permissions, &PermissionManager::screenRecordingChanged, model, &GeneralSettingsModel::refresh);
    QObject::connect(&permissions, &PermissionManager::accessibilityChanged, model, &GeneralSettingsModel::refresh);
    QObject::connect(recorder, &MeetingRecorder::permissionsChanged, model, &GeneralSettingsModel::refresh);
    recorder->refreshPermissions();
    if (parts.watchRecording)
        parts.watchRecording(model, [model] { model->refresh(); });
    return model;
}

BrowserTextSettingsModel* makeBrowserTextModel(AppSettings& settings)
{
    BrowserTextSettingsModel::Services services;
    // Read afresh for every showing, so a browser installed since appears.
    services.desktopEntries = std::make_shared<DesktopEntryIndex>();
    services.disabledBrowsers = [&settings] { return settings.accessibilityDisabledBrowserBundleIDs(); };
    services.setBrowserAccessibilityDisabled = [&settings](bool on, const QString& id) {
        settings.setBrowserAccessibilityDisabled(on, id);
    };
    auto* model = new BrowserTextSettingsModel(std::move(services));
    QObject::connect(&settings, &AppSettings::changed, model, [model](AppSettings::Key key) {
        if (key == AppSettings::Key::accessibilityDisabledBrowserBundleIDs)
            model->refresh();
    });
    return model;
}

} // namespace

void addGeneralSettingsCards(SettingsPages& pages, const SettingsCardParts& parts)
{
    pages.add(SettingsTab::general, 10, [parts] { return modelCard("Tavrik.Settings", "GeneralSettingsView", makeGeneralModel(parts)); });
    pages.add(SettingsTab::privacy, 50, [settings = &parts.settings] {
        return modelCard("Tavrik.Settings", "BrowserTextSettingsView", makeBrowserTextModel(*settings));
    });
    pages.add(SettingsTab::models, 40, [] {
        return SettingsCardView{QStringLiteral("Tavrik.Settings"), QStringLiteral("TranslationCard"), {}};
    });
}

} // namespace tavrik
