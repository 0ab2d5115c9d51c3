// The Models page's cards: the answer model with its cloud and local server
// set-ups, and the meeting transcription models. Each showing of the page
// gets new models over the parts as they are then; downloads belong to the
// model store and outlive them.
#include "app/ModelSettingsCards.h"
#include "app/AppEnvironment.h"
#include "app/AppSettings.h"
#include "app/LicensesWindow.h"
#include "app/SettingsServices.h"
#include "app/WindowManager.h"
#include "models/CloudModels.h"
#include "ui/connect/LicensesModel.h"
#include "ui/connect/MeetingTranscriptionModel.h"
#include "ui/connect/ModelCardModel.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>

namespace tavrik {

namespace {

using Provider = CloudModels::Provider;

ModelCardModel* makeModelCard(const SettingsCardParts& parts)
{
    AppSettings& settings = parts.settings;
    const AppEnvironment& environment = parts.environment;
    ModelCardModel::Services services;
    services.answerModel = environment.answerModel;
    services.backend = [&settings] { return settings.modelBackend(); };
    services.setBackend = [&settings](ModelBackend backend) { settings.setModelBackend(backend); };
    services.downloadHost = [&settings] {
        const QUrl mirror(settings.modelDownloadBaseURL().trimmed());
        return mirror.host().isEmpty() ? ModelPackage::forKind(ModelPackage::Kind::chat).sourceURL.host() : mirror.host();
    };
    services.catalogue = modelCatalogue(parts);
    services.rows = modelPackageRowServices(parts);

    if (const std::shared_ptr<CloudModels> cloud = environment.cloudModels) {
        CloudModelSetupModel::Services& c = services.cloud;
        c.isConfigured = [cloud](Provider provider) { return cloud->isConfigured(provider); };
        c.apiKey = [cloud](Provider provider) { return cloud->apiKey(provider); };
        c.listModels = [cloud](Provider provider, const SecureBytes& key) { return cloud->listModels(provider, key); };
        // Every screen naming the answer model hears of a key saved or removed.
        std::function<void()> refresh = environment.answerModel ? environment.answerModel->refresher() : std::function<void()>([] {});
        c.setKey = [cloud, refresh](const SecureBytes& key, Provider provider) {
            cloud->setKey(key, provider);
            refresh();
        };
        c.removeKey = [cloud, refresh](Provider provider) {
            cloud->removeKey(provider);
            refresh();
        };
    }
    services.cloud.model = [&settings](Provider provider) {
        return provider == Provider::openai ? settings.openaiModel() : settings.anthropicModel();
    };
    services.cloud.setModel = [&settings](Provider provider, const QString& model) {
        if (provider == Provider::openai)
            settings.setOpenaiModel(model);
        else
            settings.setAnthropicModel(model);
    };

    services.ollama.models = environment.modelBackends.ollamaModels;
    if (LocalModel* model = environment.localModel)
        services.ollama.setReachable = [model](bool reachable) { model->setOllamaReachable(reachable); };
    services.ollama.model = [&settings] { return settings.ollamaModel(); };
    services.ollama.setModel = [&settings](const QString& model) { settings.setOllamaModel(model); };

    auto* model = new ModelCardModel(std::move(services));
    QObject::connect(&settings, &AppSettings::changed, model, [model](AppSettings::Key key) {
        using Key = AppSettings::Key;
        if (key == Key::modelBackend || key == Key::anthropicModel || key == Key::openaiModel || key == Key::ollamaModel)
            model->refresh();
    });
    return model;
}

} // namespace

std::optional<QString> chooseModelFile(const QString& instruction)
{
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The desktop's own chooser takes no text of ours; Qt's has room for it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QStringLiteral("Import a model file"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
    // A model file brought over from elsewhere is most likely in Downloads.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    dialog.setDirectory(QDir(downloads).exists() ? downloads : QDir::homePath());
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* label = new QLabel(instruction, &dialog);
        label->setObjectName(QStringLiteral("importInstruction"));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void addModelSettingsCards(SettingsPages& pages, const SettingsCardParts& parts)
{
    pages.add(SettingsTab::models, 10, [parts] { return modelCard("Tavrik.Connect", "ModelCard", makeModelCard(parts)); });
    pages.add(SettingsTab::models, 20, [parts] {
        return modelCard("Tavrik.Connect", "MeetingTranscriptionCard",
                         new MeetingTranscriptionModel(modelCatalogue(parts), modelPackageRowServices(parts)));
    });
}

QList<ModelPackage> modelCatalogue(const SettingsCardParts& parts)
{
    const ModelStore* store = parts.environment.modelStore;
    return store ? store->catalogue() : ModelPackage::catalogue();
}

ModelPackageRowModel::Services modelPackageRowServices(const SettingsCardParts& parts)
{
    ModelPackageRowModel::Services services;
    services.store = parts.environment.modelStore;
    // The licences window opens on the package's own licence.
    if (LicensesModel* licenses = licensesModel(parts.windows))
        services.openLicense = [licenses = QPointer<LicensesModel>(licenses)](const QString& licenseID) {
            if (licenses)
                licenses->open(licenseID);
        };
    services.chooseFile = chooseModelFile;
    return services;
}

} // namespace tavrik
