// The Connect page's Library card over the sharing service: the account and
// every item uploaded from this computer.
#include "app/AppEnvironment.h"
#include "app/AppSettings.h"
#include "app/StorageSession.h"
#include "app/SettingsServices.h"
#include "ui/settings/SettingsPages.h"
#include "ui/sharing/SharedLinksCardModel.h"

namespace tavrik {

void addSharingSettingsCards(SettingsPages& pages, const SettingsCardParts& parts)
{
    if (!parts.share)
        return;
    pages.add(SettingsTab::connect, 50, [parts] {
        SharedLinksCardModel::Services services;
        services.service = parts.share;
        services.database = [storage = &parts.storage] { return storage->database(); };
        services.clearRecordingShare = parts.clearRecordingShare;
        services.recordScreenShortcut = [settings = &parts.settings] { return settings->shortcutText(AppSettings::Key::recordScreen); };
        services.clipboard = parts.environment.clipboardWriter;
        services.urlOpener = parts.environment.urlOpener;
        services.storeSite = [settings = &parts.settings](const QString& site, const QString& uploadHost) {
            settings->setShareSiteBase(site);
            settings->setShareUploadHost(uploadHost);
        };
        return modelCard("Tavrik.Sharing", "SharedLinksCard", new SharedLinksCardModel(std::move(services)));
    });
}

} // namespace tavrik
