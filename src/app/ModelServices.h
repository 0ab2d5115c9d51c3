#pragma once

#include "app/AppPart.h"
#include "models/LocalModel.h"

namespace tavrik {

// The language-model side of the application: hands the model choice from
// the settings to the one prompt entry and wires its back ends. Main thread.
class ModelServices final : public AppPart {
public:
    ModelServices(LocalModel& model, LocalModel::Backends backends);

    bool observes(AppSettings::Key key) const override;
    void applySettings(const AppSettings& settings) override;

    LocalModel& model() const { return m_model; }

private:
    LocalModel& m_model;
};

} // namespace tavrik
