#include "app/PermissionManager.h"

#include "common/Log.h"
#include "common/MainThread.h"

namespace tavrik {

namespace {
PermissionStatus statusOf(bool granted)
{
    return granted ? PermissionStatus::granted : PermissionStatus::notGranted;
}
} // namespace

PermissionManager::PermissionManager(Probe screenRecording, Probe accessibility, QObject* parent)
    : QObject(parent)
    , m_screenProbe(screenRecording ? std::move(screenRecording) : Probe(&PermissionManager::hasX11Display))
    , m_accessibilityProbe(accessibility ? std::move(accessibility) : Probe([] { return true; }))
{
    m_screenRecording = statusOf(m_screenProbe());
    m_accessibility = statusOf(m_accessibilityProbe());
}

bool PermissionManager::hasX11Display()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

void PermissionManager::refresh()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const PermissionStatus screen = statusOf(m_screenProbe());
    if (screen != m_screenRecording) {
        m_screenRecording = screen;
        qCInfo(lcPermissions, "Screen Recording status changed: granted=%s", screen == PermissionStatus::granted ? "true" : "false");
        emit screenRecordingChanged(screen);
    }
    const PermissionStatus accessibility = statusOf(m_accessibilityProbe());
    if (accessibility != m_accessibility) {
        m_accessibility = accessibility;
        qCInfo(lcPermissions, "Accessibility status changed: granted=%s", accessibility == PermissionStatus::granted ? "true" : "false");
        emit accessibilityChanged(accessibility);
    }
}

} // namespace tavrik
