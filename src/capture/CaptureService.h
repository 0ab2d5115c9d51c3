#pragma once

#include "capture/CaptureIntent.h"
#include "common/Clock.h"
#include "platform/desktop/ScreenSource.h"
#include "platform/desktop/WindowList.h"

#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrik {

class CaptureMetrics;
class FramePipeline;
class FrameReceiver;

// The error of a desktop without any display.
class CaptureError : public std::exception {
public:
    enum class Code { noDisplay };

    explicit CaptureError(Code code = Code::noDisplay)
        : m_code(code)
    {
    }
    Code code() const { return m_code; }
    const char* what() const noexcept override { return "No display available to capture."; }
    bool operator==(const CaptureError&) const { return true; }

private:
    Code m_code;
};

// Owns the screen streams that feed the frame pipeline and keeps them in line
// with one value, desiredIntent: while it runs, one stream on the main display
// at the intent's interval (and, with captureAllDisplays, one on every other
// display at 3 s or slower); while it is paused, no stream at all. A failed
// start, or a main stream that stops by itself, is retried after 5, 10, 15, 20
// and 25 s, then no more until a start succeeds or capture pauses.
//
// Main thread only. Every reaction (apply, the setters' follow-ups, the
// restart after a screen change, a retry) is one step of a single chain: steps
// run one after another in the order they were asked for and never overlap.
// Steps here do not wait for anything asynchronous (the screen source answers
// at once), so a step asked for while none runs runs at once, and one asked
// for from inside a running step (a handler it triggered) runs right after it.
class CaptureService : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTargetWidth = 2560;
    static constexpr double kSecondaryMinimumInterval = 3.0; // seconds
    static constexpr int kMaxRetries = 5;

    class Status {
    public:
        enum class Kind { running, failed, stopped, starting };

        static Status running(double frameInterval) { return Status(Kind::running, frameInterval, {}); }
        static Status failed(QString message) { return Status(Kind::failed, 0, std::move(message)); }
        static Status stopped() { return Status(Kind::stopped, 0, {}); }
        static Status starting() { return Status(Kind::starting, 0, {}); }

        Kind kind() const { return m_kind; }
        double frameInterval() const { return m_frameInterval; } // running only
        const QString& message() const { return m_message; } // failed only

        bool operator==(const Status& other) const
        {
            return m_kind == other.m_kind && m_frameInterval == other.m_frameInterval && m_message == other.m_message;
        }

    private:
        Status(Kind kind, double interval, QString message)
            : m_kind(kind)
            , m_frameInterval(interval)
            , m_message(std::move(message))
        {
        }
        Kind m_kind;
        double m_frameInterval;
        QString m_message;
    };

    CaptureService(CaptureMetrics& metrics, FramePipeline& pipeline, ScreenSource& source, Clock& clock = Clock::system(),
                   QObject* parent = nullptr);
    ~CaptureService() override;

    const Status& status() const { return m_status; }
    QSizeF captureSize() const { return m_captureSize; }
    const CaptureIntent& desiredIntent() const { return m_desiredIntent; }
    const QSet<QString>& excludedBundleIDs() const { return m_excludedBundleIDs; }
    std::optional<int> targetWidth() const { return m_targetWidth; }
    bool captureAllDisplays() const { return m_captureAllDisplays; }
    int retryCount() const { return m_retryCount; }
    bool isRetryWaiting() const { return m_retryTask.isActive(); }
    int secondaryStreamCount() const { return int(m_secondaryStreams.size()); }

    // Only stores the intent; the caller then asks for apply().
    void setDesiredIntent(const CaptureIntent& intent);
    void setTargetWidth(std::optional<int> width);
    void setExcludedBundleIDs(const QSet<QString>& ids);
    void setCaptureAllDisplays(bool enabled);
    // The list every kept frame carries, taken as it is kept; streams started
    // from now on use it. Null: frames carry none.
    void setWindowList(std::shared_ptr<WindowList> windows);

    // Brings the streams in line with desiredIntent (a step of the chain).
    void apply();
    // Stops everything for good, after the step under way.
    void stop();
    // The screen arrangement changed.
    void screenParametersChanged();

signals:
    void statusChanged(const tavrik::CaptureService::Status& status);
    void captureSizeChanged(QSizeF size);

private:
    struct Stream; // a stream with its receiver

    void enqueue(std::function<void()> step);
    void applyNow();
    void start(double interval);
    void startSecondaryStreams(const std::vector<DisplayInfo>& displays, std::uint32_t mainDisplayID, double interval);
    void reconfigure(double interval);
    void reconfigureIfRunning();
    void updateContentFilter();
    void restartIfRunning();
    void stopStreams();
    void stopSecondaryStreams();
    void streamDidStop(std::uint64_t generation, const std::optional<QString>& error);
    void scheduleRetry();

    static DisplayInfo mainDisplay(const std::vector<DisplayInfo>& displays);
    StreamConfiguration makeConfiguration(const DisplayInfo& display, double interval) const;
    ContentFilter makeContentFilter(const DisplayInfo& display) const;
    std::unique_ptr<Stream> makeStream(const DisplayInfo& display, const StreamConfiguration& configuration,
                                       std::uint32_t receiverDisplayID, QRectF displayBounds);
    void startStream(Stream& stream);

    void setStatus(const Status& status);
    void setCaptureSize(QSizeF size);

    CaptureMetrics& m_metrics;
    FramePipeline& m_pipeline;
    ScreenSource& m_source;
    Clock& m_clock;

    Status m_status = Status::stopped();
    QSizeF m_captureSize{0, 0};
    QSet<QString> m_excludedBundleIDs;
    std::shared_ptr<WindowList> m_windows;
    std::optional<int> m_targetWidth = kDefaultTargetWidth;
    std::unique_ptr<Stream> m_stream;
    // Counts main-stream starts, so a stop report that was on its way while
    // the stream was replaced cannot end its successor.
    std::uint64_t m_streamGeneration = 0;
    std::vector<std::unique_ptr<Stream>> m_secondaryStreams;
    bool m_captureAllDisplays = false;
    CaptureIntent m_desiredIntent = CaptureIntent::paused(PauseReason::disabled);
    TimerHandle m_retryTask;
    int m_retryCount = 0;

    std::deque<std::function<void()>> m_chain;
    bool m_stepRunning = false;
};

} // namespace tavrik
