#include "app/PermissionManager.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "platform/atspi/Accessibility.h"
#include "platform/atspi/AccessibilitySwitch.h"
#include "platform/desktop/ScreenCaptureAccess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>

namespace tavrik {

namespace {
PermissionStatus statusOf(bool granted)
{
    return granted ? PermissionStatus::granted : PermissionStatus::notGranted;
}

const char* boolText(bool value)
{
    return value ? "true" : "false";
}
} // namespace

PermissionManager::PermissionManager(Probes probes, QSettings& defaults, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_probes(std::move(probes))
    , m_defaults(defaults)
    , m_clock(clock)
{
    m_hasPromptedForScreenRecording = m_defaults.value(QLatin1String(kPromptedScreenRecordingKey), false).toBool();
    m_hasPromptedForAccessibility = m_defaults.value(QLatin1String(kPromptedAccessibilityKey), false).toBool();
    refresh();
}

bool PermissionManager::accessibilityEnabled() const
{
    return m_probes.accessibility->isAvailable() && m_probes.accessibilitySwitch->isEnabled().value_or(false);
}

void PermissionManager::refresh()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const PermissionStatus screen = statusOf(m_probes.screen->canCapture());
    const PermissionStatus accessibility = statusOf(accessibilityEnabled());
    if (screen != m_screenRecording) {
        m_screenRecording = screen;
        qCInfo(lcPermissions, "Screen Recording status changed: granted=%s", boolText(screen == PermissionStatus::granted));
        emit screenRecordingChanged(screen);
    }
    if (accessibility != m_accessibility) {
        m_accessibility = accessibility;
        qCInfo(lcPermissions, "Accessibility status changed: granted=%s", boolText(accessibility == PermissionStatus::granted));
        emit accessibilityChanged(accessibility);
    }
}

bool PermissionManager::notePrompted(bool& flag, const char* key, void (PermissionManager::*changed)(bool))
{
    if (flag)
        return true;
    flag = true;
    m_defaults.setValue(QLatin1String(key), true);
    emit(this->*changed)(true);
    return false;
}

void PermissionManager::requestScreenRecording()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool askedBefore = notePrompted(m_hasPromptedForScreenRecording, kPromptedScreenRecordingKey,
                                          &PermissionManager::hasPromptedForScreenRecordingChanged);
    // An X display asks nothing (a fresh look); a Wayland desktop may show
    // its screen chooser.
    const bool granted = m_probes.screen->request(m_probes.capturesAllDisplays && m_probes.capturesAllDisplays());
    qCInfo(lcPermissions, "Requested Screen Recording; firstPrompt=%s granted=%s", boolText(!askedBefore), boolText(granted));
    refresh();
}

void PermissionManager::withdrawScreenRecordingRequest()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_probes.screen->withdrawRequest();
}

void PermissionManager::requestAccessibility()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool askedBefore =
        notePrompted(m_hasPromptedForAccessibility, kPromptedAccessibilityKey, &PermissionManager::hasPromptedForAccessibilityChanged);
    if (m_probes.accessibilitySwitch->isEnabled() != true && !m_probes.accessibilitySwitch->setEnabled(true))
        qCWarning(lcPermissions, "Could not switch on the accessibility bus");
    const bool trusted = accessibilityEnabled();
    qCInfo(lcPermissions, "Requested Accessibility; firstPrompt=%s trusted=%s", boolText(!askedBefore), boolText(trusted));
    refresh();
}

void PermissionManager::startPolling(Clock::Duration interval)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (isPolling())
        return;
    refresh();
    m_pollingTask = m_clock.scheduleRepeating(interval, [this] { refresh(); });
    emit pollingChanged(true);
}

void PermissionManager::stopPolling()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!isPolling())
        return;
    m_pollingTask.cancel();
    emit pollingChanged(false);
}

void PermissionManager::relaunch()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    QProcess copy;
    copy.setProgram(QCoreApplication::applicationFilePath());
    copy.setArguments({QStringLiteral("--") + QLatin1String(kRelaunchAfterOption), QString::number(QCoreApplication::applicationPid())});
    if (!copy.startDetached()) {
        qCWarning(lcApp, "Failed to schedule relaunch: %s", qPrintable(copy.errorString()));
        return;
    }
    qCInfo(lcApp, "Relaunch scheduled; terminating current instance");
    QCoreApplication::quit();
}

} // namespace tavrik
