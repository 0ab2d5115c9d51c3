// TEMPORARY: stands in for the PipeWire stream until its real implementation
// is merged; delete this file then (and its line in CMakeLists.txt).
#include "platform/wayland/PipeWireVideoStream.h"

#include "platform/desktop/ScreenSource.h"

#include <unistd.h>

namespace tavrik {

PipeWireVideoStream::PipeWireVideoStream(int remoteFd, std::uint32_t, Handlers)
{
    ::close(remoteFd);
}

PipeWireVideoStream::~PipeWireVideoStream() = default;

void PipeWireVideoStream::start()
{
    throw ScreenCaptureError("PipeWire streams are not built in.");
}

void PipeWireVideoStream::stop() {}

QSize PipeWireVideoStream::size() const
{
    return {};
}

} // namespace tavrik
