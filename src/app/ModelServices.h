#pragma once

#include "app/AppPart.h"
#include "models/AnswerModelStatus.h"
#include "models/ResourceGovernor.h"
#include "models/LocalModel.h"
#include "models/ModelStore.h"
#include "storage/StoragePaths.h"

#include <optional>

namespace tavrik {

// The language-model side of the application: hands the model choice from
// the settings to the one prompt entry, wires its back ends, and keeps the
// answer model's status current as the choice, keys, downloads and the local
// server change. Main thread.
class ModelServices final : public AppPart {
public:
    struct Parts {
        AppSettings& settings;
        LocalModel& model;
        LocalModel::Backends backends;
        ResourceGovernor& governor;
        ResourceGovernor::Unloaders unloaders;
        ModelStore& store;
        std::function<void(ModelPackage::Kind)> releaseModel;
    };
    explicit ModelServices(Parts parts);
    ~ModelServices() override;

    // The models folder lives in the data folder: prepared once storage is.
    void setStoragePaths(const std::optional<StoragePaths>& paths);

    bool observes(AppSettings::Key key) const override;
    void applySettings(const AppSettings& settings) override;

    LocalModel& model() const { return m_model; }
    ModelStore& store() const { return m_store; }
    AnswerModelStatus& answerModel() const { return *m_answerModel; }

private:
    LocalModel& m_model;
    ModelStore& m_store;
    std::optional<QString> m_modelsFolder;
    std::function<void()> m_loadCloudKeys;
    bool m_cloudKeysLoaded = false;
    std::unique_ptr<AnswerModelStatus> m_answerModel;
};

} // namespace tavrik
