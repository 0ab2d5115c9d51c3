#include "app/CaptureControl.h"

#include "app/AppEnvironment.h"
#include "app/PermissionManager.h"
#include "capture/ActivityMonitor.h"
#include "capture/CaptureMetrics.h"
#include "capture/CaptureService.h"
#include "capture/FramePipeline.h"
#include "capture/WindowContext.h"
#include "common/MainThread.h"
#include "platform/desktop/ScreenSource.h"
#include "platform/wayland/ScreenSourceWayland.h"

namespace tavrik {

CaptureControl::CaptureControl(AppEnvironment& environment, PermissionManager& permissions)
    : m_environment(environment)
    , m_permissions(permissions)
{
    Clock& clock = *environment.clock;
    m_metrics = std::make_shared<CaptureMetrics>(clock);
    m_pipeline = std::make_unique<FramePipeline>(*m_metrics, clock);
    m_screenSource = environment.makeScreenSource();
    m_capture = std::make_unique<CaptureService>(*m_metrics, *m_pipeline, *m_screenSource, clock);
    m_capture->setWindowList(environment.windowList);
    m_monitor = std::make_unique<ActivityMonitor>(environment.makeActivitySources(), clock);
}

// The capture assembly, which installs the processor, has already stopped it.
CaptureControl::~CaptureControl() = default;

bool CaptureControl::observes(AppSettings::Key key) const
{
    using Key = AppSettings::Key;
    switch (key) {
    case Key::isRecordingEnabled:
    case Key::excludedBundleIDs:
    case Key::captureAllDisplays:
    case Key::accessibilityDisabledBrowserBundleIDs:
    case Key::previewQuality:
        return true;
    default:
        return false;
    }
}

void CaptureControl::applySettings(const AppSettings& settings)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    ContextProvider& provider = *m_environment.contextProvider;
    const QStringList disabledBrowsers = settings.accessibilityDisabledBrowserBundleIDs();
    provider.setDisabledBrowsers(QSet<QString>(disabledBrowsers.begin(), disabledBrowsers.end()));
    // Before the capture starts: applications decide at their own start
    // whether to expose their text, so the switch must already be on when
    // the user opens the first window after Tavrik.
    if (settings.isRecordingEnabled())
        provider.switchOnAccessibility();
    m_capture->setTargetWidth(settings.previewQuality() == PreviewQuality::high ? std::nullopt
                                                                                : std::optional<int>(AppSettings::kStandardPreviewWidth));
    const QStringList excluded = settings.excludedBundleIDs();
    const QSet<QString> excludedSet(excluded.begin(), excluded.end());
    m_monitor->setExcludedBundleIDs(excludedSet);
    m_monitor->setRecordingEnabled(settings.isRecordingEnabled());
    m_monitor->setScreenRecordingGranted(m_permissions.screenRecording() == PermissionStatus::granted);
    m_capture->setExcludedBundleIDs(excludedSet);
    m_capture->setCaptureAllDisplays(settings.captureAllDisplays());
    // A Wayland desktop shares every monitor only when asked for all of them.
    if (m_environment.wayland)
        m_environment.wayland->screens->setCapturesAllDisplays(settings.captureAllDisplays());
}

void CaptureControl::startMonitor()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_monitor->start();
}

void CaptureControl::startSampler()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_sampler = std::make_unique<MetricsSampler>(m_metrics, *m_environment.clock);
    m_sampler->start(kSamplerInterval);
    m_nothingStored = std::make_unique<NothingStoredReport>(m_metrics, *m_environment.clock);
    m_nothingStored->start();
}

} // namespace tavrik
