#include "recorder/RecordingWriter.h"

#include "recorder/RecorderError.h"

#include <algorithm>

namespace tavrik {

struct RecordingWriter::Impl {};

std::int64_t RecordingWriter::videoBitRate(int width, int height)
{
    return std::clamp<std::int64_t>(std::int64_t(width) * height * 3, 2'500'000, 8'000'000);
}

RecordingWriter::RecordingWriter(fileops::Fd, QString, const Config&)
{
    throw RecorderError(3); // TODO(writer)
}

RecordingWriter::~RecordingWriter() = default;
void RecordingWriter::appendVideo(const RecordingFramePtr&) {}
void RecordingWriter::appendAudio(Track, const PcmBuffer&, std::optional<std::chrono::steady_clock::time_point>) {}
QString RecordingWriter::finish()
{
    throw RecorderError(2, QStringLiteral("Nothing was recorded."));
}
RecordingWriter::Counts RecordingWriter::counts() const
{
    return {};
}

} // namespace tavrik
