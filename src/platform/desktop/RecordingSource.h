#pragma once

#include "platform/desktop/ScreenSource.h"

#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tavrik {

// What one screen recording shows.
struct RecordingTarget {
    enum class Kind { display, area, window };

    Kind kind = Kind::display;
    std::uint32_t displayID = 0; // display and area
    QRect area; // area: in the display's own pixels, origin at its top-left corner
    std::uint32_t window = 0; // window: the client window

    bool operator==(const RecordingTarget&) const = default;
};

// One picture of a recording, already at the recording's size, as NV12: the
// luma plane (width × height bytes) followed by the interleaved chroma plane
// (width × height / 2 bytes). Width and height are even.
struct RecordingFrame {
    QSize size;
    std::vector<std::uint8_t> nv12;
    std::chrono::steady_clock::time_point time; // when the picture was grabbed
};
using RecordingFramePtr = std::shared_ptr<const RecordingFrame>;

struct RecordingCapture {
    QSize outputSize; // even sides; the content is scaled (letterboxed when its shape differs) into it
    QSet<QString> excludedAppIDs; // their windows, and always ours, are painted black
    std::chrono::microseconds interval{33'333}; // at most one frame per interval
};

// Frames offered to the sink and grabs skipped because nothing changed;
// read by the benchmarks.
struct RecordingStreamCounts {
    std::uint64_t frames = 0;
    std::uint64_t quietTicks = 0;
};

// One running recording capture. Frames reach the sink on the stream's own
// thread ("com.tavrik.Tavrik.recorder"), one at a time. stop() returns once
// the thread has ended: no frame and no stop report arrive after it. The
// destructor stops.
class RecordingStream {
public:
    virtual ~RecordingStream() = default;
    virtual void stop() = 0;
    virtual RecordingStreamCounts counts() const = 0;
};

// The screen as the recorder sees it: the monitors, the pointer, and
// captures of a display, an area of one or one window. Main thread.
//
// Implementations: RecordingSourceX11, RecordingSourceWayland and
// RecordingSourceFake.
class RecordingSource {
public:
    using FrameSink = std::function<void(RecordingFramePtr frame)>;
    // The capture ended by itself (display gone, window closed, server lost);
    // called once, on the stream's thread.
    using Stopped = std::function<void(const QString& reason)>;

    virtual ~RecordingSource() = default;

    // The monitors, primary first. Throws ScreenCaptureError.
    virtual std::vector<DisplayInfo> displays() = 0;
    // The monitor under the pointer, else the primary one.
    virtual std::uint32_t displayUnderPointer() = 0;
    // The target's size in pixels now (a window: its client area). Throws
    // ScreenCaptureError when it is gone.
    virtual QSize contentSize(const RecordingTarget& target) = 0;
    // Whether a single window can be recorded here; where it cannot (a
    // Wayland desktop) the window target fails and no control offers it.
    virtual bool recordsWindows() const { return true; }
    // Whether excluded apps' windows come out black; where the desktop does
    // not say where other windows are (a Wayland desktop) they are recorded.
    virtual bool hidesExcludedApps() const { return true; }
    // Starts a capture. Throws ScreenCaptureError.
    virtual std::unique_ptr<RecordingStream> start(const RecordingTarget& target, const RecordingCapture& capture, FrameSink sink,
                                                   Stopped stopped) = 0;
};

} // namespace tavrik
