#include "app/StorageSettingsCards.h"

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/PermissionManager.h"
#include "app/SettingsServices.h"
#include "models/Embedder.h"
#include "platform/files/FileManager.h"
#include "storage/RetentionManager.h"

#include <QPointer>
#include <QQmlEngine>

namespace tavrik {

namespace {

const QString kModule = QStringLiteral("Tavrik.Settings");

// The card's model belongs to the page that shows it.
SettingsCardView cardView(const QString& type, QObject* model)
{
    QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
    return {kModule, type, {{QStringLiteral("model"), QVariant::fromValue(model)}}};
}

} // namespace

StorageUsageCardModel::Services storageUsageCardServices(AppState& owner)
{
    const QPointer<AppState> state(&owner);
    StorageUsageCardModel::Services services;
    services.database = [state]() -> std::shared_ptr<Database> { return state ? state->database() : nullptr; };
    services.clock = &state->clock();
    services.retention = [state]() -> std::optional<StorageUsageCardModel::Deletions> {
        RetentionManager* retention = state ? state->retention() : nullptr;
        if (!retention)
            return std::nullopt;
        // The manager lives as long as the state's storage.
        return StorageUsageCardModel::Deletions{
            [retention](double hours, const QDateTime& now) { return retention->deleteLast(hours, now); },
            [retention] { return retention->deleteEverything(); }};
    };
    return services;
}

BackupCardModel::Services backupCardServices(AppState& owner)
{
    const QPointer<AppState> state(&owner);
    BackupCardModel::Services services;
    services.clock = &state->clock();
    services.writeBackup = [state](const QString& destination, const QString& passphrase, BackupCardModel::WriteDone done) {
        if (state)
            state->writeBackup(destination, passphrase, std::move(done));
    };
    services.restoreBackup = [state](const QString& archive, const QString& passphrase, BackupCardModel::RestoreDone done) {
        if (state)
            state->restoreBackup(archive, passphrase, std::move(done));
    };
    services.relaunch = [] { PermissionManager::relaunch(); };
    return services;
}

FileIndexCardModel::Services fileIndexCardServices(AppState& owner)
{
    const QPointer<AppState> state(&owner);
    FileIndexCardModel::Services services;
    services.database = [state]() -> std::shared_ptr<Database> { return state ? state->database() : nullptr; };
    services.clock = &state->clock();
    services.folders = [state] { return state ? state->settings().indexedFolders() : QStringList(); };
    services.setFolders = [state](const QStringList& folders) {
        if (state)
            state->setIndexedFolders(folders);
    };
    services.status = [state] { return state ? state->fileIndexStatus() : FileIndexer::Status{}; };
    services.startPass = [state] {
        if (state && state->fileIndexer())
            state->fileIndexer()->startPass();
    };
    services.embedding = [state]() -> FileIndexCardModel::Embedding {
        if (!state)
            return {};
        const Embedder::Choice choice = state->embedder().current();
        return {choice.model, choice.enabled && state->embeddingInstalled()};
    };
    services.reveal = [state](const QString& path) {
        if (state && state->fileManager())
            state->fileManager()->reveal(path);
    };
    return services;
}

void addStorageSettingsCards(SettingsPages& pages, AppState& state)
{
    const QPointer<AppState> shared(&state);
    pages.add(SettingsTab::storage, 10, [shared] {
        return cardView(QStringLiteral("StorageUsageCard"), new StorageUsageCardModel(storageUsageCardServices(*shared)));
    });
    pages.add(SettingsTab::storage, 50, [shared] {
        return cardView(QStringLiteral("BackupCard"), new BackupCardModel(backupCardServices(*shared)));
    });
    pages.add(SettingsTab::files, 10, [shared] {
        auto* model = new FileIndexCardModel(fileIndexCardServices(*shared));
        QObject::connect(shared, &AppState::fileIndexStatusChanged, model, &FileIndexCardModel::noteStatusChanged);
        QObject::connect(&shared->settings(), &AppSettings::changed, model, [model](AppSettings::Key key) {
            if (key == AppSettings::Key::indexedFolders)
                model->noteFoldersChanged();
        });
        return cardView(QStringLiteral("FileIndexCard"), model);
    });
}

} // namespace tavrik
