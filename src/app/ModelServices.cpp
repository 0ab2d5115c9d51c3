#include "app/ModelServices.h"

#include "common/MainThread.h"

#include <QThreadPool>

namespace tavrik {

ModelServices::ModelServices(LocalModel& model, LocalModel::Backends backends, ResourceGovernor& governor,
                             ResourceGovernor::Unloaders unloaders)
    : m_model(model)
{
    m_loadCloudKeys = backends.loadCloudKeys;
    m_model.setBackends(std::move(backends));
    // The speech engine adds its own when it arrives.
    governor.setUnloaders(std::move(unloaders));
}

bool ModelServices::observes(AppSettings::Key key) const
{
    using Key = AppSettings::Key;
    return key == Key::modelBackend || key == Key::anthropicModel || key == Key::openaiModel || key == Key::ollamaModel;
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
    // Which providers have a key matters once one is chosen; the keyring is
    // read then, off the main thread, and not at every start.
    if (!isLocal(choice.backend) && !m_cloudKeysLoaded && m_loadCloudKeys) {
        m_cloudKeysLoaded = true;
        QThreadPool::globalInstance()->start(m_loadCloudKeys);
    }
}

} // namespace tavrik
