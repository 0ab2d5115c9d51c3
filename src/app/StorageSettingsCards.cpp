#include "app/StorageSettingsCards.h"

#include "app/AppSettings.h"
#include "app/AppEnvironment.h"
#include "app/CaptureAssembly.h"
#include "app/EmbeddingServices.h"
#include "app/PermissionManager.h"
#include "app/SettingsServices.h"
#include "app/StorageSession.h"
#include "models/Embedder.h"
#include "platform/files/FileManager.h"
#include "skills/SkillsChanged.h"
#include "storage/RetentionManager.h"

#include <QPointer>

namespace tavrik {

StorageUsageCardModel::Services storageUsageCardServices(const SettingsCardParts& parts)
{
    StorageUsageCardModel::Services services;
    services.database = [storage = &parts.storage] { return storage->database(); };
    services.clock = parts.environment.clock;
    services.retention = [capture = QPointer<CaptureAssembly>(&parts.capture)]() -> std::optional<StorageUsageCardModel::Deletions> {
        RetentionManager* retention = capture ? capture->retention() : nullptr;
        if (!retention)
            return std::nullopt;
        // The manager lives as long as the open storage's capture chain.
        return StorageUsageCardModel::Deletions{
            [retention](double hours, const QDateTime& now) {
                const RetentionStore::DeletionResult result = retention->deleteLast(hours, now);
                // Skills written from that hour went with it; open lists reload.
                if (result.derived.skills > 0)
                    SkillsChanged::post();
                return result;
            },
            [retention] {
                const RetentionStore::DeletionResult result = retention->deleteEverything();
                // The skills went with everything else; open lists reload.
                SkillsChanged::post();
                return result;
            }};
    };
    return services;
}

BackupCardModel::Services backupCardServices(const SettingsCardParts& parts)
{
    BackupCardModel::Services services;
    services.clock = parts.environment.clock;
    services.writeBackup = [storage = QPointer<StorageSession>(&parts.storage), control = &parts.localAPI](
                               const QString& destination, const QString& passphrase, BackupCardModel::WriteDone done) {
        if (storage)
            storage->writeBackup(*control, destination, passphrase, std::move(done));
    };
    services.restoreBackup = [storage = QPointer<StorageSession>(&parts.storage), control = &parts.localAPI](
                                 const QString& archive, const QString& passphrase, BackupCardModel::RestoreDone done) {
        if (storage)
            storage->restoreBackup(*control, archive, passphrase, std::move(done));
    };
    services.relaunch = [] { PermissionManager::relaunch(); };
    return services;
}

FileIndexCardModel::Services fileIndexCardServices(const SettingsCardParts& parts)
{
    const QPointer<CaptureAssembly> capture(&parts.capture);
    FileIndexCardModel::Services services;
    services.database = [storage = &parts.storage] { return storage->database(); };
    services.clock = parts.environment.clock;
    services.folders = [settings = &parts.settings] { return settings->indexedFolders(); };
    services.setFolders = parts.setIndexedFolders;
    services.status = [capture] { return capture ? capture->fileIndexStatus() : FileIndexer::Status{}; };
    services.startPass = [capture] {
        if (capture && capture->fileIndexer())
            capture->fileIndexer()->startPass();
    };
    services.embedding = [embeddings = &parts.embeddings]() -> FileIndexCardModel::Embedding {
        const Embedder::Choice choice = embeddings->embedder().current();
        return {choice.model, choice.enabled && embeddings->installed()};
    };
    services.reveal = [fileManager = parts.environment.fileManager](const QString& path) {
        if (fileManager)
            fileManager->reveal(path);
    };
    return services;
}

void addStorageSettingsCards(SettingsPages& pages, const SettingsCardParts& parts)
{
    pages.add(SettingsTab::storage, 10, [parts] {
        return modelCard("Tavrik.Settings", "StorageUsageCard", new StorageUsageCardModel(storageUsageCardServices(parts)));
    });
    pages.add(SettingsTab::storage, 50,
              [parts] { return modelCard("Tavrik.Settings", "BackupCard", new BackupCardModel(backupCardServices(parts))); });
    pages.add(SettingsTab::files, 10, [parts] {
        auto* model = new FileIndexCardModel(fileIndexCardServices(parts));
        QObject::connect(&parts.capture, &CaptureAssembly::fileIndexStatusChanged, model, &FileIndexCardModel::noteStatusChanged);
        QObject::connect(&parts.settings, &AppSettings::changed, model, [model](AppSettings::Key key) {
            if (key == AppSettings::Key::indexedFolders)
                model->noteFoldersChanged();
        });
        return modelCard("Tavrik.Settings", "FileIndexCard", model);
    });
}

} // namespace tavrik
