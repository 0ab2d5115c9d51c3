// The Connect page's connected apps and notes folder cards over the
// application's connector client, its settings and its open store. Each
// showing of the page gets new models; the notes card hears the folder
// setting change for as long as the page keeps it.
#include "app/AppEnvironment.h"
#include "app/AppSettings.h"
#include "app/SettingsServices.h"
#include "app/StorageSession.h"
#include "connectors/MarkdownVault.h"
#include "storage/KeychainKey.h"
#include "ui/connect/ConnectedAppsCardModel.h"
#include "ui/connect/NotesFolderCardModel.h"

namespace tavrik {

namespace {

ConnectedAppsCardModel* makeConnectedAppsCard(const SettingsCardParts& parts)
{
    ConnectorCardServices services;
    if (const std::shared_ptr<ConnectorClient> client = parts.connectors) {
        services.connectedKinds = [client] { return client->connectedKinds(); };
        services.storedValues = [client](ConnectorKind kind) { return client->storedValues(kind); };
        services.allowedHosts = [client](ConnectorKind kind) { return client->allowedHosts(kind); };
        services.test = [client](ConnectorKind kind, const ConnectorClient::Values& values, const Cancellation& cancel) {
            return client->test(kind, values, cancel);
        };
        // The keyring's own failure speaks of Tavrik's key; here it is the app's settings.
        services.save = [client](const ConnectorClient::Values& values, ConnectorKind kind) {
            try {
                client->save(values, kind);
            } catch (const KeychainKey::Failure&) {
                throw ConnectorError(QStringLiteral("Your keyring did not keep these settings. Unlock it and try again."));
            }
        };
        services.remove = [client](ConnectorKind kind) { client->remove(kind); };
    }
    if (parts.environment.clock)
        services.clock = parts.environment.clock;
    return new ConnectedAppsCardModel(std::move(services));
}

NotesFolderCardModel* makeNotesFolderCard(const SettingsCardParts& parts)
{
    NotesFolderCardModel::Services services;
    AppSettings* settings = &parts.settings;
    services.folder = [settings] { return settings->notesFolderPath(); };
    services.setFolder = [settings](const std::optional<QString>& path) { settings->setNotesFolderPath(path); };
    services.chooseFolder = &NotesFolderCardModel::askFolder;
    services.database = [storage = &parts.storage] { return storage->database(); };
    services.sync = [](Database& database, const QString& folder) { return markdownvault::syncAll(database, folder); };
    auto* model = new NotesFolderCardModel(std::move(services));
    QObject::connect(settings, &AppSettings::changed, model, [model](AppSettings::Key key) {
        if (key == AppSettings::Key::notesFolderPath)
            model->folderDidChange();
    });
    return model;
}

} // namespace

void addConnectorSettingsCards(SettingsPages& pages, const SettingsCardParts& parts)
{
    pages.add(SettingsTab::connect, 40, [parts] { return modelCard("Tavrik.Connect", "ConnectedAppsCard", makeConnectedAppsCard(parts)); });
    pages.add(SettingsTab::connect, 80, [parts] { return modelCard("Tavrik.Connect", "NotesFolderCard", makeNotesFolderCard(parts)); });
}

} // namespace tavrik
