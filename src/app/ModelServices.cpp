#include "app/ModelServices.h"

#include "app/AppVersion.h"
#include "common/MainThread.h"

#include <QThreadPool>

namespace tavrik {

ModelServices::ModelServices(Parts parts)
    : m_model(parts.model)
    , m_store(parts.store)
    , m_answerModel(std::make_unique<AnswerModelStatus>(
          AnswerModelStatus::Services{[&settings = parts.settings] { return settings.modelBackend(); }, &parts.model}))
{
    // Readiness follows the setting at once, not after the choice is applied,
    // and whatever makes a back end able to answer: its key, its file, its server.
    AnswerModelStatus* status = m_answerModel.get();
    QObject::connect(&parts.settings, &AppSettings::changed, status, [status](AppSettings::Key key) {
        if (key == AppSettings::Key::modelBackend)
            status->refresh();
    });
    QObject::connect(&m_store, &ModelStore::statusesChanged, status, &AnswerModelStatus::refresh);
    m_model.setReadinessListener(status->refresher());
    if (parts.backends.loadCloudKeys)
        m_loadCloudKeys = [load = parts.backends.loadCloudKeys, refresh = status->refresher()] {
            load();
            refresh();
        };
    m_model.setBackends(std::move(parts.backends));
    // The speech engine adds its own when it arrives.
    parts.governor.setUnloaders(std::move(parts.unloaders));
    m_store.setUserAgent("Tavrik/" + appVersion().toUtf8());
    m_store.setReleaseEngine(std::move(parts.releaseModel));
}

ModelServices::~ModelServices()
{
    m_model.setReadinessListener({});
}

void ModelServices::setStoragePaths(const std::optional<StoragePaths>& paths)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!paths || m_modelsFolder == paths->models())
        return;
    m_modelsFolder = paths->models();
    m_store.prepare(*m_modelsFolder);
}

bool ModelServices::observes(AppSettings::Key key) const
{
    using Key = AppSettings::Key;
    return key == Key::modelBackend || key == Key::anthropicModel || key == Key::openaiModel || key == Key::ollamaModel
        || key == Key::modelDownloadBaseURL;
}

void ModelServices::applySettings(const AppSettings& settings)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    LocalModel::Choice choice;
    choice.backend = settings.modelBackend();
    choice.anthropicModel = settings.anthropicModel();
    choice.openaiModel = settings.openaiModel();
    choice.ollamaModel = settings.ollamaModel();
    m_model.setChoice(choice);
    m_store.setMirrorURL(QUrl(settings.modelDownloadBaseURL().trimmed()));
    // Which providers have a key matters once one is chosen; the keyring is
    // read then, off the main thread, and not at every start.
    if (!isLocal(choice.backend) && !m_cloudKeysLoaded && m_loadCloudKeys) {
        m_cloudKeysLoaded = true;
        QThreadPool::globalInstance()->start(m_loadCloudKeys);
    }
}

} // namespace tavrik
