#include "app/AppSettings.h"
#include "app/AppEnvironment.h"
#include "app/MeetingServices.h"
#include "app/ModelSettingsCards.h"
#include "app/SettingsServices.h"
#include "app/StorageSession.h"
#include "meetings/recorder/MeetingRecorder.h"
#include "models/ModelStore.h"
#include "platform/identity/AppIdentity.h"
#include "ui/connect/MeetingTranscriptionModel.h"
#include "ui/search/AppIconCache.h"
#include "ui/design/InstalledApps.h"
#include "ui/settings/ExclusionListModel.h"
#include "ui/settings/PreviewQualityCardModel.h"
#include "ui/settings/RetentionCardModel.h"
#include "ui/settings/SettingSwitchesModel.h"

#include <QPointer>

#include <cmath>

namespace tavrik {

namespace {

using namespace Qt::Literals::StringLiterals;
using Key = AppSettings::Key;

// A card over `model`, which the page owns from here on; `refresh` runs
// whenever one of `keys` changes elsewhere, for as long as the model lives.
template <class Model, class Refresh>
SettingsCardView cardView(const char* type, Model* model, AppSettings& settings, QList<Key> keys, Refresh refresh)
{
    QObject::connect(&settings, &AppSettings::changed, model, [model, keys, refresh](Key key) {
        if (keys.contains(key))
            refresh(model);
    });
    return modelCard("Tavrik.Settings", type, model);
}

// The on-off settings the privacy and meetings cards show, by key name.
std::optional<Key> switchKey(const QString& name)
{
    static const QList<Key> keys{Key::rememberClipboard, Key::keepMeetingAudio, Key::keepMeetingStart, Key::ambientAudio,
                                 Key::summarizeMeetings, Key::importFromPhone,  Key::meetingDetection};
    for (const Key key : keys)
        if (AppSettings::keyName(key) == name)
            return key;
    return std::nullopt;
}

SettingSwitchesModel::Services switchServices(AppSettings* settings)
{
    return {[settings](const QString& name) {
                const std::optional<Key> key = switchKey(name);
                return key && readSettingSwitch(*settings, *key);
            },
            [settings](const QString& name, bool on) {
                if (const std::optional<Key> key = switchKey(name))
                    writeSettingSwitch(*settings, *key, on);
            }};
}

ExclusionListModel::Services listServices(AppSettings* settings, QStringList (AppSettings::*get)() const,
                                          void (AppSettings::*set)(const QStringList&))
{
    ExclusionListModel::Services services;
    services.list = [settings, get] { return (settings->*get)(); };
    services.setList = [settings, set](const QStringList& list) { (settings->*set)(list); };
    return services;
}

void refreshList(ExclusionListModel* model)
{
    model->refresh();
}

} // namespace

bool readSettingSwitch(const AppSettings& settings, Key key)
{
    switch (key) {
    case Key::rememberClipboard:
        return settings.rememberClipboard();
    case Key::keepMeetingAudio:
        return settings.keepMeetingAudio();
    case Key::keepMeetingStart:
        return settings.keepMeetingStart();
    case Key::ambientAudio:
        return settings.ambientAudio();
    case Key::summarizeMeetings:
        return settings.summarizeMeetings();
    case Key::importFromPhone:
        return settings.importFromPhone();
    case Key::meetingDetection:
        return settings.meetingDetection();
    default:
        return false;
    }
}

void writeSettingSwitch(AppSettings& settings, Key key, bool on)
{
    switch (key) {
    case Key::rememberClipboard:
        settings.setRememberClipboard(on);
        break;
    case Key::keepMeetingAudio:
        settings.setKeepMeetingAudio(on);
        break;
    case Key::keepMeetingStart:
        settings.setKeepMeetingStart(on);
        break;
    case Key::ambientAudio:
        settings.setAmbientAudio(on);
        break;
    case Key::summarizeMeetings:
        settings.setSummarizeMeetings(on);
        break;
    // The phone part observes the key: it starts the inbox when a database
    // is open, and stops it otherwise.
    case Key::importFromPhone:
        settings.setImportFromPhone(on);
        break;
    case Key::meetingDetection:
        settings.setMeetingDetection(on);
        break;
    default:
        break;
    }
}

void addPrivacySettingsCards(SettingsPages& pages, const SettingsCardParts& parts)
{
    AppSettings* settings = &parts.settings;
    MeetingRecorder* recorder = &parts.meetings.recorder();
    StorageSession* storage = &parts.storage;
    Clock* clock = parts.environment.clock;

    // A Wayland desktop tells only the front window, and may not share the clipboard.
    const bool wayland = parts.environment.wayland != nullptr;
    const bool sharesClipboard = !wayland || parts.environment.wayland->sharesClipboard;

    pages.add(SettingsTab::privacy, 10, [settings, wayland] {
        ExclusionListModel::Services services = listServices(settings, &AppSettings::excludedBundleIDs, &AppSettings::setExcludedBundleIDs);
        services.wholeDisplayOnly = wayland;
        // The application folders as they are now, read when first asked.
        auto index = std::make_shared<DesktopEntryIndex>();
        services.appName = [index](const QString& id) {
            const std::optional<DesktopEntry> entry = index->byID(id);
            return entry && !entry->name.isEmpty() ? entry->name : id;
        };
        services.installedID = [index](const QString& id) -> std::optional<QString> {
            std::optional<DesktopEntry> entry = index->byID(id);
            if (!entry)
                entry = index->byIDIgnoringCase(id);
            if (!entry)
                entry = index->byStartupWMClass(id);
            if (!entry)
                entry = index->byExecutable(id);
            return entry ? std::optional<QString>(entry->id) : std::nullopt;
        };
        services.installedApps = [index] { return installedApps(*index); };
        auto* model = new ExclusionListModel(ExclusionListModel::Kind::apps, std::move(services));
        return cardView("ExcludedAppsCard", model, *settings, {Key::excludedBundleIDs}, refreshList);
    });
    pages.add(SettingsTab::privacy, 20, [settings] {
        auto* model = new ExclusionListModel(ExclusionListModel::Kind::sites,
                                             listServices(settings, &AppSettings::excludedSites, &AppSettings::setExcludedSites));
        return cardView("ExcludedSitesCard", model, *settings, {Key::excludedSites}, refreshList);
    });
    pages.add(SettingsTab::privacy, 30, [settings] {
        auto* model = new ExclusionListModel(ExclusionListModel::Kind::titles,
                                             listServices(settings, &AppSettings::excludedTitles, &AppSettings::setExcludedTitles));
        return cardView("ExcludedTitlesCard", model, *settings, {Key::excludedTitles}, refreshList);
    });
    pages.add(SettingsTab::privacy, 40, [settings, sharesClipboard] {
        auto* model = new ClipboardSettingsModel(switchServices(settings), sharesClipboard);
        return cardView("ClipboardCard", model, *settings, {Key::rememberClipboard}, [](SettingSwitchesModel* m) { m->refresh(); });
    });

    pages.add(SettingsTab::meetings, 10, [recorder, settings, parts] {
        MeetingsSettingsModel::Permissions permissions{[recorder] { return recorder->microphoneGranted(); },
                                                       [recorder] { recorder->refreshPermissions(); },
                                                       [recorder] { recorder->requestPermissions(); },
                                                       [recorder] { return recorder->soundServerMissing(); }};
        SettingSwitchesModel::Services switches = switchServices(settings);
        switches.problem = [meetings = &parts.meetings, phoneInbox = parts.phoneInboxProblem](const QString& name) {
            if (name == AppSettings::keyName(Key::ambientAudio))
                return meetings->audioMemoryProblem();
            if (name == AppSettings::keyName(Key::importFromPhone) && phoneInbox)
                return phoneInbox();
            return QString();
        };
        auto* model = new MeetingsSettingsModel(std::move(switches), std::move(permissions),
                                                int(std::lround(MeetingRecorder::kPreRollSeconds / 60)), true);
        QObject::connect(recorder, &MeetingRecorder::permissionsChanged, model, [model] {
            emit model->permissionsChanged();
            model->refresh();
        });
        // Audio memory can listen once the transcription model is in.
        if (ModelStore* store = parts.environment.modelStore)
            QObject::connect(store, &ModelStore::statusesChanged, model, &MeetingsSettingsModel::refresh);
        // The same rows as the Models page's: both follow the one store.
        model->setTranscription(new MeetingTranscriptionModel(modelCatalogue(parts), modelPackageRowServices(parts)));
        model->setAnswerModel(parts.environment.answerModel);
        return cardView("MeetingsSettingsCard", model, *settings,
                        {Key::keepMeetingAudio, Key::keepMeetingStart, Key::ambientAudio, Key::summarizeMeetings, Key::importFromPhone,
                         Key::meetingDetection},
                        [](MeetingsSettingsModel* m) { m->refresh(); });
    });

    pages.add(SettingsTab::storage, 20, [settings] {
        auto* model = new RetentionCardModel(
            {[settings] { return settings->retentionDays(); }, [settings](int days) { settings->setRetentionDays(days); }});
        return cardView("RetentionCard", model, *settings, {Key::retentionDays}, [](RetentionCardModel* m) { m->refresh(); });
    });
    pages.add(SettingsTab::storage, 30, [storage, clock, settings] {
        PerAppRetentionCardModel::Services services;
        services.database = [storage] { return storage->database(); };
        services.clock = clock;
        services.daysByApp = [settings] { return settings->retentionDaysByApp(); };
        services.setDaysByApp = [settings](const QMap<QString, int>& map) { settings->setRetentionDaysByApp(map); };
        services.appName = [](const QString& id) { return AppIconCache::shared().name(id); };
        auto* model = new PerAppRetentionCardModel(std::move(services));
        return cardView("PerAppRetentionCard", model, *settings, {Key::retentionDaysByApp},
                        [](PerAppRetentionCardModel* m) { m->refresh(); });
    });
    pages.add(SettingsTab::storage, 40, [storage, clock, settings] {
        PreviewQualityCardModel::Services services;
        services.database = [storage] { return storage->database(); };
        services.clock = clock;
        services.quality = [settings] { return rawValue(settings->previewQuality()); };
        services.setQuality = [settings](const QString& raw) {
            if (const std::optional<PreviewQuality> quality = previewQualityFromRaw(raw))
                settings->setPreviewQuality(*quality);
        };
        auto* model = new PreviewQualityCardModel(std::move(services));
        return cardView("PreviewQualityCard", model, *settings, {Key::previewQuality}, [](PreviewQualityCardModel* m) {
            emit m->qualityChanged();
            emit m->estimatesChanged();
        });
    });
}

} // namespace tavrik
