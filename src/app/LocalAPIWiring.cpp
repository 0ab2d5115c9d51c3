#include "app/LocalAPIWiring.h"

#include "api/AskRoute.h"
#include "api/ReportRoutes.h"

#include "api/AIAccess.h"
#include "api/APIRouter.h"
#include "app/AppEnvironment.h"
#include "app/CaptureAssembly.h"
#include "app/CustomToolsWiring.h"
#include "app/EmbeddingServices.h"
#include "app/StorageSession.h"
#include "capture/CaptureWriter.h"
#include "capture/FrameStore.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "platform/files/FileManager.h"
#include "skills/CustomToolRoutes.h"
#include "skills/SkillRoutes.h"
#include "agents/WorkflowRoutes.h"

#include <QThreadPool>

namespace tavrik {

LocalAPIWiring::LocalAPIWiring(AppEnvironment& environment, StorageSession& storage, CaptureAssembly& capture,
                               const EmbeddingServices& embeddings, std::function<void()> changed)
    : m_environment(environment)
    , m_storage(storage)
{
    // The capture chain is rebuilt after "start fresh": its parts are read
    // when a router is made, never kept from before.
    APIControl::Hooks hooks;
    hooks.providers = [&capture, &embeddings, recording = m_recordingState,
                       model = environment.localModel](const std::shared_ptr<Database>& database) {
        APIRouter::Providers providers;
        providers.database = [database] { return database; };
        // Taken now, on the main thread: routes run on pool threads.
        providers.frameReader = [reader = capture.sharedFrameReader()] { return reader; };
        providers.recordingState = [recording] {
            std::lock_guard lock(recording->mutex);
            return recording->state;
        };
        providers.modelAvailable = [model] { return model && model->isAvailable(); };
        providers.embedQuery = embeddings.semanticQuery();
        return providers;
    };
    hooks.addRoutes = [eyes = environment.screenEyes, model = environment.localModel, recognizer = environment.languageRecognizer,
                       clock = environment.clock, workflows = m_workflowRunner](APIRouter& router) {
        router.addRoute(AIAccess::route(eyes));
        router.addRoute(AskRoute::route(*model, recognizer, [] { return Calendar::current(); }));
        router.addRoute(ReportRoutes::projectContextRoute());
        router.addRoute(ReportRoutes::errorsRoute());
        router.addRoute(CustomToolRoutes::route([model, recognizer, clock] { return customToolRunServices(model, recognizer, clock); }));
        router.addRoute(SkillRoutes::route());
        router.addRoute(WorkflowRoutes::route([workflows] {
            std::lock_guard lock(workflows->mutex);
            return workflows->runner ? workflows->runner() : nullptr;
        }));
    };
    hooks.reveal = [fileManager = environment.fileManager](const QString& path) {
        // The bus call may wait for a slow file manager; keep it off the main thread.
        QThreadPool::globalInstance()->start([fileManager, path] {
            if (!fileManager->reveal(path))
                qCWarning(lcApp, "No file manager could show api.json");
        });
    };
    hooks.finishSegment = [&capture] {
        if (capture.frameStores())
            capture.frameStores()->finishAll();
    };
    hooks.flushWriter = [&capture] {
        if (capture.writer())
            capture.writer()->flush();
    };
    hooks.changed = std::move(changed);
    hooks.keychain = [&storage]() -> const KeychainKey* { return storage.keychain(); };
    hooks.preferredPort = environment.localAPIPreferredPort;
    m_control = std::make_unique<APIControl>(std::move(hooks));
}

LocalAPIWiring::~LocalAPIWiring() = default;

void LocalAPIWiring::setWorkflowRunner(std::function<std::shared_ptr<WorkflowRunner>()> runner)
{
    std::lock_guard lock(m_workflowRunner->mutex);
    m_workflowRunner->runner = std::move(runner);
}

bool LocalAPIWiring::observes(AppSettings::Key key) const
{
    using Key = AppSettings::Key;
    switch (key) {
    case Key::localAPIEnabled:
    case Key::aiScreenAccess:
    case Key::excludedBundleIDs:
    case Key::excludedTitles:
        return true;
    default:
        return false;
    }
}

void LocalAPIWiring::applySettings(const AppSettings& settings)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_environment.aiAccess->applySettings(settings.aiScreenAccess(), settings.localAPIEnabled(), settings.excludedBundleIDs(),
                                          settings.excludedTitles(), m_environment.screenEyes.get());
    m_control->applyLocalAPI(settings.localAPIEnabled(), storage());
}

APIControl::Storage LocalAPIWiring::storage() const
{
    const std::shared_ptr<Database>& database = m_storage.database();
    return {database, database ? m_storage.paths() : std::nullopt};
}

void LocalAPIWiring::renewToken()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_control->resetToken(storage());
}

void LocalAPIWiring::revealConfig()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_control->revealConfig(storage());
}

void LocalAPIWiring::shutdown()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // A screen wait paces itself on main-thread timers, which no longer fire.
    m_environment.aiAccess->cancelWaits();
    m_control->shutdown();
}

} // namespace tavrik
