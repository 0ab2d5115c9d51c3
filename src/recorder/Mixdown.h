#pragma once

#include "common/Cancellation.h"
#include "storage/FileOps.h"

#include <QDateTime>
#include <QString>

namespace tavrik {

// The final file of a recording from its raw movie: the video packets copied
// as they are, every sound track decoded, summed into one 48 kHz stereo
// stream and compressed once as AAC at 128 kbit/s, written as MPEG-4 with
// the movie index in front (+faststart). Blocks; run it off the main thread.
//
// Throws RecorderError: 4 "The recording has no video."; 5 when reading or
// writing does not start; 6 when a read or decode fails part-way (the raw
// movie is left as it was for the caller to keep); 7 when the file does not
// complete. After a failure `output` is left empty: nothing half-made reads
// as a recording. `output` is closed either way; `outputPath` names it for
// FFmpeg's logs only (the muxer never opens it). Once `cancel` is set it
// stops at the next packet with CancelledError, `output` left empty too.
void mixdownRecording(const QString& rawPath, fileops::Fd output, const QString& outputPath, const Cancellation& cancel = {});

// A movie's length in seconds as its container gives it; 0 when the file
// cannot be read or gives none.
double movieSeconds(const QString& path);

} // namespace tavrik
