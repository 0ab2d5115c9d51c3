// The Memory page's cards (digests, what Tavrik knows, what it learned, the
// watch list) and the Models page's search by meaning. Each showing of a page
// gets new models over the parts as they are then; a model hears the settings
// it shows change for as long as the page keeps it.
#include "app/AppEnvironment.h"
#include "app/AppSettings.h"
#include "app/EmbeddingServices.h"
#include "app/ModelSettingsCards.h"
#include "app/SettingsServices.h"
#include "app/StorageSession.h"
#include "insights/DigestScheduler.h"
#include "models/ModelStore.h"
#include "ui/connect/DigestsCardModel.h"
#include "ui/connect/LearnedCardModel.h"
#include "ui/connect/ProfileCardModel.h"
#include "ui/connect/SemanticSearchCardModel.h"
#include "ui/connect/WatchListCardModel.h"

#include <initializer_list>

namespace tavrik {

namespace {

template <class Services>
Services storeServices(const SettingsCardParts& parts)
{
    Services services;
    services.database = [storage = &parts.storage] { return storage->database(); };
    return services;
}

// Calls `noteChanged` on the model whenever one of `keys` changes.
template <class Model>
void follow(AppSettings& settings, Model* model, std::initializer_list<AppSettings::Key> keys, void (Model::*noteChanged)())
{
    QObject::connect(&settings, &AppSettings::changed, model,
                     [model, watched = QList<AppSettings::Key>(keys), noteChanged](AppSettings::Key key) {
                         if (watched.contains(key))
                             (model->*noteChanged)();
                     });
}

DigestsCardModel* makeDigestsCard(const SettingsCardParts& parts)
{
    AppSettings& settings = parts.settings;
    auto services = storeServices<DigestsCardModel::Services>(parts);
    services.clock = parts.environment.clock;
    services.dailyDigest = {[&settings] { return settings.dailyDigest(); }, [&settings](bool on) { settings.setDailyDigest(on); }};
    services.writer = [scheduler = parts.digestScheduler]() -> DigestsCardModel::DigestWriter {
        std::shared_ptr<DigestScheduler> held = scheduler ? scheduler() : nullptr;
        if (!held)
            return {};
        return [held](const QDateTime& moment) { return held->generateDigest(moment); };
    };
    services.model = parts.environment.localModel;
    auto* model = new DigestsCardModel(std::move(services));
    follow(settings, model,
           {AppSettings::Key::dailyDigest, AppSettings::Key::modelBackend, AppSettings::Key::anthropicModel, AppSettings::Key::openaiModel,
            AppSettings::Key::ollamaModel},
           &DigestsCardModel::noteSettingsChanged);
    return model;
}

ProfileCardModel* makeProfileCard(const SettingsCardParts& parts)
{
    AppSettings& settings = parts.settings;
    auto services = storeServices<ProfileCardModel::Services>(parts);
    services.clock = parts.environment.clock;
    services.learnsAboutUser = {[&settings] { return settings.learnsAboutUser(); },
                                [&settings](bool on) { settings.setLearnsAboutUser(on); }};
    auto* model = new ProfileCardModel(std::move(services));
    follow(settings, model, {AppSettings::Key::learnsAboutUser}, &ProfileCardModel::noteSettingsChanged);
    return model;
}

WatchListCardModel* makeWatchListCard(AppSettings& settings)
{
    auto* model = new WatchListCardModel({[&settings] { return settings.watchTerms(); },
                                          [&settings](const QStringList& terms) { settings.setWatchTerms(terms); },
                                          [&settings] { return settings.notifications(); }});
    follow(settings, model, {AppSettings::Key::watchTerms, AppSettings::Key::notifications}, &WatchListCardModel::noteSettingsChanged);
    return model;
}

SemanticSearchCardModel* makeSemanticSearchCard(const SettingsCardParts& parts)
{
    AppSettings& settings = parts.settings;
    const EmbeddingServices& embeddings = parts.embeddings;
    auto services = storeServices<SemanticSearchCardModel::Services>(parts);
    services.semanticSearch = {[&settings] { return settings.semanticSearch(); }, [&settings](bool on) { settings.setSemanticSearch(on); }};
    services.installed = [&embeddings] { return embeddings.installed(); };
    // The embedder falls back on the configured tag without a package; the
    // card counts only an installed model's vectors.
    services.embeddingModel = [&embeddings] { return embeddings.installed() ? embeddings.embedder().current().model : QString(); };
    auto* model = new SemanticSearchCardModel(std::move(services), modelCatalogue(parts), modelPackageRowServices(parts));
    follow(settings, model, {AppSettings::Key::semanticSearch}, &SemanticSearchCardModel::noteSettingsChanged);
    if (ModelStore* store = parts.environment.modelStore)
        QObject::connect(store, &ModelStore::statusesChanged, model, &SemanticSearchCardModel::noteModelsChanged);
    return model;
}

} // namespace

void addMemorySettingsCards(SettingsPages& pages, const SettingsCardParts& parts)
{
    pages.add(SettingsTab::memory, 10, [parts] { return modelCard("Tavrik.Connect", "DigestsCard", makeDigestsCard(parts)); });
    pages.add(SettingsTab::memory, 20, [parts] { return modelCard("Tavrik.Connect", "ProfileCard", makeProfileCard(parts)); });
    pages.add(SettingsTab::memory, 30, [parts] {
        return modelCard("Tavrik.Connect", "LearnedCard", new LearnedCardModel(storeServices<StoreCardServices>(parts)));
    });
    pages.add(SettingsTab::memory, 40,
              [settings = &parts.settings] { return modelCard("Tavrik.Connect", "WatchListCard", makeWatchListCard(*settings)); });
    pages.add(SettingsTab::models, 30,
              [parts] { return modelCard("Tavrik.Connect", "SemanticSearchCard", makeSemanticSearchCard(parts)); });
}

} // namespace tavrik
