#include "recorder/Mixdown.h"

#include "recorder/RecorderError.h"

namespace tavrik {

void mixdownRecording(const QString&, fileops::Fd, const QString&)
{
    throw RecorderError(5); // TODO(writer)
}

} // namespace tavrik
