#pragma once

#include "app/AppPart.h"
#include "common/Clock.h"
#include "platform/desktop/ScreenSource.h"

#include <functional>
#include <memory>

namespace tavrik {

class ActivityMonitor;
struct AppEnvironment;
class CaptureMetrics;
class CaptureService;
class ContextProvider;
class FramePipeline;
class MetricsSampler;
class NothingStoredReport;
class PermissionManager;

// The front of the capture chain, which exists from the state's creation,
// storage or not: the capture statistics, the frame pipeline, the screen
// streams and the activity monitor that decides whether and how often they
// run, the statistics sampler and the minute's report of frames that stored
// nothing. Applies the recording switch, the
// exclusions the streams paint black, the preview size, the capture of other
// displays and the browsers whose text is not read.
class CaptureControl final : public AppPart {
public:
    static constexpr Clock::Duration kSamplerInterval{1000};

    CaptureControl(AppEnvironment& environment, PermissionManager& permissions);
    ~CaptureControl() override;

    bool observes(AppSettings::Key key) const override;
    void applySettings(const AppSettings& settings) override;

    // After the first applySettings.
    void startMonitor();
    void startSampler();

    CaptureMetrics& metrics() const { return *m_metrics; }
    const std::shared_ptr<CaptureMetrics>& sharedMetrics() const { return m_metrics; }
    FramePipeline& pipeline() const { return *m_pipeline; }
    CaptureService& capture() const { return *m_capture; }
    ActivityMonitor& monitor() const { return *m_monitor; }

private:
    AppEnvironment& m_environment;
    PermissionManager& m_permissions;
    std::shared_ptr<CaptureMetrics> m_metrics;
    std::unique_ptr<FramePipeline> m_pipeline;
    std::unique_ptr<ScreenSource> m_screenSource;
    std::unique_ptr<CaptureService> m_capture;
    std::unique_ptr<ActivityMonitor> m_monitor;
    std::unique_ptr<MetricsSampler> m_sampler;
    std::unique_ptr<NothingStoredReport> m_nothingStored;
};

} // namespace tavrik
