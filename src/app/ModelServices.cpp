#include "app/ModelServices.h"

#include "common/MainThread.h"

namespace tavrik {

ModelServices::ModelServices(LocalModel& model, LocalModel::Backends backends)
    : m_model(model)
{
    m_model.setBackends(std::move(backends));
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
}

} // namespace tavrik
