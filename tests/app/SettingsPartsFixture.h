#pragma once

#include "app/AppEnvironment.h"
#include "app/AppSettings.h"
#include "app/CaptureAssembly.h"
#include "app/CaptureControl.h"
#include "app/EmbeddingServices.h"
#include "app/GlobalShortcuts.h"
#include "app/LocalAPIWiring.h"
#include "app/MeetingServices.h"
#include "app/PermissionManager.h"
#include "app/SettingsServices.h"
#include "app/StorageSession.h"
#include "capture/ActivityMonitor.h"
#include "common/MainThread.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

namespace tavrik::test {

// The few parts the settings window's cards reach, built and wired as the
// application state builds them (in its order, torn down in reverse), and the
// settings window over them; the rest of the state is left out. The acts that
// span other windows are noted here for the test to read.
class SettingsParts {
public:
    SettingsParts(AppSettings& settings, PermissionManager& permissions, WindowManager& windows, AppEnvironment environment)
        : m_settings(settings)
        , m_permissions(permissions)
        , m_windows(windows)
        , m_environment(AppEnvironment::system(std::move(environment)))
    {
        AppEnvironment& env = m_environment;
        control = std::make_unique<CaptureControl>(env, permissions);
        storage = std::make_unique<StorageSession>(*env.secrets, env.dataRoot, *env.clock);
        embeddings = std::make_unique<EmbeddingServices>(
            EmbeddingServices::Parts{settings, *env.modelStore, env.embedTexts, *env.clock, *env.resourceGovernor});
        capture = std::make_unique<CaptureAssembly>(env, settings, *control, *storage, *embeddings, [] { return false; });
        shortcuts = std::make_unique<GlobalShortcuts>(*env.hotkeys, settings);
        localAPI = std::make_unique<LocalAPIWiring>(env, *storage, *capture, *embeddings, [] {});
        meetings = std::make_unique<MeetingServices>(
            MeetingServices::Parts{env, settings, control->monitor(), *embeddings, [this] { return storage->database(); },
                                   [this] { return storage->paths(); }, [this] { return storage->segmentCipher(); }});
        window = std::make_unique<SettingsServices>(cardParts());
    }

    // What the cards reach, as the state hands it to the settings window.
    SettingsCardParts cardParts()
    {
        return {m_settings,
                m_permissions,
                m_windows,
                m_environment,
                *storage,
                *capture,
                *embeddings,
                *shortcuts,
                *meetings,
                localAPI->control(),
                [this](bool enabled) { m_settings.setIsRecordingEnabled(enabled); },
                [this](const QStringList& folders) {
                    m_settings.setIndexedFolders(folders);
                    capture->setIndexedFolders(folders);
                },
                [this](const QString& query) { searches << query; },
                [this](const QDateTime& start) { rewinds << start; }};
    }

    ~SettingsParts()
    {
        storage->waitForBackup();
        window.reset();
        meetings.reset();
        localAPI.reset();
        shortcuts.reset();
        capture.reset();
        embeddings.reset();
        storage.reset();
        control.reset();
    }

    // As the state does: a changed shortcut is registered on the next turn.
    void applyShortcutsOnChange()
    {
        QObject::connect(&m_settings, &AppSettings::changed, shortcuts.get(), [this](AppSettings::Key key) {
            if (shortcuts->observes(key))
                runOnMain(shortcuts.get(), [this] { shortcuts->applySettings(m_settings); });
        });
    }

    std::unique_ptr<CaptureControl> control;
    std::unique_ptr<StorageSession> storage;
    std::unique_ptr<EmbeddingServices> embeddings;
    std::unique_ptr<CaptureAssembly> capture;
    std::unique_ptr<GlobalShortcuts> shortcuts;
    std::unique_ptr<LocalAPIWiring> localAPI;
    std::unique_ptr<MeetingServices> meetings;
    std::unique_ptr<SettingsServices> window;

    QStringList searches;
    QList<QDateTime> rewinds;

private:
    AppSettings& m_settings;
    PermissionManager& m_permissions;
    WindowManager& m_windows;
    AppEnvironment m_environment;
};

} // namespace tavrik::test
