// The models of the onboarding's model, meetings, connect and ready steps
// over the application's parts. Each follows what it shows live: the model
// store's statuses, the settings, the shortcuts and the screen permission.
#include "app/OnboardingServices.h"

#include "app/AppEnvironment.h"
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/ConnectSettingsCards.h"
#include "app/GlobalShortcuts.h"
#include "app/LoginItem.h"
#include "app/ModelSettingsCards.h"
#include "app/PermissionManager.h"
#include "app/WindowManager.h"
#include "models/ModelStore.h"
#include "ui/onboarding/MeetingsStepModel.h"
#include "ui/onboarding/ModelStepModel.h"
#include "ui/onboarding/ReadyStepModel.h"

#include <QSystemTrayIcon>

namespace tavrik {

namespace {

AppSettings::Key settingKey(MeetingsStepModel::Switch which)
{
    switch (which) {
    case MeetingsStepModel::Switch::meetingDetection:
        return AppSettings::Key::meetingDetection;
    case MeetingsStepModel::Switch::summarizeMeetings:
        return AppSettings::Key::summarizeMeetings;
    case MeetingsStepModel::Switch::keepMeetingAudio:
        return AppSettings::Key::keepMeetingAudio;
    case MeetingsStepModel::Switch::ambientAudio:
        return AppSettings::Key::ambientAudio;
    }
    return AppSettings::Key::meetingDetection;
}

} // namespace

QObject* makeModelStep(const OnboardingStepParts& parts, QObject* parent)
{
    AppSettings& settings = parts.cards.settings;
    ModelStore* store = parts.cards.environment.modelStore;
    ModelStepModel::Services services;
    if (store) {
        services.status = [store](const ModelPackage& package) { return store->status(package); };
        services.download = [store](const ModelPackage& package) { store->download(package); };
        services.cancel = [store](const ModelPackage& package) { store->cancel(package); };
        // The same import as the settings' rows, for a computer without a connection.
        services.chooseFile = chooseModelFile;
        services.importFile = [store](const QString& path, const ModelPackage& package) { store->importFile(path, package); };
    }
    services.modelBackend = [&settings] { return settings.modelBackend(); };
    services.setModelBackend = [&settings](ModelBackend backend) { settings.setModelBackend(backend); };
    services.setSemanticSearch = [&settings](bool on) { settings.setSemanticSearch(on); };
    if (parts.cards.windows.canOpen(WindowManager::Kind::settings))
        services.openModelSettings = [state = &parts.state, windows = &parts.cards.windows] {
            state->setRequestedSettingsTab(SettingsTab::models);
            windows->open(WindowManager::Kind::settings);
        };
    services.openLicense = modelPackageRowServices(parts.cards).openLicense;

    auto* model = new ModelStepModel(std::move(services), parent);
    if (store)
        QObject::connect(store, &ModelStore::statusesChanged, model, &ModelStepModel::statusesChanged);
    QObject::connect(&settings, &AppSettings::changed, model, [model](AppSettings::Key key) {
        if (key == AppSettings::Key::modelBackend)
            model->settingsChanged();
    });
    return model;
}

QObject* makeMeetingsStep(const OnboardingStepParts& parts, QObject* parent)
{
    AppSettings& settings = parts.cards.settings;
    ModelStore* store = parts.cards.environment.modelStore;
    MeetingsStepModel::Services services;
    services.value = [&settings](MeetingsStepModel::Switch which) { return readSettingSwitch(settings, settingKey(which)); };
    services.setValue = [&settings](MeetingsStepModel::Switch which, bool on) { writeSettingSwitch(settings, settingKey(which), on); };
    if (store) {
        services.speechModelInstalled = [store] { return store->installed(ModelPackage::Kind::speech).has_value(); };
        services.status = [store](const ModelPackage& package) { return store->status(package); };
    }
    services.answerModel = parts.cards.environment.answerModel;

    auto* model = new MeetingsStepModel(std::move(services), parent);
    if (store)
        QObject::connect(store, &ModelStore::statusesChanged, model, &MeetingsStepModel::refresh);
    QObject::connect(&settings, &AppSettings::changed, model, [model](AppSettings::Key key) {
        for (const auto which : {MeetingsStepModel::Switch::meetingDetection, MeetingsStepModel::Switch::summarizeMeetings,
                                 MeetingsStepModel::Switch::keepMeetingAudio, MeetingsStepModel::Switch::ambientAudio}) {
            if (key == settingKey(which))
                model->refresh();
        }
    });
    return model;
}

QObject* makeConnectStep(const OnboardingStepParts& parts, QObject* parent)
{
    AIToolsCardModel* card = makeAIToolsCard(parts.cards);
    card->setParent(parent);
    return card;
}

QObject* makeReadyStep(const OnboardingStepParts& parts, QObject* parent)
{
    AppSettings& settings = parts.cards.settings;
    PermissionManager& permissions = parts.cards.permissions;
    ReadyStepModel::Services services;
    services.shortcut = [&settings](const QString& name) {
        const std::optional<AppSettings::Key> key = AppSettings::shortcutNamed(name);
        const std::optional<KeyCombination> combination = key ? settings.shortcut(*key) : std::nullopt;
        return combination ? rawValue(*combination) : QString();
    };
    services.screenRecordingGranted = [&permissions] { return permissions.screenRecording() == PermissionStatus::granted; };
    services.isRecordingEnabled = [&settings] { return settings.isRecordingEnabled(); };
    services.setRecordingEnabled = parts.cards.setRecordingEnabled;
    services.loginItemEnabled = [] { return LoginItem::isEnabled(); };
    services.setLoginItemEnabled = [](bool on) { return LoginItem::setEnabled(on); };
    services.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    auto* model = new ReadyStepModel(std::move(services), parent);
    QObject::connect(&settings, &AppSettings::changed, model, &ReadyStepModel::refresh);
    QObject::connect(&parts.cards.shortcuts, &GlobalShortcuts::applied, model, &ReadyStepModel::refresh);
    QObject::connect(&permissions, &PermissionManager::screenRecordingChanged, model, &ReadyStepModel::refresh);
    return model;
}

} // namespace tavrik
