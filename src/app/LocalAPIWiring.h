#pragma once

#include "api/APIControl.h"
#include "app/AppPart.h"
#include "capture/RecordingState.h"

#include <functional>
#include <memory>
#include <mutex>

namespace tavrik {

struct AppEnvironment;
class CaptureAssembly;
class EmbeddingServices;
class StorageSession;
class WorkflowRunner;

// The local API as the application runs it: the control that starts and
// stops the server with its switch and storage, the routes' view of the
// capture chain (the frame reader, the recording state) and the search's
// query vectors, the AI tools' screen routes with their access policy, and
// the Connect card's actions.
// Main thread only; the routes run on the server's pool.
class LocalAPIWiring final : public AppPart {
public:
    // `changed` runs when the port or the start error changed.
    LocalAPIWiring(AppEnvironment& environment, StorageSession& storage, CaptureAssembly& capture, const EmbeddingServices& embeddings,
                   std::function<void()> changed);
    ~LocalAPIWiring() override;

    bool observes(AppSettings::Key key) const override;
    void applySettings(const AppSettings& settings) override;

    // The health route reads this from its pool threads.
    void setRecordingState(const RecordingState& state)
    {
        std::lock_guard lock(m_recordingState->mutex);
        m_recordingState->state = state;
    }

    APIControl& control() const { return *m_control; }
    void renewToken();
    void revealConfig();
    // Quitting: running screen waits end, then the server stops and api.json goes.
    void shutdown();
    // Where the workflow run route finds the runner; any thread may ask it.
    void setWorkflowRunner(std::function<std::shared_ptr<WorkflowRunner>()> runner);

private:
    struct RecordingSource {
        std::mutex mutex;
        RecordingState state;
    };
    struct RunnerSource {
        std::mutex mutex;
        std::function<std::shared_ptr<WorkflowRunner>()> runner;
    };

    APIControl::Storage storage() const;

    AppEnvironment& m_environment;
    StorageSession& m_storage;
    std::shared_ptr<RecordingSource> m_recordingState = std::make_shared<RecordingSource>();
    // Shared with the routes, which may outlive this part on the server's pool.
    std::shared_ptr<RunnerSource> m_workflowRunner = std::make_shared<RunnerSource>();
    std::unique_ptr<APIControl> m_control;
};

} // namespace tavrik
