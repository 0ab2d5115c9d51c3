#pragma once

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/PermissionManager.h"
#include "app/WindowManager.h"
#include "common/Clock.h"
#include "models/LocalModel.h"
#include "models/ModelStore.h"
#include "models/ResourceGovernor.h"
#include "platform/atspi/AccessibilityFake.h"
#include "platform/atspi/AccessibilitySwitch.h"
#include "platform/desktop/ScreenCaptureAccess.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "FakeDesktopEnvironment.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tavrik::test {

// What the tests of a real application state over fake platform parts share:
// a temporary folder (settings in "Tavrik.ini", data in "data"), a manual
// clock, secrets in memory, screen access granted, a window manager, no model
// loaded, a model store over `m_catalogue` and a resource governor. A test's
// own SetUp calls this one's first, then builds the state from
// `quietEnvironment()` with what it watches set on top.
class AppStateFixture : public ::testing::Test {
protected:
    explicit AppStateFixture(QDateTime now = QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::LocalTime).toUTC())
        : m_clock(std::move(now))
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_settings = std::make_unique<AppSettings>(
            std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("Tavrik.ini")), QSettings::IniFormat));
        m_screenAccess->m_granted = true;
        m_permissions = std::make_unique<PermissionManager>(
            PermissionManager::Probes{m_screenAccess, std::make_shared<AccessibilityFake>(), m_accessibilitySwitch}, m_settings->store(),
            m_clock);
        ModelStore::Options models;
        if (m_catalogue)
            models.catalogue = *m_catalogue;
        models.clock = &m_clock;
        models.releaseEngine = [](ModelPackage::Kind) {};
        m_store = std::make_unique<ModelStore>(std::move(models));
    }

    QString dataRoot() const { return m_folder.filePath(QStringLiteral("data")); }

    // The fake desktop with no model at work: no tray item, no embedding,
    // unloaders that do nothing.
    AppEnvironment quietEnvironment(std::shared_ptr<WindowList> windows = std::make_shared<WindowListFake>())
    {
        AppEnvironment environment = fakeDesktopEnvironment(
            m_clock, m_secrets, [this] { return dataRoot(); }, m_accessibilitySwitch, std::move(windows));
        environment.createStatusItem = false;
        environment.localModel = &m_model;
        environment.modelStore = m_store.get();
        environment.embedTexts = [](const QString&, const QStringList&) { return std::optional<Embedder::Vectors>(); };
        environment.modelUnloaders.chat = [] {};
        environment.modelUnloaders.embedding = [] {};
        environment.resourceGovernor = &m_governor;
        // The phone inbox watches a folder of the test's, never the user's Downloads.
        environment.phoneInboxFolder = m_folder.filePath(QStringLiteral("Downloads"));
        QDir().mkpath(environment.phoneInboxFolder);
        return environment;
    }

    std::unique_ptr<AppState> makeState(AppEnvironment environment)
    {
        return std::make_unique<AppState>(*m_settings, *m_permissions, m_windows, std::move(environment));
    }

    QTemporaryDir m_folder;
    ManualClock m_clock;
    SecretStoreMemory m_secrets;
    std::shared_ptr<AccessibilitySwitchFake> m_accessibilitySwitch = std::make_shared<AccessibilitySwitchFake>();
    std::shared_ptr<ScreenCaptureAccessFake> m_screenAccess = std::make_shared<ScreenCaptureAccessFake>();
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<PermissionManager> m_permissions;
    WindowManager m_windows;
    LocalModel m_model;
    ResourceGovernor m_governor{{&m_clock, m_folder.filePath(QStringLiteral("memory-pressure"))}};
    std::optional<QList<ModelPackage>> m_catalogue; // the real one unless set before SetUp
    std::unique_ptr<ModelStore> m_store;
};

} // namespace tavrik::test
