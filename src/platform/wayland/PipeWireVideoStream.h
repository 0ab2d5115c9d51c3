#pragma once

#include "platform/desktop/PixelBuffer.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tavrik {

struct PipeWireFrame {
    PixelBufferPtr pixels;
    std::optional<std::vector<QRect>> damage;
    std::chrono::steady_clock::time_point arrived;
};

class PipeWireVideoStream {
public:
    struct Handlers {
        std::function<void(PipeWireFrame frame)> frame;
        std::function<void(const QString& reason)> ended;
    };
    PipeWireVideoStream(int remoteFd, std::uint32_t nodeId, Handlers handlers); // owns remoteFd
    ~PipeWireVideoStream();
    void start(); /* throws ScreenCaptureError */
    void stop();
    QSize size() const;
};

} // namespace tavrik
