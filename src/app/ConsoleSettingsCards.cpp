#include "app/ConsoleSettingsCards.h"

#include "app/AppEnvironment.h"
#include "app/SettingsServices.h"
#include "app/StorageSession.h"
#include "capture/ClipboardWatcher.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/files/FileManager.h"


namespace tavrik {

ExportCardModel::Services exportCardServices(const SettingsCardParts& parts)
{
    ExportCardModel::Services services;
    services.database = [storage = &parts.storage] { return storage->database(); };
    if (parts.environment.clock)
        services.clock = parts.environment.clock;
    if (const std::shared_ptr<FileManager>& fileManager = parts.environment.fileManager)
        services.reveal = [fileManager](const QString& path) { return fileManager->reveal(path); };
    if (const std::shared_ptr<ClipboardWriter>& clipboard = parts.environment.clipboardWriter)
        services.copyText = [clipboard](const QString& text) { clipboard->write(ClipboardWatcher::ownText(text)); };
    return services;
}

SqlConsoleModel::Services sqlConsoleServices(const SettingsCardParts& parts)
{
    SqlConsoleModel::Services services;
    services.database = [storage = &parts.storage] { return storage->database(); };
    if (const std::shared_ptr<ClipboardWriter>& clipboard = parts.environment.clipboardWriter)
        services.copy = [clipboard](const QString& text) { clipboard->write(ClipboardWatcher::ownText(text)); };
    return services;
}

void addConsoleSettingsCards(SettingsPages& pages, const SettingsCardParts& parts)
{
    pages.add(SettingsTab::connect, 90,
              [parts] { return modelCard("Tavrik.Connect", "ExportCard", new ExportCardModel(exportCardServices(parts))); });
}

} // namespace tavrik
