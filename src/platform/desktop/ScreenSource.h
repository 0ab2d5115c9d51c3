#pragma once

#include "platform/desktop/PixelBuffer.h"

#include <QRect>
#include <QRectF>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tavrik {

class SerialQueue;

// A failure of the screen source; what() is the sentence shown to the user.
class ScreenCaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One monitor of the desktop.
struct DisplayInfo {
    std::uint32_t id = 0; // stable while the monitor exists (X11: the RandR monitor's name atom)
    QString name;
    QRect frame; // in global screen pixels
    bool primary = false;

    bool operator==(const DisplayInfo&) const = default;
};

// What a stream delivers at each interval.
struct ScreenSample {
    // The frame statuses screen streams report; only complete samples carry a picture.
    enum Status : int {
        complete = 0,
        idle = 1, // nothing changed since the last sample
        blank = 2,
        suspended = 3,
        started = 4,
        stopped = 5,
    };

    int status = complete;
    PixelBufferPtr pixelBuffer; // null unless complete
    QRectF contentRect; // the picture inside the buffer
    std::optional<std::vector<QRectF>> dirtyRects; // in picture pixels; nullopt when not reported
};

struct StreamConfiguration {
    int width = 0; // pixels of the delivered picture
    int height = 0;
    std::chrono::milliseconds minimumFrameInterval{1000};
    int queueDepth = 5;
    bool showsCursor = false;

    bool operator==(const StreamConfiguration&) const = default;
};

// Which display a stream shows and whose windows it leaves out. Windows of the
// excluded apps, and always this process's own windows, are painted black in
// every picture before it is delivered.
struct ContentFilter {
    std::uint32_t displayID = 0;
    QSet<QString> excludedAppIDs;

    bool operator==(const ContentFilter&) const = default;
};

// The receiving side of a stream (the stream's output and delegate).
class ScreenStreamOutput {
public:
    virtual ~ScreenStreamOutput() = default;
    // The queue on which the stream calls streamDidOutput.
    virtual SerialQueue& sampleQueue() = 0;
    virtual void streamDidOutput(const ScreenSample& sample) = 0;
    // The stream stopped by itself (the display server went away, ...). Any thread.
    virtual void streamDidStop(const std::optional<QString>& error) = 0;
};

// One running capture of one display. Created stopped; start, update and stop
// are called on the main thread and return when done. Samples arrive on the
// output's queue, at most one per minimumFrameInterval; after stop() returns
// no further sample or stop report arrives. The output must outlive the stream.
class ScreenStream {
public:
    virtual ~ScreenStream() = default;
    // Throws ScreenCaptureError.
    virtual void start() = 0;
    virtual void stop() = 0;
    // Throws ScreenCaptureError; the stream keeps its earlier settings then.
    virtual void updateConfiguration(const StreamConfiguration& configuration) = 0;
    virtual void updateContentFilter(const ContentFilter& filter) = 0;
};

// The screens of the desktop. Used on the main thread.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;

    // The displays that can be captured, primary first. Throws ScreenCaptureError
    // when the display server cannot be asked.
    virtual std::vector<DisplayInfo> displays() = 0;

    // Throws ScreenCaptureError.
    virtual std::unique_ptr<ScreenStream> createStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                                       ScreenStreamOutput& output) = 0;

    // Called on the main thread when the arrangement of the screens changed.
    virtual void setScreensChangedHandler(std::function<void()> handler) = 0;
};

} // namespace tavrik
