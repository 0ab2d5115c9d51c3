#pragma once

#include "platform/desktop/PixelBuffer.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrik {

// One picture from the stream, already in BGRA.
struct PipeWireFrame {
    PixelBufferPtr pixels; // BGRA, the stream's full size, alpha 255
    std::optional<std::vector<QRect>> damage; // in picture pixels; nullopt when the producer reports none
    std::chrono::steady_clock::time_point arrived;
};

// The receiving end of one PipeWire video node, as the ScreenCast portal
// hands it out (a remote descriptor and a node id).
//
// The stream runs on a PipeWire thread loop of its own. The producer sends a
// buffer only when its picture changed, so a still screen costs nothing here:
// no timer of ours wakes the thread. Each buffer is converted to BGRA in one
// pass into a picture from a small pool; a picture is reused only once every
// consumer has let it go, so a frame handed out never changes under its holder.
//
// Only memory buffers are asked for (memfd or plain memory): the pixels are
// read on the CPU, and a machine without a GPU could not map DMA-BUFs.
//
// start() and stop() are called on one thread (the main thread in the
// application), never from inside a handler.
class PipeWireVideoStream {
public:
    struct Handlers {
        std::function<void(PipeWireFrame frame)> frame; // on the stream's own thread
        // At most once, on the stream's thread: the node went away, the remote
        // closed or the stream failed. The sentence is for the user.
        std::function<void(const QString& reason)> ended;
    };

    // Takes ownership of `remoteFd` (the portal's OpenPipeWireRemote); -1
    // connects to the user's own PipeWire daemon.
    PipeWireVideoStream(int remoteFd, std::uint32_t nodeId, Handlers handlers);
    ~PipeWireVideoStream(); // stops

    PipeWireVideoStream(const PipeWireVideoStream&) = delete;
    PipeWireVideoStream& operator=(const PipeWireVideoStream&) = delete;

    // Throws ScreenCaptureError with a sentence for the user when it cannot
    // connect. Once only.
    void start();
    // Returns when no handler runs any more and none will. Safe to call twice.
    void stop();
    // The negotiated size; empty before the format is known. Any thread.
    QSize size() const;

private:
    struct Loop;

    std::unique_ptr<Loop> m_loop;
};

} // namespace tavrik
