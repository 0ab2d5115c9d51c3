#pragma once

#include "platform/desktop/RecordingSource.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tavrik {

// A recording source for unit tests: the monitors, the pointer and the
// failures are whatever the test sets; every capture started is recorded
// (its record outlives the stream), and the test hands frames to the sink or
// ends a capture by itself on the calling thread.
class RecordingSourceFake final : public RecordingSource {
public:
    struct StreamRecord {
        RecordingTarget target;
        RecordingCapture capture;
        FrameSink sink;
        Stopped stopped;
        bool stoppedByCaller = false;
        bool destroyed = false;
    };

    std::vector<DisplayInfo> displayList;
    std::uint32_t pointerDisplay = 0;
    QSize size{1280, 720}; // what contentSize answers
    std::optional<QString> contentSizeError;
    std::optional<QString> startError;
    std::vector<RecordingTarget> sizeQueries;
    std::vector<std::shared_ptr<StreamRecord>> streams; // in start order

    bool windows = true; // what recordsWindows answers
    bool hidesExcluded = true; // what hidesExcludedApps answers

    std::vector<DisplayInfo> displays() override { return displayList; }
    bool recordsWindows() const override { return windows; }
    bool hidesExcludedApps() const override { return hidesExcluded; }
    std::uint32_t displayUnderPointer() override { return pointerDisplay; }
    QSize contentSize(const RecordingTarget& target) override
    {
        sizeQueries.push_back(target);
        if (contentSizeError)
            throw ScreenCaptureError(contentSizeError->toStdString());
        return size;
    }
    std::unique_ptr<RecordingStream> start(const RecordingTarget& target, const RecordingCapture& capture, FrameSink sink,
                                           Stopped stopped) override
    {
        if (startError)
            throw ScreenCaptureError(startError->toStdString());
        auto record = std::make_shared<StreamRecord>(StreamRecord{target, capture, std::move(sink), std::move(stopped)});
        streams.push_back(record);
        return std::make_unique<Stream>(record);
    }

    // A mid-grey frame at the capture's size into the latest capture's sink;
    // false when that capture was stopped (or none was started).
    bool sendFrame(std::chrono::steady_clock::time_point time = std::chrono::steady_clock::now())
    {
        if (streams.empty() || streams.back()->stoppedByCaller)
            return false;
        auto frame = std::make_shared<RecordingFrame>();
        frame->size = streams.back()->capture.outputSize;
        const auto pixels = std::size_t(frame->size.width()) * std::size_t(frame->size.height());
        frame->nv12.assign(pixels + pixels / 2, 128);
        frame->time = time;
        streams.back()->sink(frame);
        return true;
    }

    // As if the latest capture ended by itself (the window closed).
    void endByItself(const QString& reason)
    {
        if (!streams.empty() && !streams.back()->stoppedByCaller)
            streams.back()->stopped(reason);
    }

private:
    class Stream final : public RecordingStream {
    public:
        explicit Stream(std::shared_ptr<StreamRecord> record)
            : m_record(std::move(record))
        {
        }
        ~Stream() override
        {
            stop();
            m_record->destroyed = true;
        }
        void stop() override { m_record->stoppedByCaller = true; }
        RecordingStreamCounts counts() const override { return {}; }

    private:
        std::shared_ptr<StreamRecord> m_record;
    };
};

} // namespace tavrik
