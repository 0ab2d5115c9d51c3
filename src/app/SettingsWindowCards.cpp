// The settings cards whose models belong to other windows' subsystems: the
// insights reports, the known voices of the meetings, the screen for AI
// tools, the custom tools and the skills. Each showing of a page gets new
// models over the parts as they are then.
#include "app/AppEnvironment.h"
#include "app/AppSettings.h"
#include "app/CustomToolsWiring.h"
#include "app/HomeServices.h"
#include "app/SettingsServices.h"
#include "app/StorageSession.h"
#include "capture/ClipboardWatcher.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "ui/connect/ScreenForAICardModel.h"
#include "ui/settings/FocusReportCardModel.h"
#include "ui/skills/CustomToolsCardModel.h"
#include "ui/skills/SkillsCardModel.h"
#include "ui/settings/ThingsCardModel.h"
#include "ui/settings/TimeReportCardModel.h"
#include "ui/voices/KnownVoicesModel.h"

namespace tavrik {

namespace {

// A card over a model made for this one showing: no parent and JavaScript
// ownership, so the page takes it and it goes with the page.
template <typename Services>
Services reportServices(const SettingsCardParts& parts)
{
    Services services;
    services.database = [storage = &parts.storage] { return storage->database(); };
    services.clock = parts.environment.clock;
    return services;
}

} // namespace

void addWindowSettingsCards(SettingsPages& pages, const SettingsCardParts& parts)
{
    pages.add(SettingsTab::insights, 10, [parts] {
        auto services = reportServices<ThingsCardModel::Services>(parts);
        services.fileManager = parts.environment.fileManager.get();
        services.search = parts.search;
        services.copyText = [clipboard = parts.environment.clipboardWriter](const QString& text) {
            if (clipboard)
                clipboard->write(ClipboardWatcher::ownText(text));
        };
        return modelCard("Tavrik.Settings", "ThingsCard", new ThingsCardModel(std::move(services)));
    });
    pages.add(SettingsTab::insights, 20, [parts] {
        return modelCard("Tavrik.Settings", "TimeReportCard",
                         new TimeReportCardModel(reportServices<TimeReportCardModel::Services>(parts)));
    });
    pages.add(SettingsTab::insights, 30, [parts] {
        auto services = reportServices<FocusReportCardModel::Services>(parts);
        services.openRewindAt = parts.openRewindAt;
        return modelCard("Tavrik.Settings", "FocusReportCard", new FocusReportCardModel(std::move(services)));
    });

    pages.add(SettingsTab::meetings, 20, [storage = &parts.storage] {
        return modelCard("Tavrik.Voices", "KnownVoicesCard", new KnownVoicesModel([storage] { return storage->database(); }));
    });

    pages.add(SettingsTab::connect, 30,
              [settings = &parts.settings] { return modelCard("Tavrik.Connect", "ScreenForAICard", makeScreenForAICardModel(*settings)); });
    pages.add(SettingsTab::connect, 70, [parts] {
        const AppEnvironment& environment = parts.environment;
        return modelCard("Tavrik.Skills", "CustomToolsCard",
                         makeCustomToolsCardModel(environment.localModel, environment.languageRecognizer, environment.clock,
                                                  [storage = &parts.storage] { return storage->database(); }));
    });

    pages.add(SettingsTab::automation, 30, [parts] {
        return modelCard("Tavrik.Skills", "SkillsCard",
                         makeSkillsCardModel(parts.environment, [storage = &parts.storage] { return storage->database(); }));
    });
}

} // namespace tavrik
